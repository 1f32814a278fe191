"""The sort hash of a single-pass technique, folded over the bytes a material binds.

Arguments: the first pass's shader id, its source blend factor, then segments in binding order:
"v:<hex>" value bytes, "m:<16 floats>,<flag>" a matrix, "t:<hex>" texture reference bytes.
Prints the hash as an unsigned decimal number.
"""
import struct
import sys


def fold(h, data):
    for b in data:
        h = (h * 13 + b) & 0xFFFFFFFF
    return h


def main(argv):
    shader_id, blend = int(argv[1]), int(argv[2])
    value, texture = 0, 0
    for segment in argv[3:]:
        kind, text = segment.split(":", 1)
        if kind == "v":
            value = fold(value, bytes.fromhex(text))
        elif kind == "t":
            texture = fold(texture, bytes.fromhex(text))
        else:
            numbers = text.split(",")
            data = struct.pack("<16f", *map(float, numbers[:16])) + bytes([int(numbers[16])])
            value = fold(value, data)
    shader = ((shader_id & 0xFF) ^ (shader_id >> 8)) << 24
    print(shader | ((texture & 0xFFF) << 12) | ((blend & 0xF) << 8) | (value & 0xFF))


if __name__ == "__main__":
    main(sys.argv)
