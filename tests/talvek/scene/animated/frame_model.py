#!/usr/bin/python3
"""Reference model of the frame an animated mesh node shows: the frame loop clamped to the
mesh's frames, the loop's begin time from the frame set, and the frame at a later time, looping
or standing at the end (then telling the end callback). Written with numpy in 32-bit floats, as
the node stores its speed and frames.

Usage: frame_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    frame <frames> <begin> <end> <fps> <looping 0|1> <set frame or none> <after ms>
          <start> <end frame> <frame> <notified 0|1>

A node over a mesh of <frames> frames is made at time NOW, given the speed in frames per second,
the loop mode and the loop <begin>..<end>, then (unless none) the frame set, all at NOW; it then
animates at NOW + <after ms>. It shows <frame> of the loop <start>..<end frame>; <notified>
tells whether that step told the end callback. Speeds of 0, NaN and infinities count as 0.
Steps within a thousandth of a frame of the loop's end are left out: fused multiply-adds may
land them on either side.
"""

import os
import sys

import numpy as np

NOW = 10000
F = np.float32
I64_MAX = 2**63 - 1


def saturating_ms(value):
    """A float32 count of milliseconds truncated toward zero, saturating in 64 bits."""
    if np.isnan(value) or value <= -9.2e18:
        return -(2**63)
    if value >= 9.2e18:
        return I64_MAX
    return int(value)  # int() truncates toward zero


class Node:
    def __init__(self, frames, fps, looping):
        self.frames = frames
        speed = F(fps) * F(0.001)
        self.speed = speed if np.isfinite(speed) else F(0)
        self.looping = looping
        self.set_loop(0, frames)

    def set_loop(self, begin, end):
        top = max(self.frames - 1, 0)
        clamp = lambda v, lo, hi: min(max(v, lo), hi)  # noqa: E731
        if end < begin:
            self.start = clamp(end, 0, top)
            self.end = clamp(begin, self.start, top)
        else:
            self.start = clamp(begin, 0, top)
            self.end = clamp(end, self.start, top)
        self.set_frame(F(self.start))

    def set_frame(self, frame):
        start, end = F(self.start), F(self.end)
        self.current = end if frame > end else (frame if frame >= start else start)
        offset = 0 if self.speed == 0 else saturating_ms((self.current - start) / self.speed)
        self.begin = (NOW - offset) % 2**32

    def frame_at(self, t):
        """The frame and whether the end callback is told; None when too near the end to say."""
        if self.start == self.end or self.speed == 0:
            return F(self.start), False
        elapsed = (t - self.begin) % 2**32
        if self.looping:
            length = abs(saturating_ms(F(self.end - self.start) / self.speed))
            first = self.start if self.speed > 0 else self.end
            if length == 0:
                return F(first), False
            return F(first) + self.speed * F(elapsed % length), False
        forward = self.speed > 0
        frame = F(self.start if forward else self.end) + self.speed * F(elapsed)
        edge = F(self.end if forward else self.start)
        if abs(float(frame) - float(edge)) < 1e-3:
            return None
        if (frame > edge) if forward else (frame < edge):
            return edge, True
        return frame, False


def main():
    np.seterr(all="ignore")  # speeds overflow to infinity as in 32-bit floats
    out = sys.argv[1]
    lines = []
    loops = [(11, 0, 10), (20, 10, 2), (20, 5, 99), (20, -4, 3), (3, 0, 2), (1, 0, 0), (0, 2, 9),
             (300, 17, 250)]
    speeds = [25.0, -25.0, 7.5, -60.0, 1000.0, 2000.0, -2000.0, 0.0, 1e-40, 3e38,
              float("nan"), float("inf"), float("-inf")]
    set_frames = [None, 0.0, 4.25, 99.0, -3.0]
    afters = [0, 1, 40, 100, 333, 399, 400, 401, 1000, 65537, 2**31, 2**32 - 1]
    for frames, begin, end in loops:
        for fps in speeds:
            for looping in (True, False):
                for set_frame in set_frames:
                    for after in afters:
                        node = Node(frames, fps, looping)
                        node.set_loop(begin, end)
                        if set_frame is not None:
                            node.set_frame(F(set_frame))
                        result = node.frame_at((NOW + after) % 2**32)
                        if result is None:
                            continue
                        frame, notified = result
                        lines.append("frame %d %d %d %r %d %s %d %d %d %.9g %d" % (
                            frames, begin, end, fps, looping,
                            "none" if set_frame is None else repr(set_frame), after,
                            node.start, node.end, float(frame), notified))
    with open(os.path.join(out, "cases.txt"), "w") as manifest:
        manifest.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
