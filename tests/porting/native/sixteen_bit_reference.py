#!/usr/bin/env python3
"""Reference model of the porting layer's 16-bit uploads: RGBA 8888 to RGBA 4444 (top nibbles, red
highest) and RGB 888 to RGB 565 (R >> 3, G >> 2, B >> 3), rows padded to the unpack alignment on
both sides. Writes into the folder given: cases.txt with lines
    <rgba4444|rgb565> <name> <width> <height> <alignment>
and per case <name>.in (the 8-bit rows) and <name>.out (the 16-bit rows, little-endian words;
padding bytes 0 on both sides).
"""
import os
import sys

import numpy as np

rng = np.random.default_rng(565)


def padded(row_bytes, alignment):
    return (row_bytes + alignment - 1) // alignment * alignment


def main():
    out = sys.argv[1]
    manifest = []
    for kind, channels in (("rgba4444", 4), ("rgb565", 3)):
        for width, height in ((1, 1), (3, 2), (5, 7), (64, 16)):
            for alignment in (1, 2, 4, 8):
                pixels = rng.integers(0, 256, (height, width, channels), dtype=np.int64)
                if width == 64:
                    pixels.reshape(-1)[: 256 * channels] = np.repeat(np.arange(256), channels)
                in_row = padded(width * channels, alignment)
                out_row = padded(width * 2, alignment)
                source = np.zeros((height, in_row), np.uint8)
                source[:, : width * channels] = pixels.reshape(height, -1)
                r, g, b = pixels[..., 0], pixels[..., 1], pixels[..., 2]
                if kind == "rgba4444":
                    words = (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | (pixels[..., 3] >> 4)
                else:
                    words = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)
                target = np.zeros((height, out_row), np.uint8)
                target[:, : width * 2] = words.astype("<u2").view(np.uint8).reshape(height, -1)
                name = f"{kind}_{width}x{height}_{alignment}"
                open(os.path.join(out, name + ".in"), "wb").write(source.tobytes())
                open(os.path.join(out, name + ".out"), "wb").write(target.tobytes())
                manifest.append(f"{kind} {name} {width} {height} {alignment}")
    open(os.path.join(out, "cases.txt"), "w").write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
