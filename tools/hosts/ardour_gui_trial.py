#!/usr/bin/env python3
"""Ardour 7.3's GUI with a Tervix v3 session, driven through the X server (see try-in-hosts.sh).

    ardour_gui_trial.py SESSION_FILE LOG_FOLDER

Run on a virtual X display of its own (xvfb-run, 1600x1000) with HOME pointing at the trial's
home folder, after the headless trial made the session. Opens the session in the GUI (dummy audio
back end), opens the editors of the "VST3 stereo" and "LV2 mono" inserts and checks that after a
clean save each edit makes the session dirty: a step click, a pattern-menu operation and a preset
loaded with the plug-in's own preset strip (both editions), and a Gate Time move with the
plug-in's slider (the LV2 edition, where Ardour marks nothing dirty for a parameter the plug-in
changes); that a step click, then the editor's undo (its button, then Ctrl+Z), brings the
step back in the saved session and marks the session changed; and that a key the editor does not
use (Ctrl+S) reaches Ardour while the editor has the keyboard focus. Last, Quit must ask to save; it saves, and the caller checks the saved patterns.
Screenshots of each step go to LOG_FOLDER. Standard library only; needs xdotool, xwininfo and
ImageMagick's import.
"""

import pathlib
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

import host_trials

# Where things are on a 1600x1000 display without a window manager, in screen pixels: the
# inserts in Ardour's mixer strips, and the parts of the plug-in's editor (840x426 at scale 1)
# relative to its window.
INSERTS = {"VST3 stereo": (328, 228), "LV2 mono": (544, 238)}
EDITOR_SIZE = "840x426"
EDITOR_PLACE = (300, 420)
MENU_BUTTON = (45, 384)
INVERT_ITEM = (367, 381)
NEXT_PRESET = (764, 26)
UNDO_BUTTON = (672, 26)
TITLE = (100, 25)
GATE_TIME_SLIDER = (380, 392)


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=30)


def xdotool(*arguments):
    return run("xdotool", *[str(a) for a in arguments])


def window_ids(name):
    found = xdotool("search", "--name", name)
    return [line for line in found.stdout.split() if line]


def wait_for(condition, seconds):
    end = time.time() + seconds
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.25)
    return condition()


def main_title():
    for window in window_ids("tervix-trial - Ardour"):
        title = xdotool("getwindowname", window).stdout.strip()
        if title.endswith("tervix-trial - Ardour"):
            return window, title
    return None, ""


def is_dirty():
    return main_title()[1].startswith("*")


def keys_to(window, *keys):
    xdotool("windowfocus", window)
    time.sleep(0.3)
    xdotool("key", *keys)


def click(x, y, repeat=1):
    xdotool("mousemove", x, y)
    xdotool("click", "--repeat", repeat, "--delay", 80, 1)


