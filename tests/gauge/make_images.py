#!/usr/bin/env python3
"""Writes the warning bitmaps of the gauge tests: two families (15000 low,
15001 out) in four sizes, each a solid square of its own colour, with an
all-black mask (the whole square is drawn)."""
import os
import struct

SIZES = [24, 16, 12, 8]
SHADES = [255, 224, 192, 160]


def bmp(size, rgb):
    row = bytes([rgb[2], rgb[1], rgb[0]]) * size
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * size
    header = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    return file_header + header + pixels


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
    os.makedirs(out, exist_ok=True)
    for family, colour in ((15000, lambda s: (s, 0, 0)), (15001, lambda s: (0, 0, s))):
        for i, size in enumerate(SIZES):
            ident = family + 4 * i
            with open(os.path.join(out, "warn%d.bmp" % ident), "wb") as f:
                f.write(bmp(size, colour(SHADES[i])))
            with open(os.path.join(out, "mask%d.bmp" % (ident + 2)), "wb") as f:
                f.write(bmp(size, (0, 0, 0)))


if __name__ == "__main__":
    main()
