"""Where a scene object that faces the camera points, from the facing formulas (numpy, glm-style).

For each case "cx cy cz ox oy oz upright" on the command line (camera and object positions),
prints one line of nine numbers: the world directions of the object's local x, y and z axes.

d = camera - object. Upright: a turn about the vertical axis by atan2(d.z, d.x) - pi/2. Otherwise
the shortest rotation taking the normalised d onto (0, 0, 1), as glm::rotation builds it. The
engine stores a node's rotation as a quaternion whose matrix it applies transposed (the inverse
rotation), so the node's local axes are the columns of the inverse of that rotation.
"""
import math
import sys

import numpy as np


def quat_matrix(w, x, y, z):
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)],
    ])


def rotation(origin, dest):
    # glm::rotation: the shortest arc; opposite vectors turn about an axis normal to them.
    cos_theta = float(np.dot(origin, dest))
    if cos_theta < -1 + 1e-6:
        axis = np.cross([0, 0, 1], origin)
        if np.dot(axis, axis) < 1e-6:
            axis = np.cross([1, 0, 0], origin)
        axis = axis / np.linalg.norm(axis)
        return quat_matrix(0, *axis)
    axis = np.cross(origin, dest)
    s = math.sqrt((1 + cos_theta) * 2)
    return quat_matrix(s * 0.5, *(axis / s))


def axis_angle_y(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])


def main():
    for case in sys.argv[1:]:
        values = [float(v) for v in case.split()]
        camera, position, upright = np.array(values[0:3]), np.array(values[3:6]), values[6] != 0
        d = camera - position
        if upright:
            turn = axis_angle_y(math.atan2(d[2], d[0]) - math.pi / 2)
        else:
            turn = rotation(d / np.linalg.norm(d), np.array([0.0, 0.0, 1.0]))
        axes = turn.T  # the node applies the inverse
        print(" ".join("%.6f" % v for v in np.concatenate([axes[:, 0], axes[:, 1], axes[:, 2]])))


if __name__ == "__main__":
    main()