def drag(start, end, steps=6):
    xdotool("mousemove", *start)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        xdotool("mousemove", start[0] + (end[0] - start[0]) * i // steps, start[1] + (end[1] - start[1]) * i // steps)
        time.sleep(0.05)
    xdotool("mouseup", 1)


def window_origin(window):
    """A window's top left corner on the screen (inside any frame)."""
    info = run("xwininfo", "-id", window).stdout
    x = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
    y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
    return (int(x.group(1)), int(y.group(1))) if x and y else (0, 0)


class Trial:
    """A trial in Ardour's GUI: run() runs steps() and ends Ardour (and what stop() ends) after,
    whatever happened; it returns whether every check passed. With a window manager (twm), a
    trial that calls start_window_manager() first has a frame around every top-level window."""

    def __init__(self, session_file, logs, window_manager=None):
        self.session_file = session_file
        self.logs = logs
        self.failures = []
        self.ardour = None
        self.editor_window = None
        self.window_manager = window_manager
        self.manager = None

    def start_window_manager(self):
        """Starts the trial's window manager, if it has one; False when it does not run."""
        if not self.window_manager:
            return True
        # New windows placed where they ask (or anywhere), never by hand; no server grabs.
        rc = self.logs / "twmrc"
        rc.write_text('RandomPlacement\nUsePPosition "on"\nNoGrabServer\n')
        self.manager = subprocess.Popen([self.window_manager, "-f", str(rc)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        return self.check("the window manager " + self.window_manager + " runs", self.manager.poll() is None)

    def run(self):
        try:
            self.steps()
        finally:
            self.stop()
        return not self.failures

    def stop(self):
        # Nothing of the session is kept that the trial did not save: Ardour ends without saving.
        if self.ardour is not None and self.ardour.poll() is None:
            self.ardour.kill()
        if self.manager is not None and self.manager.poll() is None:
            self.manager.kill()

    def shot(self, name):
        run("import", "-window", "root", str(self.logs / ("ardour-gui-" + name + ".png")))

    def check(self, what, ok):
        print(("PASS " if ok else "FAIL ") + what)
        if not ok:
            self.failures.append(what)
        return ok

    def start(self):
        log = open(self.logs / "ardour-gui.log", "w")
        self.ardour = subprocess.Popen(["ardour", "-a", "-n", str(self.session_file)], stdout=log, stderr=subprocess.STDOUT)
        if not wait_for(lambda: main_title()[0] is not None, 20):
            # A notice about the audio device may stand in front; its default button closes it.
            xdotool("key", "Return")
        return self.check("Ardour opens the session", wait_for(lambda: main_title()[0] is not None, 60))

    def open_session(self):
        """Ardour started on the session, once it shows it, with its mixer in front; False when
        Ardour does not open the session."""
        if not self.start():
            return False
        time.sleep(3)
        self.show_mixer()
        return True

    def show_mixer(self):
        keys_to(main_title()[0], "alt+m")
        time.sleep(2)

    def save(self):
        keys_to(main_title()[0], "ctrl+s")
        return wait_for(lambda: main_title()[0] is not None and not is_dirty(), 10)

    def insert_point(self, track):
        """The track's insert on the screen: the mixer's layout, from the main window's corner
        (inside a window manager's frame)."""
        origin = window_origin(main_title()[0])
        return (origin[0] + INSERTS[track][0], origin[1] + INSERTS[track][1])

    def open_editor(self, track):
        """Opens the editor of the track's insert (a double click on the insert) and moves its
        window to EDITOR_PLACE; returns where the editor is on the screen, or None."""
        window_name = track + ": Tervix v3"
        if not window_ids(window_name):
            click(*self.insert_point(track), repeat=2)
        if not wait_for(lambda: window_ids(window_name), 15):
            return None
        window = window_ids(window_name)[0]
        self.editor_window = window
        xdotool("windowmove", window, *EDITOR_PLACE)
        time.sleep(1.0)
        tree = run("xwininfo", "-tree", "-id", window).stdout
        place = re.search(EDITOR_SIZE + r"\+0\+0\s+\+(\d+)\+(\d+)", tree)
        return (int(place.group(1)), int(place.group(2))) if place else None

    def expect_dirty_after(self, what, action):
        if not self.save():
            return self.check(what + ": a clean save first", False)
        action()
        return self.check(what + " makes the session dirty", wait_for(is_dirty, 5))

    def try_edition(self, track, lv2):
        origin = self.open_editor(track)
        if not self.check(track + ": the plug-in's editor opens", origin is not None):
            return
        at = lambda point: (origin[0] + point[0], origin[1] + point[1])
        self.shot(track.replace(" ", "-") + "-editor")

        # Pattern 1, step 4 (the canvas starts 58 pixels down the editor).
        self.expect_dirty_after(track + ": a step click", lambda: click(*at((80 + 22 * 3 + 5, 58 + 12 + 5))))
        self.try_undo(track, at)

        def invert():
            click(*at(MENU_BUTTON))
            time.sleep(0.5)  # the editor's timer shows the menu
            click(*at(INVERT_ITEM))
            time.sleep(0.3)
            click(*at(MENU_BUTTON))

        self.expect_dirty_after(track + ": the pattern menu's Invert", invert)
        self.expect_dirty_after(track + ": the next preset from the preset strip", lambda: click(*at(NEXT_PRESET)))
        self.shot(track.replace(" ", "-") + "-after-preset")
        if lv2:
            self.expect_dirty_after(track + ": a Gate Time move with the plug-in's slider",
                                    lambda: drag(at(GATE_TIME_SLIDER), at((GATE_TIME_SLIDER[0] + 60, GATE_TIME_SLIDER[1]))))
        # The last edit stays unsaved, for the quit below.
        click(*at((80 + 22 * 5 + 5, 58 + 12 + 37 * 2 + 5)))

    def saved_step(self, track, pattern, step):
        """The step of the track's insert in the session as saved last: True on, False off."""
        for name, _, data in host_trials.ardour_session_states(self.session_file):
            if name == track:
                patterns = host_trials.read_state_document(data)[1]
                return patterns[pattern][step] == "x" if len(patterns[pattern]) > step else None
        return None

    def try_undo(self, track, at):
        """A step click, then the editor's undo (its button, then Ctrl+Z): the step is back as
        the saved session shows it, and each undo marks the session changed."""
        step = at((80 + 22 * 9 + 5, 58 + 12 + 5))  # pattern 1, step 10
        if not self.save():
            return self.check(track + ": a clean save before the undo", False)
        before = self.saved_step(track, 0, 9)
        def undo_key():
            # Saving gave Ardour the keyboard focus: a click on the title gives it back.
            click(*at(TITLE))
            xdotool("key", "ctrl+z")

        for how, undo in (("the undo button", lambda: click(*at(UNDO_BUTTON))), ("Ctrl+Z", undo_key)):
            click(*step)
            time.sleep(0.3)
            self.save()
            self.check(track + ": the step click reached the step", self.saved_step(track, 0, 9) == (not before))
            undo()
            self.check(track + ": " + how + " marks the session changed", wait_for(is_dirty, 5))
            self.save()
            self.check(track + ": " + how + " brings the step back", self.saved_step(track, 0, 9) == before)
        self.shot(track.replace(" ", "-") + "-after-undo")

        # A key the editor does not use goes on to Ardour while the editor has the focus: Ctrl+S saves.
        click(*step)
        if self.check(track + ": a step click before Ctrl+S makes the session dirty", wait_for(is_dirty, 5)):
            click(*at(TITLE))
            xdotool("key", "ctrl+s")
            self.check(track + ": Ctrl+S in the plug-in's editor reaches Ardour, which saves", wait_for(lambda: not is_dirty(), 10))
        click(*step)  # the step as it was

    def quit_saving(self):
        keys_to(main_title()[0], "ctrl+q")
        asked = wait_for(lambda: window_ids("Unsaved Session"), 10)
        self.shot("quit")
        if self.check("Quit asks to save the changed session", bool(asked)):
            keys_to(window_ids("Unsaved Session")[0], "Return")  # "Save and quit" is the default
        try:
            self.ardour.wait(60)
        except subprocess.TimeoutExpired:
            self.ardour.kill()
            self.check("Ardour quits", False)

    def check_saved_edits(self):
        """The saved session holds the last edits: the preset the strip loaded is the current
        preset, and the last click (pattern 3, step 6) changed that preset's pattern."""
        states = {track: host_trials.read_state_document(data) for track, _, data in host_trials.ardour_session_states(self.session_file)}
        for track in INSERTS:
            parameters, patterns, preset_path = states[track]
            preset = pathlib.Path(preset_path.replace("~", str(pathlib.Path.home()), 1))
            loaded = preset.name != "Default.kv" and preset.is_file()
            self.check(track + ": the saved session names the preset the strip loaded (" + preset.stem + ")", loaded)
            if not loaded:
                continue
            sequencer = ET.parse(preset).getroot().find("Sequencer")
            step = {int(e.get("id")): float(e.get("gate")) for e in sequencer[2]}.get(5, 1.0)
            saved = patterns[2][5] == "x" if len(patterns[2]) > 5 else None
            self.check(track + ": the saved session holds the last step click", saved is not None and saved != (step != 0.0))

    def steps(self):
        if not self.open_session():
            return
        self.shot("mixer")
        self.try_edition("VST3 stereo", lv2=False)
        self.try_edition("LV2 mono", lv2=True)
        self.quit_saving()
        self.check_saved_edits()


def main(trial_class, usage):
    """Runs a trial from the command line, <session file> <logs folder> [--window-manager PROGRAM],
    and exits with 0 when every check passed."""
    arguments = sys.argv[1:]
    manager = None
    if "--window-manager" in arguments:
        i = arguments.index("--window-manager")
        if i + 1 == len(arguments):
            sys.exit(usage)
        manager = arguments[i + 1]
        del arguments[i:i + 2]
    if len(arguments) != 2:
        sys.exit(usage)
    sys.exit(0 if trial_class(pathlib.Path(arguments[0]), pathlib.Path(arguments[1]), manager).run() else 1)


if __name__ == "__main__":
    main(Trial, __doc__)
