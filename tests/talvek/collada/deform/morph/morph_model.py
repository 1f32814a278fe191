#!/usr/bin/python3
"""Reference model of a morphing mesh's blend, written with numpy float32 from the rules of the
blend: entry 0 is the base, entries 1 to n the morph targets. The base weighs 1; with the
normalized method (0) and at least one target it weighs 1 minus the sum of the target weights
(summed in order). An entry takes part in a buffer's blend only when it has positions for every
vertex of the buffer's range. The first taking part whose weight exceeds 1e-6 in absolute value
leads: the output becomes its values times its weight (a weight of exactly 1 copies). Every later
one whose weight is not exactly 0 adds its values times its weight. Normals follow the same rule
among the entries that have them, summed from zero when the lead has none; with no lead the
output is all zeros. Normals are not renormalised.

Usage: morph_model.py CASES.json

CASES.json is a list of cases:

    {"method": 0 or 1, "first": f, "end": e, "normals": whether the output has normals,
     "entries": [{"weight": w, "positions": [x, y, z, ...] or null,
                  "normals": [x, y, z, ...] or null}, ...]}

One answer a line per case: the base weight, then the positions of vertices f to e - 1 and then
their normals (when the output has them), every number as the 8 hex digits of its float32 bits,
separated by spaces.
"""

import json
import struct
import sys

import numpy as np

np.seterr(all='ignore')

F = np.float32
LEAD = F(1e-6)


def vectors(values, first, end):
    """Vertices first..end-1 of a flat list, or None when the list does not reach them."""
    if values is None or len(values) < 3 * end:
        return None
    return np.array(values, dtype=F).reshape(-1, 3)[first:end]


def blend(case):
    first, end = case['first'], case['end']
    entries = case['entries']
    weights = [F(e['weight']) for e in entries]
    weights[0] = F(1)
    if case['method'] == 0 and len(entries) >= 2:
        total = F(0)
        for w in weights[1:]:
            total = F(total + w)
        weights[0] = F(F(1) - total)

    count = end - first
    positions = np.zeros((count, 3), dtype=F)
    normals = np.zeros((count, 3), dtype=F)
    led = False
    for entry, w in zip(entries, weights):
        p = vectors(entry['positions'], first, end)
        if p is None:
            continue
        n = vectors(entry['normals'], first, end) if case['normals'] else None
        if not led:
            if not abs(w) > LEAD:
                continue
            positions = p.copy() if w == F(1) else (p * w).astype(F)
            if n is not None:
                normals = n.copy() if w == F(1) else (n * w).astype(F)
            led = True
            continue
        if w == F(0):
            continue
        positions = (positions + (p if w == F(1) else (p * w).astype(F))).astype(F)
        if n is not None:
            normals = (normals + (n if w == F(1) else (n * w).astype(F))).astype(F)
    out = [weights[0]] + list(positions.ravel())
    if case['normals']:
        out += list(normals.ravel())
    return out


def bits(value):
    return '%08x' % struct.unpack('<I', struct.pack('<f', F(value)))[0]


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    for case in cases:
        print(' '.join(bits(v) for v in blend(case)))


if __name__ == '__main__':
    main()
