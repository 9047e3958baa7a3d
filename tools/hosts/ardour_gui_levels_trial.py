#!/usr/bin/env python3
"""Step levels set with the mouse in Ardour 7.3's GUI survive a save and a reload of the session.

    ardour_gui_levels_trial.py SESSION_FILE LOG_FOLDER

Run as ardour_gui_trial.py is run (see try-in-hosts.sh), on a session of its own. In the editors
of the "VST3 stereo" and "LV2 mono" inserts, a drag with Shift held sets three steps of pattern 1
to 40 % (the level is shown beside the pointer; a screenshot shows it) and makes the session
dirty; the session is saved and Ardour quits. The saved session must hold the three levels. A
fresh Ardour opens it again: the steps must be drawn filled to part of their height, and the
session saved once more must still hold them. Screenshots go to LOG_FOLDER.
"""

import subprocess
import time

import ardour_gui_trial as gui
import host_trials

# Row 0 (pattern 1), steps 13 to 15, at 40 %: the level is one 5 % step per unit from 0 % one
# unit below the box (y 12 + 19 in the canvas, which starts 58 pixels down the editor).
LEVEL_STEPS = (12, 13, 14)
LEVEL = 0.4
LEVEL_Y = 58 + 12 + 19 - int(LEVEL * 20)


def step_x(step):
    return 80 + 22 * step + 10


def pixel(image, x, y):
    out = gui.run("convert", str(image), "-format", "%%[pixel:p{%d,%d}]" % (x, y), "info:")
    return out.stdout.strip()


class LevelTrial(gui.Trial):
    def shift_drag(self, at):
        start = at((step_x(LEVEL_STEPS[0]), LEVEL_Y))
        gui.xdotool("mousemove", *start)
        gui.xdotool("keydown", "shift")
        gui.xdotool("mousedown", 1)
        for step in LEVEL_STEPS[1:]:
            time.sleep(0.1)
            gui.xdotool("mousemove", *at((step_x(step), LEVEL_Y)))
        time.sleep(0.3)
        self.shot("levels-while-dragging")
        gui.xdotool("mouseup", 1)
        gui.xdotool("keyup", "shift")

    def saved_levels(self, phase):
        states = {track: host_trials.read_state_gates(data) for track, _, data in host_trials.ardour_session_states(self.session_file)}
        for track in gui.INSERTS:
            gates = states[track][0]
            levels = [gates[s] for s in LEVEL_STEPS]
            self.check("%s: the session saved %s holds the levels (%s)" % (track, phase, ", ".join("%.4g" % g for g in levels)),
                       all(abs(g - LEVEL) < 1e-6 for g in levels))

    def quit(self):
        gui.keys_to(gui.main_title()[0], "ctrl+q")
        if gui.wait_for(lambda: gui.window_ids("Unsaved Session"), 3):
            gui.keys_to(gui.window_ids("Unsaved Session")[0], "Return")
        try:
            self.ardour.wait(60)
        except subprocess.TimeoutExpired:
            self.ardour.kill()
            self.check("Ardour quits", False)

    def set_levels(self):
        if not self.open_session():
            return False
        for track in gui.INSERTS:
            origin = self.open_editor(track)
            if not self.check(track + ": the plug-in's editor opens", origin is not None):
                return False
            at = lambda point: (origin[0] + point[0], origin[1] + point[1])
            self.expect_dirty_after(track + ": a Shift drag setting three levels", lambda: self.shift_drag(at))
        self.check("the session saves", self.save())
        # Back to Ardour's editor window, which the reopened session then shows first, as here.
        gui.keys_to(gui.main_title()[0], "alt+m")
        time.sleep(1)
        self.quit()
        self.saved_levels("after the edit")
        return True

    def reload(self):
        if not self.open_session():
            return False
        self.shot("levels-reloaded-mixer")
        for track in gui.INSERTS:
            origin = self.open_editor(track)
            if not self.check(track + ": the plug-in's editor opens again", origin is not None):
                self.shot("levels-reloaded-no-editor")
                return False
            time.sleep(1.0)
            shot = self.logs / ("ardour-gui-levels-reloaded-" + track.replace(" ", "-") + ".png")
            gui.run("import", "-window", "root", str(shot))
            # In the middle column of the box: above 40 % the unlit part, below it the lit part.
            x = origin[0] + step_x(LEVEL_STEPS[1])
            top = origin[1] + 58 + 12
            upper, lower = pixel(shot, x, top + 4), pixel(shot, x, top + 15)
            self.check("%s: after the reload the step is drawn filled to its level (%s above, %s below)" % (track, upper, lower),
                       upper != "" and upper != lower)
        before = self.session_file.stat().st_mtime
        gui.keys_to(gui.main_title()[0], "ctrl+s")
        self.check("the reloaded session saves", gui.wait_for(lambda: self.session_file.stat().st_mtime != before, 10))
        self.quit()
        self.saved_levels("after the reload")
        return True

    def steps(self):
        if self.set_levels():
            self.reload()


if __name__ == "__main__":
    gui.main(LevelTrial, __doc__)
