#!/usr/bin/python3
"""Writes our test card as the game's start-up pictures, and the stand-in game's texture, into
a data root; or makes a ".vht" picture of any picture ImageMagick reads.

    /usr/bin/python3 devtools/vht/vht.py <data root>
    /usr/bin/python3 devtools/vht/vht.py picture <input picture> <output.vht>

Writes, under <data root>/data/:
  BackgroundInt.vht  1024 x 512; the screen shows its lower-left 800 x 480 (rows 32 to 511 of
                     the file, the last row at the top of the screen): colour bars over a grey
                     ramp, a 40-pixel grid and an orange square in the top-left corner, so that
                     a turned screen shows at a glance.
  IntProgress.vht    512 x 32; the progress bar, dark to light green from left to right.
  StandInTexture.tga 8 x 8; the stand-in game loads each of its textures from it.

A picture keeps its size: the start-up background is 1024 x 512 (the screen shows its top
800 x 480), the progress bar 512 x 32.

A ".vht" picture is an 18-byte header followed by rows of 3-byte pixels in blue-green-red
order, the first row at the bottom. The header here is a true-colour TGA header and a TGA
footer follows the pixels, so that image tools open the pictures too; the game reads only the
header's length and the pixels.
"""

import os
import struct
import subprocess
import sys

SCREEN_WIDTH = 800
SCREEN_HEIGHT = 480
BARS = [
    (235, 235, 235), (235, 235, 16), (16, 235, 235), (16, 235, 16),
    (235, 16, 235), (235, 16, 16), (16, 16, 235), (16, 16, 16),
]
GRID = (96, 96, 96)
MARKER = (255, 128, 0)


def tga(width, height, pixel):
    """A picture file; pixel(x, y) gives (r, g, b) with y = 0 the top row."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        for x in range(width):
            red, green, blue = pixel(x, y)
            rows += bytes((blue, green, red))
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    return header + bytes(rows) + footer


def card(x, y):
    """The test card on the 1024 x 512 texture, y = 0 its top row (the top of the screen)."""
    if x >= SCREEN_WIDTH or y >= SCREEN_HEIGHT:
        return (0, 0, 0)
    if x < 40 and y < 40:
        return MARKER
    if x % 40 == 0 or y % 40 == 0:
        return GRID
    if y < SCREEN_HEIGHT * 2 // 3:
        return BARS[x * len(BARS) // SCREEN_WIDTH]
    level = 16 + x * 219 // (SCREEN_WIDTH - 1)
    return (level, level, level)


def bar(x, _y):
    return (0, 64 + x * 191 // 511, 0)


def texture(x, y):
    return (255, 255, 255) if (x + y) % 2 == 0 else (200, 40, 40)


def read_picture(path):
    """(width, height, pixel) of a picture, through ImageMagick's binary PPM."""
    ppm = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                         stdout=subprocess.PIPE).stdout
    fields = ppm.split(maxsplit=4)
    if len(fields) != 5 or fields[0] != b"P6" or fields[3] != b"255":
        sys.exit("vht.py: ImageMagick gave no 8-bit PPM for " + path)
    width, height, rows = int(fields[1]), int(fields[2]), fields[4]
    if len(rows) < width * height * 3:
        sys.exit("vht.py: the PPM of " + path + " is short")

    def pixel(x, y):
        at = (y * width + x) * 3
        return tuple(rows[at:at + 3])
    return width, height, pixel


def write_test_card(root):
    folder = os.path.join(root, "data")
    os.makedirs(folder, exist_ok=True)
    files = {
        "BackgroundInt.vht": tga(1024, 512, card),
        "IntProgress.vht": tga(512, 32, bar),
        "StandInTexture.tga": tga(8, 8, texture),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


def main():
    if len(sys.argv) == 2:
        write_test_card(sys.argv[1])
    elif len(sys.argv) == 4 and sys.argv[1] == "picture":
        width, height, pixel = read_picture(sys.argv[2])
        with open(sys.argv[3], "wb") as out:
            out.write(tga(width, height, pixel))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
