#!/usr/bin/env python3
"""Draws the finder's cursor "LOC" (loc.cur: 32 by 32, monochrome, hot spot
15, 15: a target with a cross-hair) and icon "LOCIC" (locic.ico: 32 by 32, 16
colours: a window under a red target). Run it in this folder to make both
files again; the build uses the files as they are stored here."""
import math
import struct

SIZE = 32
HOT = (15, 15)
# The 16 colours of the icon's palette, as the 16-colour display has them.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, NAVY, SILVER, GRAY, RED, WHITE = 0, 4, 7, 8, 9, 15


def ring(cx, cy, radius, width=1.0):
    """Points of a circle of the given radius, width pixels thick."""
    for y in range(SIZE):
        for x in range(SIZE):
            if abs(math.hypot(x - cx, y - cy) - radius) < width / 2 + 0.25:
                yield x, y


def cursor_picture():
    """Rows of 0 (transparent), 1 (black), 2 (white): a black target and
    cross-hair with a white edge, so that it shows on any ground."""
    black = set(ring(*HOT, 9.5))
    cx, cy = HOT
    for d in range(2, 13):
        for s in (-1, 1):
            if d > 2:
                black.add((cx + s * d, cy))
                black.add((cx, cy + s * d))
    black.add(HOT)
    rows = [[0] * SIZE for _ in range(SIZE)]
    for x, y in black:
        rows[y][x] = 1
    for x, y in black:
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                u, v = x + dx, y + dy
                if 0 <= u < SIZE and 0 <= v < SIZE and rows[v][u] == 0:
                    rows[v][u] = 2
    return rows


def icon_picture():
    """Rows of palette indexes, None where the icon is transparent."""
    rows = [[None] * SIZE for _ in range(SIZE)]
    for y in range(3, 25):
        for x in range(1, 24):
            edge = x in (1, 23) or y in (3, 24)
            rows[y][x] = GRAY if edge else NAVY if y < 8 else WHITE
    for y in range(9, 24):
        rows[y][2] = rows[y][22] = SILVER
    cx, cy = 21, 20
    for y in range(SIZE):
        for x in range(SIZE):
            r = math.hypot(x - cx, y - cy)
            if r <= 10.2 and (abs(r - 9.5) < 0.75 or abs(r - 5) < 0.75):
                rows[y][x] = RED
    for d in range(-10, 11):
        for x, y in ((cx + d, cy), (cx, cy + d)):
            if 0 <= x < SIZE and 0 <= y < SIZE and abs(d) != 0:
                rows[y][x] = BLACK
    rows[cy][cx] = RED
    return rows


def bits(row, on):
    """One row of a 1-bit image, most significant bit first."""
    out = bytearray(SIZE // 8)
    for x, value in enumerate(row):
        if on(value):
            out[x // 8] |= 0x80 >> (x % 8)
    return bytes(out)


def header(bit_count, colours):
    return struct.pack('<IiiHHIIiiII', 40, SIZE, 2 * SIZE, 1, bit_count, 0, 0, 0, 0,
                       colours, 0)


def write_cursor(path):
    rows = cursor_picture()
    image = header(1, 2) + struct.pack('<4B4B', 0, 0, 0, 0, 255, 255, 255, 0)
    image += b''.join(bits(r, lambda v: v == 2) for r in reversed(rows))  # XOR: white
    image += b''.join(bits(r, lambda v: v == 0) for r in reversed(rows))  # AND: transparent
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 2, 1))
        f.write(struct.pack('<BBBBHHII', SIZE, SIZE, 2, 0, *HOT, len(image), 6 + 16))
        f.write(image)


def write_icon(path):
    rows = icon_picture()
    image = header(4, 16) + b''.join(struct.pack('<4B', b, g, r, 0) for r, g, b in PALETTE)
    for row in reversed(rows):
        for x in range(0, SIZE, 2):
            hi, lo = row[x] or 0, row[x + 1] or 0
            image += bytes([(hi << 4) | lo])
    image += b''.join(bits(r, lambda v: v is None) for r in reversed(rows))
    with open(path, 'wb') as f:
        f.write(struct.pack('<HHH', 0, 1, 1))
        f.write(struct.pack('<BBBBHHII', SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16))
        f.write(image)


if __name__ == '__main__':
    write_cursor('loc.cur')
    write_icon('locic.ico')
