#!/usr/bin/env python3
"""Draws the group chat library's pictures into <folder>.

Usage: make_group_images.py <folder>

ClusterImages.bmp  1480 x 20: the strip of the library's 74 images of 20 x 20 (white shows through): a
                   round mark each, in colours spread over the hue circle so neighbours differ
MemberIcons.bmp    180 x 18: the member list's ten 18 x 18 icons (white shows through), in the list's order: a
                   gold star, a group, a member online (blue), offline (grey), away or busy (amber), the
                   vice-manager's silver star, the owner's gold star, then a woman online (rose), offline
                   (grey) and away (orange); online marks are bright, offline ones grey, so neither is
                   taken for the other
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
import math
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


MEMBER_ICON = 18
# (kind, fill, outline) in the member list's order.
MEMBER_ICONS = (
    ("star", (240, 190, 20), (160, 110, 0)),
    ("group", (70, 130, 200), (30, 80, 150)),
    ("person", (30, 140, 240), (10, 70, 150)),
    ("person", (170, 170, 170), (110, 110, 110)),
    ("person", (245, 170, 30), (165, 105, 0)),
    ("star", (150, 170, 205), (80, 95, 130)),
    ("star", (240, 190, 20), (160, 110, 0)),
    ("person", (235, 70, 150), (150, 20, 90)),
    ("person", (180, 172, 176), (115, 108, 112)),
    ("person", (250, 130, 60), (170, 70, 10)),
)


def in_star(x, y):
    """Inside a five-pointed star over the icon (even-odd test against its ten corners)."""
    centre = (MEMBER_ICON - 1) / 2
    corners = []
    for k in range(10):
        radius = 8.5 if k % 2 == 0 else 3.6
        angle = math.pi / 2 + k * math.pi / 5
        corners.append((centre + radius * math.cos(angle), centre + 0.5 - radius * math.sin(angle)))
    inside = False
    for (x1, y1), (x2, y2) in zip(corners, corners[1:] + corners[:1]):
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def in_person(x, y, cx=8.5, scale=1.0):
    head = (x - cx) ** 2 + (y - 5) ** 2 <= (3.6 * scale) ** 2
    body = y >= 10 and (x - cx) ** 2 / (6.5 * scale) ** 2 + (y - 16) ** 2 / 36 <= 1
    return head or body


def in_group(x, y):
    heads = any((x - cx) ** 2 + (y - cy) ** 2 <= 6.5 for cx, cy in ((3.5, 4), (13.5, 4), (8.5, 7)))
    bodies = y >= 11 and any((x - cx) ** 2 / 20 + (y - 17) ** 2 / 30 <= 1 for cx in (3.5, 8.5, 13.5))
    return heads or bodies


def member_icons():
    w = MEMBER_ICON * len(MEMBER_ICONS)
    pixels = [[WHITE] * w for _ in range(MEMBER_ICON)]
    shapes = {"star": in_star, "person": in_person, "group": in_group}
    for i, (kind, fill, outline) in enumerate(MEMBER_ICONS):
        inside = shapes[kind]
        for y in range(MEMBER_ICON):
            for x in range(MEMBER_ICON):
                if not inside(x, y):
                    continue
                edge = any(not inside(x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
                pixels[y][i * MEMBER_ICON + x] = outline if edge else fill
    return pixels, w, MEMBER_ICON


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
    for name, draw in (("ClusterImages.bmp", strip), ("MemberIcons.bmp", member_icons), ("ClusterIcon.bmp", icon),
                       ("ClusterSide.bmp", side), ("ClusterHeader.bmp", header)):
        pixels, w, h = draw()
        write_bmp(os.path.join(sys.argv[1], name), pixels, w, h)
    buttons(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
