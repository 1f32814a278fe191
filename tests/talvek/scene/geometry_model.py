#!/usr/bin/python3
"""Reference model of the engine's simple shapes (cube, sphere, plane, hill plane, cylinder, cone,
arrow), written with numpy from the shapes' construction rules.

Usage: geometry_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line: the function, a case id, the buffer count and the
function's numeric arguments (colours as four bytes red green blue alpha):

    cube <id> 1 <size>
    sphere <id> 1 <radius> <segments> <rings>
    plane <id> 1 <size> <r g b a>
    hill <id> 1 <tile w h> <tiles w h> <hill height> <hills w h> <repeat w h>
    cylinder <id> 1 <radius> <length> <segments> <r g b a> <close top 0/1> <slant>
    cone <id> 1 <radius> <length> <segments> <top r g b a> <bottom r g b a> <slant>
    arrow <id> 2 <shaft segments> <head segments> <height> <shaft height> <shaft radius>
          <head radius> <shaft r g b a> <head r g b a>

and, for buffer b of case id, the little-endian arrays <id>-<b>.pos (float32 x, y, z),
.nrm (float32 x, y, z), .tex (float32 u, v; absent for the cone), .col (uint8 r, g, b, a) and
.idx (uint16), one element a vertex or index.
"""

import os
import sys

import numpy as np

F = np.float32
TWO_PI = F(6.2831855)
PI = F(3.1415927)
INV_PI = 0.3183098861837907


def normalized(v):
    """The engine's float normalisation: float squared length, inverse through a double root."""
    v = np.asarray(v, dtype=F)
    length_sq = (v * v).sum(axis=-1, dtype=F, keepdims=True)
    inverse = np.where(length_sq == 0, F(1),
                       (1.0 / np.sqrt(length_sq.astype(np.float64))).astype(F))
    return (v * inverse).astype(F)


def shape(pos, nrm, tex, col, idx):
    return {'pos': np.asarray(pos, F), 'nrm': np.asarray(nrm, F),
            'tex': None if tex is None else np.asarray(tex, F),
            'col': np.asarray(col, np.uint8), 'idx': np.asarray(idx, np.uint16)}


def cube(size):
    faces = [((0, 0, -1), [(-.5, -.5, -.5), (-.5, .5, -.5), (.5, .5, -.5), (.5, -.5, -.5)]),
             ((1, 0, 0), [(.5, -.5, -.5), (.5, .5, -.5), (.5, .5, .5), (.5, -.5, .5)]),
             ((0, 0, 1), [(.5, -.5, .5), (.5, .5, .5), (-.5, .5, .5), (-.5, -.5, .5)]),
             ((-1, 0, 0), [(-.5, -.5, .5), (-.5, .5, .5), (-.5, .5, -.5), (-.5, -.5, -.5)]),
             ((0, 1, 0), [(.5, .5, .5), (.5, .5, -.5), (-.5, .5, -.5), (-.5, .5, .5)]),
             ((0, -1, 0), [(-.5, -.5, -.5), (.5, -.5, -.5), (.5, -.5, .5), (-.5, -.5, .5)])]
    pos = np.array([c for _, corners in faces for c in corners], F) * F(size)
    nrm = np.repeat(np.array([n for n, _ in faces], F), 4, axis=0)
    tex = np.tile(np.array([(1, 1), (1, 0), (0, 0), (0, 1)], F), (6, 1))
    col = np.full((24, 4), 255, np.uint8)
    idx = [i for f in range(6) for i in (4 * f, 4 * f + 1, 4 * f + 2, 4 * f, 4 * f + 2, 4 * f + 3)]
    return [shape(pos, nrm, tex, col, idx)]


def plane(size, color):
    pos = np.array([(-.5, 0, -.5), (.5, 0, -.5), (.5, 0, .5), (-.5, 0, .5)], F) * F(size)
    nrm = np.tile(np.array([0, 1, 0], F), (4, 1))
    tex = np.array([(1, 1), (1, 0), (0, 0), (0, 1)], F)
    return [shape(pos, nrm, tex, np.tile(color, (4, 1)), [0, 2, 1, 0, 3, 2])]


