#!/usr/bin/env python3
"""Writes the ink meters' warning marks of the simulated model resource
modules into images/: the low family (15000) and the out family (15001),
each in four sizes from the largest (id, id + 4, id + 8, id + 12), every
picture with its mask (picture id + 2).

A meter draws the mask with MERGEPAINT and then the picture with SRCAND, so
a mask is black where the mark is and white around it, and a picture is
white around the mark. The marks have hard edges (no blended pixels), so
that a test finds each colour as it is written here.

The gauge's own tests write their plain squares with the same family
writer (tests/gauge/make_images.py). Run again only when a mark changes;
the outputs are committed."""
import os

from make_images import write_solid_bmp

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")

LOW_FAMILY = 15000
OUT_FAMILY = 15001
SIZES = (24, 16, 12, 8)  # largest first: ids family, + 4, + 8, + 12

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
# The low mark: an amber triangle with a dark brown edge and a black
# exclamation mark. The out mark: a red disc with a dark red edge and a
# white cross.
LOW_FILL = (255, 176, 0)
LOW_EDGE = (120, 64, 0)
OUT_FILL = (230, 20, 20)
OUT_EDGE = (120, 0, 0)


def write_families(folder, picture_of, mask_of):
    """Writes both families in every size into folder: picture_of(family,
    size) and mask_of(family, size) give the colour_of(x, y) of each
    picture and of its mask."""
    os.makedirs(folder, exist_ok=True)
    for family in (LOW_FAMILY, OUT_FAMILY):
        for i, size in enumerate(SIZES):
            ident = family + 4 * i
            write_solid_bmp("warn%d.bmp" % ident, size, size, picture_of(family, size), folder)
            write_solid_bmp("mask%d.bmp" % (ident + 2), size, size, mask_of(family, size), folder)


def triangle_part(size, x, y):
    """'edge', 'fill', 'sign' or None for pixel (x, y) of the low mark: a
    triangle standing on the bottom row with its apex at the top centre."""
    cx = size / 2.0
    px, py = x + 0.5, y + 0.5
    # Half the triangle's width at this height; the apex lies at y = 0.
    half = (py / size) * (size / 2.0)
    if abs(px - cx) > half + 0.01:
        return None
    edge = max(1.0, size / 12.0)
    if y >= size - edge or abs(px - cx) > half - 1.2 * edge:
        return "edge"
    # The exclamation mark: a bar and a dot on the centre columns.
    bar = 1 if size < 12 else 2 if size < 20 else 3
    left = (size - bar) // 2
    if left <= x < left + bar:
        bar_top, bar_end = round(size * 0.36), round(size * 0.68)
        dot_top, dot_end = round(size * 0.76), round(size * 0.76) + bar
        if bar_top <= y < bar_end or dot_top <= y < min(dot_end, size - int(edge)):
            return "sign"
    return "fill"


def disc_part(size, x, y):
    """'edge', 'fill', 'sign' or None for pixel (x, y) of the out mark: a
    disc filling the square with a diagonal cross."""
    c = size / 2.0
    dx, dy = x + 0.5 - c, y + 0.5 - c
    r = c
    d = (dx * dx + dy * dy) ** 0.5
    if d > r:
        return None
    edge = max(1.0, size / 12.0)
    if d > r - edge:
        return "edge"
    arm = r * 0.55
    thick = max(0.75, size / 12.0)
    if abs(dx) <= arm and abs(dy) <= arm and (abs(dx - dy) <= thick or abs(dx + dy) <= thick):
        return "sign"
    return "fill"


def mark_part(family, size, x, y):
    return (triangle_part if family == LOW_FAMILY else disc_part)(size, x, y)


def picture_of(family, size):
    colours = {
        LOW_FAMILY: {"edge": LOW_EDGE, "fill": LOW_FILL, "sign": BLACK},
        OUT_FAMILY: {"edge": OUT_EDGE, "fill": OUT_FILL, "sign": WHITE},
    }[family]
    return lambda x, y: colours.get(mark_part(family, size, x, y), WHITE)


def mask_of(family, size):
    return lambda x, y: WHITE if mark_part(family, size, x, y) is None else BLACK


def main():
    write_families(HERE, picture_of, mask_of)


if __name__ == "__main__":
    main()
