#!/usr/bin/env python3
"""Keys pressed in the plug-in's editor in Ardour 7.3's GUI (see try-in-hosts.sh, ardour-gui-keys).

    ardour_gui_keys_trial.py SESSION_FILE LOG_FOLDER [--window-manager twm]

Run as ardour_gui_trial.py is, on a virtual X display of its own. With --window-manager, that
window manager (twm) runs first, so every top-level window gets a frame around it and keys that
go to a frame would be lost. For the "VST3 stereo" and the "LV2 mono" insert: the editor is
opened and clicked (its title), which gives it the keyboard focus; then one press each of F12,
Ctrl+Shift+Y, a letter key and Ctrl+Z (with nothing to undo in the editor). Each must reach
Ardour's window that holds the editor exactly once (counted by xev listening on that window: the
plug-in sends the key there; a key that bounces arrives over and over, one sent to a frame never).
Ardour's processor time over the 5 s after each press (the quieter of the two 5 s that follow it:
the machine's other load may spike one, a key that bounces between the editor and Ardour keeps
both busy) must stay within 10 % of the 5 s before it, or within two clock ticks where both are
that small, beyond what Ardour spends on the key itself: the same key sent once straight to that
window of Ardour's, measured the same way just before (Ardour acts on some keys, the letter A
among them, which costs it a tenth of a second or so). Ctrl+S pressed there must still save. (Ardour 7.3 binds its undo to its editor
window only: Ctrl+Z reaching its plug-in window undoes nothing there, as with the keyboard focus
on that window itself.) Prints every figure; exits non-zero when a check fails.
"""

import os
import pathlib
import re
import subprocess
import time

import ardour_gui_trial as gui

# Each key: its name, as xdotool types it, and the key symbol (without Shift) it must reach
# Ardour's window with.
KEYS = [("F12", "F12", "F12"), ("Ctrl+Shift+Y", "ctrl+shift+y", "y"), ("the letter key A", "a", "a"), ("Ctrl+Z with nothing to undo", "ctrl+z", "z")]
WINDOW = 5.0
# The button that shows Ardour's mixer, from the main window's corner.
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


def sent_presses(xev_output, symbol):
    """Presses of a key that a client sent (synthetic), in xev's report of a window's events."""
    count = 0
    for block in (b.strip() for b in xev_output.split("\n\n")):
        found = re.search(r"\(keysym 0x[0-9a-f]+, ([^)]+)\)", block)
        if block.startswith("KeyPress event") and "synthetic YES" in block and found and found.group(1).lower() == symbol.lower():
            count += 1
    return count


class KeysTrial(gui.Trial):
    def __init__(self, session_file, logs, window_manager):
        super().__init__(session_file, logs, window_manager)
        self.tag = "with " + window_manager if window_manager else "without a window manager"

    def shot(self, name):
        gui.run("import", "-window", "root", str(self.logs / ("ardour-gui-keys-" + (self.window_manager or "bare") + "-" + name + ".png")))

    def main_keys(self, *keys):
        """Keys to Ardour's main window, with the pointer over it: a window manager that gives
        the focus to the window under the pointer would take it away again otherwise."""
        window = gui.main_title()[0]
        origin = gui.window_origin(window)
        gui.xdotool("mousemove", origin[0] + 650, origin[1] + 12)  # the menu bar, right of its menus
        time.sleep(0.3)
        gui.keys_to(window, *keys)

    def show_mixer(self):
        """Ardour's mixer, with its button at the right end of the toolbar."""
        origin = gui.window_origin(gui.main_title()[0])
        gui.click(origin[0] + MIX_BUTTON[0], origin[1] + MIX_BUTTON[1])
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

    def around_press(self, pid, title, press):
        """Ardour's processor time over the 5 s before a press, made after a click in the editor,
        and over the 5 s after it: the quieter of two, since a key that bounces keeps both busy
        while the machine's other load may spike one."""
        self.click_editor(title)
        time.sleep(1.0)
        quiet = busy_over(pid, WINDOW)
        press()
        return quiet, min(busy_over(pid, WINDOW), busy_over(pid, WINDOW))

    def try_keys(self, track):
        origin = self.open_editor(track)
        if not self.check(track + " (" + self.tag + "): the plug-in's editor opens", origin is not None):
            return
        at = lambda point: (origin[0] + point[0], origin[1] + point[1])
        pid = self.ardour.pid

        # Each key once, after a click in the editor; Ardour's processor time before and after,
        # and the key events sent to Ardour's window that holds the editor, as a second client
        # listening there (xev) sees them.
        for name, key, symbol in KEYS:
            # What the key costs Ardour itself: sent once straight to its window.
            own_quiet, own_busy = self.around_press(pid, at(gui.TITLE), lambda: gui.xdotool("key", "--window", self.editor_window, key))
            listener = subprocess.Popen(["xev", "-id", self.editor_window, "-event", "keyboard"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            time.sleep(0.5)
            quiet, busy = self.around_press(pid, at(gui.TITLE), lambda: gui.xdotool("key", key))
            listener.terminate()
            sent = sent_presses(listener.communicate()[0], symbol)
            own = max(own_busy - own_quiet, 0.0)
            within = busy - quiet <= own + 0.1 * quiet or busy - quiet <= 2 * TICK
            self.check("%s (%s): %s: Ardour busy %.2f s in the 5 s after the press, %.2f s in the 5 s before (%+.0f %%); "
                       "the key sent straight to Ardour: %.2f s after, %.2f s before"
                       % (track, self.tag, name, busy, quiet, 100.0 * (busy - quiet) / quiet if quiet > 0 else 0.0, own_busy, own_quiet), within)
            self.check("%s (%s): %s reaches Ardour's window %d times (once expected)" % (track, self.tag, name, sent), sent == 1)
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

    def steps(self):
        if not self.start_window_manager() or not self.open_session():
            return
        self.shot("mixer")
        self.try_keys("VST3 stereo")
        self.try_keys("LV2 mono")


if __name__ == "__main__":
    gui.main(KeysTrial, __doc__)
