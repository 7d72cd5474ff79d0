#!/usr/bin/env python3
"""Writes resources/data/FactoryBank.xml: the sixteen factory programs as one Bank element on one
line, without an XML declaration, values as the parameter table stores them (normalised)."""
import pathlib

NAMES = ("Highpass", "Lowpass", "Voices", "Detune", "Stereo", "Mix", "Volume")
PROGRAMS = (
    ("Pad Enhancer", "0.180000111 0.909999967 0.25 0.265000194 1 0.699999988 0.869499981"),
    ("Blur High End", "0.61500001 1 0.5 0.272500128 0.887500048 0.670000076 0.869499981"),
    ("Bass Exciter", "0 0.504999995 0 0.272500098 0 0.752500176 0.869499981"),
    ("Replicant", "0 1 0.25 0.505000114 0.505000055 0.67750001 0.644500256"),
    ("Frail Picked Guitar", "0.660000086 1 0 0.532500029 0.250000119 1 0.869499981"),
    ("Interested in Strumming", "0.494999379 1 0.25 0.112500243 0.684999943 0.242500067 0.869499981"),
    ("Major low-cut", "0.569999874 1 0 0.299999952 0.500000179 1 0.869499981"),
    ("Major high-cut", "0 0.452500075 0 0.735000193 0.0500000119 1 0.869499981"),
    ("Hazy", "0.382500023 0.662499964 0.25 1 0.827499926 0.714999855 0.771999836"),
    ("From Sawtooth to String", "0 0.422500521 1 0.129999995 0.0600000098 1 0.869499981"),
    ("Fat body", "0.142500088 0.977499962 0.25 0.369999945 0.785000086 0.460000336 0.869499981"),
    ("Energise Percussion", "0.337500155 0.857500017 0 0.262500137 0.810000122 0.752499998 0.869499981"),
    ("Big Metallic Room", "0.0149999931 0.977500021 1 0.367499948 0.100000173 1 0.869499981"),
    ("Snares Awash", "0.352500051 0.722500026 0 1 0.452500135 0.392500013 0.869499981"),
    ("Thinly Veiled", "0.667499959 0.527500153 0 1 1 1 1"),
    ("Cheap Reverb", "0.0674999952 0.970000029 1 1 1 0.422500134 0.869499981"),
)


def program(name, values):
    attributes = " ".join(f'{n}="{v}"' for n, v in zip(NAMES, values.split()))
    return (f'<Program Version="1" Application="Quorvane" Name="{name}">'
            f"<Parameters {attributes}/></Program>")


def main():
    text = '<Bank Version="1" Application="Quorvane">' + "".join(program(*p) for p in PROGRAMS) + "</Bank>"
    out = pathlib.Path(__file__).resolve().parent.parent / "resources" / "data" / "FactoryBank.xml"
    out.write_bytes(text.encode("ascii"))
    print(f"{out}: {len(text)} characters")


if __name__ == "__main__":
    main()
