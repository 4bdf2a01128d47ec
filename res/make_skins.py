#!/usr/bin/env python3
"""Draws the skin pictures of the skinned dialogs and writes them under <folder>/skins.

Usage: make_skins.py <program folder>

The caption band (240 by 28) and the caption buttons (16 by 16, normal, hover and pressed looks of
minimise, maximise, restore and close) are plain 24-bit BMP files. Standard library only.
"""

import os
import struct
import sys

BAND_W, BAND_H = 240, 28
BUTTON = 16


def write_bmp(path, pixels, width, height):
    """pixels: rows top to bottom of (r, g, b) tuples."""
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (row_bytes - len(line))
        data += line
    offset = 14 + 40
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + info + data)
    os.replace(tmp, path)


def blank(width, height, colour):
    return [[colour] * width for _ in range(height)]


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def band():
    top, bottom = (233, 242, 252), (190, 213, 240)
    pixels = []
    for y in range(BAND_H):
        colour = mix(top, bottom, y / (BAND_H - 1))
        pixels.append([colour] * BAND_W)
    # A light line under the top edge and a darker closing line at the bottom.
    pixels[1] = [(250, 252, 255)] * BAND_W
    pixels[BAND_H - 1] = [(150, 180, 220)] * BAND_W
    # The ends carry a soft shade so they show when the middle is stretched.
    for y in range(BAND_H):
        for x in range(4):
            shade = mix(pixels[y][x], (120, 155, 205), (4 - x) / 6)
            pixels[y][x] = shade
            pixels[y][BAND_W - 1 - x] = shade
    return pixels


LOOKS = {
    # look: (face top, face bottom, frame, glyph)
    "normal": ((226, 237, 251), (196, 216, 242), (140, 172, 215), (36, 72, 128)),
    "hover": ((255, 250, 232), (255, 222, 160), (222, 170, 80), (120, 60, 0)),
    "down": ((176, 198, 230), (206, 222, 244), (96, 128, 180), (20, 40, 90)),
}

CLOSE_LOOKS = {
    "normal": LOOKS["normal"],
    "hover": ((250, 170, 150), (220, 70, 50), (170, 40, 30), (255, 255, 255)),
    "down": ((190, 50, 35), (230, 110, 90), (130, 25, 20), (255, 235, 230)),
}


def face(look):
    top, bottom, frame, _ = look
    pixels = [[mix(top, bottom, y / (BUTTON - 1))] * BUTTON for y in range(BUTTON)]
    for i in range(BUTTON):
        pixels[0][i] = pixels[BUTTON - 1][i] = frame
        pixels[i][0] = pixels[i][BUTTON - 1] = frame
    # Round the corners off into the band colour.
    corner = (214, 229, 247)
    for x, y in ((0, 0), (BUTTON - 1, 0), (0, BUTTON - 1), (BUTTON - 1, BUTTON - 1)):
        pixels[y][x] = corner
    return pixels


def put(pixels, x, y, colour):
    if 0 <= x < BUTTON and 0 <= y < BUTTON:
        pixels[y][x] = colour


def glyph_minimise(pixels, colour):
    for x in range(4, 12):
        put(pixels, x, 10, colour)
        put(pixels, x, 11, colour)


def glyph_maximise(pixels, colour):
    for x in range(4, 12):
        put(pixels, x, 4, colour)
        put(pixels, x, 5, colour)
        put(pixels, x, 11, colour)
    for y in range(4, 12):
        put(pixels, 4, y, colour)
        put(pixels, 11, y, colour)


def glyph_restore(pixels, colour):
    for x in range(6, 12):
        put(pixels, x, 3, colour)
        put(pixels, x, 4, colour)
    for y in range(3, 9):
        put(pixels, 11, y, colour)
    for x in range(4, 10):
        put(pixels, x, 6, colour)
        put(pixels, x, 7, colour)
        put(pixels, x, 12, colour)
    for y in range(6, 13):
        put(pixels, 4, y, colour)
        put(pixels, 9, y, colour)


def glyph_close(pixels, colour):
    for i in range(4, 12):
        for d in (0, 1):
            put(pixels, i + d, i, colour)
            put(pixels, 15 - i - d, i, colour)


def button(glyph, looks, look):
    pixels = face(looks[look])
    glyph(pixels, looks[look][3])
    return pixels


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_skins.py <program folder>\n")
        return 2
    folder = os.path.join(sys.argv[1], "skins", "caption")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "caption_band.bmp"), band(), BAND_W, BAND_H)
    kinds = {
        "min": (glyph_minimise, LOOKS),
        "max": (glyph_maximise, LOOKS),
        "restore": (glyph_restore, LOOKS),
        "close": (glyph_close, CLOSE_LOOKS),
    }
    for name, (glyph, looks) in kinds.items():
        for look in ("normal", "hover", "down"):
            path = os.path.join(folder, "%s_%s.bmp" % (name, look))
            write_bmp(path, button(glyph, looks, look), BUTTON, BUTTON)
    return 0


if __name__ == "__main__":
    sys.exit(main())
