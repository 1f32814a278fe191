#!/usr/bin/env python3
"""Model of the oriented box against an axis-aligned box, as the object collision sweep asks it.

The oriented box: the local box (-1, -1, -1) to (1, 1, 1) widened to plus and minus the half
extents, turned about the vertical axis by the yaw (right-handed: x goes towards -z for a
positive angle) and moved to the position. The boxes meet when the axis-aligned box's height
range overlaps the oriented box's corner heights and either a corner of the oriented box lies in
the axis-aligned box (bounds included) or a corner of the axis-aligned box lies strictly inside
the four side faces (further than 1e-6 behind each).

Each case line: yaw, position x y z, half extents x y z, box min x y z, max x y z. The answer
line: 1 when they meet, 0 otherwise.
"""
import sys

import numpy as np


def meets(values):
    yaw = values[0]
    position = np.array(values[1:4])
    half = np.abs(np.array(values[4:7]))
    box_low = np.array(values[7:10])
    box_high = np.array(values[10:13])
    low = np.minimum(-1.0, -half)
    high = np.maximum(1.0, half)
    c, s = np.cos(yaw), np.sin(yaw)
    turn = np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    corners = [turn @ np.array([x, y, z]) + position for x in (low[0], high[0])
               for y in (low[1], high[1]) for z in (low[2], high[2])]
    heights = [corner[1] for corner in corners]
    if box_low[1] > max(heights) or box_high[1] < min(heights):
        return False
    for corner in corners:
        if np.all(corner >= box_low) and np.all(corner <= box_high):
            return True
    for x in (box_low[0], box_high[0]):
        for y in (box_low[1], box_high[1]):
            for z in (box_low[2], box_high[2]):
                local = turn.T @ (np.array([x, y, z]) - position)
                # Distances behind the faces at min z, max z, min x and max x.
                behind = [local[2] - low[2], high[2] - local[2], local[0] - low[0],
                          high[0] - local[0]]
                if min(behind) > 1e-6:
                    return True
    return False


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            print(1 if meets([float(v) for v in line.split()]) else 0)


if __name__ == "__main__":
    main()
