#!/usr/bin/python3
"""Reference model of what a perspective camera shows of a sky box: for each pixel the ray from
the camera through the pixel's centre, turned into the node's frame (its rotation and scale, the
cube centred on the camera), leaves the 20-unit cube through one face; the face's four corners
and their texture coordinates give the picture's (u, v) at the exit point. Every face shows a
picture of four quadrants. Written with numpy in double precision.

Usage: skybox_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    case <id> <width> <height> <fovy> <near> <far> <camera x y z> <target x y z> <up x y z>
         <rotation x y z w> <scale x y z>
    sample <id> <x> <y> <face> <quadrant>

A sample is a window pixel (bottom-left origin) whose neighbours three pixels away on every side
show the same quadrant of the same face, two texels away from its sides: quadrant 0 is the picture's top left, 1 its top right,
2 its bottom left, 3 its bottom right (v grows downwards). The node's rotation is the quaternion
it is given; its matrix is the transposed quaternion matrix with the rows scaled.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from frustum_model import look_at, perspective  # noqa: E402

SIZE = 64
# Two texels of the 64-texel pictures.
EDGE = 2.0 / 64
FOVY = 1.2566371
STILL = ((0.0, 0.0, 0.0, 1.0), (1.0, 1.0, 1.0))
Y_UP = (0.0, 1.0, 0.0)
Z_UP = (0.0, 0.0, 1.0)
# A quarter turn about +y, and an eighth of a turn about +x.
QUARTER_Y = ((0.0, np.sin(np.pi / 4), 0.0, np.cos(np.pi / 4)), (1.0, 1.0, 1.0))
EIGHTH_X = ((np.sin(np.pi / 8), 0.0, 0.0, np.cos(np.pi / 8)), (1.0, 1.0, 1.0))
SCALED = ((0.0, 0.0, 0.0, 1.0), (3.0, 0.5, 2.0))
FAR_AWAY = (250.0, -40.0, 1200.0)

CASES = [
    # id, camera, direction, up, node (rotation, scale)
    ("+x", (0, 0, 0), (1, 0, 0), Y_UP, STILL),
    ("-x", (0, 0, 0), (-1, 0, 0), Y_UP, STILL),
    ("+y", (0, 0, 0), (0, 1, 0), Z_UP, STILL),
    ("-y", (0, 0, 0), (0, -1, 0), Z_UP, STILL),
    ("+z", (0, 0, 0), (0, 0, 1), Y_UP, STILL),
    ("-z", (0, 0, 0), (0, 0, -1), Y_UP, STILL),
    ("corner", (0, 0, 0), (1, 0.8, 0.6), Y_UP, STILL),
    ("moved+z", FAR_AWAY, (0, 0, 1), Y_UP, STILL),
    ("moved-x", FAR_AWAY, (-1, 0, 0), Y_UP, STILL),
    ("turned+z", (0, 0, 0), (0, 0, 1), Y_UP, QUARTER_Y),
    ("turned+x", FAR_AWAY, (1, 0, 0), Y_UP, QUARTER_Y),
    ("tilted+z", (0, 0, 0), (0, 0, 1), Y_UP, EIGHTH_X),
    ("scaled+z", (0, 0, 0), (0.3, 0.2, 1), Y_UP, SCALED),
    ("scaled-y", (0, 0, 0), (0.2, -1, 0.1), Z_UP, SCALED),
]

# Per face: the four corners (x, y, z) and their (u, v), in face order.
FACES = [
    [((-10, -10, -10), (1, 1)), ((10, -10, -10), (0, 1)), ((10, 10, -10), (0, 0)),
     ((-10, 10, -10), (1, 0))],
    [((10, -10, -10), (1, 1)), ((10, -10, 10), (0, 1)), ((10, 10, 10), (0, 0)),
     ((10, 10, -10), (1, 0))],
    [((10, -10, 10), (1, 1)), ((-10, -10, 10), (0, 1)), ((-10, 10, 10), (0, 0)),
     ((10, 10, 10), (1, 0))],
    [((-10, -10, 10), (1, 1)), ((-10, -10, -10), (0, 1)), ((-10, 10, -10), (0, 0)),
     ((-10, 10, 10), (1, 0))],
    [((10, 10, -10), (1, 1)), ((10, 10, 10), (0, 1)), ((-10, 10, 10), (0, 0)),
     ((-10, 10, -10), (1, 0))],
    [((10, -10, 10), (0, 0)), ((10, -10, -10), (1, 0)), ((-10, -10, -10), (1, 1)),
     ((-10, -10, 10), (0, 1))],
]


def node_matrix(rotation, scale):
    """The 3x3 row-vector matrix of the node: row i is the image of axis i."""
    x, y, z, w = rotation
    m = np.array([
        [1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w],
        [2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w],
        [2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y]])
    return m * np.asarray(scale, dtype=float)[:, None]


def face_and_uv(direction):
    """The face the local direction leaves the cube through, and (u, v) there."""
    axis = int(np.argmax(np.abs(direction)))
    point = direction * 10.0 / abs(direction[axis])
    for face, corners in enumerate(FACES):
        p0, p1, p3 = (np.array(corners[i][0], dtype=float) for i in (0, 1, 3))
        normal = np.cross(p1 - p0, p3 - p0)
        if abs(np.dot(point - p0, normal)) > 1e-6 * np.linalg.norm(normal) * 20:
            continue
        e1, e3 = p1 - p0, p3 - p0
        s = np.dot(point - p0, e1) / np.dot(e1, e1)
        t = np.dot(point - p0, e3) / np.dot(e3, e3)
        uv0, uv1, uv3 = (np.array(corners[i][1], dtype=float) for i in (0, 1, 3))
        return face, uv0 + s * (uv1 - uv0) + t * (uv3 - uv0)
    raise AssertionError("a ray that leaves the cube through no face")


def quadrant_at(inverse, camera, node_inverse, px, py):
    ndc = np.array([2 * px / SIZE - 1, 2 * py / SIZE - 1, 0.5, 1.0])
    world = ndc @ inverse
    direction = world[:3] / world[3] - camera
    face, (u, v) = face_and_uv(direction @ node_inverse)
    # Within two texels of a quadrant's side the sampler blends in its neighbour (or, at the
    # picture's border, the opposite border).
    if min(u, v, 1 - u, 1 - v, abs(u - 0.5), abs(v - 0.5)) < EDGE:
        return face, None
    return face, (0 if u < 0.5 else 1) + (0 if v < 0.5 else 2)


def main(out):
    lines = []
    for case_id, camera, direction, up, (rotation, scale) in CASES:
        camera = np.asarray(camera, dtype=float)
        target = camera + np.asarray(direction, dtype=float)
        near, far = 1.0, 3000.0
        view_projection = look_at(camera, target, up) @ perspective(FOVY, 1.0, near, far)
        inverse = np.linalg.inv(view_projection)
        node_inverse = np.linalg.inv(node_matrix(rotation, scale))
        fields = [case_id, SIZE, SIZE, FOVY, near, far, *camera, *target, *up, *rotation, *scale]
        lines.append("case " + " ".join(str(f) for f in fields))
        for y in range(3, SIZE - 3, 3):
            for x in range(3, SIZE - 3, 3):
                seen = {quadrant_at(inverse, camera, node_inverse, x + 0.5 + dx, y + 0.5 + dy)
                        for dx in (-3, 0, 3) for dy in (-3, 0, 3)}
                if len(seen) == 1 and None not in next(iter(seen)):
                    face, quadrant = seen.pop()
                    lines.append(f"sample {case_id} {x} {y} {face} {quadrant}")
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
