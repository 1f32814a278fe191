#!/usr/bin/python3
"""Reference model of what a camera shows of a terrain: the grid's triangles, at the render
positions (position + (row, height, column) x scale, heights from the picture's pixels as
terrain_model.py reads them), through the camera's look-at and perspective matrices onto the
pixels of the viewport. Written with numpy in double precision.

Usage: terrain_projection_model.py PNG SX SY SZ CX CY CZ TX TY TZ FOVY NEAR FAR WIDTH HEIGHT MASK
       [ROW COLUMN]...

Writes MASK, one byte a pixel, bottom row first (as glReadPixels gives them): 1 where the pixel's
centre lies more than a pixel inside the projected outline of the grid, 0 where it lies more than
a pixel outside it, 2 between (the camera sees the grid from above, without folds). Prints "pixel <row> <column> <x> <y>" for each grid vertex asked for.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frustum_model import look_at, perspective  # noqa: E402
from projection_model import to_pixels  # noqa: E402
from terrain_model import pixels  # noqa: E402


def main(argv):
    path = argv[1]
    scale = np.array([float(v) for v in argv[2:5]])
    camera = np.array([float(v) for v in argv[5:8]])
    target = np.array([float(v) for v in argv[8:11]])
    fovy, near, far = (float(v) for v in argv[11:14])
    width, height = int(argv[14]), int(argv[15])
    mask_path = argv[16]
    asked = [(int(argv[i]), int(argv[i + 1])) for i in range(17, len(argv), 2)]

    px, n, _ = pixels(path)
    grid = np.zeros((n, n, 3))
    for r in range(n):
        for c in range(n):
            rgb = px.get((n - 1 - r, c), (0.0, 0.0, 0.0))
            h = np.float32(0.3) * rgb[0] + np.float32(0.59) * rgb[1] + np.float32(0.11) * rgb[2]
            grid[r, c] = np.array([r, h, c]) * scale

    view_projection = look_at(camera, target, np.array([0.0, 1.0, 0.0])) @ \
        perspective(fovy, width / height, near, far)
    screen = to_pixels(grid.reshape(-1, 3), view_projection, width, height).reshape(n, n, 2)

    # Seen from above, the triangles fill the outline of the grid's border: the distance of
    # every pixel centre to that polygon, positive inside (crossing count).
    border = [screen[0, c] for c in range(n)] + [screen[r, n - 1] for r in range(1, n)] + \
        [screen[n - 1, c] for c in range(n - 2, -1, -1)] + [screen[r, 0] for r in range(n - 2, 0, -1)]
    border = np.array(border)
    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    distance = np.full((height, width), np.inf)
    crossings = np.zeros((height, width), bool)
    for p, q in zip(border, np.roll(border, -1, axis=0)):
        edge = q - p
        t = np.clip(((xs - p[0]) * edge[0] + (ys - p[1]) * edge[1]) / edge.dot(edge), 0, 1)
        distance = np.minimum(distance, np.hypot(xs - p[0] - t * edge[0], ys - p[1] - t * edge[1]))
        straddles = (p[1] > ys) != (q[1] > ys)
        with np.errstate(divide="ignore", invalid="ignore"):
            x_cross = p[0] + (ys - p[1]) * edge[0] / edge[1]
        crossings ^= straddles & (xs < x_cross)
    inside = np.where(crossings, distance, -distance)
    mask = np.full((height, width), 2, np.uint8)
    mask[inside > 1] = 1
    mask[inside < -1] = 0
    mask.tofile(mask_path)
    for r, c in asked:
        print("pixel %d %d %d %d" % (r, c, int(screen[r, c][0]), int(screen[r, c][1])))


if __name__ == "__main__":
    main(sys.argv)
