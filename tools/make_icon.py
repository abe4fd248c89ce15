#!/usr/bin/env python3
"""Draws the installer's icon (resources/vorn.ico): a box with a green
arrow into it, in the 16-colour palette, at 32x32 and 16x16.

    python3 tools/make_icon.py resources/vorn.ico
"""
import struct
import sys

# The standard 16-colour palette (B, G, R, 0).
PALETTE = [
    (0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128),
    (128, 0, 0), (128, 0, 128), (128, 128, 0), (192, 192, 192),
    (128, 128, 128), (0, 0, 255), (0, 255, 0), (0, 255, 255),
    (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255),
]
BLACK, DARK_GREEN, DARK_YELLOW, GREY, GREEN, YELLOW, WHITE = 0, 2, 6, 8, 10, 14, 15
TRANSPARENT = None


def draw(size):
    """Returns rows top to bottom of palette indices or TRANSPARENT."""
    s = size / 32.0
    px = [[TRANSPARENT] * size for _ in range(size)]

    def box(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                px[y][x] = colour

    # The box: a carton with a dark outline and a lighter lid.
    box(4, 14, 28, 30, BLACK)
    box(5, 15, 27, 29, DARK_YELLOW)
    box(5, 15, 27, 18, YELLOW)
    box(15, 15, 17, 29, BLACK)
    # The arrow pointing down into the box.
    box(13, 2, 19, 12, BLACK)
    box(14, 2, 18, 12, GREEN)
    for row in range(6):
        y = 10 + row
        box(9 + row, y, 23 - row, y + 1, BLACK)
        box(10 + row, y, 22 - row, y + 1, GREEN if row < 5 else BLACK)
    return px


def image(size):
    px = draw(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for (r, g, b) in PALETTE)
    xor_row = (size * 4 + 31) // 32 * 4
    and_row = (size + 31) // 32 * 4
    xor, mask = b'', b''
    for row in reversed(px):  # bitmaps are stored bottom-up
        nibbles = [c if c is not None else 0 for c in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor += data + b'\0' * (xor_row - len(data))
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (and_row * 8 - 1 - x)
        mask += bits.to_bytes(and_row, 'big')
    return header + palette + xor + mask


def main(path):
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1])
