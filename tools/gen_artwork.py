#!/usr/bin/python3
"""Draws the editor's artwork into resources/images/*.png and the glyph advance tables that belong
with the bitmap font sheets into resources/BitmapFontAdvances.h.

Everything is drawn here from shapes (anti-aliased with signed distances) and from the DejaVu
fonts of Debian's fonts-dejavu-core and fonts-dejavu-extra; no other picture goes in. Running it
again gives the same bytes.

Needs Debian's python3-pil and python3-numpy (run it with /usr/bin/python3).

    tools/gen_artwork.py            write the images and the advance tables
    tools/gen_artwork.py --preview  also write build/artwork-preview.png and -2x.png, the panel
                                    composed as the editor draws it, for judging by eye
"""
import math
import pathlib
import sys

import numpy as np
from PIL import Image, ImageFont

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "resources" / "images"
FONT_DIR = pathlib.Path("/usr/share/fonts/truetype/dejavu")

# Palette: a dark, calm panel with one cool accent (the look-and-feel's violet, lightened) and
# warm amber for states the user must notice.
ACCENT = (140, 148, 232)
AMBER = (242, 184, 75)
TEXT = (214, 217, 224)
TEXT_DIM = (128, 133, 144)


# ---------------------------------------------------------------------------------------------
# Raster helpers: float RGBA arrays, premultiplied, composited with "over".

def canvas(w, h):
    return np.zeros((h, w, 4), dtype=np.float64)


