#!/usr/bin/env python3
"""Writes the small bitmaps and icons of the simulated model resource
modules into images/. Run again only when a picture is added; the outputs
are committed."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")

# Colours of the three tray icons (700 to 702); their previews in the
# preferences (501 to 503) are drawn in the same colours.
TRAY_GREEN = (40, 160, 40)
TRAY_YELLOW = (220, 180, 30)
TRAY_RED = (200, 40, 40)


def pixels(width, height, colour, mark):
    """Rows bottom-up of BGRA pixels: a filled square with a darker frame and
    a diagonal mark so that each picture looks different."""
    r, g, b = colour
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            diag = (x + y * mark) % max(width // 2, 3) == 0
            if edge or diag:
                row += bytes((b // 3, g // 3, r // 3, 255))
            else:
                row += bytes((b, g, r, 255))
        rows.append(bytes(row))
    return rows


def write_bmp(name, width, height, colour, mark):
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in pixels(width, height, colour, mark):
        line = bytearray()
        for i in range(0, len(row), 4):
            line += row[i:i + 3]
        line += b"\0" * (stride - len(line))
        body += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + body)


def write_ico(name, sizes, colour, mark):
    images = []
    for size in sizes:
        xor = b"".join(pixels(size, size, colour, mark))
        and_stride = ((size + 31) // 32) * 4
        mask = b"\0" * (and_stride * size)
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, info + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def write_solid_bmp(name, width, height, colour_of, folder=HERE):
    """A 24-bit bitmap whose pixel (x, y), y counted from the top, has the
    colour colour_of(x, y); no frame or mark. Written into folder (images/
    of the resource modules unless told)."""
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for y in reversed(range(height)):
        line = bytearray()
        for x in range(width):
            r, g, b = colour_of(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        body += line
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(os.path.join(folder, name), "wb") as f:
        f.write(head + info + body)


def write_indexed_bmp(name, width, height, index, colour):
    """An 8-bit bitmap with a full table of 256 colours (grey ramp), every
    pixel of one index whose table entry is the colour."""
    table = bytearray()
    for i in range(256):
        r, g, b = colour if i == index else (i, i, i)
        table += bytes((b, g, r, 0))
    stride = (width + 3) & ~3
    body = (bytes([index]) * width + b"\0" * (stride - width)) * height
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(body), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + table + body)


def write_truncated_bmp(name):
    """A bitmap whose header promises far more pixels than it carries."""
    body = b"\x80" * 64
    info = struct.pack("<IiiHHIIiiII", 40, 1000, 1000, 1, 24, 0, 3000000, 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(head + info + body)


def write_solid_ico(name, sizes, colour):
    images = []
    r, g, b = colour
    for size in sizes:
        xor = bytes((b, g, r, 255)) * (size * size)
        and_stride = ((size + 31) // 32) * 4
        mask = b"\0" * (and_stride * size)
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append((size, info + xor + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def main():
    os.makedirs(HERE, exist_ok=True)
    write_bmp("header.bmp", 120, 42, (40, 90, 160), 1)       # 595
    write_bmp("anim1.bmp", 111, 88, (60, 160, 60), 1)        # 589
    write_bmp("anim2.bmp", 111, 88, (60, 160, 60), 2)        # 590
    write_bmp("anim3.bmp", 111, 88, (60, 160, 60), 3)        # 591
    write_bmp("tank.bmp", 73, 42, (120, 120, 120), 1)        # 460
    write_bmp("menu.bmp", 16, 16, (230, 230, 230), 2)        # 950 (menu item)
    write_bmp("menu_order.bmp", 16, 16, (70, 150, 220), 3)   # 920 (ink-order menu item)
    write_ico("tray_ok.ico", (16, 32), TRAY_GREEN, 1)        # 700
    write_ico("tray_warn.ico", (16, 32), TRAY_YELLOW, 1)     # 701
    write_ico("tray_err.ico", (16, 32), TRAY_RED, 1)         # 702
    write_ico("info.ico", (16, 32), (40, 90, 200), 2)        # 611, 631
    write_ico("sound.ico", (16, 32), (150, 60, 170), 3)      # 612
    write_ico("tank.ico", (16, 32), (100, 100, 100), 2)      # 15110
    # Pictures of the dialog kit's tests (ids 9300 and up).
    write_solid_bmp("kit_red.bmp", 24, 24, lambda x, y: (220, 0, 0))
    write_solid_bmp("kit_green.bmp", 24, 24, lambda x, y: (0, 200, 0))
    write_solid_bmp("kit_blue.bmp", 24, 24, lambda x, y: (0, 0, 220))
    write_indexed_bmp("kit_indexed.bmp", 24, 24, 5, (200, 100, 0))
    write_solid_bmp("kit_keyed.bmp", 24, 24,
                    lambda x, y: (255, 0, 255) if x < 12 else (0, 128, 0))
    write_truncated_bmp("kit_truncated.bmp")
    write_solid_ico("kit_yellow.ico", (16, 32), (255, 255, 0))
    # Pictures of the trouble-shooting guides (ids 720 and up), 160 x 120.
    write_solid_bmp("guide_red.bmp", 160, 120, lambda x, y: (200, 30, 30))     # 720
    write_solid_bmp("guide_green.bmp", 160, 120, lambda x, y: (30, 170, 30))   # 721
    write_solid_bmp("guide_blue.bmp", 160, 120, lambda x, y: (30, 30, 200))    # 722
    write_solid_bmp("guide_yellow.bmp", 160, 120, lambda x, y: (230, 210, 20)) # 723
    # Picture of the double-sided printing wait dialog (30500): left half
    # teal, right half amber.
    write_solid_bmp("dbside.bmp", 418, 102,
                    lambda x, y: (0, 150, 136) if x < 209 else (250, 200, 40))
    # Pictures of the tray-icon entry dialog, 105 x 80, shown in turn. The
    # first is also the preferences' preview of the first tray icon, so it
    # has that icon's colour.
    write_solid_bmp("entry_icon_first.bmp", 105, 80, lambda x, y: TRAY_GREEN)      # 501
    write_solid_bmp("entry_icon_second.bmp", 105, 80, lambda x, y: (240, 120, 0))  # 500


if __name__ == "__main__":
    main()
