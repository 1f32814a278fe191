#!/usr/bin/python3
"""Writes the seed corpus of the batch_segment fuzz target with the segment record writer of
tests/talvek/scene/batch_segment.py: the records of the target's mesh as it is set up (four quads
of six indices and four vertices in batch 0, three in batch 1) in both byte orders, then records
with hostile ranges, boxes and flags, out of order, and cut short.

Usage: batch_segment_seeds.py CORPUSDIR
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "talvek", "scene"))
import batch_segment  # noqa: E402


def record(number, position, box, **changes):
    fields = {"number": number, "box": box,
              "index_start": 6 * position, "index_end": 6 * position + 6,
              "reserved_index_end": 6 * position + 6, "visible": 1, "layer": 0,
              "vertex_start": 4 * position, "vertex_end": 4 * position + 4,
              "reserved_vertex_end": 4 * position + 4}
    fields.update(changes)
    return fields


def mesh_records():
    records = []
    for number in range(7):
        position = number if number < 4 else number - 4
        records.append(record(number, position, (position - 4.0, -1.0, 5.0,
                                                 position - 3.0, 1.0, 6.0)))
    return records


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for order, big in (("le", False), ("be", True)):
        seeds["mesh_" + order] = b"".join(batch_segment.pack(r, big) for r in mesh_records())
    nan, inf = math.nan, math.inf
    hostile = [
        record(0, 0, (nan, nan, nan, nan, nan, nan)),
        record(1, 1, (-inf, -inf, -inf, inf, inf, inf), index_end=0xFFFFFFFF,
               reserved_index_end=0xFFFFFFFF),
        record(2, 2, (1e38, 1e38, 1e38, -1e38, -1e38, -1e38), index_start=0xFFFFFFF0,
               index_end=0xFFFFFFFF, reserved_index_end=0xFFFFFFFF, visible=0),
        record(4, 0, (0.0, 0.0, 0.0, 1.0, 1.0, 1.0), layer=0xFFFF, vertex_end=0xFFFF,
               reserved_vertex_end=0xFFFF),
        record(5, 1, (0.0, 0.0, 0.0, 1.0, 1.0, 1.0), index_start=12, index_end=6),
        record(6, 2, (0.0, 0.0, 0.0, 1.0, 1.0, 1.0), index_start=0, index_end=24,
               reserved_index_end=24),
    ]
    seeds["hostile_le"] = b"".join(batch_segment.pack(r, False) for r in hostile)
    seeds["hostile_be"] = b"".join(batch_segment.pack(r, True) for r in hostile)
    shuffled = list(reversed(mesh_records()))
    seeds["reversed_le"] = b"".join(batch_segment.pack(r, False) for r in shuffled)
    seeds["cut_short"] = seeds["mesh_le"][:2 * batch_segment.SIZE + 30]
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
