#!/usr/bin/env python3
"""Keys pressed in the plug-in's editor in Ardour 7.3's GUI (see try-in-hosts.sh, ardour-gui-keys).

    ardour_gui_keys_trial.py SESSION_FILE LOG_FOLDER [--window-manager twm]

Run as ardour_gui_trial.py is, on a virtual X display of its own. With --window-manager, that
window manager (twm) runs first, so every top-level window gets a frame around it and keys that
go to a frame would be lost. For the "VST3 stereo" and the "LV2 mono" insert: the editor is
opened and clicked (its title), which gives it the keyboard focus; then one press each of F12,
Ctrl+Shift+Y, a letter key and Ctrl+Z (with nothing to undo in the editor). Ardour's processor
time over the 5 s after each press (the quieter of the two 5 s that follow it: the machine's other
load may spike one, a key that bounces between the editor and Ardour keeps both busy) must stay
within 10 % of the 5 s before it, or within two clock ticks where both are that small. Ctrl+Z with nothing to undo must reach Ardour: a marker added in
Ardour's editor window (Tab) is undone by Ctrl+Z pressed in the plug-in's editor. Ctrl+S pressed
there must still save. Prints every figure; exits non-zero when a check fails.
"""

import os
import pathlib
import re
import subprocess
import sys
import time

import ardour_gui_trial as gui

KEYS = [("F12", "F12"), ("Ctrl+Shift+Y", "ctrl+shift+y"), ("the letter key A", "a"), ("Ctrl+Z with nothing to undo", "ctrl+z")]
WINDOW = 5.0
# The buttons that show Ardour's editor and its mixer, from the main window's corner.
EDIT_BUTTON = (1326, 43)
MIX_BUTTON = (1326, 71)
TICK = 1.0 / os.sysconf("SC_CLK_TCK")


def processor_seconds(pid):
    """User and system time of a process, all its threads, in seconds."""
    fields = pathlib.Path("/proc/%d/stat" % pid).read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * TICK


def busy_over(pid, seconds):
    start = processor_seconds(pid)
    time.sleep(seconds)
    return processor_seconds(pid) - start


def window_origin(window):
    """A window's top left corner on the screen (inside any frame)."""
    info = gui.run("xwininfo", "-id", window).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    return (int(x.group(1)), int(y.group(1))) if x and y else (0, 0)


def markers(session_file):
    """Names of the markers (not the session range, loop or punch) in a saved session."""
    text = pathlib.Path(session_file).read_text()
    return [m.group(1) for m in re.finditer(r'<Location [^>]*name="([^"]*)"[^>]*flags="IsMark"', text)]


