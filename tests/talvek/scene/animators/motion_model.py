#!/usr/bin/python3
"""Reference model of the motion animators: a node flown around a circle, along a segment, along
a closed Hermite spline through points, and turned by a steady rotation. Written from the rules
of the animators with numpy, never from the engine's code. Times are unsigned 32-bit
milliseconds; where the rules compute in single precision the model does too.

Usage: motion_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    circle <id> <start> <centre x y z> <radius> <speed> <direction x y z>
    straight <id> <start x y z> <end x y z> <time for way> <loop 0|1> <start time>
    spline <id> <start time> <speed> <tightness> <count> <point x y z>...
    rotation <id> <start time> <step x y z w> <node rotation x y z w>
    at <id> <time> <x> <y> <z> [<w>]

An "at" line gives where the animator of that id puts its node (or, for a rotation, the node's
rotation after the animator ran at each of the times in order).
"""

import math
import os
import sys

import numpy as np

F = np.float32
U32 = 1 << 32


def elapsed(now, start):
    return (now - start) % U32


def normalized(v):
    v = np.asarray(v, dtype=np.float64)
    length = math.sqrt(float(np.dot(v, v)))
    return v if length == 0 else v / length


# Fly circle: the normal's plane is spanned by V = n x (50, 0, 0) (n x (0, 50, 0) when n has no
# y) and U = n x V, both unit length; the angle is (now - start) x speed in floats.
def circle_position(start, centre, radius, speed, direction, now):
    n = normalized(direction)
    other = (50.0, 0.0, 0.0) if n[1] != 0 else (0.0, 50.0, 0.0)
    v = normalized(np.cross(n, other))
    u = normalized(np.cross(n, v))
    t = float(F(elapsed(now, start)) * F(speed))
    return np.asarray(centre) + radius * (math.cos(t) * u + math.sin(t) * v)


# Fly straight: at the end once the time is over (without loop), else start + unit direction x
# fmod(e, time) x (length / time).
def straight_position(start, end, time_for_way, loop, start_time, now):
    start = np.asarray(start, dtype=np.float64)
    end = np.asarray(end, dtype=np.float64)
    e = elapsed(now, start_time)
    if time_for_way == 0 or (not loop and e >= time_for_way):
        return end
    way = end - start
    length = math.sqrt(float(np.dot(way, way)))
    direction = way / length if length else way
    along = float(np.fmod(F(e), F(time_for_way)))
    return start + direction * (along * (length / time_for_way))


# Follow spline: d = e x speed / 1000; segment floor(d) modulo n from point i to i + 1, tangents
# (p[i+1] - p[i-1]) x tightness and (p[i+2] - p[i]) x tightness, all indices around the closed
# list.
def spline_position(start_time, points, speed, tightness, now):
    pts = [np.asarray(p, dtype=np.float64) for p in points]
    n = len(pts)
    if n == 1:
        return pts[0]
    d = float(F(F(elapsed(now, start_time)) * F(speed)) * F(0.001))
    whole = math.floor(d)
    i = int(whole) % n
    u = d - whole
    p0, p1, p2, p3 = (pts[(i + k) % n] for k in (-1, 0, 1, 2))
    t1 = (p2 - p0) * tightness
    t2 = (p3 - p1) * tightness
    h1 = 2 * u ** 3 - 3 * u ** 2 + 1
    h2 = -2 * u ** 3 + 3 * u ** 2
    h3 = u ** 3 - 2 * u ** 2 + u
    h4 = u ** 3 - u ** 2
    return h1 * p1 + h2 * p2 + h3 * t1 + h4 * t2


# Rotation: the node's quaternion plus f x the step, component by component (in floats), where
# f = (now - last) / 10; the sum is then brought to unit length, since only its direction is a
# rotation. A call at the last time changes nothing.
def rotation_steps(start_time, step, rotation, times):
    step = np.asarray(step, dtype=F)
    q = np.asarray(rotation, dtype=F)
    last = start_time
    out = []
    for now in times:
        if now != last:
            f = F(F(elapsed(now, last)) / F(10))
            last = now
            total = (q + f * step).astype(F)
            length = math.sqrt(float(np.dot(total.astype(np.float64), total.astype(np.float64))))
            if length > 0 and math.isfinite(length):
                q = (total.astype(np.float64) / length).astype(F)
        out.append(q.copy())
    return out


