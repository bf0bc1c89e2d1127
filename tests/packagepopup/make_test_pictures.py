#!/usr/bin/env python3
"""Writes the damaged picture of the pop-up tests' own resource modules: an
8-bit picture whose header claims 2^30 colour-table entries where the data
holds a few entries and a few pixels. Run again only when it changes; the
output is committed."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")


def main():
    os.makedirs(HERE, exist_ok=True)
    table = bytes((0, 0, 255, 0)) * 4
    body = bytes(16)
    info = struct.pack("<IiiHHIIiiII", 40, 4, 4, 1, 8, 0, len(body), 2835, 2835, 1 << 30, 0)
    offset = 14 + len(info) + len(table)
    head = struct.pack("<2sIHHI", b"BM", offset + len(body), 0, 0, offset)
    with open(os.path.join(HERE, "oversized_table.bmp"), "wb") as f:
        f.write(head + info + table + body)


if __name__ == "__main__":
    main()
