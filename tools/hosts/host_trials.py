#!/usr/bin/env python3
"""Helpers for trying Tervix v3 in real hosts (see tools/try-in-hosts.sh).

Writes plug-in state as a VST3 preset file or an LV2 preset bundle, reads the plug-in state that
Ardour stored in a session, and checks a rendered WAV against a gate pattern. Standard library only.
"""

import argparse
import base64
import json
import pathlib
import re
import struct
import sys
import xml.etree.ElementTree as ET

PARAMETER_DEFAULTS = {
    "PatternNumber": 1.0,
    "SequencerRateNum": 1.0,
    "SequencerRateDenom": 16.0,
    "SequencerSwing": 50.0,
    "GateTime": 100.0,
    "GateTie": 0.0,
    "GateLag": 5.0,
    "GateIntensity": 100.0,
}

NUM_PATTERNS = 8
NUM_STEPS = 32
DEFAULT_PRESET_PATH = "~/.local/share/Korvalith/Tervix v3/Presets/Factory/Default.kv"


# ------------------------------------------------------------------------------------------------
# The plug-in's state document: the byte envelope "VC2!" + length + XML text + zero byte.

def number_text(value):
    return repr(float(value)) if float(value) != int(value) else "%d.0" % int(value)


def state_document(parameters, patterns, preset_path=DEFAULT_PRESET_PATH):
    """patterns: {index: "x.x." string}; the string's length is the pattern's length."""
    root = ET.Element("Korvalith", {"presetPath": preset_path})
    tree = ET.SubElement(root, "Parameters")
    for identifier in sorted(PARAMETER_DEFAULTS):
        value = parameters.get(identifier, PARAMETER_DEFAULTS[identifier])
        ET.SubElement(tree, "PARAM", {"id": identifier, "value": number_text(value)})
    sequencer = ET.SubElement(root, "Sequencer")
    for p in range(NUM_PATTERNS):
        steps = patterns.get(p, "x" * NUM_STEPS)
        pattern = ET.SubElement(sequencer, "Pattern", {"id": str(p), "length": number_text(len(steps))})
        for s in range(NUM_STEPS):
            gate = 1.0 if s >= len(steps) or steps[s] == "x" else 0.0
            ET.SubElement(pattern, "STEP", {"id": str(s), "gate": number_text(gate)})
    text = ('<?xml version="1.0" encoding="UTF-8"?> ' + ET.tostring(root, encoding="unicode")).encode()
    return struct.pack("<II", 0x21324356, len(text)) + text + b"\0"


def state_document_size(data):
    return 8 + struct.unpack("<i", data[4:8])[0] + 1


def state_document_root(data):
    """The XML root of the state document in the envelope at the start of data."""
    magic, length = struct.unpack("<Ii", data[:8])
    if magic != 0x21324356 or length <= 0:
        raise ValueError("not a state document")
    text = data[8:8 + length].split(b"\0", 1)[0].decode()
    return ET.fromstring(text[text.index("<Korvalith"):])


def read_state_gates(data):
    """Every pattern's 32 stored gate values (levels), from the envelope at the start of data."""
    root = state_document_root(data)
    gates = {}
    for p, pattern in enumerate(root.find("Sequencer")):
        stored = {int(e.get("id")): float(e.get("gate")) for e in pattern}
        gates[p] = [stored.get(s, 0.0) for s in range(32)]
    return gates


def read_state_document(data):
    """Returns (parameters, patterns, preset path) from the envelope at the start of data."""
    root = state_document_root(data)
    parameters = {e.get("id"): float(e.get("value")) for e in root.find("Parameters")}
    patterns = {}
    for p, pattern in enumerate(root.find("Sequencer")):
        length = int(float(pattern.get("length")))
        gates = {int(e.get("id")): float(e.get("gate")) for e in pattern}
        patterns[p] = "".join("x" if gates.get(s, 0.0) != 0.0 else "." for s in range(length))
    return parameters, patterns, root.get("presetPath")


