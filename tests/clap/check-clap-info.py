#!/usr/bin/env python3
"""Runs clap-info on the CLAP module and checks what it reports: the exit status, one plug-in with
the product's descriptor, a stereo main port each way, the eight parameters (which of them are
stepped, over which ranges), and the state, GUI, latency and tail extensions. Prints clap-info's
output for the log.

    check-clap-info.py CLAP_INFO MODULE CLAP_ID
"""
import json
import subprocess
import sys

clap_info, module, clap_id = sys.argv[1:4]
run = subprocess.run([clap_info, module], capture_output=True, text=True, timeout=120)
print(run.stdout)
print(run.stderr, file=sys.stderr)
failures = []
if run.returncode != 0:
    failures.append(f"clap-info exited with {run.returncode}")

try:
    report = json.loads(run.stdout)
except json.JSONDecodeError as error:
    sys.exit(f"clap-info's output is not JSON: {error}")


def expect(condition, what):
    if not condition:
        failures.append(what)


expect(report.get("plugin_count") == 1, "one plug-in")
plugin = (report.get("plugins") or [{}])[0]
descriptor = plugin.get("descriptor", {})
expect(descriptor.get("id") == clap_id, f"the ID {clap_id}")
expect(descriptor.get("name") == "Tervix v3", "the name")
expect(descriptor.get("vendor") == "Korvalith", "the vendor")
expect(descriptor.get("version") == "3.1.2", "the version")
expect("audio-effect" in descriptor.get("features", []), "the audio-effect feature")

extensions = plugin.get("extensions", {})
for name in ["clap.audio-ports", "clap.params", "clap.state", "clap.gui", "clap.latency", "clap.tail"]:
    expect(extensions.get(name, {}).get("implemented") is True, f"the {name} extension")

ports = extensions.get("clap.audio-ports", {})
for side in ["input", "output"]:
    listed = ports.get(f"{side}-ports", [])
    expect(len(listed) == 1 and listed[0].get("channel-count") == 2 and listed[0].get("port-type") == "stereo"
           and "CLAP_AUDIO_PORT_IS_MAIN" in listed[0].get("flags", {}).get("fields", []),
           f"one stereo main {side} port")

params = extensions.get("clap.params", {})
names = [p.get("name") for p in params.get("param-info", [])]
expect(names == ["Pattern", "Seq Rate Num", "Seq Rate Denom", "Seq Swing", "Gate Time", "Gate Tie", "Gate Lag",
                 "Gate Intensity"], f"the eight parameters (found {names})")
expect(all("auto" in p.get("flags", []) for p in params.get("param-info", [])), "automatable parameters")
# The four parameters of whole values are stepped over their own ranges; the others go from 0 to 1.
ranges = {"Pattern": (1.0, 8.0), "Seq Rate Num": (1.0, 16.0), "Seq Rate Denom": (1.0, 32.0), "Gate Tie": (0.0, 1.0)}
for p in params.get("param-info", []):
    name, values = p.get("name"), p.get("values", {})
    stepped = name in ranges
    expect(("stepped" in p.get("flags", [])) == stepped, f"{name} {'stepped' if stepped else 'not stepped'}")
    expect((values.get("min"), values.get("max")) == ranges.get(name, (0.0, 1.0)),
           f"{name} from {ranges.get(name, (0.0, 1.0))[0]} to {ranges.get(name, (0.0, 1.0))[1]}")
expect(extensions.get("clap.state", {}).get("bytes-written", 0) > 1000, "a state written")

if failures:
    sys.exit("clap-info's report lacks: " + "; ".join(failures))
print("clap-info: the module is described as expected")
