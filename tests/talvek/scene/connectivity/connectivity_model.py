#!/usr/bin/python3
"""Reference model of a mesh's connectivity, written with numpy from the construction rules:
faces with their normals and edges with the faces on each side, with or without vertex welding,
by the plain linear scans the rules describe.

Usage: connectivity_model.py CASES

CASES holds one case a line, "<stem> <weld 0/1>": <stem>.pos holds the mesh buffer's positions
(float32 x, y, z a vertex) and <stem>.idx its indices (uint16). For each case the model prints

    case <stem> <weld>
    counts ... / edge ... / face ... / tag ...    (the text form of connectivity_file.py)
    warnings <number of faces an edge refused>
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import connectivity_file  # noqa: E402

F = np.float32


def weld_indices(positions, indices):
    """Each index replaced by the first index met so far at exactly the same position."""
    recorded = []  # (x, y, z, index) in the order met
    out = []
    for index in indices:
        p = positions[index]
        found = None
        for x, y, z, first in recorded:
            # Float comparison: -0 equals +0, NaN equals nothing.
            if x == p[0] and y == p[1] and z == p[2]:
                found = first
                break
        if found is None:
            recorded.append((p[0], p[1], p[2], int(index)))
            found = int(index)
        out.append(found)
    return out


def normal(a, b, c):
    """(C - A) x (B - A) in float32, each product and difference rounded."""
    u = (c - a).astype(F)
    v = (b - a).astype(F)
    return (F(u[1] * v[2] - u[2] * v[1]), F(u[2] * v[0] - u[0] * v[2]),
            F(u[0] * v[1] - u[1] * v[0]))


def connectivity(positions, indices, weld):
    face_count = len(indices) // 3
    used = [int(i) for i in indices[:3 * face_count]]
    welded = weld_indices(positions, used) if weld else used
    edges = []  # [v0, v1, faces]
    warnings = 0
    faces = []

    def add_edge(a, b, face):
        nonlocal warnings
        key = (min(a, b), max(a, b))
        for edge in edges:
            if (edge[0], edge[1]) == key:
                if len(edge[2]) < 2:
                    edge[2].append(face)
                else:
                    warnings += 1
                return
        edges.append([key[0], key[1], [face]])

    for f in range(face_count):
        i, j, k = welded[3 * f:3 * f + 3]
        n = normal(positions[i], positions[j], positions[k])
        faces.append((i, j, k, 0) + tuple(float(v) for v in n))
        add_edge(i, j, f)
        add_edge(j, k, f)
        add_edge(k, i, f)

    no_face = 0xFFFFFFFF
    records = {
        "vertex_count": len(positions), "index_count": len(indices),
        "edges": [(e[0], e[1], e[2][0], e[2][1] if len(e[2]) > 1 else no_face, len(e[2]), 0)
                  for e in edges],
        "faces": faces, "tag": connectivity_file.TAG}
    return records, warnings


def main(cases_path):
    with open(cases_path) as f:
        cases = [line.split() for line in f if line.strip()]
    for stem, weld in cases:
        positions = np.fromfile(stem + ".pos", dtype="<f4").reshape(-1, 3)
        indices = np.fromfile(stem + ".idx", dtype="<u2")
        records, warnings = connectivity(positions, indices, weld == "1")
        print("case %s %s" % (stem, weld))
        print("\n".join(connectivity_file.to_text(records)))
        print("warnings %d" % warnings)


if __name__ == "__main__":
    main(sys.argv[1])
