#!/usr/bin/env python3
"""Writes the frozen files of tests/data/core: state blocks and program and bank files in today's
format, made here independently of the product's writer."""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent.parent / "tests" / "data" / "core"
NAMES = ("Highpass", "Lowpass", "Voices", "Detune", "Stereo", "Mix", "Volume")


def program(name, values):
    attributes = " ".join(f'{n}="{v}"' for n, v in zip(NAMES, values))
    return f'<Program Version="1" Application="Quorvane" Name="{name}"><Parameters {attributes}/></Program>'


def g9(x):
    return "%.9g" % struct.unpack("f", struct.pack("f", x))[0]


def block(text, tail=b""):
    data = text.encode("ascii")
    return b"VC2!" + struct.pack("<I", len(data)) + data + tail


def edited_bank(current):
    programs = "".join(
        program(f"Edited {i}", [g9(i / 100), "0.5", "0.75", "0.125", "0.25", "0.375", "0.625"]) for i in range(16))
    return f'<Bank Version="1" Application="Quorvane" CurrentProgram="{current}">{programs}</Bank>'


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    pad = program("Pad Enhancer", "0.180000111 0.909999967 0.25 0.265000194 1 0.699999988 0.869499981".split())
    hazy = program("Hazy", "0.382500023 0.662499964 0.25 1 0.827499926 0.714999855 0.771999836".split())
    frail = program("Frail Picked Guitar", "0.660000086 1 0 0.532500029 0.250000119 1 0.869499981".split())
    files = {
        "factory_program1.vc2": block(pad),
        "program_hazy_with_zero.vc2": block(hazy, b"\x00\xcd"),
        "bank_edited.vc2": block(edited_bank(3)),
        "bank_file.xml": edited_bank(0).encode("ascii"),
        "program_file.xml": frail.encode("ascii"),
    }
    for name, data in files.items():
        (OUT / name).write_bytes(data)
        print(OUT / name, len(data))


if __name__ == "__main__":
    main()
