#!/usr/bin/python3
"""Reference model of the events manager, written with numpy float32 from the rules of the
events track: which key a time finds, which events an update between two animation times
reports (in order, with their time offsets), and the time of the key that lists a name.

Usage: events_model.py DOCUMENT.json QUESTIONS

DOCUMENT.json is what devtools/databuild/check/read_data.py prints for a .bdae document; its
"events_track" is the track asked about. QUESTIONS holds one question a line, words separated by
spaces:

    new <last index>              a fresh manager (with a callback) whose last index is given
    quiet                         the manager loses its callback
    update <previous> <current> <range start> <range end>
    update <previous> <current>   the form without a range
    dispatch <first> <last> <time>
    find <time>
    time <name>

One answer a line: for update and dispatch the events reported, each "<name>@<offset>", then
"last=<last index>"; for find the key index; for time the time in milliseconds; for new and
quiet "-".

The rules:
- Key times are frame numbers at 30 a second (type codes 1 and 3) or milliseconds (4). A frame
  lasts 33.333332 ms in single precision. Other type codes hold no key times.
- Only keys below both the key count and the list count are reported; a key's names are reported
  in the order of its list; a null name is not reported.
- find: the last key whose time is at or before the time, compared in the keys' unit as floats
  (for frames, time / 33.333332 against the frame number); -1 before the first key or without
  keys; 0 for another type code.
- dispatch: keys first..last, each name with the offset time - key time in single precision
  (a frame's time is frame x 33.333332), truncated toward zero; nothing for another type code.
- update with a range: nothing when the times are equal or there is no callback; first is the
  entry of previous - 1, plus 1, and 1 more when it equals the last index; last is the entry of
  current. When current < previous: first up to the entry of the range end with the time
  range end - range start + current, then from the entry of range start - 1, plus 1, up to last
  with the time current. Otherwise first..last at current. The last index becomes last.
- update without a range: nothing without a callback; the entry of previous, plus 1, up to the
  entry of current, at current; the last index stays.
- time: the last key (in track order) whose list holds the name: frames truncated from
  frame x 33.333332, milliseconds as stored; -1 when none does; 0 for another type code.
- Sums and differences of times are taken in 64 bits and held at the s32 limits; so are offsets.
"""

import json
import sys

import numpy as np

F = np.float32
FRAME_MS = F(33.333332)
FRAME_CODES = (1, 3)
MS_CODE = 4
S32_MIN, S32_MAX = -2 ** 31, 2 ** 31 - 1


def s32(value):
    return max(S32_MIN, min(S32_MAX, int(value)))


class Track:
    def __init__(self, record):
        self.code = record["type"]
        self.known = self.code in FRAME_CODES + (MS_CODE,)
        self.keys = record["keys"] if self.known and record["keys"] is not None else []
        self.lists = record["lists"]
        self.frames = self.code in FRAME_CODES

    def reported(self):
        return min(len(self.keys), len(self.lists))

    def key_ms(self, i):
        """The key's time in milliseconds as a float32."""
        k = F(self.keys[i])
        return k * FRAME_MS if self.frames else k

    def find(self, time):
        if not self.known:
            return 0
        at = F(time) / FRAME_MS if self.frames else F(time)
        entry = -1
        for i, k in enumerate(self.keys):
            if F(k) <= at:
                entry = i
        return entry

    def dispatch(self, first, last, time, out):
        if not self.known:
            return
        for i in range(max(first, 0), min(last, self.reported() - 1) + 1):
            offset = s32(F(time) - self.key_ms(i))
            for name in self.lists[i]:
                if name is not None:
                    out.append("%s@%d" % (name, offset))

    def time_of(self, name):
        if not self.known:
            return 0
        found = -1
        for i in range(self.reported()):
            if name in self.lists[i]:
                found = i
        if found < 0:
            return -1
        return int(self.key_ms(found)) if self.frames else self.keys[found]


class Manager:
    def __init__(self, track, last):
        self.track = track
        self.last = last
        self.callback = True

    def update(self, previous, current, start=None, end=None):
        out = []
        t = self.track
        if start is None:
            if self.callback:
                t.dispatch(t.find(previous) + 1, t.find(current), current, out)
            return out
        if previous == current or not self.callback:
            return out
        first = t.find(s32(previous - 1)) + 1
        last = t.find(current)
        if first == self.last:
            first += 1
        if current < previous:
            t.dispatch(first, t.find(end), s32(end - start + current), out)
            t.dispatch(t.find(s32(start - 1)) + 1, last, current, out)
        else:
            t.dispatch(first, last, current, out)
        self.last = last
        return out


def main():
    with open(sys.argv[1]) as f:
        track = Track(json.load(f)["events_track"])
    manager = Manager(track, -1)
    with open(sys.argv[2]) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            op, args = words[0], words[1:]
            if op == "new":
                manager = Manager(track, int(args[0]))
                print("-")
            elif op == "quiet":
                manager.callback = False
                print("-")
            elif op in ("update", "dispatch"):
                numbers = [int(a) for a in args]
                if op == "update":
                    events = manager.update(*numbers)
                else:
                    events = []
                    track.dispatch(numbers[0], numbers[1], numbers[2], events)
                print(" ".join(events + ["last=%d" % manager.last]))
            elif op == "find":
                print(track.find(int(args[0])))
            elif op == "time":
                print(track.time_of(args[0]))
            else:
                raise ValueError("unknown question %r" % line)


if __name__ == "__main__":
    main()
