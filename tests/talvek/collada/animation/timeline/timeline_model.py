#!/usr/bin/python3
"""Reference model of a timeline controller, written with numpy float32 from the controller's
rules: the device time in seconds, the step scaled since the previous update, the boundary of the
range in the direction of play, the wrap by fmod when looping, the hold at the end otherwise, the
end callback, and the clip and range operations that reset the time.

Usage: timeline_model.py SCRIPT

SCRIPT holds one operation a line. "scenario NAME" starts a new controller (looping, scale 1,
range [0, 0], no clip library, no end callback); the other lines act on the current one:

    clips PATH             the clip library: the "clips" list of read_data.py's JSON at PATH
    callback ACTION        the end callback (cleared by "none"); each call is counted, then the
                           action runs: "count" (nothing more), "jump MS", "clip INDEX",
                           "loop 0|1"
    update MS              update at that device time
    jump MS                jumpTo
    clip INDEX             setClip by index
    clipname NAME          setClip by name
    range START END 0|1    setRange, with or without the jump
    init START END         the range in milliseconds alone
    loop 0|1               setLoop
    scale BITS             setScale, the float as 8 hex digits of its bits
    query INDEX            the clip queries of one index and of the current clip
    find NAME              getClipIndex

Each line but "scenario" answers one line, the state after the operation:

    time=<current ms> calls=<end callbacks so far> end=<0|1> range=<start>,<end>
    clip=<current clip index> [ret=<index>]

"clipname" adds the index it returned; "query" answers "count=<n> start=<ms> end=<ms>
length=<ms> name=<name or -> current=<start>,<end>,<length>,<index>"; "find" answers
"index=<i>".

Rules beyond the plain arithmetic (bad input and limits):
- A clip index outside [0, count), or any index without clips, reads as no clip: setClip changes
  nothing; the queries answer 0 (the name "-"); the current clip index is -1. A library without
  clips counts as no library (setRange then sets the range).
- A step whose new time is not a finite float (NaN or infinite scale, times past the floats)
  moves nothing; the device time is still taken as the previous one.
- Seconds to milliseconds truncate toward zero and hold at the 32-bit limits.
- Clip lengths and range lengths are taken from the exact difference (no 32-bit overflow); a
  length returned as an integer holds at the 32-bit limits.
"""

import json
import struct
import sys

import numpy as np

np.seterr(all='ignore')

F = np.float32
THOUSAND = F(1000)
INT_MAX = 2 ** 31 - 1
INT_MIN = -2 ** 31


def float_of_bits(text):
    return F(struct.unpack('<f', struct.pack('<I', int(text, 16)))[0])


def to_seconds(ms):
    # The integer rounded to single precision, then divided in single precision.
    return F(ms) / THOUSAND


def to_ms(seconds):
    value = seconds * THOUSAND
    if value >= F(2.0 ** 31):
        return INT_MAX
    if value <= F(-2.0 ** 31):
        return INT_MIN
    return int(value)


def held(value):
    return max(INT_MIN, min(INT_MAX, value))


