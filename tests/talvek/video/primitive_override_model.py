#!/usr/bin/python3
"""Reference model of rewriting a draw's primitives as a 16-bit triangle list inside a batch's
index buffer, written with numpy from the rules of the rewrite:

- source index k is the k-th stored index, or vertex start + k for a draw without indices;
- primitive p of a triangle list is (3p, 3p+1, 3p+2); of a fan (0, p+1, p+2); of a strip
  (p, p+1, p+2) for even p and (p+1, p, p+2) for odd p, so every triangle keeps the strip's
  winding;
- a primitive of any other type, or one naming a vertex outside [vertex start, vertex end), is
  written as a degenerate triangle (vertex start three times), and the call logs one warning;
- every index written is moved by the shift and stored in 16 bits; triangle t of the call goes
  to index 3 (first triangle + t) past the destination's byte offset;
- primitives are counted from the index count: points and line loops n, line strips n - 1,
  lines n / 2, strips and fans n - 2, triangles n / 3, quad strips (n - 2) / 2, quads n / 4;
  asking for more than that, or more room than the destination has, writes nothing.

Usage: primitive_override_model.py OUTDIR

Writes OUTDIR/cases.txt, two lines a case:

    case <id> <primitive type 0-8> <index bits: 0 (none), 8, 16 or 32> <vertex start>
         <vertex end> <index count> <first> <end> <first triangle> <shift>
         <destination offset in bytes> <destination buffer words> <indices...>
    expect <id> <bytes written> <log: none, degenerate or refused> <every 16-bit word of the
         destination buffer, which starts as 0xFFFF words>
"""

import os
import sys

import numpy as np

POINTS, LINE_STRIP, LINE_LOOP, LINES, STRIP, FAN, TRIANGLES, QUAD_STRIP, QUADS = range(9)


def primitive_count(kind, n):
    return {
        POINTS: n,
        LINE_LOOP: n,
        LINE_STRIP: max(n - 1, 0),
        LINES: n // 2,
        STRIP: max(n - 2, 0),
        FAN: max(n - 2, 0),
        TRIANGLES: n // 3,
        QUAD_STRIP: max(n - 2, 0) // 2,
        QUADS: n // 4,
    }[kind]


def corners(kind, p):
    if kind == TRIANGLES:
        return (3 * p, 3 * p + 1, 3 * p + 2)
    if kind == FAN:
        return (0, p + 1, p + 2)
    if kind == STRIP:
        return (p, p + 1, p + 2) if p % 2 == 0 else (p + 1, p, p + 2)
    return None


def rewrite(case):
    (kind, bits, start, end_vertex, count, first, end, first_triangle, shift, offset, words,
     indices) = case
    buffer = np.full(words, 0xFFFF, dtype=np.int64)
    if end <= first:
        return 0, "none", buffer
    room = (words * 2 - offset) // 6
    if end > primitive_count(kind, count) or first_triangle + (end - first) > room:
        return 0, "refused", buffer
    source = list(indices) if bits else [start + k for k in range(count)]
    degenerate = False
    at = offset // 2 + 3 * first_triangle
    for p in range(first, end):
        c = corners(kind, p)
        triangle = [source[k] for k in c] if c else None
        if triangle is None or any(not (start <= v < end_vertex) for v in triangle):
            triangle = [start] * 3
            degenerate = True
        for v in triangle:
            buffer[at] = (v + shift) % 65536
            at += 1
    return 6 * (end - first), "degenerate" if degenerate else "none", buffer


def main():
    out_dir = sys.argv[1]
    rng = np.random.default_rng(38106)
    a, b, c, d, e = 21, 22, 23, 24, 25
    # kind, index bits, vertex start, vertex end, index count (unindexed) or indices, first, end,
    # first triangle, shift, destination offset, destination words
    table = [
        (TRIANGLES, 16, 4, 8, [4, 5, 6, 6, 5, 7], 0, 2, 2, 6, 0, 48),
        # The strip of five indices appended with shift 10.
        (STRIP, 16, 21, 26, [a, b, c, d, e], 0, 3, 0, 10, 0, 48),
        (STRIP, 16, 10, 15, [10, 11, 12, 13, 14], 1, 3, 0, -10, 4, 50),
        (FAN, 16, 0, 6, [5, 0, 1, 2, 3, 4], 0, 4, 1, 100, 0, 48),
        (TRIANGLES, 8, 200, 256, [255, 200, 201, 254, 253, 252], 0, 2, 0, -200, 0, 48),
        (STRIP, 32, 70000, 70010, [70009, 70008, 70001, 70000, 70005, 70002], 0, 4, 3,
         -70000, 0, 48),
        (FAN, 32, 5, 9, [8, 5, 6, 7], 1, 2, 0, 1, 2, 49),
        (TRIANGLES, 0, 4, 13, 9, 0, 3, 0, 2, 0, 48),
        (STRIP, 0, 4, 9, 5, 0, 3, 5, 6, 0, 48),
        (FAN, 0, 7, 12, 5, 1, 3, 0, -7, 0, 48),
        (TRIANGLES, 0, 3, 9, 6, 1, 2, 15, 0, 0, 48),
        # Corners outside the vertex range: past its end, below its start.
        (TRIANGLES, 16, 4, 8, [4, 5, 6, 7, 9, 4, 3, 5, 6], 0, 3, 0, 1, 0, 48),
        (STRIP, 16, 0, 4, [0, 1, 2, 3, 60000], 0, 3, 0, 0, 0, 48),
        # Types without a triangle form.
        (POINTS, 16, 0, 3, [0, 1, 2], 0, 3, 0, 5, 0, 48),
        (LINE_STRIP, 16, 0, 3, [0, 1, 2], 0, 2, 0, 5, 0, 48),
        (LINE_LOOP, 0, 2, 5, 3, 0, 3, 0, 0, 0, 48),
        (LINES, 32, 0, 4, [0, 1, 2, 3], 0, 2, 0, 0, 0, 48),
        (QUAD_STRIP, 16, 1, 7, [1, 2, 3, 4, 5, 6], 0, 2, 0, 0, 0, 48),
        (QUADS, 0, 2, 10, 8, 0, 2, 0, 0, 0, 48),
        # Refused: more primitives than the source has, or than the destination holds.
        (TRIANGLES, 16, 0, 3, [0, 1, 2], 0, 2, 0, 0, 0, 48),
        (STRIP, 0, 0, 20, 20, 0, 18, 0, 0, 4, 50),
        (TRIANGLES, 16, 0, 3, [0, 1, 2], 1, 1, 0, 0, 0, 48),
    ]
    # A long strip of random indices, some outside the range.
    long_strip = [int(v) for v in rng.integers(100, 131, 40)]
    table.append((STRIP, 16, 100, 130, long_strip, 3, 15, 2, -90, 0, 48))
    lines = []
    for cid, row in enumerate(table):
        kind, bits, start, end_vertex, source, first, end, first_triangle, shift, offset, words = row
        indices = source if bits else []
        count = len(source) if bits else source
        case = (kind, bits, start, end_vertex, count, first, end, first_triangle, shift, offset,
                words, indices)
        written, log, buffer = rewrite(case)
        lines.append("case %d %d %d %d %d %d %d %d %d %d %d %d %s" % (
            cid, kind, bits, start, end_vertex, count, first, end, first_triangle, shift, offset,
            words, " ".join(str(i) for i in indices)))
        lines.append("expect %d %d %s %s" % (cid, written, log,
                                             " ".join(str(int(w)) for w in buffer)))
    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
