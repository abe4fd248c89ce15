#!/usr/bin/env python3
"""Draws the installer's icon (resources/vorn.ico): a box with a green
arrow into it, in the 16-colour palette, at 32x32 and 16x16 for every
Windows, and at 48x48 and 24x24 in 32-bit colour for scaled screens.

The 32-bit images are PNG-compressed: about 9 KB less than as bitmaps, and
every byte counts in the installer. Only Vista and later read PNG images,
and they are the systems that scale the screen; Windows 95 to 2000 ask for
16 and 32 pixels, which stay bitmaps they read (XP may pick the 48-pixel one
for its Tiles view and then show its default icon there).

    python3 tools/make_icon.py resources/vorn.ico

The output depends only on this script and Python's zlib at level 9; the
icon is kept in the tree, so builds do not run this.
"""
import struct
import sys
import zlib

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


def png(size):
    """A 32-bit (RGBA) PNG of the drawing; transparent outside it."""
    rows = b''
    for row in draw(size):
        pixels = b''.join(bytes(PALETTE[c]) + b'\xff' if c is not None else b'\0\0\0\0' for c in row)
        rows += b'\0' + pixels  # filter type 0 (none): the flat colours compress best so
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    header = struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9)) +
            chunk(b'IEND', b''))


def main(path):
    # (size, colours in the directory entry, bits per pixel, image), largest first.
    images = [(48, 0, 32, png(48)), (32, 16, 4, image(32)), (24, 0, 32, png(24)), (16, 16, 4, image(16))]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, colours, bits, data in images:
        out += struct.pack('<BBBBHHII', size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(data for _, _, _, data in images))


if __name__ == '__main__':
    main(sys.argv[1])
