#!/usr/bin/python3
"""Reference model of the Collada light, camera and billboard nodes, written with numpy float32
from the rules that set them up: the light's colours and parameters from a light record, the
camera's projection from a camera record and the document's up axis, and a billboard's absolute
transformation.

Usage: collada_nodes_model.py CASES

CASES holds one case a line; the model prints one answer a line, in the same order. Numbers are
decimal floats (nan and inf allowed); matrices are 16 numbers in storage order (element 4r + c;
the translation in 12-14; read column by column as the usual column-vector matrix).

    light <kind> <r> <g> <b> <a> <intensity> <n> <n extra floats>
        -> <type> <ambient rgba> <diffuse rgba> <specular rgba> <attenuation xyz> <outer cone>
           <falloff> <box min xyz max xyz> <culling>
    camera <up axis> <orthographic> <fov or mag> <aspect> <near> <far>
        -> <orthographic 0/1> <fovy> <aspect> <mag or -> <near> <far> <up xyz> <projection 16>
    billboard <mode> <facing> <front xyz> <axis xyz> <camera position xyz> <parent 16>
              <relative 16> <view 16>
        -> <absolute 16>

Light types: 0 point, 1 spot, 2 directional, 3 ambient. A camera on no scene manager keeps the
aspect ratio 4/3 unless it is orthographic; "-" marks the magnification of a perspective camera,
which nothing sets.
"""

import sys

import numpy as np

F = np.float32
MAX_FLOAT = np.finfo(np.float32).max

# A new light.
LIGHT_DEFAULTS = {"type": 0, "ambient": [0, 0, 0, 1], "diffuse": [1, 1, 1, 1],
                  "specular": [1, 1, 1, 1], "attenuation": [1, 0, 0], "radius": MAX_FLOAT,
                  "outer": 45, "falloff": 2}
# A new camera.
FOVY, ASPECT, NEAR, FAR, UP = F(1.2566371), F(1.3333334), F(1), F(3000), [0, 1, 0]


def text(value):
    return "%.9g" % float(value)


def floats(words):
    return [F(float(w)) for w in words]


def light(words):
    kind = int(words[0])
    colour = [F(int(w)) for w in words[1:5]]
    intensity = F(float(words[5]))
    extras = floats(words[7:7 + int(words[6])])
    out = {k: (list(v) if isinstance(v, list) else v) for k, v in LIGHT_DEFAULTS.items()}
    f = intensity / F(255)
    c = [channel * f for channel in colour]
    out["specular"] = c
    if kind == 0:
        out.update(type=3, ambient=c, diffuse=[0] * 4, specular=[0] * 4)
    elif kind == 1:
        out.update(type=0, diffuse=c)
        if len(extras) >= 3:
            out["attenuation"] = extras[:3]
    elif kind == 2:
        out.update(type=1, diffuse=c)
        if len(extras) >= 5:
            out.update(attenuation=extras[:3], outer=extras[3], falloff=extras[4])
    elif kind == 3:
        out.update(type=2, diffuse=c)
    # The box and culling follow the type; the radius stays the unbounded default.
    box, culling = [-1, -1, -1, 1, 1, 1], 0
    if out["type"] == 2:
        box = [0] * 6
    numbers = out["ambient"] + out["diffuse"] + out["specular"] + out["attenuation"] + \
        [out["outer"], out["falloff"]] + box
    return " ".join([str(out["type"])] + [text(v) for v in numbers] + [str(culling)])


def zero16():
    return [F(0)] * 16


def perspective(fovy, aspect, n, f):
    m = zero16()
    with np.errstate(all="ignore"):
        s = F(np.float64(1) / np.tan(np.float64(fovy) / 2))
        m[0] = s / aspect
        m[5] = s
        m[10] = f / (f - n)
        m[11] = F(1)
        m[14] = -n * f / (f - n)
    return m


def ortho(w, h, n, f):
    m = zero16()
    with np.errstate(all="ignore"):
        m[0] = F(2) / w
        m[5] = F(2) / h
        m[10] = F(1) / (f - n)
        m[14] = n / (n - f)
        m[15] = F(1)
    return m


def camera(words):
    up_axis, orthographic = int(words[0]), int(words[1]) != 0
    value, aspect, n, f = floats(words[2:6])
    up = {0: [1, 0, 0], 1: [0, 1, 0], 2: [0, 0, 1]}.get(up_axis, UP)
    if not (aspect > 0 and np.isfinite(aspect)):
        aspect = F(1)
    with np.errstate(all="ignore"):
        if orthographic:
            fovy, mag = FOVY, value / aspect
            projection = ortho(F(2) * mag * aspect, F(2) * mag, n, f)
        else:
            fovy, mag = F(2) * np.arctan(np.tan(value * F(0.017453292) * F(0.5)) / aspect), None
            aspect = ASPECT
            projection = perspective(fovy, aspect, n, f)
    out = [str(int(orthographic)), text(fovy), text(aspect), "-" if mag is None else text(mag),
           text(n), text(f)] + [text(v) for v in up] + [text(v) for v in projection]
    return " ".join(out)


