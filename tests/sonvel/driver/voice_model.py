#!/usr/bin/python3
"""A model of the mixer voice's arithmetic, written apart from the engine: the 3D gains in
single precision as the voice computes them, and the Q14 interpolation and pan of a mono voice.

  voice_model.py gains      < cases.json   one line "distance cone left right doppler" a case
  voice_model.py interpolate samples.s16 step gain_left gain_right frames
                                           the accumulator of one mix, "left right" a line
"""
import json
import math
import sys

import numpy as np

f32 = np.float32
FLT_MAX = float(np.finfo(np.float32).max)


def length(v):
    return f32(np.sqrt(f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2])))


def q14_gain(g):
    if math.isnan(g):
        return 16384
    g = min(max(float(g), 0.0), 2.0)
    return int(f32(g) * f32(16384))


def distance_gain(c, lst):
    pos = np.array(c["position"], dtype=f32)
    vec = pos if c["relative"] else pos - np.array(lst["position"], dtype=f32)
    d = length(vec)
    ref, mx, r = f32(c["ref"]), f32(c["max"]), f32(c["rolloff"])
    model = lst["model"]
    clamp = model in (2, 4, 6)
    if clamp:
        d = min(max(d, ref), mx)
    if model in (1, 2):
        den = f32(ref + f32(r * f32(d - ref)))
        return q14_gain(1.0 if den <= 0 else f32(ref / den))
    if model in (3, 4):
        span = f32(mx - ref)
        if span <= 0:
            return q14_gain(1.0)
        return q14_gain(max(f32(0), f32(1) - f32(f32(r * f32(d - ref)) / span)))
    if model in (5, 6):
        if not (r > 0 and ref > 0):
            return q14_gain(1.0)
        ratio = float(f32(d / ref))
        return q14_gain(math.inf if ratio == 0 else f32(math.pow(ratio, -float(r))))
    return 16384


def cone_gain(c, lst):
    direction = np.array(c["direction"], dtype=f32)
    if c["inner"] >= 360 or not direction.any():
        return 16384
    pos = np.array(c["position"], dtype=f32)
    to_l = -pos if c["relative"] else np.array(lst["position"], dtype=f32) - pos
    denom = f32(length(direction) * length(to_l))
    if denom == 0:
        return 16384
    cosine = float(f32(np.dot(direction, to_l)) / denom)
    cosine = min(1.0, max(-1.0, cosine))
    a = math.degrees(math.acos(cosine))
    inner, outer = c["inner"] / 2, c["outer"] / 2
    if a <= inner:
        return 16384
    if a >= outer:
        return q14_gain(c["outer_gain"])
    return q14_gain((outer - a + c["outer_gain"] * (a - inner)) / (outer - inner))


def pan(c, lst):
    pos = np.array(c["position"], dtype=f32)
    x = 0.0
    if c["relative"]:
        d = length(pos)
        if d != 0:
            x = float(pos[0] / d)
    else:
        vec = pos - np.array(lst["position"], dtype=f32)
        side = np.cross(np.array(lst["at"], dtype=f32), np.array(lst["up"], dtype=f32))
        lengths = float(length(vec) * length(side))
        if lengths != 0:
            x = float(np.dot(vec, side)) / lengths
    x = min(1.0, max(-1.0, x))
    right = math.sqrt((x + 1) / 2)
    left = math.sqrt(1 - right * right)
    return int(left * 16384), int(right * 16384)


def doppler(c, lst):
    factor = lst["doppler"]
    if not factor > 0:
        return 16384
    speed = lst["speed"] / factor
    pos = np.array(c["position"], dtype=f32)
    to_l = -pos if c["relative"] else np.array(lst["position"], dtype=f32) - pos
    L = float(length(to_l)) * speed
    vs = float(np.dot(to_l, np.array(c["velocity"], dtype=f32)))
    vl = 0.0 if c["relative"] else float(np.dot(to_l, np.array(lst["velocity"], dtype=f32)))
    if not L - vs > 0:
        return 16384
    f = (vs - min(vl, L)) / (L - vs) + 1
    if f > 2.9:
        return 47513
    if f < 0.001:
        return 16
    return int(f * 16384)


def gains():
    for case in json.load(sys.stdin):
        c, lst = case["emitter"], case["listener"]
        left, right = pan(c, lst)
        print(distance_gain(c, lst), cone_gain(c, lst), left, right, doppler(c, lst))


def interpolate(path, step, gain_left, gain_right, frames):
    x = np.fromfile(path, dtype="<i2").astype(np.int64)
    p = np.arange(frames, dtype=np.int64) * step
    k = p >> 14
    s = x[k] + (((p & 16383) * (x[k + 1] - x[k])) >> 14)
    for v in s:
        print((gain_left * v) >> 14, (gain_right * v) >> 14)


if __name__ == "__main__":
    if sys.argv[1] == "gains":
        gains()
    else:
        interpolate(sys.argv[2], *map(int, sys.argv[3:7]))
