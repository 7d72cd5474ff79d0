#!/usr/bin/env python3
"""Writes the seed corpora of the core's fuzz targets: program and bank files as the product saves
them (fuzz/corpus/program_file/), host state blocks (fuzz/corpus/state_block/, each prefixed by
the target's mode byte) and preferences files (fuzz/corpus/preferences_file/), with refused variants
and deeply nested XML."""
import pathlib
import shutil
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
FILES = ROOT / "fuzz" / "corpus" / "program_file"
BLOCKS = ROOT / "fuzz" / "corpus" / "state_block"
PREFERENCES = ROOT / "fuzz" / "corpus" / "preferences_file"
TEST_DATA = ROOT / "tests" / "data" / "core"
NAMES = ("Highpass", "Lowpass", "Voices", "Detune", "Stereo", "Mix", "Volume")

# Mode byte of fuzz_state_block: bit 0 the current-program call, bit 1 wrap the text in a header.
BANK, PROGRAM, BANK_TEXT, PROGRAM_TEXT = 0, 1, 2, 3


def program(name, values, application="Quorvane", version="1"):
    attributes = " ".join(f'{n}="{v}"' for n, v in zip(NAMES, values))
    return (f'<Program Version="{version}" Application="{application}" Name="{name}">'
            f'<Parameters {attributes}/></Program>')


def bank(programs, current=None, application="Quorvane", version="1"):
    current_attribute = "" if current is None else f' CurrentProgram="{current}"'
    return f'<Bank Version="{version}" Application="{application}"{current_attribute}>{"".join(programs)}</Bank>'


def block(text, tail=b""):
    data = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(data)) + data + tail


def nested(levels, closed, opening="<a>"):
    inner = opening * levels + ("</a>" * levels if closed else "")
    return f'<Bank Version="1" Application="Quorvane">{inner}</Bank>'


def main():
    for folder in (FILES, BLOCKS, PREFERENCES):
        shutil.rmtree(folder, ignore_errors=True)
        folder.mkdir(parents=True)

    factory = (ROOT / "resources" / "data" / "FactoryBank.xml").read_text(encoding="utf-8").strip()
    pad = program("Pad Enhancer", "0.180000111 0.909999967 0.25 0.265000194 1 0.699999988 0.869499981".split())
    hazy = program("Hazy", "0.382500023 0.662499964 0.25 1 0.827499926 0.714999855 0.771999836".split())
    edited = [program(f"Edited {i}", [f"{i / 16:.9g}", "0.5", "0.75", "0.125", "0.25", "0.375", "0.625"])
              for i in range(16)]
    texts = {
        "factory_bank": factory,
        "bank_current_3": bank(edited, 3),
        "bank_three_programs": bank(edited[:3], 1),
        "bank_twenty_programs": bank(edited + edited[:4], 99),
        "bank_other_children": bank(["<Note text=\"x\"/>", pad, "<Program/>", hazy], -3),
        "bank_refused_current": bank([program("Other", ["0"] * 7, "Elsewhere")] + edited[1:], 0),
        "bank_other_product": bank(edited, 0, "Elsewhere"),
        "bank_newer": bank(edited, 0, "Quorvane", "2"),
        "program_pad": pad,
        "program_hazy_upper_case_product": program("Hazy", ["0.5"] * 7, "QUORVANE"),
        "program_missing_and_text_values": '<Program Version="1" Application="Quorvane" Name="Few">'
                                           '<Parameters Mix="abc" Volume="1e40" Detune="-3"/></Program>',
        "program_no_parameters": '<Program Version="1" Application="Quorvane" Name="Bare"/>',
        "program_older": program("Old", ["0.5"] * 7, "Quorvane", "0"),
        "program_newer": program("New", ["0.5"] * 7, "Quorvane", "2"),
        "program_long_name_entities": program("&lt;&amp;&gt; a name far longer than any slot holds",
                                              ["1"] * 7),
        "foreign_root": '<Preset Version="1" Application="Quorvane"/>',
        "doctype": '<!DOCTYPE Bank [<!ENTITY e "x">]><Bank Version="1" Application="Quorvane"/>',
        "not_xml": "just some words",
        # Shapes that once crashed or hung JUCE's XML code.
        "text_before_element": bank([e.replace("<Parameters", "words<Parameters") for e in edited], 2),
        "instruction_then_text": '<Program Version="1" Application="Quorvane" Name="P">'
                                 '<Parameters Voices some words <?x?>more/><?y?>text</Program>',
        "nested_shallow": nested(40, True, '<a x="1">'),
        "nested_deep": nested(30000, False),
    }
    for name, text in texts.items():
        (FILES / f"{name}.xml").write_text(text, encoding="utf-8")
        (BLOCKS / f"{name}_bank_text").write_bytes(bytes([BANK_TEXT]) + text.encode("utf-8"))
        (BLOCKS / f"{name}_program_text").write_bytes(bytes([PROGRAM_TEXT]) + text.encode("utf-8"))
    (FILES / "utf8_bom.xml").write_bytes(b"\xef\xbb\xbf" + pad.encode("utf-8"))
    (FILES / "empty.xml").write_bytes(b"")
    for name in ("bank_file.xml", "program_file.xml"):
        shutil.copy(TEST_DATA / name, FILES / f"frozen_{name}")

    # Blocks as hosts hand them over: today's trimmed blocks, with and without the terminating zero,
    # and headers that lie about the length.
    blocks = {
        "factory_bank": (BANK, block(factory)),
        "bank_edited": (BANK, block(bank(edited, 5))),
        "program_pad": (PROGRAM, block(pad)),
        "program_hazy_with_zero": (PROGRAM, block(hazy, b"\x00\xcd")),
        "program_as_bank": (BANK, block(pad)),
        "bank_as_program": (PROGRAM, block(bank(edited, 0))),
        "length_beyond_data": (BANK, b"VC2!" + struct.pack("<I", 0xFFFFFFF0) + pad.encode("ascii")),
        "length_zero": (PROGRAM, b"VC2!" + struct.pack("<I", 0) + pad.encode("ascii")),
        "other_magic": (BANK, b"VC1!" + block(factory)[4:]),
        "header_only": (PROGRAM, b"VC2!\x00\x00\x00\x00"),
        "nested_deep": (BANK, block(nested(30000, False))),
    }
    for name, (mode, data) in blocks.items():
        (BLOCKS / name).write_bytes(bytes([mode]) + data)
    for name in ("bank_edited.vc2", "factory_program1.vc2", "program_hazy_with_zero.vc2"):
        mode = BANK if name.startswith("bank") else PROGRAM
        (BLOCKS / f"frozen_{name}").write_bytes(bytes([mode]) + (TEST_DATA / name).read_bytes())

    write_preferences()


