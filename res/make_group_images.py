#!/usr/bin/env python3
"""Draws the group chat library's pictures into <folder>.

Usage: make_group_images.py <folder>

ClusterImages.bmp  1480 x 20: the strip of the library's 74 images of 20 x 20 (white shows through): a
                   round mark each, in colours spread over the hue circle so neighbours differ
ClusterIcon.bmp    32 x 32: the group icon, three heads on a light blue square
ClusterSide.bmp    96 x 240: the side picture of the find and create dialogs, a blue shade with three heads
ClusterHeader.bmp  60 x 24: the band above the chat window's history, a light blue shade framed at top and ends
input_<name>_<look>.bmp  the chat window's input toolbar buttons (font, emoticon, quick, screenshot, picture),
                   normal, hover and down: 22 high and as wide as the toolbar lays them out, with their
                   glyph at twice its size
tool_<name>_<look>.bmp   the chat window's top toolbar buttons (sendfile, history, invite, find, settings),
                   56 x 54 with their glyph at twice its size
Standard library only.
"""

import colorsys
import os
import sys

sys.dont_write_bytecode = True
from make_chat_skins import GLYPHS, INK, put_glyph, rounded_face  # noqa: E402
from make_skins import write_bmp  # noqa: E402

IMAGE = 20
COUNT = 74
WHITE = (255, 255, 255)


def hue_colour(index, lightness):
    r, g, b = colorsys.hls_to_rgb(index / COUNT, lightness, 0.6)
    return int(r * 255), int(g * 255), int(b * 255)


def strip():
    w = IMAGE * COUNT
    pixels = [[WHITE] * w for _ in range(IMAGE)]
    centre = (IMAGE - 1) / 2
    for i in range(COUNT):
        fill, ring = hue_colour(i, 0.55), hue_colour(i, 0.3)
        for y in range(IMAGE):
            for x in range(IMAGE):
                d = (x - centre) ** 2 + (y - centre) ** 2
                if d <= 49:
                    pixels[y][i * IMAGE + x] = fill
                elif d <= 72:
                    pixels[y][i * IMAGE + x] = ring
    return pixels, w, IMAGE


def icon():
    size = 32
    pixels = [[(214, 228, 250)] * size for _ in range(size)]
    for cx, cy, colour in ((9, 12, (70, 130, 200)), (23, 12, (70, 130, 200)), (16, 17, (30, 90, 170))):
        for y in range(size):
            for x in range(size):
                head = (x - cx) ** 2 + (y - cy) ** 2 <= 16
                body = (x - cx) ** 2 / 49 + (y - cy - 10) ** 2 / 25 <= 1 and y >= cy + 6
                if head or body:
                    pixels[y][x] = colour
    return pixels, size, size


def side():
    w, h = 96, 240
    pixels = []
    for y in range(h):
        t = y / (h - 1)
        pixels.append([(int(214 - 94 * t), int(228 - 68 * t), int(250 - 30 * t))] * w)
    for cx, cy, colour in ((30, 60, (70, 130, 200)), (66, 60, (70, 130, 200)), (48, 74, (30, 90, 170))):
        for y in range(h):
            for x in range(w):
                head = (x - cx) ** 2 + (y - cy) ** 2 <= 100
                body = (x - cx) ** 2 / 300 + (y - cy - 26) ** 2 / 160 <= 1 and y >= cy + 14
                if head or body:
                    pixels[y][x] = colour
    return pixels, w, h


def header():
    """Its 15 columns at each end are the band's ends; the middle is stretched between them."""
    w, h = 60, 24
    pixels = []
    for y in range(h):
        t = y / (h - 1)
        pixels.append([(int(244 - 46 * t), int(248 - 33 * t), int(255 - 8 * t))] * w)
    edge = (181, 199, 239)
    pixels[0] = [edge] * w
    for row in pixels:
        row[0] = row[-1] = edge
    return pixels, w, h


INPUT_BUTTONS = (("font", 46), ("emoticon", 47), ("quick", 76), ("screenshot", 47), ("picture", 47))
INPUT_HEIGHT = 22
TOOL_SIZE = (56, 54)
# The top toolbar's own glyphs; its history button wears the chat window's.
TOOL_GLYPHS = {
    "sendfile": ["#####...", "#...##..", "#....#..", "#....###", "#...####", "#....###", "######.."],
    "invite": ["..##....", ".####...", "..##..#.", ".###.###", "#####.#.", "#####..."],
    "find": [".###...", "#...#..", "#...#..", "#...#..", ".###...", "....##.", ".....##"],
    "settings": ["..#.#..", ".#####.", "##...##", ".#...#.", "##...##", ".#####.", "..#.#.."],
}
TOOL_BUTTONS = ("sendfile", "history", "invite", "find", "settings")
LOOKS = ("normal", "hover", "down")


def doubled(rows):
    return ["".join(mark * 2 for mark in row) for row in rows for _ in range(2)]


def buttons(folder):
    """Each button in its three looks; a pressed glyph sits one pixel lower and to the right."""
    for name, width in INPUT_BUTTONS:
        for look in LOOKS:
            pixels = rounded_face(width, INPUT_HEIGHT, look)
            # Twice the chat window's glyph: at its own size it is lost on a 22-pixel button.
            put_glyph(pixels, doubled(GLYPHS[name]), INK, 1 if look == "down" else 0)
            write_bmp(os.path.join(folder, f"input_{name}_{look}.bmp"), pixels, width, INPUT_HEIGHT)
    width, height = TOOL_SIZE
    for name in TOOL_BUTTONS:
        rows = doubled(TOOL_GLYPHS.get(name, GLYPHS.get(name)))
        for look in LOOKS:
            pixels = rounded_face(width, height, look)
            put_glyph(pixels, rows, INK, 1 if look == "down" else 0)
            write_bmp(os.path.join(folder, f"tool_{name}_{look}.bmp"), pixels, width, height)


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_group_images.py <folder>\n")
        return 2
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, draw in (("ClusterImages.bmp", strip), ("ClusterIcon.bmp", icon), ("ClusterSide.bmp", side),
                       ("ClusterHeader.bmp", header)):
        pixels, w, h = draw()
        write_bmp(os.path.join(sys.argv[1], name), pixels, w, h)
    buttons(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
