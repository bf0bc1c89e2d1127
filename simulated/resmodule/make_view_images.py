#!/usr/bin/env python3
"""Writes the pictures of the status window's views into images/ (the
status pictures, the paused-job icon, the trouble icons and the full-tank
mark). Solid colours, so that tests can tell them apart by their pixels.
Run again only when a picture is added; the outputs are committed."""
from make_images import write_solid_bmp, write_solid_ico


def main():
    write_solid_bmp("status_ok.bmp", 111, 88, lambda x, y: (0, 160, 0))      # 511: ready
    write_solid_bmp("status_warn.bmp", 111, 88, lambda x, y: (230, 200, 0))  # 510: warnings
    write_solid_bmp("status_err.bmp", 111, 88, lambda x, y: (200, 0, 0))     # 512: errors
    write_solid_ico("paused.ico", (16, 32), (0, 0, 255))                     # 640
    write_solid_ico("blink_a.ico", (16, 32), (255, 0, 255))                  # 772
    write_solid_ico("blink_b.ico", (16, 32), (0, 255, 255))                  # 810
    write_solid_ico("tank_full.ico", (16, 32), (255, 64, 0))                 # 15113


if __name__ == "__main__":
    main()
