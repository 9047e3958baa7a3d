#!/usr/bin/env python3
"""Idle CPU of a loaded plug-in, per thread, with its editor closed and open.

Runs tervix_idle_host (a minimal VST3 host: an audio thread processing a block every block period
with the transport stopped, and the plug-in's editor in a window of its own) on a private Xvfb, in
each condition below, and reads every thread's CPU time from /proc/PID/task/*/stat over the
measured interval. Each condition runs RUNS times for SECONDS after a settling time; the figures
are the medians, in per cent of one core.

    measure-idle-cpu.py [--host PATH] [--bundle LABEL=PATH ...] [--runs 3] [--seconds 20]
                        [--playing] [--audio-view shown|hidden|both]

Conditions: the host alone; per bundle, the plug-in loaded with its editor closed, and open at
scales 1.0 and 2.0, with the editor's audio view as --audio-view says (shown, the default; with
"both", each open editor once shown and once hidden, one after the other in the same run). With
--playing the host's transport plays a drum loop instead of standing still. Threads are grouped as the host's main (GUI and message) thread, its audio
thread, its other threads, and the threads the plug-in started (by name). The X server's own CPU
is listed apart.
"""

import argparse
import os
import pathlib
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_SECONDS = 4.0


def thread_times(pid):
    """{tid: (name, cpu seconds, times it went to sleep)} for every thread of a process.

    The time is the scheduler's own count in nanoseconds (schedstat) where the kernel keeps it:
    the clock-tick counts of stat are 10 ms steps, a tenth of a per cent over 10 s."""
    result = {}
    for task in pathlib.Path(f"/proc/{pid}/task").iterdir():
        try:
            stat = (task / "stat").read_text()
            status = (task / "status").read_text()
            schedstat = (task / "schedstat").read_text() if (task / "schedstat").exists() else ""
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        # Each voluntary switch is the thread waiting for something: one wake-up when it comes.
        sleeps = int(re.search(r"^voluntary_ctxt_switches:\s*(\d+)", status, re.M).group(1))
        cpu = int(schedstat.split()[0]) / 1e9 if schedstat else (int(fields[11]) + int(fields[12])) / TICKS
        result[int(task.name)] = (name, cpu, sleeps)
    return result


def process_time(pid):
    return sum(cpu for _, cpu, _ in thread_times(pid).values())


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def write_preferences(home, scale, audio_view):
    """The plug-in's preference file (the framework keeps it under ~/<maker>/<product>/)."""
    folder = home / "Korvalith" / "Tervix v3"
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "Tervix v3.settings").write_text(
        '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n'
        f'  <VALUE name="EditorScale" val="{scale}"/>\n'
        f'  <VALUE name="AudioView" val="{1 if audio_view else 0}"/>\n</PROPERTIES>\n')


def measure_once(host, arguments, scale, seconds, audio_view=True):
    """{group: per cent of a core} for one run."""
    home = pathlib.Path(tempfile.mkdtemp(prefix="tervix-idle-home-"))
    server, display = start_xvfb()
    try:
        if scale is not None:
            write_preferences(home, scale, audio_view)
        threads_file = home / "threads"
        environment = dict(os.environ, HOME=str(home), DISPLAY=display)
        process = subprocess.Popen([host, "--threads-file", str(threads_file)] + arguments, env=environment,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            deadline = time.monotonic() + 30
            while not threads_file.exists() and time.monotonic() < deadline:
                if process.poll() is not None:
                    raise RuntimeError("the host ended: " + process.stderr.read().decode())
                time.sleep(0.1)
            time.sleep(SETTLE_SECONDS)

            roles = {}
            for line in threads_file.read_text().splitlines():
                role, *ids = line.split()
                for tid in ids:
                    roles[int(tid)] = role

            before, server_before, start = thread_times(process.pid), process_time(server.pid), time.monotonic()
            time.sleep(seconds)
            after, server_after, end = thread_times(process.pid), process_time(server.pid), time.monotonic()
            elapsed = end - start

            groups = {"process": 0.0, "process wake-ups per second": 0.0}
            for tid, (name, cpu, sleeps) in after.items():
                used = cpu - before.get(tid, (name, 0.0, 0))[1]
                groups["process wake-ups per second"] += (sleeps - before.get(tid, (name, 0.0, 0))[2]) / elapsed
                if tid == process.pid:
                    group = "host main thread"
                elif roles.get(tid) == "audio":
                    group = "host audio thread"
                elif roles.get(tid) == "host":
                    group = "host other threads"
                else:
                    # Threads that were never named carry the program's name.
                    group = "plug-in: " + (name if name != after[process.pid][0] else "unnamed thread")
                share = 100.0 * used / elapsed
                groups[group] = groups.get(group, 0.0) + share
                groups["process"] += share
                if not group.startswith("host"):
                    groups["plug-in threads"] = groups.get("plug-in threads", 0.0) + share
            groups["X server"] = 100.0 * (server_after - server_before) / elapsed
            return groups
        finally:
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = pathlib.Path(__file__).resolve().parent
    parser.add_argument("--host", default=str(here.parent.parent / "build" / "tools" / "idle-cpu" / "tervix_idle_host"))
    parser.add_argument("--bundle", action="append", default=[], help="LABEL=PATH of a VST3 bundle (default: the built one)")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--block-size", type=int, default=512)
    parser.add_argument("--playing", action="store_true", help="the transport plays a drum loop")
    parser.add_argument("--audio-view", choices=("shown", "hidden", "both"), default="shown")
    options = parser.parse_args()

    if shutil.which("Xvfb") is None:
        sys.exit("Xvfb is needed")

    block = ["--block-size", str(options.block_size)] + (["--playing"] if options.playing else [])
    conditions = [("host alone", ["--no-plugin"] + block, None, True)]
    bundles = [b.split("=", 1) for b in options.bundle] or [("built", None)]
    views = {"shown": [True], "hidden": [False], "both": [True, False]}[options.audio_view]
    for label, path in bundles:
        load = (["--bundle", path] if path else []) + block
        conditions.append((f"{label}: editor closed", load, None, True))
        for scale in ("1.0", "2.0"):
            for view in views:
                shown = "" if options.audio_view == "shown" else (", audio view shown" if view else ", audio view hidden")
                conditions.append((f"{label}: editor open, scale {scale}{shown}", load + ["--editor"], scale, view))

    transport = "transport playing a drum loop" if options.playing else "transport stopped"
    print(f"% of one core, medians of {options.runs} runs of {options.seconds:g} s, "
          f"48 kHz, blocks of {options.block_size}, {transport}")
    for name, arguments, scale, view in conditions:
        runs = [measure_once(options.host, arguments, scale, options.seconds, view) for _ in range(options.runs)]
        groups = sorted({g for run in runs for g in run}, key=lambda g: (g != "process", "wake-ups" not in g, g))
        print(f"\n{name}")
        for group in groups:
            values = [run.get(group, 0.0) for run in runs]
            print(f"  {group:40} {statistics.median(values):7.2f}   ({', '.join(f'{v:.2f}' for v in values)})")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