# ------------------------------------------------------------------------------------------------
# JUCE's own base-64 form of a memory block ("<size>." then six bits a character, low bits first),
# which the framework's LV2 wrapper uses for the state string.

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_encode(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d." % len(data) + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def juce_base64_decode(text):
    size, body = text.split(".", 1)
    bits = 0
    for i, c in enumerate(body):
        bits |= JUCE_BASE64.index(c) << (6 * i)
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


# ------------------------------------------------------------------------------------------------
# VST3 preset stream: "VST3", version 1, the processor's class ID as 32 hex characters, the offset
# of the chunk list; then the component state; then the list ("List", count, id/offset/size).

def vst3_preset(class_id, component_state):
    header_size = 4 + 4 + 32 + 8
    chunk_list = b"List" + struct.pack("<i", 1) + b"Comp" + struct.pack("<qq", header_size, len(component_state))
    return (b"VST3" + struct.pack("<i", 1) + class_id.encode() + struct.pack("<q", header_size + len(component_state))
            + component_state + chunk_list)


def vst3_preset_component(stream):
    if stream[:4] != b"VST3":
        raise ValueError("not a VST3 preset stream")
    list_offset = struct.unpack("<q", stream[40:48])[0]
    if stream[list_offset:list_offset + 4] != b"List":
        raise ValueError("no chunk list")
    count = struct.unpack("<i", stream[list_offset + 4:list_offset + 8])[0]
    for i in range(count):
        entry = list_offset + 8 + 20 * i
        if stream[entry:entry + 4] == b"Comp":
            offset, size = struct.unpack("<qq", stream[entry + 4:entry + 20])
            return stream[offset:offset + size]
    raise ValueError("no component state")


# ------------------------------------------------------------------------------------------------

def parse_state_options(args):
    parameters = {}
    for item in args.param or []:
        key, value = item.split("=", 1)
        if key not in PARAMETER_DEFAULTS:
            raise SystemExit("unknown parameter " + key)
        parameters[key] = float(value)
    patterns = {}
    for item in args.pattern or []:
        number, steps = item.split(":", 1)
        patterns[int(number) - 1] = steps
    return parameters, patterns


def command_vst3_preset(args):
    parameters, patterns = parse_state_options(args)
    path = pathlib.Path(args.out)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(vst3_preset(args.class_id, state_document(parameters, patterns)))


def command_lv2_preset(args):
    parameters, patterns = parse_state_options(args)
    bundle = pathlib.Path(args.bundle)
    bundle.mkdir(parents=True, exist_ok=True)
    prefixes = ("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n")
    name = args.file_name
    (bundle / "manifest.ttl").write_text(
        prefixes + "<%s>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:seeAlso <%s> .\n" % (name, args.uri, name))
    state = juce_base64_encode(state_document(parameters, patterns))
    (bundle / name).write_text(
        prefixes + "<>\n\ta pset:Preset ;\n\tlv2:appliesTo <%s> ;\n\trdfs:label \"%s\" ;\n"
        "\tstate:state [\n\t\t<%s:StateString> \"%s\"\n\t] .\n" % (args.uri, args.label, args.uri, state))


def ardour_session_states(session_file):
    """Yields (track, format, state bytes) for every Tervix v3 insert in an Ardour session."""
    session_file = pathlib.Path(session_file)
    root = ET.parse(session_file).getroot()
    for route in root.iter("Route"):
        for processor in route.iter("Processor"):
            if processor.get("name") != "Tervix v3":
                continue
            kind = processor.get("type")
            if kind == "vst3":
                chunk = processor.find("vst3/chunk")
                component = vst3_preset_component(base64.b64decode(chunk.text))
                yield route.get("name"), "VST3", component
            elif kind == "lv2":
                state_dir = processor.find("lv2").get("state-dir")
                ttl = (session_file.parent / "plugins" / processor.get("id") / state_dir / "state.ttl").read_text()
                text = re.search(r':StateString>\s+"([^"]*)"', ttl).group(1)
                yield route.get("name"), "LV2", juce_base64_decode(text)


def command_session_state(args):
    result = {}
    for track, kind, data in ardour_session_states(args.session):
        parameters, patterns, preset_path = read_state_document(data)
        result[track] = {"format": kind, "parameters": parameters, "patterns": patterns, "presetPath": preset_path}
    print(json.dumps(result, indent=1, sort_keys=True))


def command_vst3_session_patterns(args):
    """Replaces patterns in the state that Ardour keeps for a track's VST3 insert, as if the session
    had been saved with them; parameters, preset path and the framework's private data stay."""
    _, patterns = parse_state_options(args)
    session_file = pathlib.Path(args.session)
    text = session_file.read_text()
    tree = ET.parse(session_file)
    for route in tree.getroot().iter("Route"):
        if route.get("name") != args.track:
            continue
        for processor in route.iter("Processor"):
            if processor.get("name") == "Tervix v3" and processor.get("type") == "vst3":
                old_chunk = processor.find("vst3/chunk").text
                stream = base64.b64decode(old_chunk)
                component = vst3_preset_component(stream)
                parameters, old_patterns, preset_path = read_state_document(component)
                old_patterns.update(patterns)
                document = state_document(parameters, old_patterns, preset_path)
                component = document + component[state_document_size(component):]
                new_chunk = base64.b64encode(vst3_preset(stream[8:40].decode(), component)).decode()
                if text.count(old_chunk) != 1:
                    raise SystemExit("FAIL: the state chunk of %s is not unique in the session" % args.track)
                session_file.write_text(text.replace(old_chunk, new_chunk))
                print("patterns of %s replaced in %s" % (args.track, session_file.name))
                return
    raise SystemExit("FAIL: no VST3 insert of Tervix v3 on track %s" % args.track)


def command_expect_state(args):
    """Checks a track's state in a session against the parameters and patterns given."""
    parameters, patterns = parse_state_options(args)
    states = {track: read_state_document(data) for track, _, data in ardour_session_states(args.session)}
    if args.track not in states:
        raise SystemExit("FAIL: no Tervix v3 state for track %s (found: %s)" % (args.track, ", ".join(states)))
    found_parameters, found_patterns, _ = states[args.track]
    faults = []
    for key, value in parameters.items():
        if abs(found_parameters.get(key, float("nan")) - value) > 1e-4:
            faults.append("%s is %s, expected %s" % (key, found_parameters.get(key), value))
    for index, steps in patterns.items():
        if found_patterns.get(index) != steps:
            faults.append("pattern %d is %s, expected %s" % (index + 1, found_patterns.get(index), steps))
    if faults:
        raise SystemExit("FAIL: state of %s: %s" % (args.track, "; ".join(faults)))
    print("state of %s: parameters and patterns as expected" % args.track)


def command_expect_preset(args):
    """Checks that a track's state in a session is a preset file's: its parameters, its patterns
    and the file as the current preset."""
    preset = pathlib.Path(args.preset)
    text = preset.read_bytes()
    # A preset file is the state document's XML with "product" and "version" on the root.
    parameters, patterns, _ = read_state_document(struct.pack("<II", 0x21324356, len(text)) + text + b"\0")
    states = {track: read_state_document(data) for track, _, data in ardour_session_states(args.session)}
    if args.track not in states:
        raise SystemExit("FAIL: no Tervix v3 state for track %s" % args.track)
    found_parameters, found_patterns, found_path = states[args.track]
    faults = []
    if pathlib.Path(found_path.replace("~", str(pathlib.Path.home()), 1)) != preset:
        faults.append("the current preset is %s" % found_path)
    for key, value in parameters.items():
        if abs(found_parameters.get(key, float("nan")) - value) > 1e-4:
            faults.append("%s is %s, expected %s" % (key, found_parameters.get(key), value))
    if found_patterns != patterns:
        faults.append("patterns %s, expected %s" % (found_patterns, patterns))
    if faults:
        raise SystemExit("FAIL: state of %s: %s" % (args.track, "; ".join(faults)))
    print("state of %s: the preset %s" % (args.track, preset.stem))


# ------------------------------------------------------------------------------------------------
# WAV reading (16/24-bit PCM and 32-bit float) and the gate check.

def read_wav(path):
    data = pathlib.Path(path).read_bytes()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise SystemExit("not a WAV file: %s" % path)
    position, fmt, samples = 12, None, None
    while position + 8 <= len(data):
        chunk_id = data[position:position + 4]
        size = struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
            if fmt[0] == 0xFFFE:
                fmt = (struct.unpack("<H", body[24:26])[0],) + fmt[1:]
        elif chunk_id == b"data":
            samples = body
        position += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(samples) // 4), samples)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(samples) // 2), samples)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(samples) - 2, 3)]
    else:
        raise SystemExit("unsupported WAV format %d/%d bits" % (tag, bits))
    return rate, [values[c::channels] for c in range(channels)]


class LevelSums:
    """Prefix sums of absolute sample values, for the mean level of any span in constant time."""

    def __init__(self, samples):
        self.sums = [0.0]
        for v in samples:
            self.sums.append(self.sums[-1] + abs(v))

    def mean(self, start, end):
        start, end = max(0, int(start)), min(len(self.sums) - 1, int(end))
        return (self.sums[end] - self.sums[start]) / max(1, end - start)


def read_steps(sums, offset, count, step, gate, level, closed, tolerance):
    """One mark a step from offset on: x open, . closed, ? neither, ! open past its gate time."""
    seen = ""
    for i in range(count):
        start = offset + i * step
        head = sums.mean(start + 0.25 * gate * step, start + 0.75 * gate * step)
        tail = sums.mean(start + (gate + 0.25 * (1 - gate)) * step, start + (gate + 0.75 * (1 - gate)) * step)
        if abs(head - level) < tolerance:
            mark = "x"
        elif abs(head - closed) < tolerance:
            mark = "."
        else:
            mark = "?"
        if gate < 1.0 and abs(tail - closed) >= tolerance:
            mark = "!"
        seen += mark
    return seen


def command_check_gate(args):
    """An open step must carry the input's level, a closed one what the depth leaves of it. The
    input is a constant level (or a steady tone, with --level auto); with --free-running the
    render may start anywhere in the pattern, as with a host that gives no musical position."""
    rate, channels = read_wav(args.wav)
    step = rate * 60.0 / args.tempo * 4.0 * args.numerator / args.denominator
    gate = args.gate_time / 100.0
    faults = []
    for c, samples in enumerate(channels):
        sums = LevelSums(samples)
        if args.level == "auto":
            window = int(step / 8)
            level = max(sums.mean(i, i + window) for i in range(0, len(samples) - window, window))
        else:
            level = float(args.level)
        closed = level * (1.0 - args.intensity / 100.0)
        if args.free_running:
            count = int((len(samples) - step) // step)
            rotations = {(args.pattern * (count // len(args.pattern) + 2))[r:r + count]: r
                         for r in range(len(args.pattern))}
            seen, where = None, None
            for offset in range(0, int(step), max(1, int(step / 40))):
                candidate = read_steps(sums, offset, count, step, gate, level, closed, args.tolerance)
                if candidate in rotations:
                    seen, where = candidate, offset
                    break
            if seen is None:
                faults.append("channel %d: no start matches the pattern (last read %s)" % (c + 1, candidate))
                continue
            print("%s channel %d: %s (from sample %d, level %.3f)" % (pathlib.Path(args.wav).name, c + 1, seen, where, level))
        else:
            first = args.from_step
            count = min(int(len(samples) // step), args.to_step if args.to_step is not None else 1 << 30) - first
            expected = "".join(args.pattern[i % len(args.pattern)] for i in range(first, first + count))
            seen = read_steps(sums, first * step, count, step, gate, level, closed, args.tolerance)
            print("%s channel %d: %s" % (pathlib.Path(args.wav).name, c + 1, seen))
            if seen != expected:
                faults.append("channel %d is %s, expected %s" % (c + 1, seen, expected))
    if faults:
        raise SystemExit("FAIL: %s: %s" % (args.wav, "; ".join(faults)))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)

    def state_options(p):
        p.add_argument("--param", action="append", help="ID=VALUE in the parameter's own units")
        p.add_argument("--pattern", action="append", help="N:STEPS, x open and . closed (length = steps)")

    p = commands.add_parser("vst3-preset", help="write a .vstpreset file")
    p.add_argument("out")
    p.add_argument("class_id", help="the processor class ID, 32 hex characters")
    state_options(p)
    p.set_defaults(run=command_vst3_preset)

    p = commands.add_parser("lv2-preset", help="write an LV2 preset bundle")
    p.add_argument("bundle")
    p.add_argument("uri")
    p.add_argument("label")
    p.add_argument("--file-name", default="preset.ttl", help="state.ttl makes a state folder for jalv -l")
    state_options(p)
    p.set_defaults(run=command_lv2_preset)

    p = commands.add_parser("session-state", help="print the plug-in state stored in an Ardour session")
    p.add_argument("session", help="the .ardour file")
    p.set_defaults(run=command_session_state)

    p = commands.add_parser("vst3-session-patterns", help="replace patterns in a session's VST3 state")
    p.add_argument("session", help="the .ardour file")
    p.add_argument("track")
    state_options(p)
    p.set_defaults(run=command_vst3_session_patterns)

    p = commands.add_parser("expect-state", help="check a track's plug-in state in an Ardour session")
    p.add_argument("session", help="the .ardour file")
    p.add_argument("track")
    state_options(p)
    p.set_defaults(run=command_expect_state)

    p = commands.add_parser("expect-preset", help="check that a track's plug-in state is a .kv preset's")
    p.add_argument("session", help="the .ardour file")
    p.add_argument("track")
    p.add_argument("preset", help="the .kv file")
    p.set_defaults(run=command_expect_preset)

    p = commands.add_parser("check-gate", help="check a render of a constant level against a pattern")
    p.add_argument("wav")
    p.add_argument("pattern")
    p.add_argument("--level", default="0.5", help="level of the input, or auto")
    p.add_argument("--free-running", action="store_true", help="the render may start anywhere in the pattern")
    p.add_argument("--tempo", type=float, default=120.0)
    p.add_argument("--numerator", type=float, default=1.0)
    p.add_argument("--denominator", type=float, default=16.0)
    p.add_argument("--gate-time", type=float, default=100.0)
    p.add_argument("--intensity", type=float, default=100.0)
    p.add_argument("--tolerance", type=float, default=0.02)
    p.add_argument("--from-step", type=int, default=0, help="check from this step on (counted from 0)")
    p.add_argument("--to-step", type=int, default=None, help="check the steps before this one")
    p.set_defaults(run=command_check_gate)

    args = parser.parse_args()
    args.run(args)


if __name__ == "__main__":
    main()
