#!/usr/bin/env python3
"""Draws the pictures of the main window's header panel, bottom buttons and user card, the portrait presence
icons and the system heads.

Usage: make_panel_skins.py <program folder>

skins/main/head_back.bmp        221 x 66: the header panel's background (20-pixel left end, 100-pixel right end)
skins/main/head_search.ico      16 x 16: before the web search link
skins/main/head_card.ico        16 x 16: before the own-card link
skins/main/bottom_<name>_<look>.bmp  the bottom buttons in their normal, hover and pressed looks:
                                home 40 x 40, find 24 x 22, notice 24 x 22, meeting 24 x 22, menu 32 x 22
skins/card/close_<look>.bmp     15 x 15: the user card's close button
skins/card/strip.bmp            213 x 15: the user card's top strip
skins/protraithide.ico, skins/protraitidle.ico   16 x 16: the portrait's hidden and idle marks
skins/man.ico                   16 x 16: a user in the group file window's trees
UserHead/system_userhead.ini and UserHead/head<n>.bmp (40 x 40): the system heads
Standard library only.
"""

import os
import sys

sys.dont_write_bytecode = True
from make_skins import mix, write_bmp, write_ico  # noqa: E402

LOOKS = {
    # look: (face top, face bottom, frame, mark)
    "normal": ((244, 248, 253), (214, 228, 246), (150, 178, 214), (40, 90, 160)),
    "hover": ((255, 250, 232), (255, 224, 168), (222, 170, 80), (150, 80, 10)),
    "down": ((190, 210, 236), (224, 234, 248), (96, 128, 180), (20, 50, 110)),
}


def face(width, height, look, mark):
    top, bottom, frame, colour = LOOKS[look]
    pixels = [[mix(top, bottom, y / max(1, height - 1))] * width for y in range(height)]
    for x in range(width):
        pixels[0][x] = frame
        pixels[height - 1][x] = frame
    for y in range(height):
        pixels[y][0] = frame
        pixels[y][width - 1] = frame
    # Rounded corners: the outermost pixel of each corner takes the bar's colour.
    for x, y in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        pixels[y][x] = (220, 232, 247)
    mark(pixels, width, height, colour)
    return pixels


def disc(pixels, cx, cy, r, colour):
    for y in range(len(pixels)):
        for x in range(len(pixels[0])):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                pixels[y][x] = colour


def mark_home(pixels, w, h, colour):
    disc(pixels, w / 2 - 0.5, h / 2 - 0.5, min(w, h) / 2 - 5, colour)
    disc(pixels, w / 2 - 0.5, h / 2 - 0.5, min(w, h) / 2 - 10, (255, 255, 255))
    disc(pixels, w / 2 - 0.5, h / 2 - 0.5, min(w, h) / 2 - 14, colour)


def mark_find(pixels, w, h, colour):
    cx, cy = 10, 9
    for y in range(h):
        for x in range(w):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if 12 <= d <= 25:
                pixels[y][x] = colour
    for i in range(5):
        pixels[13 + i][14 + i] = colour
        pixels[13 + i][15 + i] = colour


def mark_notice(pixels, w, h, colour):
    for y in range(6, 16):
        half = 2 + (y - 6) // 2
        for x in range(12 - half, 12 + half):
            pixels[y][x] = colour
    for x in range(6, 18):
        pixels[16][x] = colour
    disc(pixels, 11.5, 18, 1.5, colour)


def mark_meeting(pixels, w, h, colour):
    for y in range(6, 16):
        for x in range(4, 15):
            pixels[y][x] = colour
    for y in range(8, 14):
        for x in range(15, 15 + (y - 7) if y < 11 else 15 + (14 - y)):
            pixels[y][x] = colour


def mark_menu(pixels, w, h, colour):
    for y in (7, 10, 13):
        for x in range(6, 20):
            pixels[y][x] = colour
    for i in range(4):
        for x in range(23 + i, 30 - i):
            pixels[9 + i][x] = colour


def mark_close(pixels, w, h, colour):
    for i in range(4, w - 4):
        pixels[i][i] = colour
        pixels[i][w - 1 - i] = colour


BUTTONS = (
    ("home", 40, 40, mark_home),
    ("find", 24, 22, mark_find),
    ("notice", 24, 22, mark_notice),
    ("meeting", 24, 22, mark_meeting),
    ("menu", 32, 22, mark_menu),
)


def head_back():
    w, h = 221, 66
    top, bottom = (214, 228, 250), (188, 208, 243)
    pixels = [[mix(top, bottom, y / (h - 1))] * w for y in range(h)]
    for x in range(w):
        pixels[h - 1][x] = (133, 162, 188)
    # Soft ends that show where the middle is stretched.
    for y in range(h):
        for x in range(6):
            pixels[y][x] = mix(pixels[y][x], (160, 190, 230), (6 - x) / 8)
            pixels[y][w - 1 - x] = mix(pixels[y][w - 1 - x], (160, 190, 230), (6 - x) / 8)
    return pixels, w, h


def icon(draw):
    size = 16
    pixels = [[(0, 0, 0, 0)] * size for _ in range(size)]
    draw(pixels)
    return pixels


