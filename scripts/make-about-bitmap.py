#!/usr/bin/env python3
"""Draws the About box picture and writes it as a packed device-independent
bitmap (40-byte header, 256-colour table, bottom-up rows of 8 bits).

    python3 scripts/make-about-bitmap.py resources/about.dib
"""
import struct
import sys

W, H = 500, 270

# A 5 x 7 pixel font with just the letters of the name.
GLYPHS = {
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "c": ["00000", "00000", "01110", "10000", "10000", "10001", "01110"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
}

# Palette: 0..127 the sky's gradient, then the picture's own colours.
palette = []
top, bottom = (11, 30, 58), (29, 78, 110)
for i in range(128):
    f = i / 127
    palette.append(tuple(round(a + (b - a) * f) for a, b in zip(top, bottom)))
STEEL, ORANGE, WHITE, SHADOW, GROUND = 128, 129, 130, 131, 132
palette += [(176, 190, 204), (242, 140, 40), (255, 255, 255), (8, 20, 40), (20, 44, 66)]
palette += [(0, 0, 0)] * (256 - len(palette))

pixels = [[round(y * 127 / (H - 1)) for _ in range(W)] for y in range(H)]


def rect(x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            pixels[y][x] = c


def line(x0, y0, x1, y1, c, width=2):
    steps = max(abs(x1 - x0), abs(y1 - y0), 1)
    for s in range(steps + 1):
        x = round(x0 + (x1 - x0) * s / steps)
        y = round(y0 + (y1 - y0) * s / steps)
        rect(x - width // 2, y - width // 2, x - width // 2 + width, y - width // 2 + width, c)


# The ground and a tower crane: mast, jib, counter-jib, cable and a crate.
rect(0, 236, W, H, GROUND)
rect(70, 60, 82, 236, STEEL)
for y in range(72, 236, 16):
    line(70, y, 82, y + 16, SHADOW, 1)
line(40, 60, 230, 60, STEEL, 4)
line(76, 30, 40, 60, STEEL, 2)
line(76, 30, 230, 60, STEEL, 2)
rect(40, 62, 58, 76, SHADOW)
rect(70, 40, 82, 60, ORANGE)
line(200, 62, 200, 150, STEEL, 1)
rect(186, 150, 214, 172, ORANGE)
rect(150, 216, 230, 236, SHADOW)
rect(160, 196, 220, 216, SHADOW)

# The name, each font pixel 5 x 5.
x = 240
for ch in "netcrane":
    for row, bits in enumerate(GLYPHS[ch]):
        for col, bit in enumerate(bits):
            if bit == "1":
                rect(x + col * 5, 16 + row * 5, x + col * 5 + 5, 16 + row * 5 + 5, WHITE)
    x += 30
rect(240, 58, 478, 60, ORANGE)

stride = (W + 3) & ~3
bits = bytearray()
for y in range(H - 1, -1, -1):
    row = bytes(pixels[y]) + bytes(stride - W)
    bits += row
header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
with open(sys.argv[1], "wb") as out:
    out.write(header + table + bits)
