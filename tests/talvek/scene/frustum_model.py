#!/usr/bin/python3
"""Reference model of the view frustum: planes from a view-projection matrix and the box around
the camera position and the four far corners, written with numpy in double precision.

Usage: frustum_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    frustum <id> <m0..m15> <camera x y z> <planes: far near left right bottom top, each nx ny nz d>
            <box min x y z> <box max x y z>

The matrix is the engine's element order (row vectors, translation in m12..m14), rounded to
float32 so that engine and model start from the same numbers. A point p is outside a plane when
n.p + d > 0; normals have unit length.
"""

import os
import sys

import numpy as np


def perspective(fovy, aspect, near, far):
    s = 1.0 / np.tan(fovy / 2.0)
    m = np.zeros((4, 4))
    m[0, 0] = s / aspect
    m[1, 1] = s
    m[2, 2] = far / (far - near)
    m[2, 3] = 1.0
    m[3, 2] = -near * far / (far - near)
    return m


def ortho(width, height, near, far):
    m = np.zeros((4, 4))
    m[0, 0] = 2.0 / width
    m[1, 1] = 2.0 / height
    m[2, 2] = 1.0 / (far - near)
    m[3, 2] = near / (near - far)
    m[3, 3] = 1.0
    return m


def look_at(position, target, up):
    """The engine's look-at: x = z cross up (rows of the row-vector matrix are the points' axes)."""
    position = np.asarray(position, dtype=float)
    z = np.asarray(target, dtype=float) - position
    z /= np.linalg.norm(z)
    x = np.cross(z, up)
    x /= np.linalg.norm(x)
    y = np.cross(x, z)
    m = np.identity(4)
    m[0:3, 0] = x
    m[0:3, 1] = y
    m[0:3, 2] = z
    m[3, 0:3] = [-x.dot(position), -y.dot(position), -z.dot(position)]
    return m


def planes_of(m):
    """Rows: far, near, left, right, bottom, top as (nx, ny, nz, d), from columns of m."""
    c0, c1, c2, c3 = (m[:, i] for i in range(4))
    raw = [c3 - c2, c2, c3 + c0, c3 - c0, c3 + c1, c3 - c1]
    planes = []
    for p in raw:
        planes.append(-p / np.linalg.norm(p[0:3]))
    return np.array(planes)


def corner(planes, a, b, c):
    normals = planes[[a, b, c], 0:3]
    return np.linalg.solve(normals, -planes[[a, b, c], 3])


def main(out):
    cameras = [
        (perspective(1.2566371, 4.0 / 3.0, 1.0, 3000.0), (0, 0, 0), (0, 0, 100), (0, 1, 0)),
        (perspective(1.0, 1.0, 0.5, 100.0), (3, 4, -20), (1, 0, 10), (0, 1, 0)),
        (perspective(0.7, 16.0 / 9.0, 2.0, 500.0), (-50, 10, 7), (20, -30, 2), (0, 0, 1)),
        (perspective(2.0, 0.6, 0.1, 50.0), (10, 10, 10), (0, 0, 0), (0, 1, 0)),
        (ortho(20.0, 10.0, 1.0, 50.0), (0, 0, 0), (0, 0, 1), (0, 1, 0)),
        (ortho(8.0, 8.0, -5.0, 5.0), (1, 2, 3), (-4, 2, 3), (0, 1, 0)),
    ]
    FAR, NEAR, LEFT, RIGHT, BOTTOM, TOP = range(6)
    lines = []
    for index, (projection, position, target, up) in enumerate(cameras):
        # Row vectors: the view applies first.
        vp = (look_at(position, target, up) @ projection).astype(np.float32)
        planes = planes_of(vp.astype(float))
        points = [np.asarray(position, dtype=float)]
        for vertical, side in ((TOP, LEFT), (TOP, RIGHT), (BOTTOM, LEFT), (BOTTOM, RIGHT)):
            points.append(corner(planes, FAR, vertical, side))
        points = np.array(points)
        fields = (list(vp.reshape(16)) + list(position) + list(planes.reshape(24)) +
                  list(points.min(axis=0)) + list(points.max(axis=0)))
        lines.append("frustum %d %s" % (index, " ".join("%.9g" % v for v in fields)))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