def icon_search(pixels):
    blue = (40, 100, 190, 255)
    for y in range(16):
        for x in range(16):
            d = (x - 6) ** 2 + (y - 6) ** 2
            if 14 <= d <= 26:
                pixels[y][x] = blue
    for i in range(5):
        pixels[10 + i][10 + i] = blue
        pixels[10 + i][11 + i] = blue


def icon_card(pixels):
    frame, fill, mark = (70, 110, 170, 255), (250, 252, 255, 255), (230, 140, 40, 255)
    for y in range(3, 13):
        for x in range(1, 15):
            edge = y in (3, 12) or x in (1, 14)
            pixels[y][x] = frame if edge else fill
    for y in range(5, 9):
        for x in range(3, 7):
            pixels[y][x] = mark
    for x in range(8, 13):
        pixels[6][x] = frame
        pixels[9][x] = frame


def icon_hide(pixels):
    grey = (120, 130, 150, 255)
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 49:
                pixels[y][x] = (255, 255, 255, 255) if d <= 20 else grey
    for x in range(4, 12):
        pixels[7][x] = grey
        pixels[8][x] = grey


def icon_idle(pixels):
    amber = (235, 160, 30, 255)
    for y in range(16):
        for x in range(16):
            d = (x - 7.5) ** 2 + (y - 7.5) ** 2
            if d <= 49:
                pixels[y][x] = (255, 255, 255, 255) if d <= 25 else amber
    for y in range(4, 9):
        pixels[y][7] = amber
    for x in range(7, 11):
        pixels[8][x] = amber


def icon_man(pixels):
    blue = (60, 110, 190, 255)
    for y in range(16):
        for x in range(16):
            if (x - 7.5) ** 2 + (y - 4.5) ** 2 <= 10:
                pixels[y][x] = blue
            elif y >= 9 and abs(x - 7.5) <= 6 - max(0, 11 - y):
                pixels[y][x] = blue


def card_strip():
    w, h = 213, 15
    return [[mix((205, 220, 246), (170, 195, 235), y / (h - 1))] * w for y in range(h)], w, h


HEADS = (
    ("head0.bmp", "蓝色", (70, 130, 210)),
    ("head1.bmp", "绿色", (80, 170, 100)),
    ("head2.bmp", "橙色", (235, 150, 50)),
    ("head3.bmp", "紫色", (150, 100, 200)),
)


def head(colour):
    w = h = 40
    pixels = [[mix((250, 252, 255), (222, 232, 248), y / (h - 1))] * w for y in range(h)]
    disc(pixels, 19.5, 14, 7.5, colour)
    for y in range(24, 40):
        for x in range(w):
            if (x - 19.5) ** 2 / 15 ** 2 + (y - 40) ** 2 / 15 ** 2 <= 1:
                pixels[y][x] = colour
    return pixels


def call_back():
    """The call-message windows' background: the interface background colour with a light top band."""
    w, h = 64, 64
    top, bottom = (226, 236, 248), (242, 247, 251)
    return [[mix(top, bottom, min(1.0, y / 24))] * w for y in range(h)], w, h


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: make_panel_skins.py <program folder>\n")
        return 2
    root = sys.argv[1]
    main_folder = os.path.join(root, "skins", "main")
    card_folder = os.path.join(root, "skins", "card")
    heads_folder = os.path.join(root, "UserHead")
    for folder in (main_folder, card_folder, heads_folder):
        os.makedirs(folder, exist_ok=True)
    pixels, w, h = head_back()
    write_bmp(os.path.join(main_folder, "head_back.bmp"), pixels, w, h)
    write_ico(os.path.join(main_folder, "head_search.ico"), icon(icon_search), 16)
    write_ico(os.path.join(main_folder, "head_card.ico"), icon(icon_card), 16)
    for name, w, h, mark in BUTTONS:
        for look in LOOKS:
            write_bmp(os.path.join(main_folder, "bottom_%s_%s.bmp" % (name, look)), face(w, h, look, mark), w, h)
    for look in LOOKS:
        write_bmp(os.path.join(card_folder, "close_%s.bmp" % look), face(15, 15, look, mark_close), 15, 15)
    call_folder = os.path.join(root, "skins", "call")
    os.makedirs(call_folder, exist_ok=True)
    pixels, w, h = call_back()
    write_bmp(os.path.join(call_folder, "back.bmp"), pixels, w, h)
    pixels, w, h = card_strip()
    write_bmp(os.path.join(card_folder, "strip.bmp"), pixels, w, h)
    write_ico(os.path.join(root, "skins", "protraithide.ico"), icon(icon_hide), 16)
    write_ico(os.path.join(root, "skins", "protraitidle.ico"), icon(icon_idle), 16)
    write_ico(os.path.join(root, "skins", "man.ico"), icon(icon_man), 16)
    lines = ["[system_userhead]", "count=%d" % len(HEADS), "portrait0=%s" % HEADS[0][0]]
    for i, (file_name, title, colour) in enumerate(HEADS):
        write_bmp(os.path.join(heads_folder, file_name), head(colour), 40, 40)
        lines.append("userhead%d=%s" % (i, file_name))
        lines.append("userheadname%d=%s" % (i, title))
    tmp = os.path.join(heads_folder, "system_userhead.ini.tmp")
    with open(tmp, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))
    os.replace(tmp, os.path.join(heads_folder, "system_userhead.ini"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