def sphere_grid(segments, rings):
    x, y = max(segments, 2), max(rings, 2)
    if x * y > 32767:
        if x > y:
            x = 32767 // y - 1
        else:
            y = 32767 // (x + 1)
    return x, y


def sphere(radius, segments, rings):
    X, Y = sphere_grid(segments, rings)
    pitch = X + 1
    angle_x = float(TWO_PI / F(X))
    angle_y = float(PI / F(Y))
    # Accumulated angles, as the builder adds them up.
    ay = np.cumsum(np.full(Y, angle_y))
    axz = np.concatenate([[0.0], np.cumsum(np.full(X - 1, angle_x))])
    A, R = np.meshgrid(axz, ay)
    r = float(F(radius))
    ring = np.stack([r * np.cos(A) * np.sin(R), r * np.cos(R) * np.ones_like(A),
                     r * np.sin(A) * np.sin(R)], axis=-1).astype(F)
    normal = normalized(ring)
    # u comes from the first ring's normals and holds for every ring.
    n0 = normal[0]
    u0 = np.arccos(np.clip(n0[:, 0].astype(np.float64) / np.sin(ay[0]), -1, 1)) * 0.5 * INV_PI
    u0 = np.where(n0[:, 2] < 0, 1 - u0.astype(F), u0.astype(F))
    u0 = np.where((n0[:, 1] == 1) | (n0[:, 1] == -1), F(0.5), u0).astype(F)
    v = (ay * INV_PI).astype(F)

    # Each ring closes with a copy of its first vertex at u = 1.
    pos = np.concatenate([ring, ring[:, :1]], axis=1).reshape(-1, 3)
    nrm = np.concatenate([normal, normal[:, :1]], axis=1).reshape(-1, 3)
    u = np.tile(np.concatenate([u0, [F(1)]]), Y)
    tex = np.stack([u, np.repeat(v, pitch)], axis=-1)
    pos = np.vstack([pos, [(0, r, 0), (0, -r, 0)]])
    nrm = np.vstack([nrm, [(0, 1, 0), (0, -1, 0)]])
    tex = np.vstack([tex, [(0.5, 0), (0.5, 1)]])
    col = np.tile(np.array([255, 255, 255, 100], np.uint8), (len(pos), 1))

    idx = []
    for level in range(0, (Y - 1) * pitch, pitch):
        for c in range(level, level + X - 1):
            idx += [c + pitch, c, c + 1, c + pitch, c + 1, c + 1 + pitch]
        idx += [level + X - 1 + pitch, level + X - 1, level + X,
                level + X - 1 + pitch, level + X, level + X + pitch]
    top, last = pitch * Y, (Y - 1) * pitch
    bottom = top + 1
    for p in range(X - 1):
        idx += [top, p + 1, p, last + p, last + p + 1, bottom]
    idx += [top, X, X - 1, last + X - 1, last, bottom]
    return [shape(pos, nrm, tex, col, idx)]