def fmt(values):
    return " ".join(repr(float(v)) for v in values)


def main():
    outdir = sys.argv[1]
    lines = []

    circles = [
        ("xz", 0, (0, 0, 0), 10.0, 0.001, (0, 1, 0)),
        ("tilted", 500, (3, -2, 7), 4.5, 0.0031, (1, 2, -0.5)),
        ("ynormal0", 100, (1, 1, 1), 2.0, -0.002, (0, 0, 3)),
        ("xaxis", 0, (0, 5, 0), 1.0, 0.01, (1, 0, 0)),
        ("late", 4294967000, (0, 0, 0), 3.0, 0.001, (0, 1, 1)),
    ]
    for cid, start, centre, radius, speed, direction in circles:
        lines.append(f"circle {cid} {start} {fmt(centre)} {radius!r} {speed!r} {fmt(direction)}")
        for e in (0, 1, 250, 1571, 3142, 10000, 123456, 1000):
            now = (start + e) % U32
            lines.append(f"at {cid} {now} {fmt(circle_position(start, centre, radius, speed, direction, now))}")

    straights = [
        ("once", (0, 0, 0), (100, 100, 100), 10000, 0, 0),
        ("loop", (1, 2, 3), (-5, 8, 0.5), 700, 1, 200),
        ("short", (10, 0, 0), (10, 0, 4), 3, 1, 0),
        ("still", (2, 2, 2), (2, 2, 2), 100, 1, 0),
        ("instant", (0, 0, 0), (1, 2, 3), 0, 1, 50),
        ("wrap", (0, 0, 0), (0, 10, 0), 1000, 0, 4294967000),
    ]
    for sid, start, end, time, loop, start_time in straights:
        lines.append(f"straight {sid} {fmt(start)} {fmt(end)} {time} {loop} {start_time}")
        for e in (0, 1, time // 2 if time else 1, max(time - 1, 0), time, time + 1, 2 * time + 7,
                  5 * time + 333):
            now = (start_time + e) % U32
            lines.append(f"at {sid} {now} {fmt(straight_position(start, end, time, loop, start_time, now))}")

    splines = [
        ("square", 0, 1.0, 0.5, [(0, 0, 0), (10, 0, 0), (10, 0, 10), (0, 0, 10)]),
        ("two", 100, 1.0, 0.5, [(0, 0, 0), (10, 5, 10)]),
        ("fast", 0, 2.5, 0.3, [(1, 2, 3), (-4, 0, 2), (7, 7, -7), (0, 1, 0), (3, -3, 3)]),
        ("backwards", 1000, -1.5, 0.8, [(0, 0, 0), (5, 0, 0), (5, 5, 0)]),
        ("three", 0, 0.7, 0.0, [(0, 0, 0), (3, 1, 0), (-2, 4, 1)]),
    ]
    for pid, start_time, speed, tightness, points in splines:
        flat = " ".join(fmt(p) for p in points)
        lines.append(f"spline {pid} {start_time} {speed!r} {tightness!r} {len(points)} {flat}")
        for e in (0, 250, 999, 1000, 1500, 2000, 3333, 4000, 7777, 12345, 100000):
            now = (start_time + e) % U32
            lines.append(f"at {pid} {now} {fmt(spline_position(start_time, points, speed, tightness, now))}")

    half = math.sin(0.15)
    rotations = [
        ("eulerx", 0, (half, 0.0, 0.0, math.cos(0.15)), (0, 0, 0, 1),
         list(range(10, 2001, 10))),
        ("uneven", 5, (0.01, -0.02, 0.03, 0.999), (0.1, 0.2, 0.3, math.sqrt(0.86)),
         [5, 6, 9, 9, 40, 41, 1000, 1003, 5000]),
        ("long", 0, (0.0, 0.05, 0.0, 0.99875), (0, 0, 0, 1), list(range(1, 10001))),
        ("opposite", 0, (-0.6, 0.0, 0.0, -0.8), (0.6, 0.0, 0.0, 0.8), [10, 15, 35, 45]),
    ]
    for rid, start_time, step, rotation, times in rotations:
        lines.append(f"rotation {rid} {start_time} {fmt(step)} {fmt(rotation)}")
        for now, q in zip(times, rotation_steps(start_time, step, rotation, times)):
            lines.append(f"at {rid} {now} {fmt(q)}")

    with open(os.path.join(outdir, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
