#!/usr/bin/env python3
"""Draws the pictures of the main window and of the login status panel under <folder>/skins.

Usage: make_main_skins.py <program folder>

skins/main/bottom_bar.bmp      210 x 60: the bar under the main window's panels (ends kept, middle stretched)
skins/main/entry_friends.bmp   35 x 57: the strip entry of the contacts
skins/LoginStatusBG.bmp        320 x 300: the status panel's picture; a 20-pixel band from x 100, a 210-pixel
                               body below it and the 120 x 60 waiting picture at (78, 230)
Standard library only.
"""

import math
import os
import sys

sys.dont_write_bytecode = True
from make_skins import mix, write_bmp  # noqa: E402


def bottom_bar():
    w, h = 210, 60
    top, bottom = (236, 243, 251), (205, 222, 243)
    pixels = [[mix(top, bottom, y / (h - 1))] * w for y in range(h)]
    pixels[0] = [(133, 162, 188)] * w
    for y in range(8, h - 8):
        for x in range(4, 11):
            pixels[y][x] = (170, 195, 225)
            pixels[y][w - 1 - x] = (170, 195, 225)
    return pixels, w, h


def friends_entry():
    w, h = 35, 57
    pixels = [[(255, 255, 255)] * w for _ in range(h)]
    for y in range(h):
        pixels[y][w - 1] = (133, 162, 188)
    cx, cy = 17, 20
    for y in range(h):
        for x in range(w):
            head = (x - cx) ** 2 + (y - cy) ** 2 <= 36
            body = (x - cx) ** 2 / 100 + (y - 38) ** 2 / 49 <= 1 and y <= 40
            if head or body:
                pixels[y][x] = (46, 120, 200)
    return pixels, w, h


def status_background():
    w, h = 320, 300
    sky, ground = (226, 236, 250), (200, 218, 242)
    pixels = [[mix(sky, ground, y / (h - 1))] * w for y in range(h)]
    for y in range(20):
        pixels[y] = [mix((120, 160, 215), (80, 125, 190), y / 19)] * w
    # The waiting picture: a ring of dots on white.
    for y in range(230, 290):
        for x in range(78, 198):
            pixels[y][x] = (255, 255, 255)
    for i in range(8):
        angle = i * math.pi / 4
        px, py = 138 + int(20 * math.cos(angle)), 260 + int(20 * math.sin(angle))
        shade = mix((60, 110, 190), (210, 225, 245), i / 7)
        for y in range(py - 3, py + 4):
            for x in range(px - 3, px + 4):
                if (x - px) ** 2 + (y - py) ** 2 <= 9:
                    pixels[y][x] = shade
    return pixels, w, h


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_main_skins.py <program folder>\n")
        return 2
    skins = os.path.join(sys.argv[1], "skins")
    os.makedirs(os.path.join(skins, "main"), exist_ok=True)
    for relative, draw in (("main/bottom_bar.bmp", bottom_bar), ("main/entry_friends.bmp", friends_entry),
                           ("LoginStatusBG.bmp", status_background)):
        pixels, w, h = draw()
        write_bmp(os.path.join(skins, relative), pixels, w, h)
    return 0


if __name__ == "__main__":
    sys.exit(main())