def column_matrix(storage):
    """The column-vector matrix of 16 stored elements."""
    return np.array(storage, dtype=F).reshape(4, 4).T


def storage(matrix):
    return list(matrix.T.reshape(16))


def normalize(v):
    length_sq = F(np.dot(v, v))
    return v if length_sq == 0 else (v / np.sqrt(length_sq)).astype(F)


def columns(x, y, z):
    m = np.identity(4, dtype=F)
    m[:3, 0], m[:3, 1], m[:3, 2] = x, y, z
    return m


def quaternion_matrix(angle, axis):
    """The rotation matrix of the quaternion (axis sin(angle/2), cos(angle/2)), in the layout
    the scene nodes use: the transpose of the quaternion's own matrix M, whose elements are
    M[0] = 1 - 2Y^2 - 2Z^2, M[1] = 2XY + 2ZW, M[2] = 2XZ - 2YW, M[4] = 2XY - 2ZW,
    M[5] = 1 - 2X^2 - 2Z^2, M[6] = 2YZ + 2XW, M[8] = 2XZ + 2YW, M[9] = 2YZ - 2XW,
    M[10] = 1 - 2X^2 - 2Y^2, M[15] = 1."""
    s, w = np.sin(F(0.5) * angle), np.cos(F(0.5) * angle)
    x, y, z = axis * s
    m = zero16()
    m[0], m[1], m[2] = 1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w
    m[4], m[5], m[6] = 2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * z * y + 2 * x * w
    m[8], m[9], m[10] = 2 * x * z + 2 * y * w, 2 * z * y - 2 * x * w, 1 - 2 * x * x - 2 * y * y
    m[15] = F(1)
    transposed = [m[4 * (i % 4) + i // 4] for i in range(16)]
    return column_matrix(transposed)


def billboard(words):
    mode, facing = int(words[0]), int(words[1])
    numbers = np.array(floats(words[2:]), dtype=F)
    front, axis, camera_position = numbers[0:3], numbers[3:6], numbers[6:9]
    parent = column_matrix(numbers[9:25])
    relative = column_matrix(numbers[25:41])
    view = numbers[41:57]
    p0 = parent.copy()
    p0[:3, 3] = 0
    pp = parent[:3, 3]
    right = np.array([view[0], view[4], view[8]], dtype=F)
    up = np.array([view[1], view[5], view[9]], dtype=F)
    forward = np.array([view[2], view[6], view[10]], dtype=F)
    a = normalize(p0[:3, :3] @ front)
    b = normalize(p0[:3, :3] @ axis)
    c = normalize(np.cross(b, a))
    d = normalize(np.cross(a, c))
    w = -forward if facing == 2 else normalize(camera_position - pp)
    if mode == 2:
        f = normalize(np.cross(np.cross(b, w), b))
        g = normalize(np.cross(c, b))
        angle = np.arccos(np.clip(F(np.dot(f, g)), F(-1), F(1)))
        if not np.dot(np.cross(f, g), b) > 0:
            angle = -angle
        turn = quaternion_matrix(angle, b)
    else:
        if facing == 2:
            r, u = right, up
        else:
            r = -normalize(np.cross(w, up))
            u = normalize(np.cross(w, r))
        frame = columns(c, d, a)
        if abs(np.linalg.det(frame.astype(np.float64))) <= 1e-6:
            turn = np.zeros((4, 4), dtype=F)
        else:
            turn = columns(r, u, w) @ np.linalg.inv(frame.astype(np.float64)).astype(F)
    translation = np.identity(4, dtype=F)
    translation[:3, 3] = pp
    # Affine products: the bottom row of each factor counts as (0, 0, 0, 1).
    placed = translation
    for factor in (turn, p0, relative):
        affine = factor.copy()
        affine[3, :] = [0, 0, 0, 1]
        placed = placed @ affine
    return " ".join(text(v) for v in storage(placed))


def main():
    models = {"light": light, "camera": camera, "billboard": billboard}
    with open(sys.argv[1]) as cases:
        for line in cases:
            words = line.split()
            if words:
                print(models[words[0]](words[1:]))


if __name__ == "__main__":
    main()
