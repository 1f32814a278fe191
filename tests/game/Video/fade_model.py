#!/usr/bin/env python3
"""What a faded quad shows, from the picture's pixels and the blend, in numpy.

One case a line: the picture's path (a PNG one texel high), the screen's clear colour (red, green,
blue in 0 to 255) and the fade's alpha a.

Per case one line: per texel of the picture, left to right, the colour the screen shows there as
"RRGGBB" in hexadecimal.

The fade's material keeps its colour (a, a, a, a) in 8 bits a channel, q = floor(255 a) / 255; it
draws texel t times that colour and blends it over the screen by its own alpha:
out = s x s_alpha + clear x (1 - s_alpha) with s = t x q, channels in 0 to 1, rounded to the
nearest of 255 steps.
"""
import sys

import numpy as np
from PIL import Image


def answer(words):
    path, red, green, blue, alpha = words
    texels = np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64)[0] / 255.0
    clear = np.array([float(red), float(green), float(blue)]) / 255.0
    q = np.floor(255.0 * np.float32(alpha)) / 255.0
    source = texels * q
    out = source[:, :3] * source[:, 3:4] + clear * (1.0 - source[:, 3:4])
    levels = np.floor(out * 255.0 + 0.5).astype(int)
    return " ".join("%02X%02X%02X" % tuple(texel) for texel in levels)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                print(answer(line.split()))


if __name__ == "__main__":
    main()
