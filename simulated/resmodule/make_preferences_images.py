#!/usr/bin/env python3
"""Writes the pictures of the monitoring preferences into images/: the two
check pictures of the notification list (one 32 x 16 strip, the mask colour
navy around each box) and the previews of the second and third tray icons
(the entry dialog's pictures 501 and 500 serve the first and none). Solid,
each in the colour of its tray icon, so that a user sees the icon chosen and
tests can tell them apart. Run again only when a picture is added; the
outputs are committed."""
from make_images import TRAY_RED, TRAY_YELLOW, write_solid_bmp

NAVY = (0, 0, 128)


def check(x, y):
    box = x % 16
    if box < 2 or box > 13 or y < 2 or y > 13:
        return NAVY
    if box in (2, 13) or y in (2, 13):
        return (64, 64, 64)
    # Left picture: off (white inside); right picture: on (green inside).
    return (255, 255, 255) if x < 16 else (0, 170, 0)


def main():
    write_solid_bmp("pref_checks.bmp", 32, 16, check)                         # 400
    write_solid_bmp("pref_icon_second.bmp", 105, 80, lambda x, y: TRAY_YELLOW)  # 502
    write_solid_bmp("pref_icon_third.bmp", 105, 80, lambda x, y: TRAY_RED)      # 503


if __name__ == "__main__":
    main()
