#!/usr/bin/python3
"""Writes the seed corpus of the triangle_selector fuzz target: the floors of the kit's test
level (a 4000 x 4000 quad at y = 0 with a steep ramp, whole and cut into a grid) as float
positions with 16-bit indices, and the same shapes in the other layouts the reader takes
(8- and 32-bit indices, no indices, short and byte positions with padded strides).

Input layout (see the target): a 12-byte header (value type, components, index type or 255,
stride, offset, minimal polygons per node, position byte count u16, index count u16, index
offset, query seed), then the position bytes, then the index bytes.

Usage: triangle_selector_seeds.py CORPUSDIR
"""

import os
import struct
import sys

INDEX_FORMATS = {0: "B", 1: "H", 2: "I"}
VALUE_FORMATS = {0: "b", 1: "B", 2: "h", 3: "H", 4: "i", 5: "I", 6: "f"}


def seed(points, indices, value_type=6, components=3, index_type=1, pad=0, offset=0,
         minimal=32, query_seed=3):
    fmt = VALUE_FORMATS[value_type]
    size = struct.calcsize(fmt)
    stride = size * components + pad
    positions = bytearray(b"\x00" * offset)
    for p in points:
        values = list(p)[:components] + [0] * max(0, components - 3)
        if value_type != 6:
            values = [int(v) for v in values]
        positions += struct.pack("<%d%s" % (components, fmt), *values) + b"\xcd" * pad
    if index_type == 255:
        index_bytes = b""
        count = len(points)
    else:
        index_bytes = struct.pack("<%d%s" % (len(indices), INDEX_FORMATS[index_type]), *indices)
        count = len(indices)
    header = struct.pack("<BBBBBBHHBB", value_type, components, index_type, stride, offset,
                         minimal, len(positions), count, 0, query_seed)
    return header + bytes(positions) + index_bytes


def floor():
    """The quad and the ramp, two triangles each."""
    points = [(-2000, 0, -2000), (2000, 0, -2000), (2000, 0, 2000), (-2000, 0, 2000),
              (0, 0, 500), (400, 0, 500), (400, 800, 900), (0, 800, 900)]
    indices = [0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7]
    return points, indices


def grid(cells, extent, scale=1.0, slope=0.0):
    """A flat (or, with a slope, rising along x) floor of cells x cells quads."""
    step = 2 * extent / cells
    points = [((-extent + i * step) * scale, i * slope * scale, (-extent + j * step) * scale)
              for j in range(cells + 1) for i in range(cells + 1)]
    indices = []
    for j in range(cells):
        for i in range(cells):
            a = j * (cells + 1) + i
            indices += [a, a + 1, a + cells + 1, a + 1, a + cells + 2, a + cells + 1]
    return points, indices


def main(out):
    os.makedirs(out, exist_ok=True)
    points, indices = floor()
    grid_points, grid_indices = grid(20, 2000)
    small_points, small_indices = grid(8, 100)
    unindexed = [grid_points[i] for i in grid_indices[:600]]
    seeds = {
        "floor.bin": seed(points, indices),
        "floor_grid.bin": seed(grid_points, grid_indices, minimal=32),
        "floor_8bit.bin": seed(small_points, small_indices, index_type=0, minimal=4),
        "floor_32bit.bin": seed(*grid(20, 2000, slope=40.0), index_type=2, minimal=8,
                                query_seed=5),
        "floor_unindexed.bin": seed(unindexed, None, index_type=255, minimal=16),
        "floor_short2.bin": seed(small_points, small_indices, value_type=2, components=2, pad=3,
                                 offset=1, minimal=2),
        "floor_ubyte4.bin": seed([(x % 256, y % 256, z % 256) for x, y, z in
                                  grid(8, 100, 0.5)[0]], small_indices, value_type=1,
                                 components=4, pad=1, minimal=4),
    }
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
