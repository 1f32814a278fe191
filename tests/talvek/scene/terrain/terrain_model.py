#!/usr/bin/python3
"""Reference model of a height-map terrain: heights from the picture's pixels (read by ImageMagick,
0.3 R + 0.59 G + 0.11 B), in-place smoothing, vertex normals from the triangles of the touching
cells (each turned to +y), texture coordinates, the terrain's scale, position and rotation about
the centre of its box, and heights at world points on the grid's triangles. Written with numpy.

Usage: terrain_model.py PNG PATCHSIZE SMOOTH SX SY SZ PX PY PZ QX QY QZ QW RES1 RES2 [X Z]...

Prints one line a vertex, row-major:

    v <row> <column> <x y z> <nx ny nz> <u0 v0> <u1 v1>

(render positions and texture coordinates after the scales) and for each query point

    h <x> <z> <height>
"""

import subprocess
import sys

import numpy as np


def pixels(path):
    out = subprocess.run(["convert", path, "-depth", "8", "txt:-"], check=True,
                         capture_output=True, text=True).stdout
    rows = {}
    width = height = 0
    for line in out.splitlines():
        if line.startswith("#"):
            continue
        where, rest = line.split(":", 1)
        x, y = (int(v) for v in where.split(","))
        values = rest[rest.index("(") + 1:rest.index(")")].split(",")
        rgb = [float(v) for v in values[:3]]
        if len(rgb) == 1:
            rgb = rgb * 3
        rows[(x, y)] = rgb
        width, height = max(width, x + 1), max(height, y + 1)
    return rows, width, height


def main(argv):
    path = argv[1]
    patch = int(argv[2])
    smooth = int(argv[3])
    scale = np.array([float(v) for v in argv[4:7]])
    position = np.array([float(v) for v in argv[7:10]])
    qx, qy, qz, qw = (float(v) for v in argv[10:14])
    res1, res2 = float(argv[14]), float(argv[15])
    queries = [(float(argv[i]), float(argv[i + 1])) for i in range(16, len(argv), 2)]

    px, n, _ = pixels(path)
    h = np.zeros((n, n))
    for r in range(n):
        for c in range(n):
            # Pixel column n-1-r, picture row c; past a short picture the height is 0.
            rgb = px.get((n - 1 - r, c), (0.0, 0.0, 0.0))
            h[r, c] = np.float32(0.3) * rgb[0] + np.float32(0.59) * rgb[1] + \
                np.float32(0.11) * rgb[2]
    for _ in range(smooth):
        for r in range(1, n - 1):
            for c in range(1, n - 1):
                h[r, c] = (h[r - 1, c] + h[r + 1, c] + h[r, c - 1] + h[r, c + 1]) / 4.0

    def p(r, c):
        return np.array([r, h[r, c], c], dtype=float)

    def tri(a, b, c):
        a, b, c = p(*a), p(*b), p(*c)
        nrm = np.cross(c - a, b - a)
        length = np.linalg.norm(nrm)
        nrm = nrm / length if length > 0 else nrm
        return -nrm if nrm[1] < 0 else nrm

    normals = np.zeros((n, n, 3))
    for r in range(n):
        for c in range(n):
            s = np.zeros(3)
            if r > 0 and c > 0:
                s += tri((r - 1, c - 1), (r - 1, c), (r, c)) + tri((r - 1, c - 1), (r, c - 1), (r, c))
            if r > 0 and c < n - 1:
                s += tri((r - 1, c), (r - 1, c + 1), (r, c + 1)) + tri((r - 1, c), (r, c + 1), (r, c))
            if r < n - 1 and c < n - 1:
                s += tri((r, c + 1), (r, c), (r + 1, c + 1)) + \
                    tri((r, c + 1), (r + 1, c + 1), (r + 1, c))
            if r < n - 1 and c > 0:
                s += tri((r, c - 1), (r, c), (r + 1, c)) + tri((r, c - 1), (r + 1, c), (r + 1, c - 1))
            length = np.linalg.norm(s)
            normals[r, c] = s / length if length > 0 else s

    m = np.array([
        [1 - 2 * qy * qy - 2 * qz * qz, 2 * qx * qy + 2 * qz * qw, 2 * qx * qz - 2 * qy * qw],
        [2 * qx * qy - 2 * qz * qw, 1 - 2 * qx * qx - 2 * qz * qz, 2 * qz * qy + 2 * qx * qw],
        [2 * qx * qz + 2 * qy * qw, 2 * qz * qy - 2 * qx * qw, 1 - 2 * qx * qx - 2 * qy * qy]])

    # The pivot: centre of the box of the vertices the patches cover, before the rotation.
    covered = ((n - 1) // (patch - 1)) * (patch - 1)
    unrotated = np.array([[position + p(r, c) * scale for c in range(covered + 1)]
                          for r in range(covered + 1)]).reshape(-1, 3)
    pivot = (unrotated.min(axis=0) + unrotated.max(axis=0)) / 2

    for r in range(n):
        for c in range(n):
            v = position - pivot + p(r, c) * scale
            # Row i of m gives component i: (m0 m1 m2) . v for x, and so on.
            world = pivot + m @ v
            u0 = (1 - r * res1 / (n - 1), c * res1 / (n - 1))
            k = res2 if res2 != 0 else res1
            u1 = (1 - r * k / (n - 1), c * k / (n - 1))
            print("v %d %d %.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g %.7g" % (
                r, c, *world, *normals[r, c], *u0, *u1))

    for x, z in queries:
        q = np.array([m[0, 0] * x + m[2, 0] * z, m[0, 1] * x + m[2, 1] * z,
                      m[0, 2] * x + m[2, 2] * z])
        q = (q - position) / scale
        R, C = int(np.floor(q[0])), int(np.floor(q[2]))
        if not (0 <= q[0] < n and 0 <= q[2] < n):
            print("h %.9g %.9g %.9g" % (x, z, -999999.9))
            continue
        # Points on the last row or column lie on the edge cell.
        R, C = min(R, n - 2), min(C, n - 2)
        dx, dz = q[0] - R, q[2] - C
        if dx > dz:
            y = h[R, C] + dz * (h[R + 1, C + 1] - h[R + 1, C]) + dx * (h[R + 1, C] - h[R, C])
        else:
            y = h[R, C] + dx * (h[R + 1, C + 1] - h[R, C + 1]) + dz * (h[R, C + 1] - h[R, C])
        print("h %.9g %.9g %.9g" % (x, z, position[1] + y * scale[1]))


if __name__ == "__main__":
    main(sys.argv)
