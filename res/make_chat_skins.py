#!/usr/bin/env python3
"""Draws the chat window's pictures under <program folder>.

Usage: make_chat_skins.py <program folder>

skins/chat/tool_<name>_<look>.bmp   the chat window's tool buttons, normal, hover and pressed: 36 x 36 in the
                                    top row, 24 x 22 in the picture row, 8 x 58 for the side-page toggle
skins/chat/side_<name>_<look>.bmp   the side page's call buttons (answer, hang up, stop video), 50 x 22
skins/chat/side_<name>.ico          the side page's 16 x 16 icons (zoom, exit, window size, microphone, speaker)
skins/chat/zoom_back.bmp            the zoomed video window's background, 64 x 48
skins/chat/hint_strip.bmp           the strip under the hint line above the send buttons, 64 x 20
skins/CatchScr/backnew.bmp          the screen capture's tip box, 220 x 168
skins/CatchScr/Recving.gif          a picture still on its way, animated, 32 x 32
skins/CatchScr/Error.bmp            a picture that could not be fetched, 32 x 32
skins/cluster/video_text_bg.bmp     the caption strip of the own video beside a chat, 64 x 18
ChatBackBmp/<n>.bmp                 the nine chat backgrounds (0 to 8), 160 x 120 each

All but the GIF are 24-bit BMP files or 32-bit ICO files. Standard library only.
"""

import os
import sys

sys.dont_write_bytecode = True
from make_face_pictures import gif, write_file  # noqa: E402
from make_skins import blank, mix, write_bmp, write_ico  # noqa: E402

WINDOW = (240, 243, 250)
INK = (40, 70, 140)
LOOKS = {
    "normal": ((246, 249, 255), (206, 220, 242), (150, 175, 215)),
    "hover": ((255, 253, 240), (250, 226, 160), (214, 170, 80)),
    "down": ((226, 234, 250), (170, 192, 230), (100, 130, 190)),
}


def rounded_face(width, height, look):
    """A button face in the look's shade with softened corners."""
    top, bottom, frame = LOOKS[look]
    pixels = []
    for y in range(height):
        colour = mix(top, bottom, y / max(height - 1, 1))
        pixels.append([colour] * width)
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = frame
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = frame
    # The corners take the window's background, so the face looks rounded without a mask.
    for cx, cy in ((0, 0), (width - 1, 0), (0, height - 1), (width - 1, height - 1)):
        pixels[cy][cx] = WINDOW
    return pixels


def put_glyph(pixels, rows, colour, shift):
    """rows: strings of '#' and '.', centred on the face; shift moves a pressed glyph by one pixel."""
    height, width = len(pixels), len(pixels[0])
    top = (height - len(rows)) // 2 + shift
    left = (width - len(rows[0])) // 2 + shift
    for y, row in enumerate(rows):
        for x, mark in enumerate(row):
            if mark == "#" and 0 <= top + y < height and 0 <= left + x < width:
                pixels[top + y][left + x] = colour


# Small glyphs, one per tool button.
GLYPHS = {
    "video": ["##########..", "#........#.#", "#........###", "#........###", "#........#.#", "##########.."],
    "audio": ["..##..", ".####.", ".####.", ".####.", "..##..", "#.##.#", ".####.", "..##..", "######"],
    "file": ["#####.", "#...##", "#....#", "#.##.#", "#....#", "#.##.#", "#....#", "######"],
    "meeting": ["##.##.##", "##.##.##", "........", "########", "#......#", "########"],
    "sms": ["#######", "##...##", "#.#.#.#", "#..#..#", "#.....#", "#######"],
    "ipphone": ["##....##", "###..###", ".##..##.", "..####..", "...##...", "..####.."],
    "charge": ["..####..", ".#....#.", "#..##..#", "#.#..#.#", "#..##..#", ".#....#.", "..####.."],
    "discussion": ["#####...", "#...#...", "#####.##", "...#...#", "...#####"],
    "addcontact": ["..##....", ".####...", "..##..#.", ".#######", "#######.", "######.."],
    "history": ["#######", "#.....#", "#.###.#", "#.....#", "#.###.#", "#.....#", "#######"],
    "font": ["..#..", ".#.#.", "#...#", "#####", "#...#", "#...#"],
    "emoticon": [".####.", "#....#", "#.#.##", "#....#", "##..##", ".####."],
    "quick": ["######", "#....#", "#.##.#", "#....#", "####.#", "...###"],
    "background": ["#######", "#.....#", "#..#..#", "#.###.#", "#######"],
    "screenshot": ["##...##", "#.....#", "...#...", "..###..", "...#...", "#.....#", "##...##"],
    "picture": ["#######", "#.....#", "#.#...#", "#..#.##", "#.####.", "#######"],
}

