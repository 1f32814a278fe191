#!/usr/bin/python3
"""Reference model of a camera-facing quad: its four corners for a camera and a node rotation,
and what a camera shows of it. Written with numpy in double precision.

A quad of width w and height h at P is spanned by horizontal = normalize(view x up) * w / 2
(the up vector with x and y swapped when view x up is 0) and vertical =
normalize(view x horizontal) * h / 2, view = normalize(target - camera), where normalizing a
zero vector leaves it zero. Corner 0 = P + horizontal + vertical, 1 = P + horizontal - vertical,
2 = P - horizontal + vertical, 3 = P - horizontal - vertical, each turned about P by the node's
rotation quaternion; every normal is -view. Corners 1 and 3 form the top edge (texture v 0),
corners 0 and 1 the right one (texture u 1).

Usage: billboard_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    strip <id> <camera x y z> <target x y z> <up x y z> <node x y z> <rotation x y z w>
          <width> <height> <corner 0 x y z> ... <corner 3 x y z> <normal x y z>
    coverage <id> <view width> <view height> <fovy> <near> <far> <camera x y z> <target x y z>
             <node x y z> <rotation x y z w> <width> <height>
    shade <id> <x> <y> <r> <g> <b>

and OUTDIR/<id>.mask for each coverage case (one byte a pixel, bottom row first: 1 more than a
pixel inside the quad's outline, 0 more than a pixel outside, 2 between). A shade line gives a
window pixel of the quad and its colour when the top edge is TOP, the bottom edge BOTTOM and the
texture white on its left half and HALF grey on its right half (colour times texel).
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frustum_model import look_at, perspective  # noqa: E402
from projection_model import coverage, hull, to_pixels  # noqa: E402

TOP = np.array([255.0, 0.0, 0.0])
BOTTOM = np.array([0.0, 0.0, 255.0])
HALF = 128.0
UP = (0.0, 1.0, 0.0)
STILL = (0.0, 0.0, 0.0, 1.0)


def turn(axis, angle):
    """The quaternion (x, y, z, w) of a turn by angle about axis."""
    a = np.array(axis, float)
    a /= np.linalg.norm(a)
    s = np.sin(angle / 2)
    return (a[0] * s, a[1] * s, a[2] * s, np.cos(angle / 2))


STRIPS = [
    # id, camera, target, up, node position, rotation, width, height
    ("front", (0, 0, -10), (0, 0, 0), UP, (0, 0, 0), STILL, 2, 1),
    ("side", (7, 0, 0), (0, 0, 0), UP, (0, 0, 0), STILL, 3, 4),
    ("above-slanted", (2, 5, -3), (0.5, 0, 1), UP, (1, 2, 3), STILL, 1.5, 0.5),
    ("moved-target", (-4, 1, 6), (3, -2, -1), UP, (0.25, -1, 2), STILL, 5, 2),
    ("tilted-up", (0, 0, -10), (0, 0, 0), (1, 1, 0), (0, 0, 0), STILL, 2, 2),
    ("turned-z", (0, 0, -10), (0, 0, 0), UP, (1, 0, 0), turn((0, 0, 1), 0.5), 2, 1),
    ("turned-y", (3, 2, -8), (0, 0, 0), UP, (0, 1, 0), turn((0, 1, 0), 1.2), 4, 1),
    ("turned-oblique", (-2, 3, 5), (1, 0, 0), UP, (-1, 0.5, 0), turn((1, 2, 3), 2.5), 1, 3),
    # Looking along the up vector: horizontal falls back to (U.y, U.x, U.z).
    ("down-fallback", (0, 10, 0), (0, 0, 0), UP, (0, 0, 0), STILL, 2, 1),
    ("up-fallback", (1, -5, 2), (1, 5, 2), UP, (1, 0, 2), STILL, 3, 2),
    ("down-fallback-turned", (0, 10, 0), (0, 0, 0), UP, (0, 0, 0), turn((1, 0, 0), 0.7), 2, 1),
    # The fallback parallel to the view as well: the quad collapses to a line, no NaN.
    ("fallback-degenerate", (0, 0, -5), (0, 0, 5), (0, 0, 1), (0, 0, 0), STILL, 2, 1),
    # A camera at its target: no direction, horizontal from the fallback only.
    ("at-target", (1, 1, 1), (1, 1, 1), UP, (0, 0, 0), STILL, 2, 1),
    ("zero-size", (0, 0, -10), (0, 0, 0), UP, (0, 0, 0), STILL, 0, 0),
]

COVERAGES = [
    # id, view size, fovy, near, far, camera, target, node, rotation, width, height
    ("facing", 800, 480, 1.2566371, 1.0, 3000.0, (0, 0, -6), (0, 0, 0), (0, 0, 0), STILL, 4, 2),
    ("off-axis", 800, 480, 1.2566371, 1.0, 3000.0, (2, 1.5, -5), (0, 0, 0), (0.5, -0.3, 0.5),
     STILL, 3, 2.5),
    ("turned", 800, 480, 1.2566371, 1.0, 3000.0, (-1, 0.5, -6), (0, 0, 0), (0, 0, 0),
     turn((0, 0, 1), 0.6), 3.5, 1.5),
]


def normalized(v):
    length = np.linalg.norm(v)
    return v / length if length > 0 else v


def rotation_matrix(q):
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ])


def frame(camera, target, up, width, height):
    """horizontal, vertical and view of the quad; a 0 size counts as 1."""
    width, height = width or 1.0, height or 1.0
    up = np.array(up, float)
    view = normalized(np.array(target, float) - np.array(camera, float))
    horizontal = np.cross(view, up)
    if np.dot(horizontal, horizontal) == 0:
        horizontal = np.array([up[1], up[0], up[2]])
    horizontal = normalized(horizontal) * width / 2
    vertical = normalized(np.cross(view, horizontal)) * height / 2
    return horizontal, vertical, view


def point(node, rotation, horizontal, vertical, u, v):
    """The quad's point at texture coordinates (u, v)."""
    offset = (2 * u - 1) * horizontal + (2 * v - 1) * vertical
    return np.array(node, float) + rotation_matrix(rotation) @ offset