def hill_plane(tile, tiles, hill_height, hills, repeat):
    W, H = tiles
    hx = F(1) if F(hills[0]) < F(0.01) else F(hills[0])
    hz = F(1) if F(hills[1]) < F(0.01) else F(hills[1])
    cx = F(W) * F(tile[0]) * F(0.5)
    cz = F(H) * F(tile[1]) * F(0.5)
    tu, tv = F(repeat[0]) / F(W), F(repeat[1]) / F(H)
    # Accumulated steps, in single precision as the builder adds them.
    sx = np.concatenate([[F(0)], np.cumsum(np.full(W, F(tile[0]), F), dtype=F)])
    su = np.concatenate([[F(0)], np.cumsum(np.full(W, tu, F), dtype=F)])
    sz = np.concatenate([[F(0)], np.cumsum(np.full(H, F(tile[1]), F), dtype=F)])
    sv = np.concatenate([[F(0)], np.cumsum(np.full(H, tv, F), dtype=F)])
    X, Z = np.meshgrid(sx - cx, sz - cz, indexing='ij')
    if F(hill_height) == 0:
        y = np.zeros_like(X)
    else:
        y = (np.sin(X * hx * PI / cx) * np.cos(Z * hz * PI / cz) * F(hill_height)).astype(F)
    pos = np.stack([X, y, Z], axis=-1).reshape(-1, 3).astype(F)
    U, V = np.meshgrid(su, F(1) - sv, indexing='ij')
    tex = np.stack([U, V], axis=-1).reshape(-1, 2)
    col = np.full((len(pos), 4), 255, np.uint8)
    idx = []
    for i in range(W):
        for j in range(H):
            c = i * (H + 1) + j
            idx += [c, c + 1, c + H + 1, c + 1, c + H + 2, c + H + 1]
    # Each vertex keeps the normal of the last triangle that uses it: the side the triangle
    # winds towards (up for the ground).
    nrm = np.zeros_like(pos)
    tri = np.array(idx).reshape(-1, 3)
    p1, p2, p3 = pos[tri[:, 0]], pos[tri[:, 1]], pos[tri[:, 2]]
    face = normalized(np.cross((p2 - p1).astype(F), (p3 - p1).astype(F)).astype(F))
    for t, (a, b, c) in enumerate(tri):
        nrm[a] = nrm[b] = nrm[c] = face[t]
    return [shape(pos, nrm, tex, col, idx)]


def cylinder(radius, length, T, color, close_top, slant):
    step = F(1) / F(T) * TWO_PI
    a = np.arange(T, dtype=F) * step
    h = (a + step * F(0.5)).astype(F)
    u = np.concatenate([[F(0)], np.cumsum(np.full(T - 1, F(1) / F(T), F), dtype=F)])
    half_u = F(0.5) / F(T)
    r = F(radius)
    rim = np.stack([r * np.cos(a), np.zeros(T, F), r * np.sin(a)], axis=-1)
    mid = np.stack([r * np.cos(h), np.zeros(T, F), r * np.sin(h)], axis=-1)
    up = np.array([slant, length, 0], F)
    pos = np.stack([rim, rim + up, mid, mid + up], axis=1).reshape(-1, 3).astype(F)
    tex = np.stack([np.stack([u, np.zeros(T, F)], -1), np.stack([u, np.ones(T, F)], -1),
                    np.stack([u + half_u, np.zeros(T, F)], -1),
                    np.stack([u + half_u, np.ones(T, F)], -1)], axis=1).reshape(-1, 2)
    nrm = normalized(pos)
    pos = np.vstack([pos, [(0, 0, 0)]])
    nrm = np.vstack([nrm, [(0, -1, 0)]])
    tex = np.vstack([tex, [(1, 1)]])
    if close_top:
        pos = np.vstack([pos, [(slant, length, 0)]])
        nrm = np.vstack([nrm, [(0, 1, 0)]])
        tex = np.vstack([tex, [(0, 0)]])
    end = 4 * T
    idx = []
    for k in range(0, end - 2, 2):
        idx += [k + 2, k, k + 1, k + 2, k + 1, k + 3]
    idx += [0, end - 2, end - 1, 0, end - 1, 1]
    for k in range(0, end - 2, 2):
        idx += [end, k, k + 2]
    idx += [end, end - 2, 0]
    if close_top:
        for k in range(0, end - 2, 2):
            idx += [k + 1, end + 1, k + 3]
        idx += [end - 1, end + 1, 1]
    return [shape(pos, nrm, tex, np.tile(color, (len(pos), 1)), idx)]