# Control, first picture id, glyph, size: the ids run normal, hover, pressed from the first.
TOP = (36, 36)
ROW = (24, 22)
TOOL_BUTTONS = [
    (4206, 809, "video", TOP),
    (1237, 812, "audio", TOP),
    (1238, 815, "file", TOP),
    (1239, 818, "meeting", TOP),
    (1240, 821, "sms", TOP),
    (1326, 824, "ipphone", TOP),
    (1327, 827, "charge", TOP),
    (1328, 830, "discussion", TOP),
    (1454, 833, "addcontact", TOP),
    (1532, 836, "history", TOP),
    (1241, 839, "font", ROW),
    (1139, 842, "emoticon", ROW),
    (1243, 845, "quick", ROW),
    (1244, 848, "background", ROW),
    (1533, 851, "screenshot", ROW),
    (1534, 854, "picture", ROW),
]


def tool_buttons(folder):
    for _control, _first, name, (width, height) in TOOL_BUTTONS:
        for look in ("normal", "hover", "down"):
            pixels = rounded_face(width, height, look)
            put_glyph(pixels, GLYPHS[name], INK, 1 if look == "down" else 0)
            write_bmp(os.path.join(folder, f"tool_{name}_{look}.bmp"), pixels, width, height)


def side_toggle(folder):
    """8 x 58: a thin handle with a small arrow in its middle."""
    width, height = 8, 58
    pixels = rounded_face(width, height, "normal")
    for i in range(4):
        for y in range(height // 2 - i, height // 2 + i + 1):
            pixels[y][2 + i] = INK
    write_bmp(os.path.join(folder, "tool_side_normal.bmp"), pixels, width, height)


# As wide as the side page's 16 x 16 icons, so the call buttons read as well as the rest of the page.
SIDE_GLYPHS = {
    "answer": [".##..........##.", "####........####", "####........####", "####........####",
               "################", ".##############.", "..############..", "....########...."],
    "hangup": ["....########....", "..############..", ".##############.", "################",
               "####........####", "####........####", "####........####", ".##..........##."],
    "stopvideo": ["###########.....", "#.........#...##", "#.........#..###", "#.........#.####",
                  "#.........######", "#.........######", "#.........#.####", "#.........#..###",
                  "#.........#...##", "###########....."],
}


def side_buttons(folder):
    colours = {"answer": (30, 140, 60), "hangup": (200, 40, 40), "stopvideo": INK}
    for name, rows in SIDE_GLYPHS.items():
        for look in ("normal", "hover", "down"):
            pixels = rounded_face(50, 22, look)
            put_glyph(pixels, rows, colours[name], 1 if look == "down" else 0)
            write_bmp(os.path.join(folder, f"side_{name}_{look}.bmp"), pixels, 50, 22)


def icon(rows, colour):
    clear = (0, 0, 0, 0)
    pixels = [[clear] * 16 for _ in range(16)]
    top = (16 - len(rows)) // 2
    left = (16 - len(rows[0])) // 2
    for y, row in enumerate(rows):
        for x, mark in enumerate(row):
            if mark == "#":
                pixels[top + y][left + x] = colour + (255,)
    return pixels


SIDE_ICONS = {
    "zoom": ["###..###", "##....##", "#......#", "........", "........", "#......#", "##....##", "###..###"],
    "exit": ["#......#", ".#....#.", "..#..#..", "...##...", "...##...", "..#..#..", ".#....#.", "#......#"],
    "size": ["########", "#......#", "#.####.#", "#.#..#.#", "#.#..#.#", "#.####.#", "#......#", "########"],
    "mic": ["..##..", ".####.", ".####.", ".####.", "..##..", "#.##.#", ".####.", "..##..", ".####."],
    "speaker": ["...#..", "..##.#", "####..", "####.#", "####..", "..##.#", "...#.."],
}


def side_icons(folder):
    for name, rows in SIDE_ICONS.items():
        write_ico(os.path.join(folder, f"side_{name}.ico"), icon(rows, INK), 16)


def zoom_back(folder):
    pixels = [[mix((30, 36, 48), (10, 12, 18), y / 47)] * 64 for y in range(48)]
    write_bmp(os.path.join(folder, "zoom_back.bmp"), pixels, 64, 48)


def hint_strip(folder):
    """A pale band that fades a little towards its bottom edge, where a thin line closes it."""
    width, height = 64, 20
    pixels = [[mix((250, 252, 255), (228, 235, 248), y / (height - 2))] * width for y in range(height - 1)]
    pixels.append([(206, 220, 242)] * width)
    write_bmp(os.path.join(folder, "hint_strip.bmp"), pixels, width, height)


def capture_tip(program_folder):
    """The capture tip box: a pale note with a darker frame."""
    width, height = 220, 168
    pixels = blank(width, height, (255, 250, 226))
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = (190, 150, 90)
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = (190, 150, 90)
    folder = os.path.join(program_folder, "skins", "CatchScr")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "backnew.bmp"), pixels, width, height)


