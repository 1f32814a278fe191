#!/usr/bin/python3
"""Writes the seed corpus of the mesh_connectivity fuzz target: the files saved for the target's
mesh (an octahedron with its +x corner stored twice) welded and not, as the model of
tests/talvek/scene/connectivity predicts them and connectivity_file.py writes them, then the
welded file with a wrong closing tag, another mesh's counts, hostile counts and names, and cut
short.

Usage: mesh_connectivity_seeds.py CORPUSDIR
"""

import os
import struct
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "talvek", "scene",
                                "connectivity"))
import connectivity_file  # noqa: E402
import connectivity_model  # noqa: E402

POSITIONS = np.array([(1, 0, 0), (-1, 0, 0), (0, 1, 0), (0, -1, 0), (0, 0, 1), (0, 0, -1),
                      (1, 0, 0)], np.float32)
INDICES = np.array([0, 2, 4, 4, 2, 1, 1, 2, 5, 5, 2, 6, 0, 4, 3, 4, 1, 3, 1, 5, 3, 5, 6, 3],
                   np.uint16)


def changed(data, at, fmt, value):
    out = bytearray(data)
    struct.pack_into(fmt, out, at, value)
    return bytes(out)


def main(out):
    os.makedirs(out, exist_ok=True)
    seeds = {}
    for name, weld in (("welded", True), ("unwelded", False)):
        records, _ = connectivity_model.connectivity(POSITIONS, INDICES, weld)
        seeds[name] = connectivity_file.write(records)
    welded = seeds["welded"]
    records, _ = connectivity_model.connectivity(POSITIONS, INDICES, True)
    edges = len(records["edges"])
    face_count_at = 12 + 16 * edges
    seeds["wrong_tag"] = changed(welded, len(welded) - 4, "<I", 0xC0FFE809)
    seeds["other_mesh"] = changed(welded, 0, "<I", 9)
    seeds["edge_count_max"] = changed(welded, 8, "<I", 0xFFFFFFFF)
    seeds["face_count_max"] = changed(welded, face_count_at, "<I", 0xFFFFFFFF)
    seeds["vertex_past_mesh"] = changed(welded, 12 + 2, "<H", 7)
    seeds["face_past_count"] = changed(welded, 12 + 4, "<I", 8)
    seeds["three_faces"] = changed(welded, 12 + 12, "<H", 3)
    seeds["tag_cut"] = welded[:-2]
    seeds["cut_in_faces"] = welded[:face_count_at + 4 + 30]
    for name, data in sorted(seeds.items()):
        with open(os.path.join(out, name + ".bin"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
