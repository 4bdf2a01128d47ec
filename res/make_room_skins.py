#!/usr/bin/env python3
"""Draws the icons of the conference window's command pages under <folder>/skins/room, and the pictures of
<folder>/MeetBack: the tip that leads the conference window's notices (Tips.bmp), the paper behind the
bulletin and the lobby's room details (BulletinBack.bmp) and the board before the bulletin's title
(BulletinPic.bmp).

Usage: make_room_skins.py <program folder>

16 x 16, 32-bit ICO files with a clear background, one per command kind: send and receive audio, video,
audio with video, whiteboard, screen, speaking right, member details, removal from the room, device
settings and invitation. Standard library only.
"""

import os
import sys

sys.dont_write_bytecode = True
from make_skins import write_bmp, write_ico  # noqa: E402

SIZE = 16
CLEAR = (0, 0, 0, 0)
BLUE = (40, 80, 160, 255)
LIGHT = (235, 244, 255, 255)
RED = (200, 40, 40, 255)
GREEN = (30, 140, 60, 255)


def canvas():
    return [[CLEAR] * SIZE for _ in range(SIZE)]


def fill(p, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = colour


def frame(p, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        p[y0][x] = p[y1][x] = colour
    for y in range(y0, y1 + 1):
        p[y][x0] = p[y][x1] = colour


def disc(p, cx, cy, r, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                p[y][x] = colour


def microphone(arrow_in):
    p = canvas()
    fill(p, 6, 1, 9, 9, BLUE)
    fill(p, 7, 10, 8, 12, BLUE)
    fill(p, 4, 13, 11, 14, BLUE)
    if arrow_in:
        fill(p, 12, 3, 14, 7, GREEN)
    return p


def camera(with_sound):
    p = canvas()
    fill(p, 1, 4, 10, 11, BLUE)
    for i in range(4):
        fill(p, 11 + i // 2 * 1, 6 - i // 2, 11 + i // 2 * 1, 9 + i // 2, BLUE)
    fill(p, 13, 4, 14, 11, BLUE)
    if with_sound:
        disc(p, 5, 7, 2, LIGHT)
    return p


def whiteboard():
    p = canvas()
    fill(p, 1, 2, 14, 11, LIGHT)
    frame(p, 1, 2, 14, 11, BLUE)
    for i in range(8):
        p[9 - i // 2][3 + i] = RED
    fill(p, 7, 12, 8, 14, BLUE)
    return p


def screen():
    p = canvas()
    fill(p, 1, 1, 14, 10, BLUE)
    fill(p, 2, 2, 13, 9, LIGHT)
    fill(p, 6, 11, 9, 12, BLUE)
    fill(p, 4, 13, 11, 14, BLUE)
    return p


def bubble():
    p = canvas()
    fill(p, 1, 2, 14, 10, BLUE)
    fill(p, 3, 11, 5, 13, BLUE)
    for x in (4, 7, 10):
        fill(p, x, 6, x + 1, 7, LIGHT)
    return p


def person(mark):
    p = canvas()
    disc(p, 7, 4, 3, BLUE)
    fill(p, 2, 9, 12, 14, BLUE)
    if mark == "plus":
        fill(p, 12, 2, 12, 8, GREEN)
        fill(p, 9, 5, 15, 5, GREEN)
    elif mark == "out":
        for i in range(6):
            p[9 + i][9 + i] = RED
            p[14 - i][9 + i] = RED
    return p


def sliders():
    p = canvas()
    for x, knob in ((3, 5), (8, 10), (13, 3)):
        fill(p, x, 1, x, 14, BLUE)
        fill(p, x - 1, knob, x + 1, knob + 2, GREEN)
    return p


ICONS = {
    "send_audio": microphone(False),
    "recv_audio": microphone(True),
    "video": camera(False),
    "av": camera(True),
    "whiteboard": whiteboard(),
    "screen": screen(),
    "speak": bubble(),
    "details": person(None),
    "kick": person("out"),
    "av_setup": sliders(),
    "invite": person("plus"),
}


def tip_picture():
    """A white "i" on a blue disc over the text view's white, 16 x 16."""
    white = (255, 255, 255)
    p = canvas()
    disc(p, 7.5, 7.5, 7, BLUE)
    fill(p, 7, 3, 8, 4, LIGHT)
    fill(p, 7, 6, 8, 12, LIGHT)
    return [[white if colour[3] == 0 else colour[:3] for colour in row] for row in p]


def bulletin_back():
    """Pale ruled paper, 200 x 160: the views stretch it over their whole area."""
    width, height = 200, 160
    top, bottom = (255, 253, 240), (250, 244, 222)
    rule = (236, 228, 200)
    pixels = []
    for y in range(height):
        t = y / (height - 1)
        colour = tuple(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        pixels.append([rule if y % 20 == 19 else colour] * width)
    return pixels, width, height


def bulletin_board():
    """A pinned note on a brown board, 16 x 16, over the bulletin's paper."""
    paper = (255, 253, 240)
    wood = (150, 100, 50)
    note = (255, 255, 255)
    p = [[paper] * SIZE for _ in range(SIZE)]
    fill(p, 1, 2, 14, 13, wood)
    fill(p, 3, 4, 12, 11, note)
    for y in (6, 8, 10):
        fill(p, 4, y, 11, y, BLUE[:3])
    disc(p, 7.5, 3.5, 1.6, RED[:3])
    return p


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_room_skins.py <program folder>\n")
        return 2
    folder = os.path.join(sys.argv[1], "skins", "room")
    os.makedirs(folder, exist_ok=True)
    for name, pixels in ICONS.items():
        write_ico(os.path.join(folder, name + ".ico"), pixels, SIZE)
    backs = os.path.join(sys.argv[1], "MeetBack")
    os.makedirs(backs, exist_ok=True)
    write_bmp(os.path.join(backs, "Tips.bmp"), tip_picture(), SIZE, SIZE)
    back, width, height = bulletin_back()
    write_bmp(os.path.join(backs, "BulletinBack.bmp"), back, width, height)
    write_bmp(os.path.join(backs, "BulletinPic.bmp"), bulletin_board(), SIZE, SIZE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
