#!/usr/bin/python3
"""Which ground pixels a point-lit box shadows, by projecting from the light (numpy).

A camera at height H above the origin looks straight down with a vertical field of view F
(aspect 1) onto the ground y = 0; the box [lo, hi] stands above it; a point light at L. For each
pixel centre of a W x W frame the ray from the camera meets the box or the ground; a ground point
is shadowed when the segment from it to the light passes through the box. With the up vector +z
the engine's look-at (x = forward cross up) puts world -x to the right of the screen and +z up.

Each case line: W H F Lx Ly Lz lox loy loz hix hiy hiz. The answer: one word per pixel, row by
row from the bottom, "b" box, "s" shadowed ground, "g" lit ground, and "e" for a pixel whose 3 x 3
neighbourhood is not all one class (an edge, left unchecked).
"""
import sys

import numpy as np


def segment_hits_box(p, q, lo, hi):
    d = q - p
    with np.errstate(divide="ignore", invalid="ignore"):
        t1 = (lo - p) / d
        t2 = (hi - p) / d
    tmin = np.nanmax(np.where(np.isfinite(t1), np.minimum(t1, t2), -np.inf), axis=-1)
    tmax = np.nanmin(np.where(np.isfinite(t1), np.maximum(t1, t2), np.inf), axis=-1)
    inside_parallel = np.all(np.where(d == 0, (p >= lo) & (p <= hi), True), axis=-1)
    return inside_parallel & (tmax >= np.maximum(tmin, 0)) & (tmin <= 1)


def classify(w, h, fov, light, lo, hi):
    t = np.tan(fov / 2)
    c = (np.arange(w) + 0.5) / w * 2 - 1
    u, v = np.meshgrid(c, c)
    direction = np.stack([-u * t, -np.ones_like(u), v * t], axis=-1)
    eye = np.array([0.0, h, 0.0])
    eyes = np.broadcast_to(eye, direction.shape)
    far = eyes + direction * (h * 2)
    box = segment_hits_box(eyes, far, lo, hi)
    ground = eyes + direction * h  # y = 0
    shadow = segment_hits_box(ground, np.broadcast_to(light, ground.shape), lo, hi)
    cls = np.where(box, "b", np.where(shadow, "s", "g"))
    out = cls.copy()
    for y in range(w):
        for x in range(w):
            block = cls[max(y - 1, 0):y + 2, max(x - 1, 0):x + 2]
            if np.any(block != cls[y, x]):
                out[y, x] = "e"
    return out


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            n = line.split()
            if not n:
                continue
            w = int(n[0])
            h, fov = float(n[1]), float(n[2])
            light = np.array([float(x) for x in n[3:6]])
            lo = np.array([float(x) for x in n[6:9]])
            hi = np.array([float(x) for x in n[9:12]])
            print(" ".join(classify(w, h, fov, light, lo, hi).ravel()))


if __name__ == "__main__":
    main()
