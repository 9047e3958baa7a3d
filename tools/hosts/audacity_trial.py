#!/usr/bin/env python3
"""The LV2 edition in Audacity 3.2.4, driven through its scripting module (mod-script-pipe).

    audacity_trial.py WORK LV2_BUNDLE PRESET_BUNDLE RENDER_TOOL VST3_BUNDLE PRESET.kv

Runs Audacity on the current DISPLAY with HOME pointed at WORK/home, where its configuration
enables mod-script-pipe, keeps its temporary files and exports WAV as 32-bit float, and where
~/.lv2 holds the LV2 edition and its factory presets. Through the pipe it imports a test signal
(rendered by RENDER_TOOL with the plug-in bypassed), checks that Audacity lists the edition as an
effect, applies it with the factory preset named like PRESET.kv, and exports. The export is
compared sample for sample with RENDER_TOOL's render of VST3_BUNDLE with that preset and with the
plug-in's start state (Audacity sends no musical position: both free-run at 120 BPM; so does the
render with its transport stopped). Exit status 0 when Audacity lists and applies the edition and
its output equals one of the two renders exactly; the output says which.
"""

import os
import pathlib
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from host_trials import read_wav  # noqa: E402

SCRIPTING_MODULE = pathlib.Path("/usr/lib/audacity/modules/mod-script-pipe.so")


def configure(home):
    """Audacity's configuration: the scripting module enabled (with the date Audacity checks, so
    it does not ask), no start-up dialogs, temporary files in the home, WAV export as 32-bit float
    (encoding SF_FORMAT_FLOAT of the container SF_FORMAT_WAV)."""
    stamp = time.strftime("%Y-%m-%dT%H:%M:%S", time.localtime(SCRIPTING_MODULE.stat().st_mtime))
    config = home / ".audacity-data"
    config.mkdir(parents=True)
    (home / "tmp").mkdir()
    # With the preferences' version present, Audacity takes the file as its own and keeps the
    # settings instead of starting as on a first run (which also shows its welcome dialog, modal).
    (config / "audacity.cfg").write_text(
        "PrefsVersion=1.1.1r1\n"
        "[Version]\nMajor=3\nMinor=2\nMicro=4\n"
        "[GUI]\nShowSplashScreen=0\n"
        "[Update]\nDefaultUpdatesChecking=0\nUpdateNoticeShown=1\n"
        "[Module]\nmod-script-pipe=1\n"
        "[ModulePath]\nmod-script-pipe=%s\n"
        "[ModuleDateTime]\nmod-script-pipe=%s\n"
        "[Directories]\nTempDir=%s\n"
        "[FileFormats/ExportFormat_SF1_Type]\nWAV_10000=6\n" % (SCRIPTING_MODULE, stamp, home / "tmp"))


class PipeClosed(Exception):
    pass


def connect(timeout):
    """A pipe that has answered a first command: Audacity may make its pipes again while it
    starts, which ends a connection made too early."""
    deadline = time.time() + timeout
    while True:
        pipe = Pipe(max(1, deadline - time.time()))
        try:
            pipe.command("Help: Command=Help", quiet=True)
            return pipe
        except PipeClosed:
            if time.time() > deadline:
                raise SystemExit("FAIL: Audacity's scripting pipe does not answer")
            time.sleep(1)


class Pipe:
    """mod-script-pipe's two named pipes (one pair per user id): a command out, its reply back,
    which ends with an empty line."""

    def __init__(self, timeout):
        uid = os.getuid()
        to_name = pathlib.Path("/tmp/audacity_script_pipe.to.%d" % uid)
        from_name = pathlib.Path("/tmp/audacity_script_pipe.from.%d" % uid)
        # Audacity makes the pipes again while it starts: a pipe is used once Audacity reads it
        # (opening it for writing without blocking succeeds only then).
        deadline = time.time() + timeout
        while True:
            try:
                descriptor = os.open(to_name, os.O_WRONLY | os.O_NONBLOCK)
                break
            except OSError:
                if time.time() > deadline:
                    raise SystemExit("FAIL: Audacity opened no scripting pipe in %d s" % timeout)
                time.sleep(0.5)
        os.set_blocking(descriptor, True)
        self.to = os.fdopen(descriptor, "w")
        self.back = open(from_name, "r")

    def command(self, text, quiet=False):
        try:
            self.to.write(text + "\n")
            self.to.flush()
        except BrokenPipeError:
            raise PipeClosed()
        reply = []
        while True:
            line = self.back.readline()
            if line == "":
                raise PipeClosed()
            if line == "\n" and reply:
                break
            reply.append(line)
        reply = "".join(reply)
        if not quiet:
            print("audacity> %s\n    %s" % (text, reply.strip().splitlines()[-1] if reply.strip() else ""))
        return reply


def stop(process):
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def differing(a, b):
    """Samples that differ (all channels), or None when the shapes differ."""
    if a[0] != b[0] or len(a[1]) != len(b[1]) or any(len(x) != len(y) for x, y in zip(a[1], b[1])):
        return None
    return sum(1 for x, y in zip(a[1], b[1]) for u, v in zip(x, y) if u != v)


