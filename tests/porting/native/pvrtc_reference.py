#!/usr/bin/env python3
"""Reference model of PVRTC 1 decoding (2 and 4 bits per pixel), pixel by pixel from the format:
twiddled 64-bit blocks (modulation word, then colour word), colours A and B bilinearly upscaled
from the four blocks whose centres surround a pixel (wrapping), modulation weights 0..8 with
4 bpp punch-through and the 2 bpp interpolated modes. Writes into the folder given: cases.txt with
lines "pvrtc <bits> <name> <width> <height>", and per case <name>.in (the data) and <name>.out
(RGBA bytes, rows from the top).
"""
import os
import struct
import sys

import numpy as np

rng = np.random.default_rng(8620)


def block_index(x, y, nx, ny):
    """Morton order: y bits in the even positions, x bits in the odd ones, over the smaller
    dimension; the larger dimension's remaining bits above."""
    small = min(nx, ny)
    index, bit, out = 0, 0, 0
    while (1 << bit) < small:
        out |= ((y >> bit) & 1) << (2 * bit)
        out |= ((x >> bit) & 1) << (2 * bit + 1)
        bit += 1
    rest = (x if nx > ny else y) >> bit
    return out | (rest << (2 * bit))


def four_to_five(v):
    return (v << 1) | (v >> 3)


def colour_a(w):
    if w & 0x8000:
        return ((w >> 10) & 31, (w >> 5) & 31, four_to_five((w >> 1) & 15), 15)
    b3 = (w >> 1) & 7
    return (four_to_five((w >> 8) & 15), four_to_five((w >> 4) & 15), (b3 << 2) | (b3 >> 1),
            ((w >> 12) & 7) << 1)


def colour_b(w):
    if w & 0x8000:
        return ((w >> 10) & 31, (w >> 5) & 31, w & 31, 15)
    return (four_to_five((w >> 8) & 15), four_to_five((w >> 4) & 15), four_to_five(w & 15),
            ((w >> 12) & 7) << 1)


class Image:
    def __init__(self, data, width, height, two_bits):
        self.two = two_bits
        self.bw, self.bh = (8 if two_bits else 4), 4
        self.pw, self.ph = max(width, 16 if two_bits else 8), max(height, 8)
        self.nx, self.ny = self.pw // self.bw, self.ph // self.bh
        count = self.nx * self.ny
        self.words = struct.unpack("<%dI" % (2 * count), data[: 8 * count])

    def block(self, bx, by):
        i = block_index(bx % self.nx, by % self.ny, self.nx, self.ny)
        return self.words[2 * i], self.words[2 * i + 1]

    def weight_of_stored(self, px, py):
        """The weight of a pixel that holds its own modulation value."""
        px, py = px % self.pw, py % self.ph
        mod, colour = self.block(px // self.bw, py // self.bh)
        lx, ly = px % self.bw, py % self.bh
        if not self.two:
            v = (mod >> (2 * (4 * ly + lx))) & 3
            if colour & 1:
                return (0, 4, 4, 8)[v], v == 2
            return (0, 3, 5, 8)[v], False
        if not colour & 1:
            return (8 if (mod >> (8 * ly + lx)) & 1 else 0), False
        k = (8 * ly + lx) // 2  # the stored pixels in row order
        v = (mod >> (2 * k)) & 3
        if k == 0:
            v = 3 * ((mod >> 1) & 1)
        elif k == 10 and mod & 1:
            v = 3 * ((mod >> 21) & 1)
        return (0, 3, 5, 8)[v], False

    def weight(self, px, py):
        mod, colour = self.block(px // self.bw, py // self.bh)
        lx, ly = px % self.bw, py % self.bh
        if not (self.two and colour & 1) or (lx + ly) % 2 == 0:
            return self.weight_of_stored(px, py)
        w = lambda dx, dy: self.weight_of_stored(px + dx, py + dy)[0]
        if not mod & 1:
            return (w(-1, 0) + w(1, 0) + w(0, -1) + w(0, 1) + 2) // 4, False
        if (mod >> 20) & 1:
            return (w(0, -1) + w(0, 1) + 1) // 2, False
        return (w(-1, 0) + w(1, 0) + 1) // 2, False

    def upscaled(self, px, py):
        """Colours A and B of a pixel as 8-bit RGBA."""
        ox, oy = px - self.bw // 2, py - self.bh // 2
        x0, y0 = ox // self.bw, oy // self.bh
        fx, fy = ox - x0 * self.bw, oy - y0 * self.bh
        weights = {(0, 0): (self.bw - fx) * (self.bh - fy), (1, 0): fx * (self.bh - fy),
                   (0, 1): (self.bw - fx) * fy, (1, 1): fx * fy}
        sums = [[0] * 4, [0] * 4]
        for (dx, dy), k in weights.items():
            colour = self.block(x0 + dx, y0 + dy)[1]
            for which, c in enumerate((colour_a(colour & 0xFFFF), colour_b(colour >> 16))):
                for ch in range(4):
                    sums[which][ch] += k * c[ch]
        # Sums carry 5-bit colours (4-bit alpha) times 16 (4 bpp) or 32 (2 bpp) weight units.
        s = 1 if not self.two else 2
        out = []
        for total in sums:
            rgb = [(v >> (6 + s - 1)) + (v >> (1 + s - 1)) for v in total[:3]]
            alpha = (total[3] >> (4 + s - 1)) + (total[3] >> (s - 1))
            out.append(rgb + [alpha])
        return out

    def pixel(self, px, py):
        a, b = self.upscaled(px, py)
        m, punch = self.weight(px, py)
        rgba = [(a[ch] * (8 - m) + b[ch] * m) // 8 for ch in range(4)]
        if punch:
            rgba[3] = 0
        return rgba


def decode(data, width, height, two_bits):
    image = Image(data, width, height, two_bits)
    out = np.zeros((height, width, 4), np.uint8)
    for y in range(height):
        for x in range(width):
            out[y, x] = image.pixel(x, y)
    return out


def data_bytes(width, height, two_bits):
    return max(width, 16 if two_bits else 8) * max(height, 8) * (2 if two_bits else 4) // 8


def main():
    out = sys.argv[1]
    manifest = []
    sizes = {4: [(8, 8), (16, 16), (32, 32), (64, 16), (16, 64), (4, 4), (2, 2), (1, 1), (4, 8),
                 (1, 16)],
             2: [(16, 8), (32, 32), (64, 16), (16, 64), (8, 8), (4, 4), (1, 1), (8, 16), (2, 32)]}
    for bits, shapes in sizes.items():
        for width, height in shapes:
            for variant in ("random", "modes"):
                data = bytearray(rng.integers(0, 256, data_bytes(width, height, bits == 2),
                                              dtype=np.uint8).tobytes())
                if variant == "modes":
                    # Every other block in modulation mode 1, with opaque and translucent colours.
                    for i in range(0, len(data), 8):
                        data[i + 4] |= 1 if (i // 8) % 2 else 0
                        data[i + 4] &= 0xFF if (i // 8) % 2 else 0xFE
                name = f"pvrtc{bits}_{width}x{height}_{variant}"
                open(os.path.join(out, name + ".in"), "wb").write(bytes(data))
                pixels = decode(bytes(data), width, height, bits == 2)
                open(os.path.join(out, name + ".out"), "wb").write(pixels.tobytes())
                manifest.append(f"pvrtc {bits} {name} {width} {height}")
    open(os.path.join(out, "cases.txt"), "w").write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
