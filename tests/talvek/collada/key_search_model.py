#!/usr/bin/python3
"""Reference model of an animation's key search and length, written with numpy float32 from the
rules of the key-time encodings.

Usage: key_search_model.py CASES

CASES holds one case a line; the model prints one answer a line, in the same order:

    plain <encoding> <interpolation> <time> <with t 0/1> <count> <keys...>
    hinted <encoding> <interpolation> <time> <hint> <count> <keys...>
        -> <result 0/1> <key or -> <t as 8 hex digits of its float32 bits, or ->
    length <encoding> <count> <keys...>
        -> <milliseconds>

Encodings: 1 and 3 frame numbers at 30 per second (8 and 16 bits), 4 milliseconds; "-" marks an
output the search leaves as the caller set it.
"""

import math
import struct
import sys

import numpy as np

F = np.float32
FRAME = F(33.333332)  # 1000 / 30 in single precision
assert FRAME.view(np.uint32) == 0x42055555
INT_MIN, INT_MAX = -2**31, 2**31 - 1


def frames(encoding):
    return encoding in (1, 3)


def position(encoding, time):
    """The time as the search compares it with the keys."""
    return F(time) / FRAME if frames(encoding) else F(time)


def key_time(encoding, key):
    """A key's time in whole milliseconds, from the single-precision product for frames."""
    return math.trunc(float(F(key) * FRAME)) if frames(encoding) else key


def on_key(encoding, time, key):
    key_at = F(key) * FRAME if frames(encoding) else F(key)
    return F(time) == key_at


def binary_search(keys, f):
    lo, hi = 1, len(keys) - 1
    while lo <= hi:
        mid = (lo + hi) >> 1
        if F(keys[mid]) > f:
            hi = mid - 1
        else:
            lo = mid + 1
    return hi


def hinted_key(keys, f, hint):
    n = len(keys)
    h = min(max(hint, 0), n - 1)

    def accepted(i):
        # A key holds the times up to the next key's, that one excluded: on the next key the
        # answer is the binary search's.
        return i >= n - 1 or (F(keys[i]) <= f and f < F(keys[i + 1]))

    if f < F(keys[h]) and h > 0:
        if accepted(h - 1):
            return h - 1
    elif accepted(h):
        return h
    elif f >= F(keys[h + 1]):
        if accepted(h + 1):
            return h + 1
        if f >= F(keys[h + 2]) and accepted(h + 2):
            return h + 2
    return binary_search(keys, f)


def decide(encoding, linear, keys, time, key, with_t):
    """Result and factor for the key found; factor None when not written."""
    if on_key(encoding, time, keys[key]) or key == len(keys) - 1 or not linear:
        return 0, None
    if not with_t:
        return 1, None
    start = key_time(encoding, keys[key])
    span = key_time(encoding, keys[key + 1]) - start
    if span <= 0:
        t = F(0)
    else:
        t = F(time - start) / F(span)
        t = F(0) if t < 0 else F(1) if t >= 1 else t
    return 1, t


def search(encoding, interpolation, keys, time, hint, with_t):
    if encoding not in (1, 3, 4) or not keys:
        return 0, None, None
    f = position(encoding, time)
    key = binary_search(keys, f) if hint is None else hinted_key(keys, f, hint)
    result, t = decide(encoding, interpolation != 0, keys, time, key, with_t)
    return result, key, t


def length(encoding, keys):
    if encoding not in (1, 3, 4) or not keys:
        return 0
    if frames(encoding):
        first, last = (math.trunc(float(k) * float(FRAME)) for k in (keys[0], keys[-1]))
    else:
        first, last = keys[0], keys[-1]
    return min(max(last - first, INT_MIN), INT_MAX)


def answer(line):
    fields = line.split()
    kind, numbers = fields[0], [int(x) for x in fields[1:]]
    if kind == 'length':
        encoding, count = numbers[0], numbers[1]
        return str(length(encoding, numbers[2:2 + count]))
    encoding, interpolation, time, extra, count = numbers[:5]
    keys = numbers[5:5 + count]
    if kind == 'plain':
        result, key, t = search(encoding, interpolation, keys, time, None, extra != 0)
    else:
        result, key, t = search(encoding, interpolation, keys, time, extra, True)
    bits = '-' if t is None else '%08x' % struct.unpack('<I', struct.pack('<f', t))[0]
    return '%d %s %s' % (result, '-' if key is None else key, bits)


def main():
    with open(sys.argv[1]) as cases:
        print('\n'.join(answer(line) for line in cases if line.strip()))


if __name__ == '__main__':
    main()
