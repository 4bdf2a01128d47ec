#!/usr/bin/env python3
"""Draws the skin pictures of the skinned controls and writes them under <folder>/skins.

Usage: make_skins.py <program folder>

The caption band (240 by 28) and the caption buttons (16 by 16, normal, hover and pressed looks of
minimise, maximise, restore and close) are plain 24-bit BMP files, and so are the main window's tab pictures
(32 by 40, magenta where transparent), the combo box drop buttons, the list header background and the link
picture, the three-choice pictures (240 by 24), the slider's thumb (8 by 15) and channel (118 by 7), the
two-tab bar's tabs (114 by 20, magenta ends) and the three-tab bar's looks (240 by 30); the tab strip's icons
are 32-bit ICO files. Standard library only.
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


TAB_W, TAB_H = 32, 40
MAGENTA = (255, 0, 255)


def rounded_tab(fill_top, fill_bottom, frame, right_open):
    """A tab face with rounded left corners; magenta outside it. right_open: the face runs to the right edge."""
    pixels = blank(TAB_W, TAB_H, MAGENTA)
    left, top, bottom = 2, 2, TAB_H - 3
    right = TAB_W - 1 if right_open else TAB_W - 3
    for y in range(top, bottom + 1):
        colour = mix(fill_top, fill_bottom, (y - top) / (bottom - top))
        for x in range(left, right + 1):
            pixels[y][x] = colour
    for x in range(left, right + 1):
        pixels[top][x] = frame
        pixels[bottom][x] = frame
    for y in range(top, bottom + 1):
        pixels[y][left] = frame
        if not right_open:
            pixels[y][right] = frame
    corners = [(left, top), (left, bottom)]
    if not right_open:
        corners += [(right, top), (right, bottom)]
    for x, y in corners:
        pixels[y][x] = MAGENTA
    return pixels


def normal_tab():
    pixels = blank(TAB_W, TAB_H, MAGENTA)
    # A faint divider under each tab.
    for x in range(7, TAB_W - 8):
        pixels[TAB_H - 1][x] = (214, 226, 240)
    return pixels


def write_ico(path, pixels, size):
    """pixels: rows top to bottom of (r, g, b, a); one 32-bit image with an empty AND mask."""
    xor = bytearray()
    for row in reversed(pixels):
        for r, g, b, a in row:
            xor += bytes((b, g, r, a))
    mask_row = ((size + 31) // 32) * 4
    and_mask = b"\0" * (mask_row * size)
    info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(and_mask), 0, 0, 0, 0)
    image = info + xor + and_mask
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(header + entry + image)
    os.replace(tmp, path)


def arrow_icon(up):
    size = 16
    clear = (0, 0, 0, 0)
    colour = (49, 73, 148, 255)
    pixels = [[clear] * size for _ in range(size)]
    for i in range(5):
        y = (5 + i) if up else (10 - i)
        for x in range(8 - i - 1, 8 + i + 1):
            pixels[y][x] = colour
    return pixels


def contact_icon():
    """A person: round head over rounded shoulders, in the interface blue."""
    size = 24
    clear = (0, 0, 0, 0)
    pixels = [[clear] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            head = (x - 11.5) ** 2 + (y - 7.5) ** 2 <= 4.6 ** 2
            body = y >= 13 and (x - 11.5) ** 2 / 8.5 ** 2 + (y - 22) ** 2 / 9 ** 2 <= 1 and y <= 21
            if head or body:
                shade = mix((96, 160, 230), (30, 90, 170), y / (size - 1))
                pixels[y][x] = shade + (255,)
    return pixels


def globe_icon():
    """A web channel without an icon of its own: a blue globe with two light meridians."""
    size = 24
    clear = (0, 0, 0, 0)
    pixels = [[clear] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            dx, dy = x - 11.5, y - 11.5
            if dx * dx + dy * dy > 10.5 ** 2:
                continue
            line = abs(dy) < 0.8 or abs(dx) < 0.8 or abs(dx * dx / 36 + dy * dy / 110 - 1) < 0.12
            pixels[y][x] = ((235, 244, 255) if line else mix((96, 160, 230), (30, 90, 170), y / (size - 1))) + (255,)
    return pixels


def search_button(pressed, width=17):
    """A search button 20 high (the chat's 17 wide, the main window's 40): a magnifier on a light face,
    darker while pressed."""
    height = 20
    face = (205, 220, 240) if pressed else (236, 243, 252)
    pixels = [[face] * width for _ in range(height)]
    for y in range(height):
        for x in range(width):
            ring = 3.2 ** 2 <= (x - 7) ** 2 + (y - 8) ** 2 <= 4.6 ** 2
            handle = 11 <= x <= 14 and abs((x - 10) - (y - 12)) <= 1
            if ring or handle:
                pixels[y][x] = (36, 72, 128)
    return pixels


def main_tabs(program_folder):
    folder = os.path.join(program_folder, "skins", "main")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "maintab_normal.bmp"), normal_tab(), TAB_W, TAB_H)
    write_bmp(os.path.join(folder, "maintab_hover.bmp"),
              rounded_tab((250, 252, 255), (222, 234, 250), (148, 178, 231), False), TAB_W, TAB_H)
    write_bmp(os.path.join(folder, "maintab_down.bmp"),
              rounded_tab((255, 255, 255), (239, 243, 255), (133, 162, 188), True), TAB_W, TAB_H)
    icons = os.path.join(program_folder, "skins", "TagIcon")
    os.makedirs(icons, exist_ok=True)
    write_ico(os.path.join(icons, "tabup.ico"), arrow_icon(True), 16)
    write_ico(os.path.join(icons, "tabdown.ico"), arrow_icon(False), 16)
    write_ico(os.path.join(icons, "assist_contact.ico"), contact_icon(), 24)
    write_ico(os.path.join(icons, "assist_default.ico"), globe_icon(), 24)
    write_bmp(os.path.join(folder, "chat_search_normal.bmp"), search_button(False), 17, 20)
    write_bmp(os.path.join(folder, "chat_search_down.bmp"), search_button(True), 17, 20)
    for name, pressed in (("search_normal", False), ("search_hover", False), ("search_click", True)):
        write_bmp(os.path.join(folder, name + ".bmp"), search_button(pressed, 40), 40, 20)


def drop_button(hover):
    """The combo box drop button, 15 by 16: a light face with a dark arrow; brighter under the mouse."""
    width, height = 15, 16
    top, bottom = ((255, 250, 232), (255, 222, 160)) if hover else ((236, 243, 252), (204, 221, 244))
    frame = (222, 170, 80) if hover else (148, 178, 231)
    pixels = [[mix(top, bottom, y / (height - 1))] * width for y in range(height)]
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = frame
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = frame
    for i in range(4):
        for x in range(4 + i, 11 - i):
            pixels[6 + i][x] = (36, 72, 128)
    return pixels


def header_back():
    """The column header background, 45 by 22: a soft vertical gradient with a closing line."""
    width, height = 45, 22
    pixels = [[mix((250, 252, 255), (219, 231, 247), y / (height - 1))] * width for y in range(height)]
    pixels[height - 1] = [(160, 185, 220)] * width
    for y in range(3, height - 4):
        pixels[y][width - 1] = (190, 205, 230)
    return pixels


def link_arrow():
    """The 9 by 13 picture before a link label: a small blue arrow on magenta."""
    width, height = 9, 13
    pixels = blank(width, height, MAGENTA)
    for i in range(4):
        for y in range(2 + i, 11 - i):
            pixels[y][2 + i] = (40, 90, 200)
    return pixels


def input_pictures(program_folder):
    combo = os.path.join(program_folder, "skins", "combo")
    os.makedirs(combo, exist_ok=True)
    write_bmp(os.path.join(combo, "drop_normal.bmp"), drop_button(False), 15, 16)
    write_bmp(os.path.join(combo, "drop_hover.bmp"), drop_button(True), 15, 16)
    lists = os.path.join(program_folder, "skins", "list")
    os.makedirs(lists, exist_ok=True)
    write_bmp(os.path.join(lists, "header_back.bmp"), header_back(), 45, 22)
    label = os.path.join(program_folder, "skins", "label")
    os.makedirs(label, exist_ok=True)
    write_bmp(os.path.join(label, "link_arrow.bmp"), link_arrow(), 9, 13)


THIRDS_W, THIRDS_H = 240, 24


def thirds(selected, hovered):
    """The three-choice picture: one, four and nine tiles; the selected third filled, the hovered one framed."""
    pixels = [[mix((250, 252, 255), (222, 234, 250), y / (THIRDS_H - 1))] * THIRDS_W for y in range(THIRDS_H)]
    part = THIRDS_W // 3
    for third in range(3):
        left, right = third * part, (third + 1) * part - 1
        if third == selected:
            for y in range(THIRDS_H):
                for x in range(left, right + 1):
                    pixels[y][x] = mix((196, 214, 244), (160, 186, 232), y / (THIRDS_H - 1))
        if third == hovered:
            frame = (222, 170, 80)
            for x in range(left, right + 1):
                pixels[0][x] = pixels[THIRDS_H - 1][x] = frame
            for y in range(THIRDS_H):
                pixels[y][left] = pixels[y][right] = frame
        tiles = third + 1
        size = 18 // tiles
        x0, y0 = left + (part - 18) // 2, 3
        for row in range(tiles):
            for col in range(tiles):
                for y in range(y0 + row * size, y0 + (row + 1) * size - 1):
                    for x in range(x0 + col * size, x0 + (col + 1) * size - 1):
                        pixels[y][x] = (49, 73, 148)
    for y in range(3, THIRDS_H - 3):
        pixels[y][part - 1] = pixels[y][2 * part - 1] = (148, 178, 231)
    return pixels


def slider_thumb():
    """The slider thumb, 8 by 15: a light face with a blue frame."""
    width, height = 8, 15
    pixels = [[mix((250, 252, 255), (190, 210, 240), y / (height - 1))] * width for y in range(height)]
    frame = (49, 73, 148)
    for x in range(width):
        pixels[0][x] = pixels[height - 1][x] = frame
    for y in range(height):
        pixels[y][0] = pixels[y][width - 1] = frame
    return pixels


def slider_channel():
    """The slider channel, 118 by 7: a groove that darkens towards its middle."""
    width, height = 118, 7
    shades = [(160, 186, 220), (196, 214, 240), (228, 236, 250), (236, 242, 252), (228, 236, 250),
              (196, 214, 240), (160, 186, 220)]
    return [[shades[y]] * width for y in range(height)]


def button_pictures(program_folder):
    folder = os.path.join(program_folder, "skins", "thirds")
    os.makedirs(folder, exist_ok=True)
    for selected in range(3):
        for hovered in range(3):
            path = os.path.join(folder, "thirds_%d_%d.bmp" % (selected, hovered))
            write_bmp(path, thirds(selected, hovered), THIRDS_W, THIRDS_H)
    slider = os.path.join(program_folder, "skins", "slider")
    os.makedirs(slider, exist_ok=True)
    write_bmp(os.path.join(slider, "thumb.bmp"), slider_thumb(), 8, 15)
    write_bmp(os.path.join(slider, "channel.bmp"), slider_channel(), 118, 7)


TABBAR_W, TABBAR_H = 114, 20


def tabbar_tab(selected, left_slope, right_slope):
    """A tab of the two-tab bar: a face whose sloped ends (left_slope / right_slope columns wide, 0 for a
    rounded end) fall away into magenta; a selected tab is lighter and open at the bottom."""
    top, bottom = ((255, 255, 255), (232, 240, 252)) if selected else ((226, 235, 248), (198, 214, 238))
    frame = (120, 150, 200)
    pixels = blank(TABBAR_W, TABBAR_H, MAGENTA)
    for x in range(TABBAR_W):
        edge = 1
        if left_slope and x < left_slope:
            edge = max(1, TABBAR_H - 1 - (x * (TABBAR_H - 2)) // (left_slope - 1))
        from_right = TABBAR_W - 1 - x
        if right_slope and from_right < right_slope:
            edge = max(edge, TABBAR_H - 1 - (from_right * (TABBAR_H - 2)) // (right_slope - 1))
        for y in range(edge, TABBAR_H):
            pixels[y][x] = mix(top, bottom, y / (TABBAR_H - 1))
        pixels[edge][x] = frame
        if not selected:
            pixels[TABBAR_H - 1][x] = frame
    # Rounded ends where there is no slope.
    if not left_slope:
        pixels[1][0] = pixels[1][1] = pixels[2][0] = MAGENTA
        for y in range(2, TABBAR_H):
            pixels[y][0] = frame
    if not right_slope:
        pixels[1][TABBAR_W - 1] = pixels[1][TABBAR_W - 2] = pixels[2][TABBAR_W - 1] = MAGENTA
        for y in range(2, TABBAR_H):
            pixels[y][TABBAR_W - 1] = frame
    return pixels


SKINTAB_W, SKINTAB_H = 240, 30


def skin_tabs(selected):
    """The three-tab bar's look while tab selected is chosen: tabs 75 wide from x = 2, the chosen one light and
    open at the bottom, the others shaded; the last two columns are the line that runs on to the bar's end."""
    back = (247, 237, 231)
    line = (214, 170, 140)
    pixels = blank(SKINTAB_W, SKINTAB_H, back)
    for x in range(SKINTAB_W):
        pixels[SKINTAB_H - 1][x] = line
    for tab in range(3):
        left = 2 + tab * 75 if tab else 2
        right = 75 + tab * 75 - 1
        chosen = tab == selected
        top = 3 if chosen else 6
        for y in range(top, SKINTAB_H):
            colour = (255, 252, 248) if chosen else mix((250, 232, 218), (236, 206, 186), (y - top) / (SKINTAB_H - top))
            for x in range(left + 1, right):
                pixels[y][x] = colour
        for x in range(left + 2, right - 1):
            pixels[top][x] = line
        for y in range(top + 2, SKINTAB_H):
            pixels[y][left] = pixels[y][right] = line
        pixels[top + 1][left + 1] = pixels[top + 1][right - 1] = line
        if chosen:
            for x in range(left + 1, right):
                pixels[SKINTAB_H - 1][x] = (255, 252, 248)
    return pixels


