#!/usr/bin/env python3
"""Writes the package pictures of the ink pop-up into images/ (ids 31199 and
up, one per ink colour), 48 x 60 pixels of one solid colour each so that
tests can tell them apart by their pixels. Most are 8-bit pictures with a
colour table; black is a 24-bit one and cyan a 4-bit one, so that each kind
of colour table is drawn and printed. Run again only when a picture is
added; the outputs are committed."""
import os
import struct

from make_images import HERE, write_indexed_bmp, write_solid_bmp

WIDTH, HEIGHT = 48, 60

# (file, colour) in the order of the bitmap ids of PackagePictures.rc.
PICTURES = [
    ("pkg_cl.bmp", (250, 250, 250)),   # 31199 clear
    ("pkg_bk.bmp", (20, 20, 20)),      # 31200 black (24-bit)
    ("pkg_c.bmp", (0, 255, 255)),      # 31201 cyan (4-bit)
    ("pkg_m.bmp", (220, 0, 140)),      # 31202 magenta
    ("pkg_y.bmp", (250, 220, 0)),      # 31203 yellow
    ("pkg_lc.bmp", (120, 210, 240)),   # 31204 light cyan
    ("pkg_lm.bmp", (240, 140, 200)),   # 31205 light magenta
    ("pkg_dy.bmp", (190, 150, 0)),     # 31206 dark yellow
    ("pkg_gr.bmp", (128, 128, 128)),   # 31207 grey
    ("pkg_ph.bmp", (60, 40, 30)),      # 31208 photo black
    ("pkg_mb.bmp", (70, 70, 90)),      # 31209 matte black
    ("pkg_rd.bmp", (230, 30, 30)),     # 31210 red
    ("pkg_bl.bmp", (30, 60, 230)),     # 31221 blue
    ("pkg_clr.bmp", (200, 255, 200)),  # 31222 clear coat
    ("pkg_lgy.bmp", (200, 200, 200)),  # 31223 light grey
]


def write_4bit_bmp(name, width, height, colour):
    """A 4-bit picture of 16 table entries, every pixel of entry 9."""
    table = bytearray()
    for i in range(16):
        r, g, b = colour if i == 9 else (i * 16, i * 16, i * 16)
        table += bytes((b, g, r, 0))
    stride = ((width * 4 + 31) // 32) * 4
    row = bytes([0x99]) * (width // 2) + b"\0" * (stride - width // 2)
    body = row * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(body), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + table + body)


def main():
    for name, colour in PICTURES:
        if name == "pkg_bk.bmp":
            write_solid_bmp(name, WIDTH, HEIGHT, lambda x, y, c=colour: c)
        elif name == "pkg_c.bmp":
            write_4bit_bmp(name, WIDTH, HEIGHT, colour)
        else:
            write_indexed_bmp(name, WIDTH, HEIGHT, 7, colour)


if __name__ == "__main__":
    main()
