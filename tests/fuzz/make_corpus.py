#!/usr/bin/env python3
"""Writes the committed seed corpus of damaged state documents and preset files.

Run from anywhere: python3 tests/fuzz/make_corpus.py. Each file is one way a document can be
damaged or odd; the fuzzers start from these, and the corpus replay test runs them all.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
STATE = os.path.join(HERE, "corpus", "state")
PRESET = os.path.join(HERE, "corpus", "preset")

PARAMS = [("GateIntensity", "100.0"), ("GateLag", "5.0"), ("GateTie", "0.0"), ("GateTime", "100.0"),
          ("PatternNumber", "1.0"), ("SequencerRateDenom", "16.0"), ("SequencerRateNum", "1.0"),
          ("SequencerSwing", "50.0")]


def parameters(values=None):
    values = dict(PARAMS, **(values or {}))
    return "<Parameters>" + "".join('<PARAM id="%s" value="%s"/>' % (k, values[k]) for k, _ in PARAMS) + "</Parameters>"


def sequencer(lengths=None, gate=lambda p, s: "1.0", patterns=8, steps=32, step_id=lambda s: str(s)):
    lengths = lengths or ["32.0"] * patterns
    out = "<Sequencer>"
    for p in range(patterns):
        length = lengths[p % len(lengths)]
        out += '<Pattern id="%d"%s>' % (p, "" if length is None else ' length="%s"' % length)
        for s in range(steps):
            g = gate(p, s)
            out += '<STEP id="%s"%s/>' % (step_id(s), "" if g is None else ' gate="%s"' % g)
        out += "</Pattern>"
    return out + "</Sequencer>"


def state_text(path="~/.local/share/Korvalith/Tervix v3/Presets/Factory/Default.kv", body=None, root="Korvalith"):
    body = body if body is not None else parameters() + sequencer()
    return '<?xml version="1.0" encoding="UTF-8"?> <%s presetPath="%s">%s</%s>' % (root, path, body, root)


def envelope(text, length=None):
    data = text.encode("utf-8") if isinstance(text, str) else text
    return struct.pack("<Ii", 0x21324356, len(data) if length is None else length) + data + b"\0"


def preset_text(body=None, product="Tervix v3", version="3.1.2"):
    body = body if body is not None else parameters() + sequencer()
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Korvalith product="%s" version="%s">\r\n%s\r\n</Korvalith>\r\n'
            % (product, version, body))


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def main():
    good = envelope(state_text())
    odd_numbers = sequencer(lengths=["nan", "inf", "-inf", "1e300", "0.0", "-7.0", "12.5", None],
                            gate=lambda p, s: ["nan", "inf", "-inf", "1e300", "-1e300", "-0.5", "abc", None][s % 8])
    deep = "<a>" * 6000 + "</a>" * 6000
    laughs = ('<!DOCTYPE Korvalith [<!ENTITY a "xxxxxxxxxx"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
              '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>'
              '<Korvalith presetPath="&d;">' + parameters() + sequencer() + "</Korvalith>")

    states = {
        "good-fresh.bin": good,
        "too-short.bin": good[:8],
        "header-only.bin": good[:9],
        "wrong-magic.bin": b"VC3!" + good[4:],
        "zero-length.bin": envelope(state_text(), 0),
        "negative-length.bin": envelope(state_text(), -100),
        "length-beyond-data.bin": envelope(state_text(), 1 << 30),
        "cut-mid-text.bin": good[: len(good) // 2],
        "cut-in-closing-tag.bin": envelope(state_text().rsplit("</Pattern>", 1)[0] + "</Pat"),
        "cut-inside-character.bin": envelope(state_text(path="/x/\u00e9.kv").encode("utf-8")[:48]),
        "non-finite-values.bin": envelope(state_text(body=parameters() + odd_numbers)),
        "odd-parameter-values.bin": envelope(state_text(body=parameters({"GateLag": "nan", "GateTime": "inf", "SequencerSwing": "-1e300",
                                                                         "PatternNumber": "1e10", "SequencerRateDenom": "-5",
                                                                         "GateIntensity": "abc", "GateTie": "7"}) + sequencer())),
        "few-patterns-and-steps.bin": envelope(state_text(body=parameters() + sequencer(patterns=3, steps=9))),
        "odd-step-ids.bin": envelope(state_text(body=sequencer(step_id=lambda s: ["07", "7.0", "-1", "32", "5", "5", " 3", "+4"][s % 8]))),
        "text-between-elements.bin": envelope(state_text(body=parameters() + "<Sequencer>text<Pattern length=\"4\">more</Pattern>&amp;</Sequencer>")),
        "wrong-root.bin": envelope(state_text(root="Korvalit")),
        "lower-case-root.bin": envelope(state_text(root="korvalith")),
        "lower-case-children.bin": envelope(state_text(body=parameters().replace("Parameters", "parameters") + sequencer().replace("Sequencer", "SEQUENCER"))),
        "deep-nesting.bin": envelope(state_text(body=deep)),
        "document-type-entities.bin": envelope('<?xml version="1.0"?>' + laughs),
        "invalid-utf8.bin": envelope(state_text().encode("utf-8").replace(b"Default", b"\xff\xfe\xc3\x28\xe2\x82")),
        "zero-byte-inside.bin": envelope(state_text().encode("utf-8").replace(b"<Sequencer>", b"<Seq\0uencer>")),
        "unknown-entities.bin": envelope(state_text(path="&<a><a><a>;&unknown;&#99999999999999;")),
        "not-xml.bin": envelope("this is not a document at all"),
    }

    presets = {
        "good.kv": preset_text(),
        "foreign-product.kv": preset_text(product="Another Thing"),
        "no-product.kv": preset_text().replace(' product="Tervix v3"', ""),
        "any-version.kv": preset_text(version="0.0.0-anything"),
        "empty.kv": b"",
        "binary.kv": bytes(range(256)),
        "utf16-with-mark.kv": b"\xff\xfe" + preset_text().encode("utf-16-le"),
        "utf8-with-mark.kv": b"\xef\xbb\xbf" + preset_text().encode("utf-8"),
        "non-finite-values.kv": preset_text(body=parameters({"GateLag": "nan"}) + odd_numbers),
        "no-parameters.kv": preset_text(body=sequencer(lengths=["5.0"])),
        "no-sequencer.kv": preset_text(body=parameters({"GateTime": "25.0"})),
        "deep-nesting.kv": preset_text(body=deep),
        "document-type-system.kv": '<!DOCTYPE Korvalith SYSTEM "/dev/zero"><Korvalith product="Tervix v3" presetPath="&x;">'
                                   + parameters() + "</Korvalith>",
        "unterminated-comment.kv": preset_text().replace("<Sequencer>", "<!-- <Sequencer>"),
        "cut-in-closing-tag.kv": preset_text().rsplit("</Pattern>", 1)[0] + "</Pat",
    }

    for name, data in states.items():
        write(STATE, name, data)

    for name, data in presets.items():
        write(PRESET, name, data)


if __name__ == "__main__":
    main()
