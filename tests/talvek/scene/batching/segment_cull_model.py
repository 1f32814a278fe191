#!/usr/bin/python3
"""Reference model of per-segment culling: which segment boxes a camera's frustum keeps under the
three box tests, in double precision, over the frustum of frustum_model.py.

Usage: segment_cull_model.py OUTDIR

Writes OUTDIR/cases.txt:

    camera <id> <m0..m15> <camera x y z>
    segment <camera id> <min x y z> <max x y z> <box> <planes> <side planes>

<box> is 1 when the segment's box overlaps the box around the camera position and the four far
corners (closed intervals on every axis); <planes> is 1 when, for each of the six planes, the box
corner nearest along the plane normal is not outside (n.p + d > 0 is outside); <side planes> is the
same over the far, left and right planes only. Boxes whose answer hangs on less than a small
margin are left out, so that float and double arithmetic agree.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import frustum_model  # noqa: E402

FAR, NEAR, LEFT, RIGHT, BOTTOM, TOP = range(6)
MARGIN = 1e-2


def nearest_corner_values(planes, lo, hi):
    """n.c + d of the box corner nearest along each plane's normal."""
    values = []
    for n in planes:
        corner = np.where(n[0:3] >= 0, lo, hi)
        values.append(n[0:3].dot(corner) + n[3])
    return np.array(values)


def main(out):
    fm = frustum_model
    cameras = [
        (fm.perspective(1.2566371, 4.0 / 3.0, 1.0, 300.0), (0, 0, 0), (0, 0, 100), (0, 1, 0)),
        (fm.perspective(1.0, 1.0, 0.5, 100.0), (3, 4, -20), (1, 0, 10), (0, 1, 0)),
        (fm.perspective(0.7, 16.0 / 9.0, 2.0, 150.0), (-50, 10, 7), (20, -30, 2), (0, 0, 1)),
    ]
    rng = np.random.default_rng(38)
    lines = []
    for index, (projection, position, target, up) in enumerate(cameras):
        vp = (fm.look_at(position, target, up) @ projection).astype(np.float32)
        planes = fm.planes_of(vp.astype(float))
        points = [np.asarray(position, dtype=float)]
        for vertical, side in ((TOP, LEFT), (TOP, RIGHT), (BOTTOM, LEFT), (BOTTOM, RIGHT)):
            points.append(fm.corner(planes, FAR, vertical, side))
        points = np.array(points)
        box_lo, box_hi = points.min(axis=0), points.max(axis=0)
        lines.append("camera %d %s" % (index, " ".join(
            "%.9g" % v for v in list(vp.reshape(16)) + list(position))))
        centre = (box_lo + box_hi) / 2
        extent = box_hi - box_lo
        kept = 0
        while kept < 60:
            c = centre + (rng.random(3) - 0.5) * extent * 1.4
            size = rng.random(3) * extent * 0.08 + 0.5
            lo = np.float32(c - size / 2).astype(float)
            hi = np.float32(c + size / 2).astype(float)
            values = nearest_corner_values(planes, lo, hi)
            gaps = np.concatenate([box_hi - lo, hi - box_lo])
            if np.min(np.abs(values)) < MARGIN or np.min(np.abs(gaps)) < MARGIN:
                continue
            in_box = bool(np.all(gaps >= 0))
            in_planes = bool(np.all(values <= 0))
            in_sides = bool(np.all(values[[FAR, LEFT, RIGHT]] <= 0))
            lines.append("segment %d %s %d %d %d" % (index, " ".join(
                "%.9g" % v for v in list(lo) + list(hi)), in_box, in_planes, in_sides))
            kept += 1
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