def receiving_frame(step):
    """A pale box with a ring of eight dots, one of them dark: the dark one walks round frame by frame."""
    size = 32
    pixels = [[0] * size for _ in range(size)]
    for i in range(size):
        pixels[0][i] = pixels[size - 1][i] = pixels[i][0] = pixels[i][size - 1] = 1
    ring = [(16, 7), (22, 10), (25, 16), (22, 22), (16, 25), (10, 22), (7, 16), (10, 10)]
    for n, (cx, cy) in enumerate(ring):
        colour = 3 if n == step else 2
        for y in range(cy - 1, cy + 2):
            for x in range(cx - 1, cx + 2):
                pixels[y][x] = colour
    return [index for row in pixels for index in row]


def picture_states(program_folder):
    folder = os.path.join(program_folder, "skins", "CatchScr")
    os.makedirs(folder, exist_ok=True)
    palette = [(236, 240, 248), (148, 178, 231), (196, 208, 232), (40, 70, 140)] + [(255, 255, 255)] * 12
    frames = [(receiving_frame(step), 12) for step in range(8)]
    write_file(os.path.join(folder, "Recving.gif"), gif(32, 32, palette, frames))
    size = 32
    pixels = blank(size, size, (248, 236, 236))
    for i in range(size):
        pixels[0][i] = pixels[size - 1][i] = pixels[i][0] = pixels[i][size - 1] = (200, 40, 40)
    for i in range(8, 24):
        for d in (-1, 0, 1):
            if 0 <= i + d < size:
                pixels[i][i + d] = pixels[i][size - 1 - i - d] = (200, 40, 40)
    write_bmp(os.path.join(folder, "Error.bmp"), pixels, size, size)


def video_caption(program_folder):
    width, height = 64, 18
    pixels = [[mix((250, 252, 255), (206, 220, 242), y / (height - 1))] * width for y in range(height)]
    for x in range(width):
        pixels[height - 1][x] = (150, 175, 215)
    folder = os.path.join(program_folder, "skins", "cluster")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "video_text_bg.bmp"), pixels, width, height)


# The nine backgrounds: a light wash in one hue each, with a pattern that tells them apart.
BACKGROUND_HUES = [
    ((250, 240, 240), (236, 200, 200)),
    ((250, 246, 232), (236, 216, 170)),
    ((246, 250, 232), (206, 230, 160)),
    ((234, 250, 238), (170, 226, 186)),
    ((232, 246, 252), (160, 206, 236)),
    ((238, 238, 252), (186, 186, 240)),
    ((248, 236, 252), (220, 180, 236)),
    ((244, 244, 244), (200, 200, 200)),
    ((252, 244, 236), (240, 200, 160)),
]


def background(index):
    width, height = 160, 120
    light, deep = BACKGROUND_HUES[index]
    pixels = []
    for y in range(height):
        row = []
        for x in range(width):
            if index % 3 == 0:
                on = (x // 20 + y // 20) % 2 == 0
            elif index % 3 == 1:
                on = (x + y) // 12 % 2 == 0
            else:
                on = y // 10 % 2 == 0
            row.append(deep if on else light)
        pixels.append(row)
    return pixels


def backgrounds(program_folder):
    folder = os.path.join(program_folder, "ChatBackBmp")
    os.makedirs(folder, exist_ok=True)
    for index in range(9):
        write_bmp(os.path.join(folder, f"{index}.bmp"), background(index), 160, 120)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    program_folder = sys.argv[1]
    chat = os.path.join(program_folder, "skins", "chat")
    os.makedirs(chat, exist_ok=True)
    tool_buttons(chat)
    side_toggle(chat)
    side_buttons(chat)
    side_icons(chat)
    zoom_back(chat)
    hint_strip(chat)
    capture_tip(program_folder)
    picture_states(program_folder)
    video_caption(program_folder)
    backgrounds(program_folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
