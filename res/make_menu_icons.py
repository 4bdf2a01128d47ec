#!/usr/bin/env python3
"""Draws the 16 x 16 icons of the main window's main menu and tray menu entries.

Usage: make_menu_icons.py <program folder>

skins/menu/meeting.ico      the conference rooms
skins/menu/records.ico      the message records
skins/menu/discussion.ico   a new discussion group
skins/menu/details.ico      the own details
skins/menu/logo.ico         the own portrait
skins/menu/options.ico      the options
skins/menu/change_user.ico  the change of user
skins/menu/exit.ico         the end of the program
skins/icons/program_big.ico    the program's mark as a window's big icon, 32 x 32
skins/icons/program_small.ico  the same mark for captions, 16 x 16
(the audio and video setup and the own card use the conference window's icons)
Standard library only.
"""

import math
import os
import sys

sys.dont_write_bytecode = True
from make_skins import write_ico  # noqa: E402

SIZE = 16
BLUE = (40, 100, 190, 255)
DARK = (50, 70, 110, 255)
WHITE = (255, 255, 255, 255)
ORANGE = (235, 150, 50, 255)
GREEN = (70, 160, 90, 255)
RED = (200, 60, 50, 255)


def blank():
    return [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]


def box(pixels, left, top, right, bottom, edge, fill=None):
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if y in (top, bottom) or x in (left, right):
                pixels[y][x] = edge
            elif fill:
                pixels[y][x] = fill


def disc(pixels, cx, cy, r, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pixels[y][x] = colour


def person(pixels, cx, colour):
    disc(pixels, cx, 5, 2.5, colour)
    for y in range(9, 15):
        for x in range(SIZE):
            if (x - cx) ** 2 / 16 + (y - 15) ** 2 / 36 <= 1:
                pixels[y][x] = colour


def meeting():
    pixels = blank()
    box(pixels, 1, 1, 14, 10, DARK, (200, 220, 245, 255))
    for x in range(6, 10):
        pixels[11][x] = DARK
    for x in range(4, 12):
        pixels[12][x] = DARK
    disc(pixels, 7.5, 5.5, 2, BLUE)
    return pixels


def records():
    pixels = blank()
    box(pixels, 2, 1, 13, 14, DARK, WHITE)
    for y in (4, 7, 10):
        for x in range(4, 12):
            pixels[y][x] = BLUE
    return pixels


def discussion():
    pixels = blank()
    box(pixels, 0, 1, 9, 7, BLUE, (210, 228, 250, 255))
    pixels[8][2] = BLUE
    pixels[9][1] = BLUE
    box(pixels, 6, 6, 15, 12, GREEN, (215, 240, 220, 255))
    pixels[13][13] = GREEN
    pixels[14][14] = GREEN
    return pixels


def details():
    pixels = blank()
    box(pixels, 1, 2, 10, 14, DARK, WHITE)
    for y in (5, 8, 11):
        for x in range(3, 9):
            pixels[y][x] = (150, 160, 180, 255)
    # A pencil across the sheet.
    for i in range(7):
        pixels[12 - i][8 + i] = ORANGE
        pixels[13 - i][8 + i] = ORANGE
    pixels[13][7] = DARK
    return pixels


def logo():
    pixels = blank()
    box(pixels, 1, 1, 14, 14, DARK, (230, 238, 250, 255))
    person(pixels, 7.5, BLUE)
    box(pixels, 1, 1, 14, 14, DARK)
    return pixels


def options():
    pixels = blank()
    for y in range(SIZE):
        for x in range(SIZE):
            dx, dy = x - 7.5, y - 7.5
            d = math.hypot(dx, dy)
            teeth = math.cos(math.atan2(dy, dx) * 8) > 0.2
            if d <= 5 or (d <= 7.2 and teeth):
                pixels[y][x] = (110, 120, 140, 255)
    disc(pixels, 7.5, 7.5, 2, WHITE)
    return pixels


def change_user():
    pixels = blank()
    person(pixels, 5, BLUE)
    # A turning arrow at the right.
    for y in range(3, 10):
        pixels[y][13] = GREEN
    for x in range(10, 14):
        pixels[3][x] = GREEN
    pixels[2][11] = GREEN
    pixels[4][11] = GREEN
    return pixels


def exit_icon():
    pixels = blank()
    box(pixels, 2, 1, 9, 14, DARK, (225, 205, 170, 255))
    pixels[8][7] = DARK
    for i in range(5):
        pixels[5 + i][10 + i // 2] = RED
        pixels[10 - i][10 + i // 2] = RED
    for x in range(10, 16):
        pixels[7][x] = RED
        pixels[8][x] = RED
    return pixels


ICONS = (
    ("meeting.ico", meeting),
    ("records.ico", records),
    ("discussion.ico", discussion),
    ("details.ico", details),
    ("logo.ico", logo),
    ("options.ico", options),
    ("change_user.ico", change_user),
    ("exit.ico", exit_icon),
)


def program_mark(size):
    """A blue disc inside a white ring, edges smoothed by sampling each pixel 4 x 4 times."""
    centre = size / 2
    outer, inner = size / 2 - 0.5, size / 2 - 0.5 - max(1.0, size / 16)
    pixels = []
    for y in range(size):
        row = []
        for x in range(size):
            ring = disc_part = 0
            for sy in range(4):
                for sx in range(4):
                    d = math.hypot(x + (sx + 0.5) / 4 - centre, y + (sy + 0.5) / 4 - centre)
                    if d <= inner:
                        disc_part += 1
                    elif d <= outer:
                        ring += 1
            alpha = (ring + disc_part) * 255 // 16
            if alpha == 0:
                row.append((0, 0, 0, 0))
                continue
            t = disc_part / (ring + disc_part)
            colour = tuple(int(255 + (c - 255) * t) for c in (30, 90, 200))
            row.append(colour + (alpha,))
        pixels.append(row)
    return pixels


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_menu_icons.py <program folder>\n")
        return 2
    folder = os.path.join(sys.argv[1], "skins", "menu")
    os.makedirs(folder, exist_ok=True)
    for name, draw in ICONS:
        write_ico(os.path.join(folder, name), draw(), SIZE)
    icons = os.path.join(sys.argv[1], "skins", "icons")
    os.makedirs(icons, exist_ok=True)
    write_ico(os.path.join(icons, "program_big.ico"), program_mark(32), 32)
    write_ico(os.path.join(icons, "program_small.ico"), program_mark(16), 16)
    return 0


if __name__ == "__main__":
    sys.exit(main())