def main():
    work, lv2_bundle, preset_bundle, render, vst3_bundle, preset = map(pathlib.Path, sys.argv[1:7])
    home = work / "home"
    configure(home)
    (home / ".lv2").mkdir()
    for bundle in (lv2_bundle, preset_bundle):
        subprocess.run(["cp", "-R", str(bundle), str(home / ".lv2")], check=True)

    # The pipes are per user: another Audacity of this user would take the commands; pipes a
    # finished Audacity left behind are removed.
    if subprocess.run(["pgrep", "-r", "R,S,D,T", "-u", str(os.getuid()), "-x", "audacity"], stdout=subprocess.DEVNULL).returncode == 0:
        raise SystemExit("FAIL: another Audacity of this user is running and would take the commands")
    for direction in ("to", "from"):
        pathlib.Path("/tmp/audacity_script_pipe.%s.%d" % (direction, os.getuid())).unlink(missing_ok=True)

    signal_file = work / "input.wav"
    render_base = [str(render), "--bundle", str(vst3_bundle), "--quiet", "--transport", "stopped", "--tempo", "120"]
    subprocess.run(render_base + ["--bypass", "--signal", "chord", "--bars", "2", "--sample-rate", "48000",
                                  "--out", str(signal_file)], check=True)
    with_preset, start_state = work / "vst3-preset.wav", work / "vst3-start-state.wav"
    subprocess.run(render_base + ["--input", str(signal_file), "--preset", str(preset), "--out", str(with_preset)], check=True)
    subprocess.run(render_base + ["--input", str(signal_file), "--out", str(start_state)], check=True)

    environment = dict(os.environ, HOME=str(home))
    log = open(work / "audacity.log", "w")

    # In its first start in a home, Audacity registers its plug-ins and answers no script command;
    # it starts once to do that, and the trial talks to the second start.
    audacity = subprocess.Popen(["audacity"], env=environment, stdout=log, stderr=subprocess.STDOUT)
    registry = home / ".audacity-data" / "pluginregistry.cfg"
    deadline = time.time() + 60
    while not registry.exists() and time.time() < deadline:
        time.sleep(0.5)
    time.sleep(3)
    stop(audacity)
    # The stopped start's empty project would bring up the (modal) crash recovery dialog.
    shutil.rmtree(home / "tmp")
    (home / "tmp").mkdir()
    print("Audacity set up its home (first start)")

    # What Audacity made of the edition when it registered it: Valid=0 is "incompatible".
    entry, section = {}, {}
    for line in registry.read_text(errors="replace").splitlines():
        if line.startswith("["):
            section = {}
        elif "=" in line:
            key, value = line.split("=", 1)
            section[key] = value
            if key == "Path" and "korvalith" in value:
                entry = section
    print("Audacity's registration of the LV2 edition: Valid=%s Enabled=%s" % (entry.get("Valid"), entry.get("Enabled")))
    if entry.get("Valid") != "1" or entry.get("Enabled") != "1":
        raise SystemExit("FAIL: Audacity registered the LV2 edition as incompatible (not valid or not enabled)")
    for direction in ("to", "from"):
        pathlib.Path("/tmp/audacity_script_pipe.%s.%d" % (direction, os.getuid())).unlink(missing_ok=True)

    audacity = subprocess.Popen(["audacity"], env=environment, stdout=log, stderr=subprocess.STDOUT)
    exported = work / "audacity.wav"
    try:
        pipe = connect(60)
        print("connected to Audacity's scripting pipe")
        commands = pipe.command("GetInfo: Type=Commands Format=Brief")
        listed = '"TervixV3" "Tervix v3"' in commands
        print("Audacity lists Tervix v3 as an effect:", "yes" if listed else "no")
        if not listed:
            raise SystemExit("FAIL: Audacity does not list the LV2 edition (see its plug-in manager)")
        pipe.command("Import2: Filename=%s" % signal_file)
        pipe.command("SelectAll:")
        applied = pipe.command('TervixV3: Use_Preset="Factory Preset:%s"' % preset.stem)
        if "finished: OK" not in applied:
            raise SystemExit("FAIL: applying Tervix v3 with the preset %s failed" % preset.stem)
        pipe.command("Export2: Filename=%s NumChannels=2" % exported)
    finally:
        stop(audacity)

    result = read_wav(exported)
    source = read_wav(signal_file)
    print("export: %d Hz, %d channels, %d frames" % (result[0], len(result[1]), len(result[1][0])))
    against_preset, against_start = differing(result, read_wav(with_preset)), differing(result, read_wav(start_state))
    print("samples differing from the VST3 render with %s: %s" % (preset.stem, against_preset))
    print("samples differing from the VST3 render of the start state: %s" % against_start)
    print("samples the effect changed: %s" % differing(result, source))
    if against_preset == 0:
        print("Audacity's output equals the VST3 render with the preset, exactly")
        return 0
    if against_start == 0:
        print("Audacity's output equals the VST3 render of the start state, exactly: the preset chosen in "
              "Audacity does not reach the instance that processes (this plug-in's settings are in its LV2 "
              "state, not in control ports)")
        return 0
    print("FAIL: Audacity's output equals neither render")
    return 1


if __name__ == "__main__":
    sys.exit(main())
