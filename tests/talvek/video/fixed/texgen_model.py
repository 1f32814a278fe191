"""Sphere-map texture coordinates of a batch of vertices, the reference for the CPU texgen.

Argument 1: an input file of little-endian float32 values: the model-view matrix (16, column
order, translation in 12-14), a flag (1.0 when a normal matrix follows), the normal matrix (16),
the vertex count n, n positions (x, y, z), n normals (x, y, z).
Argument 2: the output file, float32: for orientations 0, 1, 2, 3 the n (s, t) of the
reflection sphere map, then for normalised = False, True and the same orientations the n (s, t)
of the simple sphere map (over the model-view matrix).
"""
import sys

import numpy as np


def point(m, p):
    return p @ m[:3, :3] + m[3, :3]


def direction(m, d):
    return d @ m[:3, :3]


def normalize(v):
    length = np.sqrt((v.astype(np.float64) ** 2).sum(axis=1, keepdims=True))
    safe = np.where(length == 0, 1.0, length)
    return np.where(length == 0, v, v / safe).astype(np.float32)


def orient(x, y, k, orientation):
    if orientation == 1:
        return np.stack([0.5 + k * y, 0.5 + k * x], axis=1)
    if orientation == 2:
        return np.stack([0.5 + k * x, 0.5 + k * y], axis=1)
    if orientation == 3:
        return np.stack([0.5 + k * y, 0.5 - k * x], axis=1)
    return np.stack([0.5 + k * x, 0.5 - k * y], axis=1)


def main(argv):
    data = np.fromfile(argv[1], dtype="<f4")
    # Row-major view of a column-order matrix: row i holds elements 4i .. 4i + 3.
    model_view = data[0:16].reshape(4, 4)
    has_normal_matrix = data[16] != 0
    normal_matrix = data[17:33].reshape(4, 4)
    n = int(data[33])
    positions = data[34:34 + 3 * n].reshape(n, 3)
    normals = data[34 + 3 * n:34 + 6 * n].reshape(n, 3)

    e = normalize(point(model_view, positions))
    if has_normal_matrix:
        nn = normalize(direction(normal_matrix, normals))
    else:
        nn = direction(model_view, normals)
    r = e - 2 * (e * nn).sum(axis=1, keepdims=True) * nn
    m = 0.5 / np.sqrt(r[:, 0] ** 2 + r[:, 1] ** 2 + (r[:, 2] + 1) ** 2)
    out = [orient(r[:, 0], r[:, 1], m, o) for o in (0, 1, 2, 3)]
    for normalised in (False, True):
        s = direction(model_view, normals)
        if normalised:
            s = normalize(s)
        out += [orient(s[:, 0], s[:, 1], 0.5, o) for o in (0, 1, 2, 3)]
    np.concatenate(out).astype("<f4").tofile(argv[2])


if __name__ == "__main__":
    main(sys.argv)