def tab_bar_pictures(program_folder):
    folder = os.path.join(program_folder, "skins", "tabbar")
    os.makedirs(folder, exist_ok=True)
    looks = {
        "first_normal": tabbar_tab(False, 0, 25),
        "second_normal": tabbar_tab(False, 25, 0),
        "first_selected": tabbar_tab(True, 0, 20),
        "second_selected": tabbar_tab(True, 25, 0),
    }
    for name, pixels in looks.items():
        write_bmp(os.path.join(folder, name + ".bmp"), pixels, TABBAR_W, TABBAR_H)
    skins = os.path.join(program_folder, "skins")
    for selected, name in enumerate(("tab_left", "tab_center", "tab_right")):
        write_bmp(os.path.join(skins, name + ".bmp"), skin_tabs(selected), SKINTAB_W, SKINTAB_H)


AUDIO_W, AUDIO_H = 120, 90


def audio_picture(speaker):
    """The audio mode page's picture: a loudspeaker box, or a pair of earphones, dark blue on white."""
    white, ink = (255, 255, 255), (40, 70, 140)
    pixels = blank(AUDIO_W, AUDIO_H, white)
    if speaker:
        for y in range(10, 80):
            for x in range(40, 80):
                if y in (10, 79) or x in (40, 79):
                    pixels[y][x] = ink
        for cx, cy, r in ((60, 30, 10), (60, 60, 14)):
            for y in range(cy - r, cy + r + 1):
                for x in range(cx - r, cx + r + 1):
                    if abs((x - cx) ** 2 + (y - cy) ** 2 - r * r) <= r:
                        pixels[y][x] = ink
        return pixels
    cx, cy, r = 60, 50, 30
    for y in range(cy - r, cy + 1):
        for x in range(cx - r, cx + r + 1):
            if abs((x - cx) ** 2 + (y - cy) ** 2 - r * r) <= r:
                pixels[y][x] = ink
    for left in (cx - r - 6, cx + r - 6):
        for y in range(cy, cy + 22):
            for x in range(left, left + 12):
                pixels[y][x] = ink
    return pixels


def audio_pictures(program_folder):
    folder = os.path.join(program_folder, "skins", "Audio")
    os.makedirs(folder, exist_ok=True)
    write_bmp(os.path.join(folder, "soundbox.bmp"), audio_picture(True), AUDIO_W, AUDIO_H)
    write_bmp(os.path.join(folder, "earphone.bmp"), audio_picture(False), AUDIO_W, AUDIO_H)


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
    main_tabs(sys.argv[1])
    input_pictures(sys.argv[1])
    button_pictures(sys.argv[1])
    tab_bar_pictures(sys.argv[1])
    audio_pictures(sys.argv[1])
    return 0


if __name__ == "__main__":
    sys.exit(main())
