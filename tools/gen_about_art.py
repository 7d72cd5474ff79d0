#!/usr/bin/python3
"""Draws the About box's picture and the two window icons into resources/images:
aboutBackground.png (332 x 252), aboutIcon16.png and aboutIcon32.png.

Shapes and DejaVu text only (Debian's fonts-dejavu-core); running it again gives the same bytes.
Needs Debian's python3-pil (run it with /usr/bin/python3).
"""
from PIL import Image, ImageDraw, ImageFont

# The panel's palette and fonts, so that the About box matches the editor.
from gen_artwork import ACCENT, FONT_DIR as FONTS, OUT, TEXT, TEXT_DIM

PANEL = (38, 40, 46)
PANEL_DARK = (26, 27, 32)


def save(img, name):
    img.save(OUT / f"{name}.png", format="PNG", optimize=True)


def background():
    w, h = 332, 252
    img = Image.new("RGBA", (w, h), PANEL)
    d = ImageDraw.Draw(img)
    # A quiet vertical fall from the panel colour to a darker foot.
    for y in range(h):
        t = y / (h - 1)
        c = tuple(round(a + (b - a) * t) for a, b in zip(PANEL, PANEL_DARK))
        d.line([(0, y), (w, y)], fill=c)
    title = ImageFont.truetype(str(FONTS / "DejaVuSans-Bold.ttf"), 26)
    small = ImageFont.truetype(str(FONTS / "DejaVuSans.ttf"), 11)
    d.text((12, 10), "QUORVANE", font=title, fill=TEXT)
    d.text((14, 40), "ensemble effect  \u00b7  Tralvek", font=small, fill=TEXT_DIM)
    d.line([(12, 54), (w - 14, 54)], fill=ACCENT, width=1)
    # Twenty voices, drawn as the arcs of detuned copies fanning out on the right.
    for i in range(20):
        r = 34 + i * 3
        box = [w - 20 - r, h - 20 - r, w - 20 + r, h - 20 + r]
        shade = tuple(round(p + (a - p) * (1 - i / 24)) for a, p in zip(ACCENT, PANEL_DARK))
        d.arc(box, 190, 260, fill=shade, width=1)
    d.rectangle([0, 0, w - 1, h - 1], outline=PANEL_DARK)
    save(img, "aboutBackground")


def icon(size):
    img = Image.new("RGBA", (size * 4, size * 4), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    s = size * 4
    d.ellipse([s * 0.06, s * 0.06, s * 0.94, s * 0.94], fill=PANEL, outline=ACCENT, width=max(2, s // 16))
    d.line([(s * 0.5, s * 0.5), (s * 0.5, s * 0.18)], fill=TEXT, width=max(2, s // 10))
    save(img.resize((size, size), Image.LANCZOS), f"aboutIcon{size}")


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    background()
    icon(16)
    icon(32)


if __name__ == "__main__":
    main()