def cone(radius, length, T, color_top, color_bottom, slant):
    step = TWO_PI / F(T)
    a = np.arange(T, dtype=F) * step
    angles = np.stack([a, (a + step * F(0.5)).astype(F)], axis=1).reshape(-1)
    r = F(radius)
    pos = np.stack([r * np.cos(angles), np.zeros(2 * T, F), r * np.sin(angles)], -1).astype(F)
    nrm = normalized(pos)
    pos = np.vstack([pos, [(slant, length, 0), (0, 0, 0)]])
    nrm = np.vstack([nrm, [(0, 1, 0), (0, -1, 0)]])
    col = np.vstack([np.tile(color_top, (2 * T + 1, 1)), [color_bottom]])
    tip, bottom = 2 * T, 2 * T + 1
    idx = []
    for i in range(2 * T - 1):
        idx += [i, tip, i + 1]
    idx += [tip - 1, tip, 0]
    for i in range(2 * T - 1):
        idx += [bottom, i, i + 1]
    idx += [bottom, tip - 1, 0]
    return [shape(pos, nrm, None, col, idx)]


def arrow(shaft_segments, head_segments, height, shaft_height, shaft_radius, head_radius,
          shaft_color, head_color):
    shaft = cylinder(shaft_radius, shaft_height, shaft_segments, shaft_color, False, 0)
    head = cone(head_radius, F(height) - F(shaft_height), head_segments, head_color,
                shaft_color, 0)
    head[0]['pos'][:, 1] += F(shaft_height)
    return shaft + head


WHITE = (255, 255, 255, 255)
CASES = [
    ('cube', 'cube-1', cube, (1.0,)),
    ('cube', 'cube-2.5', cube, (2.5,)),
    ('sphere', 'sphere-5-16-16', sphere, (5.0, 16, 16)),
    ('sphere', 'sphere-2-3-4', sphere, (2.0, 3, 4)),
    ('sphere', 'sphere-1-0-1', sphere, (1.0, 0, 1)),
    ('sphere', 'sphere-clamp-200', sphere, (3.0, 200, 200)),
    ('sphere', 'sphere-clamp-5000', sphere, (0.5, 5000, 10)),
    ('plane', 'plane-3', plane, (3.0, (0x11, 0x22, 0x33, 0x44))),
    ('hill', 'hill-waves', hill_plane, ((2.0, 3.0), (4, 5), 1.5, (2.0, 1.0), (2.0, 3.0))),
    ('hill', 'hill-flat', hill_plane, ((1.0, 1.0), (3, 2), 0.0, (0.0, 0.0), (1.0, 1.0))),
    ('hill', 'hill-one-hill', hill_plane, ((0.5, 2.0), (6, 3), -0.75, (0.005, 3.0), (4.0, 0.5))),
    ('cylinder', 'cylinder-open', cylinder, (2.0, 3.0, 8, (10, 20, 30, 40), False, 0.0)),
    ('cylinder', 'cylinder-closed', cylinder, (0.75, 1.5, 5, (200, 100, 50, 25), True, 0.5)),
    ('cone', 'cone-7', cone, (1.5, 2.0, 7, (1, 2, 3, 4), (250, 240, 230, 220), 0.25)),
    ('arrow', 'arrow-6-5', arrow, (6, 5, 4.0, 3.0, 0.2, 0.5, (9, 8, 7, 6), (90, 80, 70, 60))),
]


def flat(args):
    out = []
    for a in args:
        if isinstance(a, tuple):
            out += flat(a)
        elif isinstance(a, bool):
            out.append(str(int(a)))
        else:
            out.append(repr(a))
    return out


def main():
    out = sys.argv[1]
    with open(os.path.join(out, 'cases.txt'), 'w') as manifest:
        for function, case_id, build, args in CASES:
            buffers = build(*[np.array(a, np.uint8) if isinstance(a, tuple) and len(a) == 4
                              and all(isinstance(x, int) for x in a) else a for a in args])
            manifest.write(' '.join([function, case_id, str(len(buffers))] + flat(args)) + '\n')
            for b, buf in enumerate(buffers):
                for kind, values in buf.items():
                    if values is not None:
                        values.astype(values.dtype.newbyteorder('<')).tofile(
                            os.path.join(out, '%s-%d.%s' % (case_id, b, kind)))


if __name__ == '__main__':
    main()