class Timeline:
    def __init__(self):
        self.current = 0
        self.range_start = 0
        self.range_end = 0
        self.loop = True
        self.start_s = F(0)
        self.length_s = F(0)
        self.last_device = F(0)
        self.time_s = F(0)
        self.scale = F(1)
        self.clips = None
        self.clip_index = 0
        self.ended = False
        self.started = False
        self.calls = 0
        self.action = None

    # ---- Clips ----

    def clip(self, index):
        if self.clips and 0 <= index < len(self.clips):
            return self.clips[index]
        return None

    def count(self):
        return len(self.clips) if self.clips else 0

    def start_of(self, index):
        c = self.clip(index)
        return c["start"] if c else 0

    def end_of(self, index):
        c = self.clip(index)
        return c["end"] if c else 0

    def length_of(self, index):
        c = self.clip(index)
        return held(c["end"] - c["start"]) if c else 0

    def name_of(self, index):
        c = self.clip(index)
        return c["id"] if c else None

    def index_of(self, name):
        for i in range(self.count()):
            n = self.name_of(i)
            # strcasecmp in the C locale: ASCII letters alone fold.
            if n is not None and n.encode().lower() == name.encode().lower():
                return i
        return -1

    def current_index(self):
        return self.clip_index if self.clip(self.clip_index) else -1

    # ---- Operations ----

    def jump_to(self, ms):
        self.current = ms
        self.time_s = to_seconds(ms)
        self.ended = False
        self.started = False

    def set_clip(self, index):
        if not self.clip(index):
            return
        self.clip_index = index
        self.range_start = self.start_of(index)
        self.range_end = self.end_of(index)
        self.current = self.range_start
        self.start_s = to_seconds(self.range_start)
        self.time_s = self.start_s
        self.length_s = to_seconds(self.range_end - self.range_start)
        self.ended = False
        self.started = False

    def set_clip_by_name(self, name):
        index = self.index_of(name)
        if index >= 0:
            self.set_clip(index)
        return index

    def set_range(self, start, end, jump):
        if self.count() == 0:
            self.range_end = end
            self.range_start = start
            self.start_s = to_seconds(start)
            self.length_s = to_seconds(end - start)
        if jump:
            self.jump_to(self.range_start)

    def end_callback(self):
        if self.action is None:
            return
        self.calls += 1
        kind = self.action[0]
        if kind == "jump":
            self.jump_to(int(self.action[1]))
        elif kind == "clip":
            self.set_clip(int(self.action[1]))
        elif kind == "loop":
            self.loop = self.action[1] == "1"

    def update(self, device):
        t = to_seconds(device)
        if not self.started:
            self.started = True
            self.last_device = t
            step = F(0)
        else:
            step = (t - self.last_device) * self.scale
            self.last_device = t
            moved = self.time_s + step
            if not np.isfinite(moved):
                return
            self.time_s = moved
        if step >= 0:
            boundary = to_seconds(self.range_end)
            base = self.start_s
            passed = self.time_s > boundary
        else:
            boundary = to_seconds(self.range_start)
            base = self.start_s + self.length_s
            passed = self.time_s < boundary
        if not passed:
            self.current = to_ms(self.time_s)
            return
        if self.loop:
            if self.length_s == 0:
                self.time_s = base
            else:
                self.time_s = base + np.fmod(self.time_s - boundary, self.length_s)
            self.end_callback()
            self.current = to_ms(self.time_s)
            return
        self.time_s = boundary
        if self.ended:
            self.current = to_ms(boundary)
            return
        self.ended = True
        self.end_callback()
        self.current = to_ms(self.time_s)

    # ---- Answers ----

    def state(self):
        return "time=%d calls=%d end=%d range=%d,%d clip=%d" % (
            self.current, self.calls, 1 if self.ended else 0, self.range_start, self.range_end,
            self.current_index())

    def query(self, index):
        name = self.name_of(index)
        c = self.clip_index
        return "count=%d start=%d end=%d length=%d name=%s current=%d,%d,%d,%d" % (
            self.count(), self.start_of(index), self.end_of(index), self.length_of(index),
            "-" if name is None else name, self.start_of(c), self.end_of(c), self.length_of(c),
            self.current_index())


def run(lines):
    out = []
    timeline = None
    for line in lines:
        words = line.split()
        if not words:
            continue
        op, args = words[0], words[1:]
        if op == "scenario":
            timeline = Timeline()
            continue
        answer = None
        if op == "clips":
            with open(args[0]) as f:
                timeline.clips = json.load(f)["clips"]
        elif op == "callback":
            timeline.action = None if args[0] == "none" else args
        elif op == "update":
            timeline.update(int(args[0]))
        elif op == "jump":
            timeline.jump_to(int(args[0]))
        elif op == "clip":
            timeline.set_clip(int(args[0]))
        elif op == "clipname":
            index = timeline.set_clip_by_name(args[0])
            answer = timeline.state() + " ret=%d" % index
        elif op == "range":
            timeline.set_range(int(args[0]), int(args[1]), args[2] == "1")
        elif op == "init":
            timeline.range_start, timeline.range_end = int(args[0]), int(args[1])
        elif op == "loop":
            timeline.loop = args[0] == "1"
        elif op == "scale":
            timeline.scale = float_of_bits(args[0])
        elif op == "query":
            answer = timeline.query(int(args[0]))
        elif op == "find":
            answer = "index=%d" % timeline.index_of(args[0])
        else:
            raise ValueError("unknown operation: " + line)
        out.append(timeline.state() if answer is None else answer)
    return out


def main():
    with open(sys.argv[1]) as f:
        for answer in run(f.read().splitlines()):
            print(answer)


if __name__ == "__main__":
    main()
