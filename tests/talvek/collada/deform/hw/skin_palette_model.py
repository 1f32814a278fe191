#!/usr/bin/python3
"""The palette a GPU skin technique hands its shader, from the matrices alone.

Each line of the case file is "palette" followed by three matrices of 16 floats in the engine's
storage order (column-major, translation in elements 12-14): a joint's world matrix W, its
inverse bind matrix IBM and the skin's bind shape matrix BSM. The answer line holds the joint's
palette entry P = W IBM BSM (the right-hand matrix applies first) as the four texel rows of the
bone texture (row r: P[r, 0..3]), then its unit dual quaternion: the real part (x, y, z, w) is
the rotation of P, the dual part 0.5 (t, 0) q with t the translation of P.

The rotation quaternion comes from the eigenvector of the largest eigenvalue of the symmetric
4x4 matrix of the rotation (Bar-Itzhack), which needs no case split. The script checks its own
answer: the dual quaternion must move a few points as P does.
"""
import sys

import numpy as np


def engine_matrix(values):
    return np.array(values, dtype=np.float64).reshape(4, 4, order="F")


def rotation_quaternion(r):
    k = np.array(
        [
            [r[0, 0] - r[1, 1] - r[2, 2], r[1, 0] + r[0, 1], r[2, 0] + r[0, 2], r[2, 1] - r[1, 2]],
            [r[1, 0] + r[0, 1], r[1, 1] - r[0, 0] - r[2, 2], r[2, 1] + r[1, 2], r[0, 2] - r[2, 0]],
            [r[2, 0] + r[0, 2], r[2, 1] + r[1, 2], r[2, 2] - r[0, 0] - r[1, 1], r[1, 0] - r[0, 1]],
            [r[2, 1] - r[1, 2], r[0, 2] - r[2, 0], r[1, 0] - r[0, 1], r[0, 0] + r[1, 1] + r[2, 2]],
        ]
    ) / 3.0
    values, vectors = np.linalg.eigh(k)
    q = vectors[:, np.argmax(values)]
    return q / np.linalg.norm(q)


def hamilton(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array(
        [
            aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz,
        ]
    )


def conjugate(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def moved(real, dual, point):
    turned = hamilton(hamilton(real, np.array([*point, 0.0])), conjugate(real))[:3]
    shift = 2.0 * hamilton(dual, conjugate(real))[:3]
    return turned + shift


def main():
    out = []
    for line in open(sys.argv[1]):
        words = line.split()
        if not words:
            continue
        assert words[0] == "palette", line
        numbers = [float(w) for w in words[1:]]
        w, ibm, bsm = (engine_matrix(numbers[16 * i : 16 * i + 16]) for i in range(3))
        p = w @ ibm @ bsm
        real = rotation_quaternion(p[:3, :3])
        dual = 0.5 * hamilton(np.array([*p[:3, 3], 0.0]), real)
        for point in ([0.0, 0.0, 0.0], [1.0, 2.0, 3.0], [-2.0, 0.5, 1.0]):
            expected = p[:3, :3] @ point + p[:3, 3]
            assert np.allclose(moved(real, dual, point), expected, atol=1e-4), line
        rows = [p[r, c] for r in range(4) for c in range(4)]
        out.append(" ".join("%.9g" % v for v in [*rows, *real, *dual]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
