#!/usr/bin/env python3
"""Model of a game object's oriented box.

The box starts as the local box (-1, -1, -1) to (1, 1, 1) and an empty height range. Each
placement widens the local box to include plus and minus its half extents (never narrowing it),
turns it about the vertical axis by the yaw (right-handed: x goes towards -z for a positive angle)
and moves it to the position. The corners are the local box's corners in the order
(min x, min y, min z), (min x, max y, min z), (min x, min y, max z), (min x, max y, max z), then
the same four with max x, placed in the world; the height range grows to hold every corner ever
placed. The four side planes are the faces at local min z, max z, min x and max x, with the
normal pointing out of the box and the plane's d such that n . p + d = 0 on the face.

Each case line holds placements of seven numbers: position x y z, yaw (radians), half extents
x y z. The answer line: 24 corner coordinates, 16 plane values (normal x y z and d per plane),
the height range (low, high), and the local box (min x y z, max x y z).
"""
import sys

import numpy as np


def answer(values):
    low = np.array([-1.0, -1.0, -1.0])
    high = np.array([1.0, 1.0, 1.0])
    height = [np.inf, -np.inf]
    for at in range(0, len(values), 7):
        position = np.array(values[at:at + 3])
        yaw = values[at + 3]
        half = np.abs(np.array(values[at + 4:at + 7]))
        low = np.minimum(low, -half)
        high = np.maximum(high, half)
        c, s = np.cos(yaw), np.sin(yaw)
        turn = np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])

        def place(local):
            return turn @ np.asarray(local, dtype=float) + position

        corners = []
        for i in range(8):
            local = [high[0] if i & 4 else low[0], high[1] if i & 1 else low[1],
                     high[2] if i & 2 else low[2]]
            corners.append(place(local))
        for corner in corners:
            height[0] = min(height[0], corner[1])
            height[1] = max(height[1], corner[1])
        faces = [((0, 0, -1), (0, 0, low[2])), ((0, 0, 1), (0, 0, high[2])),
                 ((-1, 0, 0), (low[0], 0, 0)), ((1, 0, 0), (high[0], 0, 0))]
        planes = []
        for normal, point in faces:
            n = turn @ np.array(normal, dtype=float)
            planes.append(list(n) + [-float(n @ place(point))])
    out = [v for corner in corners for v in corner]
    out += [v for plane in planes for v in plane]
    out += height + list(low) + list(high)
    return " ".join("%.6f" % v for v in out)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            values = [float(v) for v in line.split()]
            print(answer(values))


if __name__ == "__main__":
    main()
