#!/usr/bin/env python3
"""Draws the pictures of the video tile's hover toolbar under <folder>/skins/videotile.

Usage: make_tile_skins.py <program folder>

Three 20 x 20 buttons in three looks each (normal, hover, down), plain 24-bit BMP files:
stop_*.bmp    stop receiving the member's audio and video (a square)
normal_*.bmp  back to the normal window mode (two overlapping windows)
zoom_*.bmp    enlarge the video (a magnifier with a plus)
Standard library only.
"""

import os
import sys

sys.dont_write_bytecode = True
from make_skins import LOOKS, mix, write_bmp  # noqa: E402

SIZE = 20


def face(look):
    top, bottom, frame, _ = LOOKS[look]
    pixels = [[mix(top, bottom, y / (SIZE - 1))] * SIZE for y in range(SIZE)]
    for i in range(SIZE):
        pixels[0][i] = pixels[SIZE - 1][i] = frame
        pixels[i][0] = pixels[i][SIZE - 1] = frame
    return pixels


def fill(pixels, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            pixels[y][x] = colour


def outline(pixels, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        pixels[y0][x] = pixels[y1][x] = colour
    for y in range(y0, y1 + 1):
        pixels[y][x0] = pixels[y][x1] = colour


def stop(pixels, colour):
    fill(pixels, 6, 6, 13, 13, (200, 40, 30))
    outline(pixels, 6, 6, 13, 13, colour)


def normal(pixels, colour):
    outline(pixels, 4, 4, 12, 10, colour)
    fill(pixels, 4, 4, 12, 5, colour)
    fill(pixels, 8, 9, 15, 15, (255, 255, 255))
    outline(pixels, 8, 9, 15, 15, colour)
    fill(pixels, 8, 9, 15, 10, colour)


def zoom(pixels, colour):
    for y in range(3, 13):
        for x in range(3, 13):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if 12 <= d <= 24:
                pixels[y][x] = colour
    fill(pixels, 5, 7, 10, 8, colour)
    fill(pixels, 7, 5, 8, 10, colour)
    for i in range(4):
        fill(pixels, 12 + i, 12 + i, 13 + i, 13 + i, colour)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_tile_skins.py <program folder>\n")
        return 2
    folder = os.path.join(sys.argv[1], "skins", "videotile")
    os.makedirs(folder, exist_ok=True)
    for name, glyph in (("stop", stop), ("normal", normal), ("zoom", zoom)):
        for look in ("normal", "hover", "down"):
            pixels = face(look)
            glyph(pixels, LOOKS[look][3])
            write_bmp(os.path.join(folder, "%s_%s.bmp" % (name, look)), pixels, SIZE, SIZE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