class KeysTrial(gui.Trial):
    def __init__(self, session_file, logs, window_manager):
        super().__init__(session_file, logs)
        self.window_manager = window_manager
        self.manager = None
        self.editor_window = None
        self.tag = "with " + window_manager if window_manager else "without a window manager"

    def shot(self, name):
        gui.run("import", "-window", "root", str(self.logs / ("ardour-gui-keys-" + (self.window_manager or "bare") + "-" + name + ".png")))

    def start_window_manager(self):
        if not self.window_manager:
            return True
        # New windows placed where they ask (or anywhere), never by hand; no server grabs.
        rc = self.logs / "twmrc"
        rc.write_text('RandomPlacement\nUsePPosition "on"\nNoGrabServer\n')
        self.manager = subprocess.Popen([self.window_manager, "-f", str(rc)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        return self.check("the window manager " + self.window_manager + " runs", self.manager.poll() is None)

    def main_keys(self, *keys):
        """Keys to Ardour's main window, with the pointer over it: a window manager that gives
        the focus to the window under the pointer would take it away again otherwise."""
        window = gui.main_title()[0]
        origin = window_origin(window)
        gui.xdotool("mousemove", origin[0] + 650, origin[1] + 12)  # the menu bar, right of its menus
        time.sleep(0.3)
        gui.keys_to(window, *keys)

    def show(self, button):
        """Ardour's editor or mixer, with the button at the right end of its toolbar."""
        origin = window_origin(gui.main_title()[0])
        gui.click(origin[0] + button[0], origin[1] + button[1])
        time.sleep(1.5)

    def save(self):
        self.main_keys("ctrl+s")
        return gui.wait_for(lambda: gui.main_title()[0] is not None and not gui.is_dirty(), 10)

    def click_editor(self, point):
        """A click in the plug-in's editor, its window raised first: Ardour's main window may
        have come up over it."""
        gui.xdotool("windowraise", self.editor_window)
        time.sleep(0.3)
        gui.click(*point)

    def insert_point(self, track):
        """The insert's place on the screen: the mixer's layout, from the main window's corner."""
        origin = window_origin(gui.main_title()[0])
        return (origin[0] + gui.INSERTS[track][0], origin[1] + gui.INSERTS[track][1])

    def open_editor(self, track):
        window_name = track + ": Tervix v3"
        if not gui.window_ids(window_name):
            gui.click(*self.insert_point(track), repeat=2)
        if not gui.wait_for(lambda: gui.window_ids(window_name), 15):
            return None
        window = gui.window_ids(window_name)[0]
        self.editor_window = window
        gui.xdotool("windowmove", window, *gui.EDITOR_PLACE)
        time.sleep(1.0)
        tree = gui.run("xwininfo", "-tree", "-id", window).stdout
        place = re.search(gui.EDITOR_SIZE + r"\+0\+0\s+\+(\d+)\+(\d+)", tree)
        return (int(place.group(1)), int(place.group(2))) if place else None

    def try_keys(self, track):
        origin = self.open_editor(track)
        if not self.check(track + " (" + self.tag + "): the plug-in's editor opens", origin is not None):
            return
        at = lambda point: (origin[0] + point[0], origin[1] + point[1])
        pid = self.ardour.pid

        # Ctrl+Z with nothing to undo in the plug-in's editor reaches Ardour's own undo: a marker
        # added in Ardour's editor goes again. The session is saved clean first.
        self.save()
        before = markers(self.session_file)
        self.show(EDIT_BUTTON)
        self.main_keys("Tab")  # a marker at the playhead
        time.sleep(0.5)
        self.save()
        added = markers(self.session_file)
        self.shot(track.replace(" ", "-") + "-marker")
        self.check(track + " (" + self.tag + "): Tab in Ardour's editor adds a marker (" + str(len(before)) + " before, " + str(len(added)) + " after)", len(added) == len(before) + 1)
        self.click_editor(at(gui.TITLE))
        time.sleep(0.5)
        gui.xdotool("key", "ctrl+z")
        time.sleep(1.0)
        self.save()
        after = markers(self.session_file)
        self.check(track + " (" + self.tag + "): Ctrl+Z in the plug-in's editor with nothing to undo there reaches Ardour, which undoes the marker (" + str(len(after)) + " markers)", len(after) == len(before))
        self.show(MIX_BUTTON)

        # Each key once, after a click in the editor; Ardour's processor time before and after.
        for name, key in KEYS:
            self.click_editor(at(gui.TITLE))
            time.sleep(1.0)
            quiet = busy_over(pid, WINDOW)
            gui.xdotool("key", key)
            # The quieter of two windows after the press: a key that bounces keeps both busy,
            # while the machine's other load may spike one.
            busy = min(busy_over(pid, WINDOW), busy_over(pid, WINDOW))
            within = busy <= quiet * 1.1 or busy - quiet <= 2 * TICK
            self.check("%s (%s): %s: Ardour busy %.2f s in the 5 s after the press, %.2f s in the 5 s before (%+.0f %%)"
                       % (track, self.tag, name, busy, quiet, 100.0 * (busy - quiet) / quiet if quiet > 0 else 0.0), within)
        self.shot(track.replace(" ", "-") + "-after-keys")

        # Ctrl+S pressed in the editor still saves.
        step = at((80 + 22 * 9 + 5, 58 + 12 + 5))
        self.click_editor(step)
        if self.check(track + " (" + self.tag + "): a step click before Ctrl+S makes the session dirty", gui.wait_for(gui.is_dirty, 5)):
            self.click_editor(at(gui.TITLE))
            gui.xdotool("key", "ctrl+s")
            self.check(track + " (" + self.tag + "): Ctrl+S in the plug-in's editor reaches Ardour, which saves", gui.wait_for(lambda: not gui.is_dirty(), 10))
        self.click_editor(step)  # the step as it was
        gui.xdotool("key", "Escape")

    def run(self):
        try:
            if not self.start_window_manager() or not self.start():
                return False
            time.sleep(3)
            self.show(MIX_BUTTON)
            self.shot("mixer")
            self.try_keys("VST3 stereo")
            self.try_keys("LV2 mono")
        finally:
            if self.ardour is not None and self.ardour.poll() is None:
                self.ardour.kill()
            if self.manager is not None and self.manager.poll() is None:
                self.manager.kill()
        return not self.failures


if __name__ == "__main__":
    arguments = sys.argv[1:]
    manager = None
    if "--window-manager" in arguments:
        i = arguments.index("--window-manager")
        manager = arguments[i + 1]
        del arguments[i:i + 2]
    if len(arguments) != 2:
        sys.exit(__doc__)
    sys.exit(0 if KeysTrial(pathlib.Path(arguments[0]), pathlib.Path(arguments[1]), manager).run() else 1)
