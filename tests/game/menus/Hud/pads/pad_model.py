#!/usr/bin/env python3
"""The two HUD touch pads, modelled from their formulas alone.

Reads one question a line from the file it is given (stdin without one) and writes one answer a
line:
  axes <dead> <max> <width> <kx> <ky>   the move pad's axes for a knob offset (kx, ky) from its
                                        rest point; dead or max -1 take their defaults (0, and
                                        half the pad width by an integer shift). Answers "ax ay".
  tap <sx> <sy> <rx> <ry>               whether a click that began at (sx, sy) and was released
                                        at (rx, ry) is a tap (1) or a drag (0), then the release
                                        point in whole units: "tap x y".
  taps <t0> <t1> ...                    times (ms from the pad's creation) at which taps are read;
                                        answers 1 or 0 for each: a double tap or not.
"""
import math
import sys

TAP_SLOP = 4
DOUBLE_TAP_MS = 200


def axes(dead, maximum, width, kx, ky):
    if dead == -1:
        dead = 0
    if maximum == -1:
        maximum = width >> 1
    if maximum <= dead:
        return 0.0, 0.0
    length = math.hypot(kx, ky)
    pulled = length - dead
    if pulled <= 0:
        pulled = 0.0
    if pulled > maximum:
        pulled = float(maximum)
    if length == 0:
        return 0.0, 0.0
    span = maximum - dead
    return pulled * (kx / length) / span, pulled * (ky / length) / span


def tap(sx, sy, rx, ry):
    x, y = math.trunc(rx), math.trunc(ry)
    dx, dy = math.trunc(sx - x), math.trunc(sy - y)
    return (1 if abs(dx) <= TAP_SLOP and abs(dy) <= TAP_SLOP else 0), x, y


def taps(times):
    answers = []
    last = 0
    for t in times:
        answers.append(1 if t - last <= DOUBLE_TAP_MS else 0)
        last = t
    return answers


def main():
    source = open(sys.argv[1]) if len(sys.argv) > 1 else sys.stdin
    for line in source:
        words = line.split()
        if not words:
            continue
        kind, values = words[0], words[1:]
        if kind == "axes":
            dead, maximum, width = (int(v) for v in values[:3])
            kx, ky = (float(v) for v in values[3:5])
            print("%.9g %.9g" % axes(dead, maximum, width, kx, ky))
        elif kind == "tap":
            print("%d %d %d" % tap(*(float(v) for v in values)))
        elif kind == "taps":
            print(" ".join(str(a) for a in taps([int(v) for v in values])))
        else:
            sys.exit("pad_model.py: unknown question " + kind)


if __name__ == "__main__":
    main()
