#!/usr/bin/python3
"""The pixels a skinned mesh covers, from its skin record's contents and the joints' placement.

Case file lines (matrices are 16 floats in the engine's storage order: column-major, translation
in elements 12-14; the right-hand matrix of a product applies first):
  size W H                    the frame
  view M / projection M       the camera's matrices
  bindshape M                 the skin's bind shape matrix
  joint W IBM                 per joint in order: its world matrix and inverse bind matrix
  blend linear|dual           how influences combine: weighted sums of the palette's matrices
                              applied to the vertex, or weighted unit dual quaternions of the
                              palette (the nearer hemisphere of the first), normalised
  vertex x y z j0 .. jk w0 .. wk
  triangle a b c
Writes W x H bytes to the output path, bottom row first: 1 where a pixel centre lies inside a
triangle, 2 next to the outline of the covered pixels (either answer holds), 0 elsewhere.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from skin_palette_model import engine_matrix, hamilton, moved  # noqa: E402
from skin_palette_model import rotation_quaternion as quaternion  # noqa: E402


def matrix(words):
    return engine_matrix([float(w) for w in words])


def skinned(position, influences, palette, blend):
    p = np.array([*position, 1.0])
    if blend == "linear":
        return sum(w * (palette[j] @ p)[:3] for j, w in influences)
    reals = [quaternion(palette[j][:3, :3]) for j, _ in influences]
    real = np.zeros(4)
    dual = np.zeros(4)
    for (j, w), q in zip(influences, reals):
        sign = 1.0 if np.dot(q, reals[0]) >= 0 else -1.0
        real += sign * w * q
        dual += sign * w * 0.5 * hamilton(np.array([*palette[j][:3, 3], 0.0]), q)
    norm = np.linalg.norm(real)
    return moved(real / norm, dual / norm, position)


def main():
    joints, vertices, triangles = [], [], []
    for line in open(sys.argv[1]):
        w = line.split()
        if not w:
            continue
        if w[0] == "size":
            width, height = int(w[1]), int(w[2])
        elif w[0] == "view":
            view = matrix(w[1:17])
        elif w[0] == "projection":
            projection = matrix(w[1:17])
        elif w[0] == "bindshape":
            bind_shape = matrix(w[1:17])
        elif w[0] == "joint":
            joints.append((matrix(w[1:17]), matrix(w[17:33])))
        elif w[0] == "blend":
            blend = w[1]
        elif w[0] == "vertex":
            numbers = w[4:]
            k = len(numbers) // 2
            influences = [(int(numbers[i]), float(numbers[k + i])) for i in range(k)]
            # The list of a vertex ends at its first zero weight.
            kept = []
            for j, weight in influences:
                if weight == 0:
                    break
                kept.append((j, weight))
            vertices.append(([float(v) for v in w[1:4]], kept))
        elif w[0] == "triangle":
            triangles.append([int(v) for v in w[1:4]])
    palette = [world @ inverse_bind @ bind_shape for world, inverse_bind in joints]
    window = []
    for position, influences in vertices:
        clip = projection @ view @ np.array([*skinned(position, influences, palette, blend), 1.0])
        ndc = clip[:3] / clip[3]
        window.append(np.array([(ndc[0] + 1) * 0.5 * width, (ndc[1] + 1) * 0.5 * height]))
    ys, xs = np.mgrid[0:height, 0:width]
    px, py = xs + 0.5, ys + 0.5
    inside = np.zeros((height, width), dtype=bool)
    for a, b, c in triangles:
        pa, pb, pc = window[a], window[b], window[c]

        def side(p, q):
            return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0])

        s1, s2, s3 = side(pa, pb), side(pb, pc), side(pc, pa)
        inside |= ((s1 >= 0) & (s2 >= 0) & (s3 >= 0)) | ((s1 <= 0) & (s2 <= 0) & (s3 <= 0))
    # A pixel with neighbours on both sides of the outline may go either way.
    grown, shrunk = inside.copy(), inside.copy()
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            shifted = np.roll(np.roll(inside, dy, axis=0), dx, axis=1)
            grown |= shifted
            shrunk &= shifted
    mask = inside.astype(np.uint8)
    mask[grown != shrunk] = 2
    open(sys.argv[2], "wb").write(mask.tobytes())


if __name__ == "__main__":
    main()
