#!/usr/bin/env python3
"""Known answers for the connection cipher, computed apart from the C++ code.

XTEA, 32 cycles, delta 0x9E3779B9; block bytes 0-3 and 4-7 are little-endian words, the key words are
the 16 key-text bytes taken four at a time, little-endian. Messages are padded with line feeds to a
multiple of 8 and enciphered block by block. The key text is the first 16 hex digits of
MD5(text A[:64] + text B[:20]). Run it to print the values that the C++ tests hold.
"""
import hashlib
import struct

MASK = 0xFFFFFFFF
DELTA = 0x9E3779B9


def key_words(key_text: bytes):
    return struct.unpack('<4I', key_text.ljust(16, b'\0')[:16])


def encipher(block: bytes, key):
    v0, v1 = struct.unpack('<2I', block)
    s = 0
    for _ in range(32):
        v0 = (v0 + ((((v1 << 4) ^ (v1 >> 5)) + v1) ^ (s + key[s & 3]))) & MASK
        s = (s + DELTA) & MASK
        v1 = (v1 + ((((v0 << 4) ^ (v0 >> 5)) + v0) ^ (s + key[(s >> 11) & 3]))) & MASK
    return struct.pack('<2I', v0, v1)


def encode(message: bytes, key_text: bytes) -> bytes:
    key = key_words(key_text)
    padded = message + b'\n' * (-len(message) % 8)
    return b''.join(encipher(padded[i:i + 8], key) for i in range(0, len(padded), 8))


def make_key(text_a: bytes, text_b: bytes) -> bytes:
    return hashlib.md5(text_a[:64] + text_b[:20]).hexdigest()[:16].encode()


def rotate_left2(b: int) -> int:
    return ((b << 2) | (b >> 6)) & 0xFF


if __name__ == '__main__':
    blocks = [
        (b'0123456789abcdef', bytes(range(8))),
        (b'0123456789abcdef', b'EHO\n\n\n\n\n'),
        (b'', bytes(8)),
        (b'k', b'ABCDEFGH'),
    ]
    for key_text, block in blocks:
        print('block', key_text, block.hex(), encipher(block, key_words(key_text)).hex())
    for a, b in [(b'secret', b'1234567890'), (b'', b''), (b'p' * 70, b'r' * 30), (b'10001', b'abc')]:
        print('key', a, b, make_key(a, b).decode())
    key = make_key(b'secret', b'1234567890')
    for msg in [b'EHO\n', b'MSG -a 1234567\n', b"LOG -uid '10001' -passwd 'x'\n"]:
        print('message', msg, encode(msg, key).hex())
    print('rotate', ' '.join('%02x>%02x' % (b, rotate_left2(b)) for b in (0x00, 0x01, 0x06, 0x0a, 0x40, 0x81, 0xff)))
