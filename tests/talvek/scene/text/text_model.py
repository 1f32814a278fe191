#!/usr/bin/python3
"""Reference model of where a text node's text goes: the node's absolute position (its parent's
position plus its own) through the camera's look-at and perspective matrices onto a screen of
width x height pixels, y down, as the projecting collision manager of the tests maps it. Written
with numpy in double precision.

Usage: text_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    point <id> <width> <height> <fovy> <aspect> <near> <far> <camera x y z> <target x y z>
          <parent x y z> <node x y z> <x> <y>

(x, y) is the pixel: floor((ndc.x + 1) / 2 * width), floor((1 - ndc.y) / 2 * height).
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frustum_model import look_at, perspective  # noqa: E402

CASES = [
    # id, width, height, fovy, near, far, camera, target, parent, node
    ("centre", 800, 480, 1.2566371, 1.0, 3000.0, (0, 0, -10), (0, 0, 0), (0, 0, 0), (0, 0, 0)),
    ("right-up", 800, 480, 1.2566371, 1.0, 3000.0, (0, 0, -10), (0, 0, 0), (0, 0, 0), (3, 2, 0)),
    ("child", 640, 640, 0.9, 0.5, 500.0, (4, 3, -12), (1, 0, 2), (2, -1, 1), (-1, 2.5, 3)),
    ("side", 320, 200, 1.5, 1.0, 100.0, (20, 5, 0), (0, 0, 0), (0, 0, 0), (0, 1, -4)),
    ("below", 800, 480, 1.0, 1.0, 1000.0, (1, 30, -40), (0, 0, 10), (5, 0, 0), (-2, -3, 6)),
]


def pixel(width, height, fovy, near, far, camera, target, absolute):
    view = look_at(camera, target, (0.0, 1.0, 0.0))
    projection = perspective(fovy, width / height, near, far)
    clip = np.append(np.asarray(absolute, dtype=float), 1.0) @ view @ projection
    x, y = clip[0] / clip[3], clip[1] / clip[3]
    return int(np.floor((x + 1) / 2 * width)), int(np.floor((1 - y) / 2 * height))


def main():
    out = sys.argv[1]
    lines = []
    for (name, width, height, fovy, near, far, camera, target, parent, node) in CASES:
        absolute = np.add(parent, node)
        x, y = pixel(width, height, fovy, near, far, camera, target, absolute)
        numbers = [width, height, fovy, width / height, near, far, *camera, *target, *parent,
                   *node, x, y]
        lines.append("point " + name + " " + " ".join(repr(float(v)) for v in numbers[:-2]) +
                     " %d %d" % (x, y))
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
