#!/usr/bin/python3
"""Writes a "BTEX" container holding a PVR v2 texture, as the native texture tests need it, and
for the uncompressed pixel types the RGBA bytes (8 bits a channel, texel row 0 first) that GL
must sample from its full-size level.

    pvr_fixtures.py OUT TYPE W H MIPMAPS [key=value ...]

TYPE is the pixel type (16-19, 21-25), MIPMAPS the number of levels below the full size. The
pixel data follow a deterministic pattern. Keys make lying files: alpha=1 (the alpha flag),
bpp=N (bits per pixel field), datasize=N (data size field), headersize=N, tag=XXXX (the "PVR!"
tag), container=XXXXXXXX (the first 8 bytes), cut=N (bytes dropped from the end), extra=N
(bytes added at the end), data=N (only N bytes of pixel data, for sizes no file could hold).
OUT.rgba is written for the uncompressed types.
"""
import struct
import sys

# type: (bits per pixel, block width, block height, block factor, minimum blocks)
TYPES = {
    16: (16, 1, 1, 1, 1), 17: (16, 1, 1, 1, 1), 18: (32, 1, 1, 1, 1), 19: (16, 1, 1, 1, 1),
    21: (24, 1, 1, 1, 1), 22: (8, 1, 1, 1, 1), 23: (16, 1, 1, 1, 1),
    24: (2, 8, 4, 32, 2), 25: (4, 4, 4, 16, 2),
}


def level_size(kind, w, h):
    bpp, bw, bh, factor, minimum = TYPES[kind]
    return bpp * factor * max(w // bw, minimum) * max(h // bh, minimum) // 8


def pattern(i):
    return (i * 73 + (i >> 3) * 29 + 11) & 255


def expand(value, bits):
    """A channel of `bits` bits widened to 8 by repeating its top bits, as Mesa widens them."""
    return (value << (8 - bits) | value >> (2 * bits - 8)) & 255


def expected_rgba(kind, data, w, h):
    out = bytearray()
    for i in range(w * h):
        if kind == 16:
            v = data[2 * i] | data[2 * i + 1] << 8
            out += bytes(((v >> 12) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17))
        elif kind == 17:
            v = data[2 * i] | data[2 * i + 1] << 8
            out += bytes((expand(v >> 11, 5), expand(v >> 6 & 31, 5), expand(v >> 1 & 31, 5),
                          255 * (v & 1)))
        elif kind == 18:
            out += data[4 * i:4 * i + 4]
        elif kind == 19:
            v = data[2 * i] | data[2 * i + 1] << 8
            out += bytes((expand(v >> 11, 5), expand(v >> 5 & 63, 6), expand(v & 31, 5), 255))
        elif kind == 21:
            out += data[3 * i:3 * i + 3] + b"\xff"
        elif kind == 22:
            out += bytes((data[i], data[i], data[i], 255))
        elif kind == 23:
            out += bytes((data[2 * i], data[2 * i], data[2 * i], data[2 * i + 1]))
    return bytes(out)


def main(argv):
    out, kind, w, h, mipmaps = argv[1], int(argv[2]), int(argv[3]), int(argv[4]), int(argv[5])
    keys = dict(arg.split("=", 1) for arg in argv[6:])
    sizes = []
    lw, lh = w, h
    for _ in range(mipmaps + 1):
        sizes.append(level_size(kind, lw, lh))
        lw, lh = max(lw // 2, 1), max(lh // 2, 1)
    data = bytes(pattern(i) for i in range(int(keys.get("data", sum(sizes)))))
    data += b"\x5a" * int(keys.get("extra", 0))
    flags = kind | (0x8000 if keys.get("alpha") == "1" else 0)
    header = struct.pack("<IIIIIII", int(keys.get("headersize", 52)), h, w, mipmaps, flags,
                         int(keys.get("datasize", len(data))),
                         int(keys.get("bpp", TYPES[kind][0])))
    header += struct.pack("<IIII", 0xF000, 0x0F00, 0x00F0, 0x000F)
    header += keys.get("tag", "PVR!").encode("ascii") + struct.pack("<I", 1)
    assert len(header) == 52
    container = keys.get("container", "BTEXpvr\0").encode("ascii")
    blob = container + header + data
    blob = blob[:len(blob) - int(keys.get("cut", 0))]
    with open(out, "wb") as f:
        f.write(blob)
    if TYPES[kind][1] == 1 and "data" not in keys:
        with open(out + ".rgba", "wb") as f:
            f.write(expected_rgba(kind, data, w, h))


if __name__ == "__main__":
    main(sys.argv)
