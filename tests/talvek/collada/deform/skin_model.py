#!/usr/bin/env python3
"""The skinning model the skin tests compare the engine with.

Reads a JSON case (argument 1) and prints the box of the joints (six numbers, minimum then
maximum), then one line per vertex: its skinned position, normal and light colour (ten numbers).

Matrices are 16 floats in the engine's order (column-major, translation in 12-14). The palette
entry of joint j is P(j) = W(j) x IBM(j) x BSM as affine products. Each vertex sums weight k x
P(index k) applied to its position (and the rotation part to its normal) for its influences up to
the first zero weight, without renormalising; a vertex whose first weight is zero goes to the
origin. Light vectors are brought into bind space by the transposed rotation of each influence
and encoded as 0.5 + 0.5 x the normalised sum.
"""
import json
import sys

import numpy as np


def matrix(values):
    # Column-major: element 4c + r is row r of column c.
    m = np.array(values, dtype=np.float64).reshape(4, 4).T
    return m


def affine(m):
    out = m.copy()
    out[3, :] = [0, 0, 0, 1]
    return out


def normalized(v):
    length = np.linalg.norm(v)
    return v / length if length > 0 else v


def main():
    case = json.load(open(sys.argv[1]))
    bsm = affine(matrix(case["bsm"]))
    palette = []
    for world, ibm in zip(case["world"], case["ibm"]):
        if world is None:
            palette.append(np.identity(4))
        else:
            palette.append(affine(matrix(world)) @ affine(matrix(ibm)) @ bsm)
    max_influences = case["max"]
    light_mode = case.get("lightMode", 0)
    light = np.array(case.get("light", [0, 0, 0]), dtype=np.float64)
    positions, normals, colours = [], [], []
    for v, (indices, weights) in enumerate(case["influences"]):
        p = np.array(case["positions"][v], dtype=np.float64)
        n = np.array(case["normals"][v], dtype=np.float64) if case["normals"] else np.zeros(3)
        if light_mode == 1:
            vector = normalized(light)
        else:
            vector = normalized(p - light)
        out_p, out_n, out_l = np.zeros(3), np.zeros(3), np.zeros(3)
        for k in range(max_influences):
            if weights[k] == 0:
                break
            m = palette[indices[k]]
            out_p += weights[k] * (m[:3, :3] @ p + m[:3, 3])
            out_n += weights[k] * (m[:3, :3] @ n)
            out_l += weights[k] * (m[:3, :3].T @ vector)
        out_l = normalized(out_l)
        positions.append(out_p.tolist())
        normals.append(out_n.tolist())
        colours.append([0.5 + 0.5 * out_l[0], 0.5 + 0.5 * out_l[1], 0.5 + 0.5 * out_l[2], 1.0])

    # The box: each joint box's two corners moved by the joint and sorted again, or the joints'
    # positions; joints not in the scene add nothing.
    low = np.full(3, np.finfo(np.float32).max, dtype=np.float64)
    high = -low
    for j, world in enumerate(case["world"]):
        if world is None:
            continue
        w = affine(matrix(world))
        if case["boxes"]:
            box = case["boxes"][j]
            a = w[:3, :3] @ np.array(box[:3]) + w[:3, 3]
            b = w[:3, :3] @ np.array(box[3:]) + w[:3, 3]
            points = [np.minimum(a, b), np.maximum(a, b)]
        else:
            points = [w[:3, 3]]
        for point in points:
            low = np.minimum(low, point)
            high = np.maximum(high, point)
    print(" ".join(repr(x) for x in low.tolist() + high.tolist()))
    for p, n, c in zip(positions, normals, colours):
        print(" ".join(repr(x) for x in p + n + c))


if __name__ == "__main__":
    main()
