#!/usr/bin/env python3
"""The editor's audio view in Ardour 7.3's GUI with the session playing.

    ardour_gui_audio_trial.py SESSION_FILE LOG_FOLDER [--window-manager twm]

Run as ardour_gui_trial.py is run (see try-in-hosts.sh), on the session the headless trial made,
whose tracks feed the inserts a constant level. With the editor of the "VST3 stereo" insert
open, the transport is started: the audio view must draw the input and the output over the
playing pattern's steps (pixels of its two colours in the editor), and the picture must move
with the playhead (two screenshots a second apart differ there). (With the transport stopped
the constant level still flows and the gate runs on its own clock, so the view moves then too.)
With --window-manager, that window manager runs first and frames every top-level window, the
editor's too. Screenshots go to LOG_FOLDER, named after the window manager ("bare" for none).
"""

import time

import ardour_gui_trial as gui

TRACK = "VST3 stereo"

# The audio view's colours (the palette's red for the input, blue for the output) and the
# canvas's step area in the editor (840x426 at scale 1): steps from x 80 to 784, rows from y 70.
INPUT_COLOUR = (0xE6, 0x57, 0x58)
OUTPUT_COLOUR = (0x52, 0xB4, 0xEB)
STEP_AREA = (80, 58 + 10, 704, 290)


def editor_shot(origin, path):
    x, y, w, h = STEP_AREA
    gui.run("import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, origin[0] + x, origin[1] + y), str(path))


def count_colour(path, colour):
    """Pixels of the picture within a few levels of a colour."""
    text = gui.run("convert", str(path), "-depth", "8", "txt:-").stdout
    count = 0
    for line in text.splitlines()[1:]:
        start = line.find("(")
        if start < 0:
            continue
        channels = line[start + 1:line.find(")", start)].split(",")[:3]
        try:
            rgb = [int(float(c)) for c in channels]
        except ValueError:
            continue
        count += all(abs(a - b) <= 6 for a, b in zip(rgb, colour))
    return count


def same_pictures(a, b):
    out = gui.run("compare", "-metric", "AE", str(a), str(b), "null:")
    try:
        return int(float(out.stderr.split()[0])) == 0
    except (ValueError, IndexError):
        return False


class AudioTrial(gui.Trial):
    def shot(self, name):
        gui.run("import", "-window", "root", str(self.logs / ("ardour-gui-%s-%s.png" % (self.window_manager or "bare", name))))

    def steps(self):
        if not self.start_window_manager() or not self.open_session():
            return
        origin = self.open_editor(TRACK)
        if not self.check(TRACK + ": the plug-in's editor opens", origin is not None):
            return

        shots = [self.logs / ("ardour-gui-audio-%s-%d.png" % (self.window_manager or "bare", i)) for i in range(2)]
        gui.keys_to(gui.main_title()[0], "space")
        time.sleep(3)
        editor_shot(origin, shots[0])
        time.sleep(1)
        editor_shot(origin, shots[1])
        self.shot("audio-playing")
        inputs, outputs = count_colour(shots[1], INPUT_COLOUR), count_colour(shots[1], OUTPUT_COLOUR)
        self.check("playing: the view draws the output over the open steps (%d pixels)" % outputs, outputs > 50)
        self.check("playing: the view draws the input where the gate cuts (%d pixels)" % inputs, inputs > 50)
        self.check("playing: the view moves with the playhead", not same_pictures(shots[0], shots[1]))
        gui.keys_to(gui.main_title()[0], "space")


if __name__ == "__main__":
    gui.main(AudioTrial, __doc__)
