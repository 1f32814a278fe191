#!/usr/bin/python3
"""Reference model of what a camera shows of a cube: the cube's corners through the camera's
look-at and perspective matrices, adapted to the screen orientation as the drivers adapt them,
onto the pixels of the viewport. Written with numpy in double precision.

Usage: projection_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    coverage <id> <orientation> <width> <height> <fovy> <near> <far> <camera x y z>
             <target x y z> <cube size> <node position x y z> <node scale x y z>
    face <id> <face> <x> <y>

and OUTDIR/<id>.mask, one byte a pixel, bottom row first (as glReadPixels gives them): 1 where
the pixel's centre lies more than a pixel inside the cube's outline, 0 where it lies more than a
pixel outside, 2 on the edge between. A face line gives the pixel of the centre of a face seen
by the camera ("+x", "-z", ...). The cube of edges <cube size> is centred on its node, which
scales and then moves it. The camera's Aspect is width / height.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from frustum_model import look_at, perspective  # noqa: E402

STILL = ((0.0, 0.0, 0.0), (1.0, 1.0, 1.0))
CASES = [
    # id, orientation, width, height, fovy, near, far, camera, target, cube size, node
    ("front", 0, 800, 480, 1.2566371, 1.0, 3000.0, (0.0, 0.0, -3.0), (0.0, 0.0, 0.0), 1.0, STILL),
    ("corner", 0, 800, 480, 1.2566371, 1.0, 3000.0, (2.0, 1.5, -3.0), (0.0, 0.0, 0.0), 1.0, STILL),
    ("corner-turned", 1, 800, 480, 1.2566371, 1.0, 3000.0, (2.0, 1.5, -3.0), (0.0, 0.0, 0.0),
     1.0, STILL),
    ("off-centre", 0, 800, 480, 0.9, 0.5, 100.0, (1.0, -0.5, -4.0), (0.6, 0.2, 0.0), 1.5, STILL),
    ("moved", 0, 800, 480, 1.2566371, 1.0, 3000.0, (0.5, 1.0, -4.0), (0.0, 0.0, 0.0), 1.0,
     ((0.8, -0.4, 1.0), (1.5, 0.5, 1.0))),
    ("moved-turned", 1, 800, 480, 1.2566371, 1.0, 3000.0, (0.5, 1.0, -4.0), (0.0, 0.0, 0.0), 1.0,
     ((0.8, -0.4, 1.0), (1.5, 0.5, 1.0))),
]

FACES = {"+x": (1, 0, 0), "-x": (-1, 0, 0), "+y": (0, 1, 0), "-y": (0, -1, 0),
         "+z": (0, 0, 1), "-z": (0, 0, -1)}


def flat(m):
    """The engine's element order: M[4 * row + column] of the row-vector matrix."""
    return m.reshape(16)


def orient_view(m, o):
    m = flat(m.copy())
    if o in (1, 3):
        for a, b in ((0, 1), (4, 5), (8, 9), (12, 13)):
            m[a], m[b] = m[b], m[a]
    if o in (2, 3):
        m[[1, 5, 9, 13]] *= -1
    if o in (1, 2):
        m[[0, 4, 8, 12]] *= -1
    return m.reshape(4, 4)


def orient_projection(m, o):
    m = flat(m.copy())
    if o in (1, 3):
        a, b = m[0], m[5]
        t = np.tan(2 * np.arctan(1 / b) * 0.5) * a / b
        u = np.tan(2 * np.arctan(t) * 0.5)
        m[5] = 1 / u
        m[0] = (a / b) * (1 / u)
    return m.reshape(4, 4)


def to_pixels(points, view_projection, width, height):
    """Window coordinates (x, y) of points, (0, 0) the bottom-left corner of the viewport."""
    homogeneous = np.hstack([points, np.ones((len(points), 1))]) @ view_projection
    assert (homogeneous[:, 3] > 0).all(), "every corner in front of the camera"
    ndc = homogeneous[:, :2] / homogeneous[:, 3:4]
    return np.column_stack([(ndc[:, 0] + 1) * width / 2, (ndc[:, 1] + 1) * height / 2])


def hull(points):
    """Convex hull, counterclockwise (monotone chain)."""
    pts = sorted(map(tuple, points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return np.array(lower[:-1] + upper[:-1])


def coverage(outline, width, height):
    """Signed distance of every pixel centre to a convex outline (positive inside)."""
    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    inside = np.full((height, width), np.inf)
    for a, b in zip(outline, np.roll(outline, -1, axis=0)):
        edge = b - a
        normal = np.array([-edge[1], edge[0]]) / np.linalg.norm(edge)
        inside = np.minimum(inside, (xs - a[0]) * normal[0] + (ys - a[1]) * normal[1])
    mask = np.full((height, width), 2, np.uint8)
    mask[inside > 1] = 1
    mask[inside < -1] = 0
    return mask


def main():
    out = sys.argv[1]
    lines = []
    for (name, o, width, height, fovy, near, far, camera, target, size, node) in CASES:
        position, scale = np.array(node[0]), np.array(node[1])
        view = orient_view(look_at(camera, target, np.array([0.0, 1.0, 0.0])), o)
        projection = orient_projection(perspective(fovy, width / height, near, far), o)
        view_projection = view @ projection
        half = size / 2
        corners = np.array([(x, y, z) for x in (-half, half) for y in (-half, half)
                            for z in (-half, half)]) * scale + position
        outline = hull(to_pixels(corners, view_projection, width, height))
        coverage(outline, width, height).tofile(os.path.join(out, name + ".mask"))
        lines.append("coverage %s %d %d %d" % (name, o, width, height) +
                     " %.9g" * 16 % ((fovy, near, far) + tuple(camera) + tuple(target) + (size,) +
                                     tuple(position) + tuple(scale)))
        for face, normal in FACES.items():
            centre = np.array(normal, float) * half * scale + position
            if np.dot(np.array(camera) - centre, normal) <= 0:
                continue
            x, y = to_pixels(centre[None, :], view_projection, width, height)[0]
            lines.append("face %s %s %d %d" % (name, face, int(x), int(y)))
    with open(os.path.join(out, "cases.txt"), "w") as manifest:
        manifest.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
