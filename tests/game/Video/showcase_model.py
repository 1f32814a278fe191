#!/usr/bin/env python3
"""What the item showcase draws, from its formulas, in numpy.

One case a line: the x, y and z extents of the box the item is fitted by, the edge of the cube
drawn as the item (centred on the origin), the screen's width and height in pixels, the elapsed
time in ms and the screen's 3D orientation (0 to 3).

Per case one line: the fitting matrix, the item matrix and the view matrix (16 numbers each, in
the engine's layout: row-vector matrices, element 4r + c in row r and column c, so a translation
lies in elements 12 to 14), then the rectangle the cube covers on the screen in pixels: left,
right, top, bottom (y down from the top row).

The formulas, in column-vector form (clip = view . item . stretch . p, projection identity):
- size = 1.5 x max(x extent, y extent), 1 when that is 0; ratio = height / width (1 when either
  is 0); fitting = scale(1 / size, ratio / size, -0.01 / size), then up by 1/3.
- spin: a turn about y by elapsed / 2000 x 3.14 radians; item = fitting . spin.
- view: a turn about z by -k pi / 2 for orientation k; stretch = scale(1, 2.5, 1).
A turn by angle a given as a rotation quaternion is applied as the engine's nodes apply their
rotations: as the right-handed turn by -a. So the view turns the picture by +k pi / 2, as the
camera turns the scene for a turned screen.
"""
import sys

import numpy as np


def turn(axis, angle):
    """The right-handed turn by angle about a unit axis, column-vector form."""
    c, s = np.cos(angle), np.sin(angle)
    x, y, z = axis
    return np.array([
        [c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s, 0],
        [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s, 0],
        [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c), 0],
        [0, 0, 0, 1],
    ])


def node_turn(axis, angle):
    """A quaternion turn as the engine's nodes apply it."""
    return turn(axis, -angle)


def engine_layout(m):
    """Row-vector layout, row-major: the transpose of the column-vector matrix."""
    return m.T.reshape(-1)


def answer(ex, ey, ez, edge, width, height, elapsed, orientation):
    size = 1.5 * max(ex, ey)
    if size == 0:
        size = 1.0
    ratio = height / width if width and height else 1.0
    fitting = np.diag([1 / size, ratio / size, -0.01 / size, 1.0])
    fitting[1, 3] = 1.0 / 3.0
    spin = node_turn((0, 1, 0), elapsed / 2000.0 * 3.14)
    item = fitting @ spin
    view = node_turn((0, 0, 1), -orientation * np.pi / 2)
    stretch = np.diag([1.0, 2.5, 1.0, 1.0])
    h = edge / 2
    corners = np.array([[x, y, z, 1] for x in (-h, h) for y in (-h, h) for z in (-h, h)]).T
    clip = view @ item @ stretch @ corners
    xs = (clip[0] / clip[3] + 1) / 2 * width
    ys = (1 - clip[1] / clip[3]) / 2 * height
    numbers = list(engine_layout(fitting)) + list(engine_layout(item)) + list(engine_layout(view))
    numbers += [xs.min(), xs.max(), ys.min(), ys.max()]
    return " ".join("%.9g" % v for v in numbers)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                v = [float(w) for w in line.split()]
                print(answer(*v[:5], v[5], v[6], int(v[7])))


if __name__ == "__main__":
    main()
