#!/usr/bin/env python3
# Writes the pictures of the tray menu test's resource module: 16 x 16
# bitmaps of one colour each (24 bits), one per extended menu item, and the
# three tray icons (16 x 16, 32 bits, one colour each), so that a test finds
# each picture on the screen by its colour.
import os
import struct

COLOURS = {
    "item_red.bmp": (255, 0, 0),
    "item_green.bmp": (0, 255, 0),
    "item_blue.bmp": (0, 0, 255),
    "item_yellow.bmp": (255, 255, 0),
    "item_magenta.bmp": (255, 0, 255),
    "item_cyan.bmp": (0, 255, 255),
}

def bitmap(rgb, size=16):
    row = bytes((rgb[2], rgb[1], rgb[0])) * size  # 48 bytes: no padding needed
    pixels = row * size
    header = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(header)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + header + pixels

ICONS = {
    "tray_a.ico": (0, 128, 255),
    "tray_b.ico": (255, 128, 0),
    "tray_c.ico": (128, 0, 255),
}

def icon(rgb, size=16):
    xor = bytes((rgb[2], rgb[1], rgb[0], 255)) * (size * size)
    mask = bytes(4 * size)  # rows of 32 bits: everything shown
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = header + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22)
    return directory + image

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
os.makedirs(here, exist_ok=True)
for name, rgb in COLOURS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bitmap(rgb))
for name, rgb in ICONS.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(icon(rgb))