def corners(node, rotation, horizontal, vertical):
    return np.array([point(node, rotation, horizontal, vertical, u, v)
                     for u, v in ((1, 1), (1, 0), (0, 1), (0, 0))])


def fields(values):
    return " ".join("%.9g" % float(x) for x in values)


def main():
    out = sys.argv[1]
    lines = []
    for name, camera, target, up, node, rotation, width, height in STRIPS:
        horizontal, vertical, view = frame(camera, target, up, width, height)
        quad = corners(node, rotation, horizontal, vertical)
        lines.append("strip %s " % name + fields(
            tuple(camera) + tuple(target) + tuple(up) + tuple(node) + tuple(rotation) +
            (width, height) + tuple(quad.reshape(12)) + tuple(-view)))
    for (name, w, h, fovy, near, far, camera, target, node, rotation, width,
         height) in COVERAGES:
        view_projection = (look_at(camera, target, np.array(UP)) @
                           perspective(fovy, w / h, near, far))
        horizontal, vertical, _ = frame(camera, target, UP, width, height)
        quad = corners(node, rotation, horizontal, vertical)
        outline = hull(to_pixels(quad, view_projection, w, h))
        coverage(outline, w, h).tofile(os.path.join(out, name + ".mask"))
        lines.append("coverage %s %d %d " % (name, w, h) + fields(
            (fovy, near, far) + tuple(camera) + tuple(target) + tuple(node) + tuple(rotation) +
            (width, height)))
        for u in (0.15, 0.85):
            for v in (0.15, 0.5, 0.85):
                p = point(node, rotation, horizontal, vertical, u, v)
                x, y = to_pixels(p[None, :], view_projection, w, h)[0]
                texel = 255.0 if u < 0.5 else HALF
                rgb = (TOP * (1 - v) + BOTTOM * v) * texel / 255.0
                lines.append("shade %s %d %d %d %d %d" %
                             ((name, int(x), int(y)) + tuple(int(round(c)) for c in rgb)))
    with open(os.path.join(out, "cases.txt"), "w") as manifest:
        manifest.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