def properties(values):
    """A preferences file as JUCE writes it: one VALUE element per key, XML values as children."""
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "", "<PROPERTIES>"]
    for name, value in values.items():
        if value.startswith("<"):
            lines.append(f'  <VALUE name="{name}">\n    {value}\n  </VALUE>')
        else:
            lines.append(f'  <VALUE name="{name}" val="{value}"/>')
    lines.append("</PROPERTIES>")
    return "\n".join(lines) + "\n"


def write_preferences():
    full = {"WindowX": "120", "WindowY": "80",
            "AudioSetup": '<DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>',
            "LastOpenedBank": "/banks/My Bank.xml", "ROFL0": "/banks/A.xml", "ROFL1": "/banks/B.xml",
            "Highpass_CC": "74", "Lowpass_CC": "None", "Voices_CC": "128", "Mix_CC": "none",
            "ModalPopupDialogs": "1"}
    files = {
        "full": properties(full),
        "window_only": properties({"WindowX": "-100", "WindowY": "-100"}),
        "relative_recent_file": properties({"ROFL0": "relative/path.xml", "ROFL9": "/z.xml"}),
        "doctype": '<!DOCTYPE PROPERTIES [<!ENTITY e "7">]><PROPERTIES><VALUE name="WindowX" val="&e;"/>'
                   "</PROPERTIES>",
        "nested_deep": "<PROPERTIES>" + "<a>" * 30000,
        "audio_setup_deep_text": properties({"AudioSetup": "&lt;a&gt;" * 3000}),
        "not_xml": "WindowX=5",
    }
    for name, text in files.items():
        (PREFERENCES / f"{name}.xml").write_text(text, encoding="utf-8")
    # JUCE's binary form: magic "PROP" (as a little-endian int), a count, then key and value strings.
    binary = struct.pack("<i", int.from_bytes(b"PORP", "big")) + struct.pack("<i", 1) + b"WindowX\x007\x00"
    (PREFERENCES / "juce_binary").write_bytes(binary)


if __name__ == "__main__":
    main()
