"""The normal map of a texture's pixels: each pixel's normal from the height field of its
neighbours (edges wrapping), as red n.x, green n.z, blue n.y mapped to 0-255.

Arguments: the format (a8r8g8b8, r8g8b8a8 or a1r5g5b5), the width, the height, the amplitude and
the pixels as hex (little-endian words, rows without padding). Prints the result's pixels as hex.
"""
import math
import sys


def main(argv):
    fmt, width, height, amplitude = argv[1], int(argv[2]), int(argv[3]), float(argv[4])
    data = bytes.fromhex(argv[5])
    size = 2 if fmt == "a1r5g5b5" else 4

    def pixel(x, y):
        at = ((y % height) * width + (x % width)) * size
        return data[at:at + size]

    def red_byte(p):
        return p[2] if fmt == "a8r8g8b8" else p[0]

    def field(x, y):
        p = pixel(x, y)
        if fmt == "a1r5g5b5":
            v = int.from_bytes(p, "little")
            value = (((v >> 10) & 31) + ((v >> 5) & 31) + (v & 31)) * 8.0 / 3.0
        else:
            value = red_byte(p)
        return value * amplitude / 255.0

    hw, vh = width / height, height / width
    out = bytearray()
    for y in range(height):
        for x in range(width):
            h = (-2.0 * hw, field(x - 1, y) - field(x + 1, y), 0.0)
            v = (0.0, field(x, y + 1) - field(x, y - 1), -2.0 * vh)
            n = (h[1] * v[2] - h[2] * v[1], h[2] * v[0] - h[0] * v[2], h[0] * v[1] - h[1] * v[0])
            length = math.sqrt(sum(c * c for c in n))
            nx, ny, nz = (int((0.5 + 0.5 * c / length) * 255.0) for c in n)
            if fmt == "a1r5g5b5":
                word = 0x8000 | (nx >> 3) << 10 | (nz >> 3) << 5 | ny >> 3
                out += word.to_bytes(2, "little")
            elif fmt == "a8r8g8b8":
                out += bytes([ny, nz, nx, red_byte(pixel(x, y))])
            else:
                out += bytes([nx, nz, ny, red_byte(pixel(x, y))])
    print(out.hex())


if __name__ == "__main__":
    main(sys.argv)
