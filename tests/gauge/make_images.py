#!/usr/bin/env python3
"""Writes the warning bitmaps of the gauge tests: two families (15000 low,
15001 out) in four sizes, each a solid square of its own colour, with an
all-black mask (the whole square is drawn). The families' ids, sizes and
files are those of the model resource modules' marks, written by the same
family writer (simulated/resmodule/make_warning_images.py)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "simulated", "resmodule"))

from make_warning_images import LOW_FAMILY, SIZES, write_families  # noqa: E402

SHADES = [255, 224, 192, 160]  # per size, largest first


def picture_of(family, size):
    shade = SHADES[SIZES.index(size)]
    colour = (shade, 0, 0) if family == LOW_FAMILY else (0, 0, shade)
    return lambda x, y: colour


def mask_of(family, size):
    return lambda x, y: (0, 0, 0)


def main():
    write_families(os.path.join(HERE, "images"), picture_of, mask_of)


if __name__ == "__main__":
    main()
