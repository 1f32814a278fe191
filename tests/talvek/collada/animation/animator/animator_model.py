#!/usr/bin/python3
"""Reference model of a scene-node animator playing a document, written with numpy float32 from
the rules of the animator and of its timeline controller: the range the tracks' keys cover (key
times of frames in double precision, truncated), the timeline that turns device times into the
animation time (single-precision seconds, looping over the range or clip 0), and each track's
value at that time (track_model.py, the older per-animation tracks).

Usage: animator_model.py SAMPLE.json CASES

SAMPLE.json is what devtools/databuild/check/read_data.py prints for the .bdae document. CASES
holds one case a line:

    clip=<start>,<end>|none interpolate=<0|1> times=<device ms>,<device ms>...

For each case the model prints the range first, then one line per device time:

    span <start> <end> <length>
    at <device ms> <animation ms> <index>:<value hex>:<exact|rotation> ...

listing every animation that has a track, in library order.
"""

import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import track_model as tm  # noqa: E402

F = np.float32
# One frame in milliseconds: 1000 / 30 rounded to a float, used in double precision here.
FRAME = float(F(33.333332))
INT_MIN, INT_MAX = -2**31, 2**31 - 1
THOUSAND = F(1000)


def saturate(value):
    return min(max(value, INT_MIN), INT_MAX)


def key_ms(encoding, key):
    return math.trunc(float(key) * FRAME) if encoding in (1, 3) else int(key)


def span(animation):
    """First key, last key and their difference, in milliseconds; zeros for no keys."""
    times, _ = animation.sampler_sources(0)
    if times is None or not times['data'] or times['type'] not in (1, 3, 4):
        return 0, 0, 0
    first = key_ms(times['type'], times['data'][0])
    last = key_ms(times['type'], times['data'][-1])
    return saturate(first), saturate(last), saturate(last - first)


def covered(spans):
    """Start, end and length as tracks are added one after another (compared as floats)."""
    start = end = length = 0
    for k, (first, last, duration) in enumerate(spans):
        if k == 0:
            start, end, length = first, last, duration
            continue
        if F(first) < F(start):
            start = first
        if F(last) > F(end):
            end = last
        if F(duration) >= F(length):
            length = duration
    return start, end, length


class Timeline:
    """The controller's time in seconds and milliseconds, looping at scale 1."""

    def __init__(self):
        self.range_start = self.range_end = 0
        self.start_s = self.length_s = F(0)
        self.time_s = F(0)
        self.last = F(0)
        self.current = 0
        self.started = False

    def jump(self, time):
        self.current = time
        self.time_s = F(time) / THOUSAND
        self.started = False

    def set_range(self, start, end):
        self.range_start, self.range_end = start, end
        self.start_s = F(start) / THOUSAND
        self.length_s = F(saturate(end - start)) / THOUSAND

    def milliseconds(self):
        return math.trunc(float(self.time_s * THOUSAND))

    def update(self, device):
        t = F(device) / THOUSAND
        if not self.started:
            self.started = True
            self.last = t
            step = F(0)
        else:
            step = t - self.last
            self.last = t
            self.time_s = self.time_s + step
        if step >= F(0):
            boundary = F(self.range_end) / THOUSAND
            base = self.start_s
            passed = self.time_s > boundary
        else:
            boundary = F(self.range_start) / THOUSAND
            base = self.start_s + self.length_s
            passed = self.time_s < boundary
        if passed:
            if self.length_s == F(0):
                self.time_s = base
            else:
                self.time_s = base + F(np.fmod(self.time_s - boundary, self.length_s))
        self.current = self.milliseconds()


def play(animations, fields):
    tracks = [(k, tm.select(a, 'old')) for k, a in enumerate(animations)]
    tracks = [(k, t) for k, t in tracks if t is not None]
    start, end, length = covered([span(t.a) for _, t in tracks])
    timeline = Timeline()
    if fields['clip'] != 'none':
        clip_start, clip_end = (int(x) for x in fields['clip'].split(','))
        timeline.set_range(clip_start, clip_end)
        timeline.jump(clip_start)
    else:
        timeline.set_range(start, end)
        timeline.jump(start)
    interpolate = fields['interpolate'] == '1'
    lines = ['span %d %d %d' % (start, end, length)]
    for device in (int(x) for x in fields['times'].split(',')):
        timeline.update(device)
        values = []
        for k, track in tracks:
            value, _ = tm.by_time(track, timeline.current, interpolate)
            shown = '-' if value is None else track.pack(value).hex()
            values.append('%d:%s:%s' % (k, shown, track.tolerance))
        lines.append('at %d %d %s' % (device, timeline.current, ' '.join(values)))
    return lines


def main():
    import json
    with open(sys.argv[1]) as sample:
        document = json.load(sample)
    animations = [tm.Animation(record) for record in document['animations']]
    out = []
    with open(sys.argv[2]) as cases:
        for line in cases:
            if line.strip():
                out += play(animations, dict(f.split('=', 1) for f in line.split()))
    print('\n'.join(out))


if __name__ == '__main__':
    main()
