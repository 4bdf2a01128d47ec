#!/usr/bin/env python3
"""Draws the built-in emoticons and the pictures of the personal settings library.

Usage: make_face_pictures.py <program folder>

Writes <folder>/face/0.gif .. 99.gif (24 by 24, two frames each: the face blinks or its mouth moves) and
<folder>/skins/personal/tab_strip.bmp (77 by 5, 24-bit), the orange strip over a selected tab. Standard
library only.
"""

import colorsys
import os
import struct
import sys

from make_skins import write_bmp

FACE = 24
FACE_COUNT = 100
STRIP_W, STRIP_H = 77, 5

WHITE = (255, 255, 255)
INK = (40, 30, 20)
BLUSH = (240, 120, 110)


def write_file(path, data):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def lzw_encode(indices, min_code_size):
    """GIF LZW data for a list of palette indices, as a byte string."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, size):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += size
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    size = min_code_size + 1
    emit(clear, size)
    current = ()
    for index in indices:
        candidate = current + (index,)
        if candidate in table:
            current = candidate
            continue
        emit(table[current], size)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            size = min_code_size + 1
        current = (index,)
    if current:
        emit(table[current], size)
    emit(end, size)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def gif(width, height, palette, frames):
    """palette: 16 (r, g, b); frames: list of (pixel indices row by row, delay in hundredths)."""
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0xF3, 0, 0)
    for r, g, b in palette:
        out += bytes((r, g, b))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for pixels, delay in frames:
        out += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x04, delay, 0, 0)
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        out.append(4)
        out += sub_blocks(lzw_encode(pixels, 4))
    out.append(0x3B)
    return bytes(out)


def face_colour(n):
    hue = (n * 0.137) % 1.0
    r, g, b = colorsys.hsv_to_rgb(hue, 0.55, 1.0)
    return (int(r * 255), int(g * 255), int(b * 255))


def draw_face(n, frame):
    """One frame of emoticon n as palette indices: 0 white, 1 face, 2 ink, 3 blush, 4 outline."""
    pixels = [0] * (FACE * FACE)

    def put(x, y, index):
        if 0 <= x < FACE and 0 <= y < FACE:
            pixels[y * FACE + x] = index

    centre = (FACE - 1) / 2
    radius = FACE / 2 - 1
    for y in range(FACE):
        for x in range(FACE):
            d = ((x - centre) ** 2 + (y - centre) ** 2) ** 0.5
            if d <= radius - 1:
                put(x, y, 1)
            elif d <= radius:
                put(x, y, 4)
    eye_style = n % 5
    mouth_style = (n // 5) % 4
    # The second frame blinks, or opens the mouth where the eyes are lines already.
    blinks = n % 2 == 0 and eye_style != 1
    blinking = frame == 1 and blinks
    for ex in (7, 15):
        if blinking or eye_style == 1:
            for x in range(ex, ex + 3):
                put(x, 9, 2)
        elif eye_style == 2:
            put(ex + 1, 8, 2)
            put(ex, 9, 2)
            put(ex + 2, 9, 2)
        else:
            size = 2 if eye_style != 3 else 3
            for y in range(8, 8 + size):
                for x in range(ex, ex + size):
                    put(x, y, 2)
    if n % 3 == 0:
        for x in (5, 6, 17, 18):
            put(x, 13, 3)
    open_mouth = frame == 1 and not blinks
    if mouth_style == 0 or open_mouth:
        for x in range(8, 16):
            put(x, 16 + (1 if 9 < x < 14 else 0), 2)
        if open_mouth:
            for x in range(10, 14):
                put(x, 16, 2)
                put(x, 18, 2)
    elif mouth_style == 1:
        for x in range(9, 15):
            put(x, 17, 2)
    elif mouth_style == 2:
        for x in range(8, 16):
            put(x, 18 - (1 if 9 < x < 14 else 0), 2)
    else:
        for y in range(15, 19):
            for x in range(10, 14):
                put(x, y, 2)
    return pixels


def face_gif(n):
    palette = [WHITE, face_colour(n), INK, BLUSH, (150, 110, 40)] + [WHITE] * 11
    frames = [(draw_face(n, 0), 60 + (n % 4) * 20), (draw_face(n, 1), 20 + (n % 3) * 10)]
    return gif(FACE, FACE, palette, frames)


def tab_strip():
    orange, gold = (231, 138, 45), (255, 200, 58)
    rows = [[WHITE] * STRIP_W for _ in range(STRIP_H)]
    for x in range(2, STRIP_W - 2):
        rows[1][x] = orange
    for y in (2, 3):
        for x in range(1, STRIP_W - 1):
            rows[y][x] = gold
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    faces = os.path.join(folder, "face")
    os.makedirs(faces, exist_ok=True)
    for n in range(FACE_COUNT):
        write_file(os.path.join(faces, "%d.gif" % n), face_gif(n))
    skins = os.path.join(folder, "skins", "personal")
    os.makedirs(skins, exist_ok=True)
    write_bmp(os.path.join(skins, "tab_strip.bmp"), tab_strip(), STRIP_W, STRIP_H)


if __name__ == "__main__":
    main()