def grid(w, h, ox=0.0, oy=0.0):
    """Pixel-centre coordinates relative to (ox, oy)."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    return x + 0.5 - ox, y + 0.5 - oy


def coverage(d):
    """Anti-aliased coverage of a shape from its signed distance (negative inside)."""
    return np.clip(0.5 - d, 0.0, 1.0)


def over(dst, rgb, alpha):
    """Paints colour rgb (0..255 tuple or HxWx3 array) with coverage alpha over dst."""
    alpha = np.asarray(alpha, dtype=np.float64)
    if alpha.ndim == 0:
        alpha = np.full(dst.shape[:2], float(alpha))
    col = np.asarray(rgb, dtype=np.float64) / 255.0
    if col.ndim == 1:
        col = np.broadcast_to(col, dst.shape[:2] + (3,))
    a = alpha[..., None]
    dst[..., :3] = col * a + dst[..., :3] * (1.0 - a)
    dst[..., 3:] = a + dst[..., 3:] * (1.0 - a)


def over_layer(dst, src, x=0, y=0):
    """Composites the premultiplied layer src over dst at (x, y), clipped to dst."""
    h, w = src.shape[:2]
    x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, dst.shape[1]), min(y + h, dst.shape[0])
    if x0 >= x1 or y0 >= y1:
        return
    s = src[y0 - y:y1 - y, x0 - x:x1 - x]
    d = dst[y0:y1, x0:x1]
    d[...] = s + d * (1.0 - s[..., 3:])


def lerp_colour(c0, c1, t):
    t = np.asarray(t, dtype=np.float64)[..., None]
    return np.asarray(c0, dtype=np.float64) * (1.0 - t) + np.asarray(c1, dtype=np.float64) * t


def to_image(arr):
    """Premultiplied float RGBA -> 8-bit straight RGBA PIL image."""
    a = arr[..., 3]
    rgb = np.where(a[..., None] > 0, arr[..., :3] / np.maximum(a[..., None], 1e-12), 0.0)
    out = np.concatenate([rgb, a[..., None]], axis=2)
    return Image.fromarray(np.clip(np.rint(out * 255.0), 0, 255).astype(np.uint8), "RGBA")


def from_image(img):
    arr = np.asarray(img.convert("RGBA"), dtype=np.float64) / 255.0
    arr[..., :3] *= arr[..., 3:]
    return arr


def save(img, name):
    OUT.mkdir(parents=True, exist_ok=True)
    # No text chunks and no time stamp, so the bytes depend only on the pixels.
    img.save(OUT / f"{name}.png", format="PNG", optimize=True)


def hash_noise(w, h, seed):
    """Deterministic noise in -1..1 from an integer hash of the coordinates (no RNG state)."""
    y, x = np.mgrid[0:h, 0:w].astype(np.uint64)
    v = (x * np.uint64(73856093)) ^ (y * np.uint64(19349663)) ^ np.uint64(seed * 83492791)
    v = (v ^ (v >> np.uint64(13))) * np.uint64(0x5BD1E995) & np.uint64(0xFFFFFFFF)
    v = v ^ (v >> np.uint64(15))
    return (v & np.uint64(0xFFFF)).astype(np.float64) / 32767.5 - 1.0


def sd_circle(x, y, r):
    return np.hypot(x, y) - r


def sd_round_rect(x, y, w, h, r):
    """Signed distance to a rounded rectangle of size w x h whose top left is at the origin."""
    qx = np.abs(x - w / 2.0) - (w / 2.0 - r)
    qy = np.abs(y - h / 2.0) - (h / 2.0 - r)
    return np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - r


def sd_segment(x, y, ax, ay, bx, by):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = np.clip((px * dx + py * dy) / (dx * dx + dy * dy), 0.0, 1.0)
    return np.hypot(px - t * dx, py - t * dy)


def clock_angle(x, y):
    """Angle of (x, y) in degrees, clockwise from straight up; -180..180."""
    return np.degrees(np.arctan2(x, -y))


def sd_arc(x, y, radius, width, a0, a1):
    """Distance field of an arc from clock angle a0 to a1 (a0 <= a1) with round ends."""
    t = clock_angle(x, y)
    inside = (t >= a0) & (t <= a1)
    d_ring = np.abs(np.hypot(x, y) - radius)
    ends = []
    for a in (a0, a1):
        ex, ey = radius * math.sin(math.radians(a)), -radius * math.cos(math.radians(a))
        ends.append(np.hypot(x - ex, y - ey))
    return np.where(inside, d_ring, np.minimum(*ends)) - width / 2.0


# ---------------------------------------------------------------------------------------------
# Knob film strip: 256 frames of 54 x 54.

KNOB = 54
KNOB_FRAMES = 256
KNOB_CX, KNOB_CY = 27.0, 24.0
KNOB_SWEEP = 135.0          # clock angles -135 .. +135
ARC_R, ARC_W = 21.0, 2.6
BODY_R = 15.5


def knob_body():
    """Shadow, body and cap of the knob: everything that does not turn."""
    img = canvas(KNOB, KNOB)
    x, y = grid(KNOB, KNOB, KNOB_CX, KNOB_CY)
    # Soft shadow below the knob.
    d = np.hypot(x, y - 1.8) - (BODY_R + 0.5)
    over(img, (0, 0, 0), 0.55 * np.clip(1.0 - (d + 1.0) / 3.5, 0, 1))
    # Body: a dark cylinder lit from above; the rim catches light at the top.
    body = coverage(sd_circle(x, y, BODY_R))
    shade = np.clip((y + BODY_R) / (2 * BODY_R), 0, 1)
    over(img, lerp_colour((70, 74, 82), (30, 32, 36), shade), body)
    rim = coverage(np.abs(sd_circle(x, y, BODY_R - 0.7)) - 0.5) * body
    over(img, (120, 126, 138), rim * np.clip(-y / BODY_R, 0, 1) * 0.8)
    # Cap: a slightly dished face, darker at the top, ringed by a fine dark groove.
    cap_r = BODY_R - 3.2
    over(img, (16, 17, 19), coverage(np.abs(sd_circle(x, y, cap_r + 0.4)) - 0.5) * 0.8)
    cap = coverage(sd_circle(x, y, cap_r))
    cshade = np.clip((y + cap_r) / (2 * cap_r), 0, 1)
    over(img, lerp_colour((40, 42, 47), (58, 61, 68), cshade), cap)
    # A faint sheen across the cap.
    sheen = np.exp(-((x + 3.0) ** 2 + (y + 4.0) ** 2) / 30.0)
    over(img, (255, 255, 255), 0.06 * sheen * cap)
    return img


def knob_frame(body, value):
    img = canvas(KNOB, KNOB)
    x, y = grid(KNOB, KNOB, KNOB_CX, KNOB_CY)
    angle = -KNOB_SWEEP + 2 * KNOB_SWEEP * value
    # Track of the whole range, then the value arc over it.
    over(img, (52, 55, 63), coverage(sd_arc(x, y, ARC_R, ARC_W, -KNOB_SWEEP, KNOB_SWEEP)))
    over(img, ACCENT, coverage(sd_arc(x, y, ARC_R, ARC_W, -KNOB_SWEEP, angle)))
    # Tick marks at both ends of the range, just outside the arc.
    for a in (-KNOB_SWEEP, KNOB_SWEEP):
        s, c = math.sin(math.radians(a)), -math.cos(math.radians(a))
        over(img, (92, 97, 108), coverage(sd_segment(x, y, s * 17.3, c * 17.3, s * 18.1, c * 18.1) - 0.55))
    over_layer(img, body)
    # Pointer: a bright line from near the centre to the cap's edge.
    s, c = math.sin(math.radians(angle)), -math.cos(math.radians(angle))
    over(img, (0, 0, 0), 0.35 * coverage(sd_segment(x, y - 0.8, s * 4.0, c * 4.0, s * 11.0, c * 11.0) - 1.3))
    over(img, (244, 245, 248), coverage(sd_segment(x, y, s * 4.0, c * 4.0, s * 11.2, c * 11.2) - 1.05))
    return img


def knob_strip():
    body = knob_body()
    strip = canvas(KNOB * KNOB_FRAMES, KNOB)
    for i in range(KNOB_FRAMES):
        strip[:, i * KNOB:(i + 1) * KNOB] = knob_frame(body, i / (KNOB_FRAMES - 1))
    return strip


# ---------------------------------------------------------------------------------------------
# Level meter: back 10 x 58 and strips of 128 frames of 6 x 54.

METER_W, METER_H = 6, 54
METER_FRAMES = 128


def meter_back():
    img = canvas(10, 58)
    x, y = grid(10, 58)
    over(img, (40, 43, 49), coverage(sd_round_rect(x, y, 10, 58, 2.0)))
    over(img, (9, 9, 11), coverage(sd_round_rect(x - 1, y - 1, 8, 56, 1.5)))
    over(img, (12, 13, 15), coverage(sd_round_rect(x - 2, y - 2, 6, 54, 0.5)))
    return img


def meter_colour(f):
    """Lit colour at height fraction f (0 bottom, 1 top): green, amber near the top, red last."""
    stops = [(0.0, (60, 196, 150)), (0.62, (92, 206, 140)), (0.84, (232, 196, 82)),
             (0.95, (240, 120, 64)), (1.0, (240, 84, 60))]
    for (f0, c0), (f1, c1) in zip(stops, stops[1:]):
        if f <= f1:
            t = (f - f0) / (f1 - f0)
            return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return stops[-1][1]


def meter_strip(clipped):
    strip = canvas(METER_W * METER_FRAMES, METER_H)
    # Segments of two lit rows and one dark row, counted from the bottom.
    rows = np.arange(METER_H)
    from_bottom = METER_H - 1 - rows
    gap = (from_bottom % 3) == 2
    edge = np.array([0.72, 0.92, 1.0, 1.0, 0.92, 0.72])
    for k in range(METER_FRAMES):
        lit_h = k / (METER_FRAMES - 1) * METER_H
        frame = canvas(METER_W, METER_H)
        over(frame, (12, 13, 15), 1.0)
        for r in range(METER_H):
            if gap[r]:
                continue
            fb = from_bottom[r]
            col = np.array(meter_colour((fb + 0.5) / METER_H))
            lit = min(max(lit_h - fb, 0.0), 1.0)
            clip_led = clipped and fb >= METER_H - 5
            if clip_led:
                col, lit = np.array((250, 62, 52)), 1.0
            unlit = 0.13 * col + 0.87 * np.array((20, 21, 24))
            c = unlit * (1 - lit) + col * lit
            frame[r, :, :3] = (c[None, :] * edge[:, None]) / 255.0
            frame[r, :, 3] = 1.0
        strip[:, k * METER_W:(k + 1) * METER_W] = frame
    return strip


# ---------------------------------------------------------------------------------------------
# Small parts: buttons, LEDs, MIDI indicator, gear, separator, combo face.

def button(state):
    img = canvas(23, 23)
    x, y = grid(23, 23)
    outer = sd_round_rect(x, y, 23, 23, 4.0)
    over(img, (14, 15, 17), coverage(outer))
    inner = sd_round_rect(x - 1, y - 1, 21, 21, 3.2)
    t = np.clip(y / 23.0, 0, 1)
    if state == "pressed":
        face = lerp_colour((30, 32, 36), (44, 47, 53), t)
    else:
        face = lerp_colour((66, 70, 78), (38, 40, 45), t)
    over(img, face, coverage(inner))
    if state != "pressed":
        over(img, (110, 116, 128), coverage(np.abs(inner + 0.5) - 0.5) * np.clip(1.2 - y / 8.0, 0, 1))
    # A small lamp in the middle tells the state.
    cy = 12.0 if state == "pressed" else 11.5
    d = sd_circle(x - 11.5, y - cy, 3.2)
    if state == "on":
        glow = np.exp(-np.maximum(d, 0) ** 2 / 6.0) * 0.55
        over(img, AMBER, glow * coverage(inner))
        over(img, AMBER, coverage(d))
        over(img, (255, 240, 210), coverage(sd_circle(x - 10.8, y - 10.8, 1.2)) * 0.8)
    else:
        over(img, (10, 10, 12), coverage(d))
        over(img, (70, 56, 36) if state == "off" else (52, 44, 32), coverage(d + 0.8))
    return img


def led(colour, lit=True):
    img = canvas(13, 13)
    x, y = grid(13, 13, 6.5, 6.5)
    over(img, (12, 12, 14), coverage(sd_circle(x, y, 5.6)))
    d = sd_circle(x, y, 4.3)
    base = np.asarray(colour, dtype=np.float64)
    dark = base * 0.45
    shade = np.clip((np.hypot(x + 1.2, y + 1.5)) / 5.5, 0, 1)
    over(img, lerp_colour(base if lit else dark, base * 0.55 if lit else dark * 0.6, shade), coverage(d))
    over(img, (255, 255, 255), coverage(sd_circle(x + 1.4, y + 1.6, 1.3)) * (0.7 if lit else 0.2))
    return img


def midi_icon(active):
    """A five-pin connector seen from the front."""
    img = canvas(18, 18)
    x, y = grid(18, 18, 9.0, 9.0)
    colour = (120, 226, 150) if active else (120, 125, 135)
    if active:
        r = np.hypot(x, y)
        glow = np.exp(-r ** 2 / 40.0) * 0.35 * np.clip(8.9 - r, 0, 1)
        over(img, colour, glow)
    over(img, (20, 21, 24), coverage(sd_circle(x, y, 7.6)))
    over(img, colour, coverage(np.abs(sd_circle(x, y, 7.0)) - 0.75))
    # Key notch at the bottom.
    over(img, colour, coverage(sd_round_rect(x + 1.3, y - 4.6, 2.6, 2.6, 0.4)))
    for a in (-90, -45, 0, 45, 90):
        s, c = math.sin(math.radians(a)), -math.cos(math.radians(a))
        over(img, colour, coverage(sd_circle(x - s * 4.2, y - c * 4.2, 1.05)))
    return img


def gear_icon():
    img = canvas(18, 18)
    x, y = grid(18, 18, 9.0, 9.0)
    r = np.hypot(x, y)
    t = np.radians(clock_angle(x, y))
    teeth = 8
    # Teeth as a smooth square wave around the rim.
    wave = np.clip(np.cos(t * teeth) * 2.2 + 0.4, -1, 1) * 0.5 + 0.5
    outer = 5.6 + 1.9 * wave
    d = np.maximum(r - outer, -(r - 2.4))
    over(img, (150, 155, 165), coverage(d * 0.9))
    return img


def separator():
    img = canvas(1, 22)
    for r in range(22):
        fade = min(1.0, min(r - 1, 20 - r) / 4.0) if 1 <= r <= 20 else 0.0
        img[r, 0] = np.array([22 / 255 * fade, 23 / 255 * fade, 26 / 255 * fade, fade])
    return img


def combo_face():
    img = canvas(67, 16)
    x, y = grid(67, 16)
    over(img, (70, 74, 82), coverage(sd_round_rect(x, y, 67, 16, 3.0)))
    inner = coverage(sd_round_rect(x - 1, y - 1, 65, 14, 2.2))
    over(img, lerp_colour((40, 42, 47), (28, 29, 33), np.clip(y / 16.0, 0, 1)), inner)
    # The arrow's own compartment on the right.
    over(img, (16, 17, 19), inner * (np.abs(x - 54.0) < 0.5))
    over(img, (60, 64, 72), inner * (np.abs(x - 55.0) < 0.5) * 0.6)
    over(img, (52, 55, 62), inner * (x > 55.5) * 0.5)
    return img


# ---------------------------------------------------------------------------------------------
# Bitmap fonts.
#
# Each glyph is rendered large from DejaVu, stretched horizontally so that its ink spans a whole
# number of pixels (and fits the advance where one is required), and averaged down onto the pixel
# grid with its baseline on a pixel edge. The ink starts at the cell's left edge; its advance is
# the ink width plus one pixel of spacing, unless the entry is one of the fixed ones below.

SS = 8

ASCII_FIXED = {0: 3, ord("."): 2, ord("i"): 2, ord("1"): 4, ord("0"): 5, ord("9"): 6, ord("a"): 5,
               ord("A"): 6, ord("M"): 6, ord("W"): 7, ord("m"): 8, ord("%"): 8, ord("/"): 7,
               ord("-"): 5}
ASCII_FIXED.update({c: 3 for c in range(0, 34)})
ASCII_FIXED.update({c: 5 for c in range(ord("2"), ord("9"))})

LATIN_FIXED = {c: 5 for c in range(0, 32)}
LATIN_FIXED.update({9: 32, 10: 0, 13: 0, 32: 2})
LATIN_FIXED.update({c: 5 for c in range(127, 161)})
LATIN_FIXED.update({ord("."): 2, ord("i"): 2, ord("1"): 4, ord("0"): 6, ord("2"): 6, ord("4"): 7,
                    ord("a"): 5, ord("M"): 8, ord("W"): 8, ord("m"): 8, ord("w"): 8, ord("%"): 9,
                    ord("/"): 5, ord("-"): 6, 233: 6})


class GlyphSet:
    """Renders characters of one face and size into 16 x 16 alpha cells."""

    def __init__(self, face, size, baseline, boost):
        self.font = ImageFont.truetype(str(FONT_DIR / face), size * SS)
        self.baseline = baseline
        self.boost = boost

    def ink(self, ch):
        """The character's coverage at SS times the size, cropped to its ink, and the rows above
        the baseline at which the crop starts."""
        ascent, _ = self.font.getmetrics()
        big = Image.new("L", (self.font.size * 3, self.font.size * 2), 0)
        from PIL import ImageDraw
        ImageDraw.Draw(big).text((self.font.size, 0), ch, font=self.font, fill=255)
        box = big.getbbox()
        if box is None:
            return None, 0
        return np.asarray(big.crop(box), dtype=np.float64) / 255.0, ascent - box[1]

    def natural_width(self, ch):
        ink, _ = self.ink(ch)
        return 0 if ink is None else ink.shape[1] / SS

    def cell(self, ch, width):
        """A 16 x 16 alpha cell with the ink squeezed or stretched to width pixels."""
        out = np.zeros((16, 16))
        ink, above = self.ink(ch)
        if ink is None or width <= 0:
            return out
        h = ink.shape[0]
        img = Image.fromarray(np.uint8(np.rint(ink * 255)), "L").resize((width * SS, h), Image.LANCZOS)
        big = np.asarray(img, dtype=np.float64) / 255.0
        # Place it on the SS grid: baseline at self.baseline rows from the cell top.
        top = self.baseline * SS - above
        tall = np.zeros((16 * SS, width * SS))
        y0, y1 = max(top, 0), min(top + h, 16 * SS)
        tall[y0:y1] = big[y0 - top:y1 - top]
        small = tall.reshape(16, SS, width, SS).mean(axis=(1, 3))
        out[:, :width] = np.clip(small * self.boost, 0, 1)
        return out


def glyph_width(glyphs, ch, code, fixed):
    """Ink width in pixels for a character: fitted into a fixed advance, else its natural width."""
    natural = max(1, int(round(glyphs.natural_width(ch))))
    if code in fixed:
        if code == ord("-"):
            return fixed[code] - 1  # wide enough to read as a minus sign and as the "-" button
        return min(natural, max(fixed[code] - 1, 1)) if fixed[code] > 0 else 0
    return natural


def font_sheet(glyphs, codes, rows, colour, fixed, drawable):
    """A sheet of 16 columns by rows cells; answers the image and the advance of every code."""
    alpha = np.zeros((rows * 16, 256))
    advances = []
    for code in codes:
        ch = chr(code)
        if not drawable(code):
            advances.append(fixed.get(code, 3))
            continue
        if code == 0xAD:
            ch = "-"  # the soft hyphen shows as a hyphen where it is drawn at all
        width = glyph_width(glyphs, ch, code, fixed)
        cell = glyphs.cell(ch, width)
        r, c = divmod(code, 16)
        alpha[r * 16:(r + 1) * 16, c * 16:(c + 1) * 16] = cell
        advances.append(fixed.get(code, width + 1))
    img = canvas(256, rows * 16)
    over(img, colour, alpha)
    return img, advances


def ascii_drawable(code):
    return 33 <= code <= 126


def latin_drawable(code):
    return (33 <= code <= 126) or code >= 161


def ascii_sheets():
    glyphs = GlyphSet("DejaVuSansCondensed-Bold.ttf", 9, 10, 1.18)
    normal, adv = font_sheet(glyphs, range(128), 8, (232, 234, 238), ASCII_FIXED, ascii_drawable)
    alt, _ = font_sheet(glyphs, range(128), 8, AMBER, ASCII_FIXED, ascii_drawable)
    return normal, alt, adv


def latin_sheets():
    glyphs = GlyphSet("DejaVuSansCondensed.ttf", 11, 11, 1.22)
    normal, adv = font_sheet(glyphs, range(256), 16, (236, 237, 240), LATIN_FIXED, latin_drawable)
    alt, _ = font_sheet(glyphs, range(256), 16, (118, 121, 130), LATIN_FIXED, latin_drawable)
    return normal, alt, adv


# The digit strip: fixed widths and offsets, 5 pixels high.
DIGITS = [("0", 4, 0), ("1", 3, 5), ("2", 4, 9), ("3", 4, 14), ("4", 4, 19), ("5", 4, 24),
          ("6", 4, 29), ("7", 4, 34), ("8", 4, 39), ("9", 4, 44), ("%", 5, 49), ("/", 3, 55),
          (".", 1, 59), ("-", 3, 61)]


def digit_strip():
    """Glyphs of DejaVu Sans fitted into the 5-pixel boxes and cut to whole pixels (anti-aliasing
    at this size only blurs them)."""
    font = ImageFont.truetype(str(FONT_DIR / "DejaVuSans.ttf"), 40)
    from PIL import ImageDraw
    alpha = np.zeros((5, 69))
    for ch, w, x0 in DIGITS:
        big = Image.new("L", (80, 80), 0)
        ImageDraw.Draw(big).text((20, 10), ch, font=font, fill=255)
        box = big.getbbox()
        ink = big.crop(box)
        if ch == ".":
            # A dot on the baseline, not a 5-pixel bar.
            alpha[4, x0] = 1.0
            continue
        if ch == "-":
            alpha[2, x0:x0 + w] = 1.0
            continue
        fitted = np.asarray(ink.resize((w * 8, 5 * 8), Image.BOX), dtype=np.float64) / 255.0
        small = fitted.reshape(5, 8, w, 8).mean(axis=(1, 3))
        alpha[:, x0:x0 + w] = (small > 0.35).astype(np.float64)
    img = canvas(69, 5)
    over(img, (226, 228, 234), alpha)
    return img


# ---------------------------------------------------------------------------------------------
# Panel background, 508 x 148 (the editor shows its left 500 columns).

PANEL_W, PANEL_H = 508, 148
KNOBS = [(25, "HIGHPASS"), (80, "LOWPASS"), (151, "VOICES"), (205, "DETUNE"), (260, "STEREO"),
         (328, "MIX"), (382, "VOLUME")]
KNOB_Y = 24
METERS = (440, 450)
METER_Y = 25
SECTIONS = [(15, 144, "FILTER"), (146, 322, "ENSEMBLE"), (324, 492, "OUTPUT")]


def text_layer(w, h, items):
    """Draws (x, y, text, face, size, colour, tracking, anchor) items into a premultiplied
    layer; x is the left edge, the centre or the right edge by anchor 'l', 'c' or 'r', y is the
    baseline."""
    from PIL import ImageDraw
    layer = canvas(w, h)
    for x, y, text, face, size, colour, tracking, anchor in items:
        font = ImageFont.truetype(str(FONT_DIR / face), size)
        widths = [font.getlength(c) for c in text]
        total = sum(widths) + tracking * (len(text) - 1)
        left = x - (total / 2 if anchor == "c" else total if anchor == "r" else 0)
        mask = Image.new("L", (w, h), 0)
        draw = ImageDraw.Draw(mask)
        pen = left
        for c, cw in zip(text, widths):
            draw.text((round(pen), y), c, font=font, fill=255, anchor="ls")
            pen += cw + tracking
        over(layer, colour, np.asarray(mask, dtype=np.float64) / 255.0)
    return layer


def background():
    img = canvas(PANEL_W, PANEL_H)
    x, y = grid(PANEL_W, PANEL_H)
    # Base: a dark vertical gradient with a faint horizontal grain.
    base = lerp_colour((38, 40, 45), (25, 26, 30), np.clip(y / PANEL_H, 0, 1))
    grain = hash_noise(PANEL_W, PANEL_H, 7)
    streak = hash_noise(1, PANEL_H, 11)[:, :1]
    base = base + (grain * 1.1 + streak * 1.4)[..., None]
    over(img, base, 1.0)

    # Recessed wells for the three groups of controls.
    for x0, x1, title in SECTIONS:
        w, h = x1 - x0, 84
        d = sd_round_rect(x - x0, y - 8, w, h, 6.0)
        over(img, (255, 255, 255), 0.07 * coverage(sd_round_rect(x - x0, y - 8.8, w, h, 6.0)))
        over(img, (7, 8, 9), 0.75 * coverage(d))
        inner = sd_round_rect(x - x0 - 1, y - 9, w - 2, h - 2, 5.0)
        over(img, lerp_colour((22, 23, 26), (27, 28, 32), np.clip((y - 8) / h, 0, 1)), coverage(inner))
        # Title on the upper rim, with the rim cut away behind it.
        cx = (x0 + x1) / 2.0
        tw = 7 * len(title) + 8
        over(img, (30, 32, 36), coverage(sd_round_rect(x - (cx - tw / 2), y - 3, tw, 10, 3.0)))

    # Bezels behind the knob value texts (the knobs fill (4, 46, 46, 10) black over them).
    for kx, _ in KNOBS:
        bx, by = kx + 3, KNOB_Y + 45
        over(img, (50, 53, 60), coverage(sd_round_rect(x - bx, y - by, 48, 12, 2.0)))
        over(img, (4, 4, 5), coverage(sd_round_rect(x - bx - 1, y - by - 1, 46, 10, 1.0)))

    # A soft pool of light under each knob so it sits on the panel.
    for kx, _ in KNOBS:
        r = np.hypot(x - (kx + KNOB_CX), y - (KNOB_Y + KNOB_CY))
        over(img, ACCENT, 0.035 * np.clip(1 - (r - 18) / 10, 0, 1) * (r > 18))

    # Meter scale: ticks where the meter shows peaks of 0, -6, -12, -24 and -48 dB.
    ticks = []
    for db in (0, 6, 12, 24):
        peak = 10 ** (-db / 20)
        level = 1 - (1 - peak) ** 2
        ty = METER_Y + 2 + (1 - level) * METER_H
        over(img, (104, 109, 120), coverage(sd_segment(x, y, 462.5, ty, 465.5, ty) - 0.5))
        ticks.append((468, ty + 2.5, str(db), "DejaVuSansCondensed.ttf", 7, TEXT_DIM, 0, "l"))

    # Lower band: a hairline, then the name.
    over(img, (8, 9, 10), 0.8 * (np.abs(y - 96.5) < 0.5) * (x > 15) * (x < 492))
    over(img, (255, 255, 255), 0.05 * (np.abs(y - 97.5) < 0.5) * (x > 15) * (x < 492))

    items = []
    for kx, label in KNOBS:
        items.append((kx + 27, 20, label, "DejaVuSansCondensed-Bold.ttf", 8, TEXT, 0.9, "c"))
    for x0, x1, title in SECTIONS:
        items.append(((x0 + x1) / 2.0, 10, title, "DejaVuSansCondensed-Bold.ttf", 7, TEXT_DIM, 1.6, "c"))
    items.append((METERS[0] + 5, 90, "L", "DejaVuSansCondensed-Bold.ttf", 7, TEXT_DIM, 0, "c"))
    items.append((METERS[1] + 5, 90, "R", "DejaVuSansCondensed-Bold.ttf", 7, TEXT_DIM, 0, "c"))
    items.append((469, 20, "dB", "DejaVuSansCondensed-Bold.ttf", 7, TEXT_DIM, 0, "l"))
    items += ticks
    items.append((18, 129, "QUORVANE", "DejaVuSans-ExtraLight.ttf", 26, (228, 230, 236), 6.0, "l"))
    items.append((20, 141, "STEREO ENSEMBLE", "DejaVuSansCondensed-Bold.ttf", 7, ACCENT, 2.2, "l"))
    items.append((491, 141, "TRALVEK", "DejaVuSansCondensed-Bold.ttf", 8, TEXT_DIM, 2.4, "r"))
    over_layer(img, text_layer(PANEL_W, PANEL_H, items))

    # Edges: a light top line, dark elsewhere; the last visible column is 499.
    over(img, (70, 74, 82), 0.5 * (y < 1))
    over(img, (10, 10, 12), 1.0 * (y > PANEL_H - 1))
    over(img, (10, 10, 12), 0.8 * (np.abs(x - 499.5) < 0.5))
    over(img, (60, 63, 70), 0.4 * (x < 1))
    return img


# ---------------------------------------------------------------------------------------------
# Advance tables for the code.

def advances_header(ascii_adv, latin_adv):
    def table(values):
        rows = [", ".join(f"{v:2d}" for v in values[i:i + 16]) for i in range(0, len(values), 16)]
        return ",\n    ".join(rows)

    return (
        "// Generated by tools/gen_artwork.py together with the glyph sheets; do not edit.\n"
        "#pragma once\n\n"
        "/** Pen advance in pixels after each glyph of the ASCII sheets, by character code 0 to 127. */\n"
        f"constexpr int kAsciiFontAdvances[128] = {{\n    {table(ascii_adv)}}};\n\n"
        "/** Pen advance in pixels after each glyph of the Latin-1 sheets, by character code 0 to 255. */\n"
        f"constexpr int kLatinFontAdvances[256] = {{\n    {table(latin_adv)}}};\n")


# ---------------------------------------------------------------------------------------------
# Preview: the editor as its widgets draw it, from the files just written.

def preview(ascii_adv, latin_adv):
    load = {p.stem: from_image(Image.open(p)) for p in OUT.glob("*.png")}
    ed = canvas(505, 200)
    over(ed, (0xd8, 0xd8, 0xd8), 1.0)

    def blit(src, x, y, sx=0, sy=0, w=None, h=None):
        w = src.shape[1] if w is None else w
        h = src.shape[0] if h is None else h
        over_layer(ed, src[sy:sy + h, sx:sx + w], x, y)

    def fill(x, y, w, h, rgb):
        part = canvas(w, h)
        over(part, rgb, 1.0)
        over_layer(ed, part, x, y)

    def bar(x, y, w, h):
        fill(x + 1, y + 1, w - 2, h - 2, (0x34, 0x34, 0x34))
        fill(x + 1, y + 1, w - 2, 1, (0x6a, 0x6a, 0x6a))
        fill(x + 1, y + h - 2, w - 2, 1, (0x6a, 0x6a, 0x6a))
        fill(x + 1, y + 1, 1, h - 2, (0x6a, 0x6a, 0x6a))
        fill(x + w - 2, y + 1, 1, h - 2, (0x6a, 0x6a, 0x6a))

    def latin(text, x, y, sheet="latinFont"):
        for ch in text:
            c = ord(ch)
            blit(load[sheet], x, y, (c % 16) * 16, (c // 16) * 16, 16, 16)
            x += latin_adv[c]

    def ascii_centred(text, x, y, width, style):
        sheet = load["asciiFontAlt" if style else "asciiFont"]
        s = -2 + sum(ascii_adv[ord(c)] for c in text)
        px = x + int((width - s) / 2) - 2
        for ch in text:
            c = ord(ch)
            blit(sheet, px, y, (c % 16) * 16, (c // 16) * 16, 16, 16)
            px += ascii_adv[c]

    def digits(text, right, y):
        index = {ch: (w, o) for ch, w, o in DIGITS}
        px = right
        for ch in reversed(text):
            if ch in index:
                w, o = index[ch]
                blit(load["digits"], px - w, y, o, 0, w, 5)
                px -= w + 1

    bar(1, 1, 503, 22)
    for sx in (29, 258, 378):
        blit(load["separator"], sx, 1)
    for x, text in ((4, "File"), (225, "-"), (240, "+"), (261, "A | B"), (291, "Store"),
                    (326, "Store To"), (381, "Options")):
        latin(text, x + 5, 4)
    latin("3. Replicant", 36, 4)
    bar(1, 177, 503, 22)
    blit(load["separator"], 427, 177)
    blit(load["separator"], 449, 177)
    blit(load["midiInActive"], 429, 179)
    blit(load["gearIcon"], 451, 179)
    fill(470, 183, 26, 11, (0x22, 0x22, 0x22))
    fill(471, 184, int(24 * 0.07), 9, (0x58, 0x58, 0x72))
    digits("7%", 470 + 22, 186)
    latin("Snares Awash loaded. MIDI learn: Volume -> CC 7", 11, 180)

    px, py = 5, 30
    blit(load["background"], px, py)
    values = [(0.18, "60 Hz"), (0.91, "16.4 kHz"), (0.25, "8"), (0.265, "26.5 %"),
              (1.0, "100 %"), (0.7, "70 %"), (0.8695, None)]
    for (kx, _), (v, text) in zip(KNOBS, values):
        frame = min(max(int(v * 255), 0), 255)
        blit(load["knobStrip"], px + kx, py + KNOB_Y, frame * 54, 0, 54, 54)
        fill(px + kx + 4, py + KNOB_Y + 46, 46, 10, (0, 0, 0))
        ascii_centred(text or "CC 7", px + kx, py + KNOB_Y + 44, 54, 0 if text else 1)
    for mx, level, strip in ((METERS[0], 0.75, "meterStrip"), (METERS[1], 0.86, "meterStripClipped")):
        blit(load["meterBack"], px + mx, py + METER_Y)
        blit(load[strip], px + mx + 2, py + METER_Y + 2, int(level * 127) * 6, 0, 6, 54)
    # The panel is clipped by the editor's bounds; the bottom bar shows only where it is not covered.
    out = to_image(ed)
    build = ROOT / "build"
    build.mkdir(exist_ok=True)
    out.save(build / "artwork-preview.png")
    out.resize((1010, 400), Image.NEAREST).save(build / "artwork-preview-2x.png")
    # The glyph sheets on grey, enlarged, to judge the letter shapes.
    sheets = canvas(512, 128 + 256 + 8)
    over(sheets, (52, 52, 52), 1.0)
    over_layer(sheets, load["asciiFont"], 0, 0)
    over_layer(sheets, load["asciiFontAlt"], 256, 0)
    over_layer(sheets, load["latinFont"], 0, 136)
    over_layer(sheets, load["latinFontAlt"], 256, 136)
    to_image(sheets).resize((1024, 784), Image.NEAREST).save(build / "artwork-sheets-2x.png")


def main():
    images = {}
    images["knobStrip"] = knob_strip()
    images["midiInActive"] = midi_icon(True)
    images["midiInIdle"] = midi_icon(False)
    images["buttonOn"] = button("on")
    images["buttonOff"] = button("off")
    images["buttonPressed"] = button("pressed")
    images["meterBack"] = meter_back()
    images["meterStrip"] = meter_strip(False)
    images["meterStripClipped"] = meter_strip(True)
    images["separator"] = separator()
    ascii_normal, ascii_alt, ascii_adv = ascii_sheets()
    images["asciiFont"] = ascii_normal
    images["asciiFontAlt"] = ascii_alt
    images["tempoLed"] = led(AMBER)
    images["gearIcon"] = gear_icon()
    images["comboBox"] = combo_face()
    images["polyLed"] = led((96, 214, 160))
    images["digits"] = digit_strip()
    latin_normal, latin_alt, latin_adv = latin_sheets()
    images["latinFont"] = latin_normal
    images["latinFontAlt"] = latin_alt
    images["background"] = background()
    for name, arr in images.items():
        save(to_image(arr), name)
    (ROOT / "resources" / "BitmapFontAdvances.h").write_text(advances_header(ascii_adv, latin_adv))
    if "--preview" in sys.argv[1:]:
        preview(ascii_adv, latin_adv)


if __name__ == "__main__":
    main()
