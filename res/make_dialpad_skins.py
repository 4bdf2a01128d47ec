#!/usr/bin/env python3
"""Draws the pictures of the dial pad under <folder>/skins/dialpad.

Usage: make_dialpad_skins.py <program folder>

skins/dialpad/back.bmp             210 x 341: the window's background with its drag strip
skins/dialpad/key_<look>.bmp       58 x 26: the keypad keys
skins/dialpad/call_<look>.bmp      70 x 25: the call button
skins/dialpad/small_<look>.bmp     50 x 24: the cancel and backspace buttons
skins/dialpad/close_<look>.bmp     18 x 18: the close button
<look> is normal, hover or down. The buttons write their own texts over the faces. Standard library only.
"""

import os
import sys

sys.dont_write_bytecode = True
from make_skins import mix, write_bmp  # noqa: E402

WIDTH, HEIGHT = 210, 341
STRIP = 25
BACK = (0xD7, 0xE1, 0xF5)
STRIP_TOP, STRIP_BOTTOM = (120, 160, 220), (80, 120, 190)
FRAME = (96, 128, 180)

LOOKS = {
    # look: (face top, face bottom, frame)
    "normal": ((250, 252, 255), (208, 222, 244), (140, 168, 210)),
    "hover": ((255, 250, 232), (255, 222, 160), (222, 170, 80)),
    "down": ((186, 206, 234), (226, 236, 250), (90, 120, 176)),
}
CALL_LOOKS = {
    "normal": ((200, 240, 200), (90, 180, 100), (50, 130, 60)),
    "hover": ((220, 250, 210), (120, 205, 110), (60, 150, 60)),
    "down": ((80, 160, 90), (170, 225, 170), (40, 110, 50)),
}
CLOSE_LOOKS = {
    "normal": (STRIP_TOP, STRIP_BOTTOM, (60, 95, 160)),
    "hover": ((240, 140, 120), (200, 70, 50), (150, 40, 30)),
    "down": ((180, 50, 40), (230, 120, 100), (120, 30, 20)),
}


def background():
    pixels = [[BACK] * WIDTH for _ in range(HEIGHT)]
    for y in range(STRIP):
        colour = mix(STRIP_TOP, STRIP_BOTTOM, y / (STRIP - 1))
        pixels[y] = [colour] * WIDTH
    for x in range(WIDTH):
        pixels[0][x] = pixels[HEIGHT - 1][x] = FRAME
    for y in range(HEIGHT):
        pixels[y][0] = pixels[y][WIDTH - 1] = FRAME
    # The panel behind the keys, a shade darker than the window.
    panel = mix(BACK, FRAME, 0.12)
    for y in range(162, 284):
        for x in range(6, WIDTH - 6):
            pixels[y][x] = panel
    return pixels


def face(width, height, look):
    top, bottom, frame = look
    pixels = [[mix(top, bottom, y / max(1, height - 1))] * width for y in range(height)]
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = frame
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = frame
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        pixels[y][x] = BACK
    return pixels


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    folder = os.path.join(sys.argv[1], "skins", "dialpad")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "back.bmp"), background(), WIDTH, HEIGHT)
    buttons = (("key", 58, 26, LOOKS), ("call", 70, 25, CALL_LOOKS), ("small", 50, 24, LOOKS),
               ("close", 18, 18, CLOSE_LOOKS))
    for name, width, height, looks in buttons:
        for look, colours in looks.items():
            write_bmp(os.path.join(folder, "%s_%s.bmp" % (name, look)), face(width, height, colours), width, height)
    return 0


if __name__ == "__main__":
    sys.exit(main())
