#!/usr/bin/python3
"""Reference model of rewriting one draw's vertices into the float layout of a batch, written
with numpy in double precision from the rules of the conversion:

- positions: dequantised (q * scale + offset) when the stream set says they are quantised, then
  transformed by the world matrix (x' = m0 x + m4 y + m8 z + m12, likewise y and z);
- texture coordinates 0 and 1: dequantised per set when that set is quantised, otherwise taken
  as they are (a Short set without quantisation converts its integers), never transformed;
- normals: Byte components times 1/127, Short times 1/32767, Float as they are, then turned by
  the upper 3 x 3 of the world matrix, without renormalisation;
- Color0: the 4 bytes of the source, or the diffuse colour when the source has none (opaque
  white when the material has no diffuse colour);
- anything else (the tangent) and attributes outside the mask: not written.

Usage: vertex_override_model.py OUTDIR

Writes OUTDIR/cases.txt, lines of one of these kinds (every float is a float32 printed with 9
significant digits, so it reads back exactly):

    case <id> <count> <vertex start> <target offset> <attribute mask hex> <position type>
         <normal type> <texcoord0 type> <texcoord1 type> <position quantised 0/1>
         <texcoord0 quantised 0/1> <has colour 0/1> <diffuse colour hex or -> <world m0..m15>
         <position scale x y z> <position offset x y z> <texcoord0 scale u v>
         <texcoord0 offset u v>
    source <id> <attribute> <values of every source vertex, components in order>
    expect <id> <attribute> <values of the <count> written vertices, or "untouched">

Types are "float", "short" or "byte"; attributes "position", "normal", "texcoord0",
"texcoord1", "color0" (one unsigned 32-bit value a vertex, red in the lowest byte) and
"tangent". The source holds vertex start + count + 1 vertices.
"""

import os
import sys

import numpy as np

F32 = np.float32


def fmt(values):
    return " ".join("%.9g" % float(v) for v in values)


def world_matrix(rng, identity):
    if identity:
        return np.identity(4, dtype=F32)
    # A rotation about a slanted axis, a non-uniform scale (so that turned normals change
    # length) and a translation, in the engine's element order (row vectors).
    axis = np.array([0.3, -0.8, 0.52])
    axis /= np.linalg.norm(axis)
    angle = 0.7
    k = np.array([[0, -axis[2], axis[1]], [axis[2], 0, -axis[0]], [-axis[1], axis[0], 0]])
    rotation = np.identity(3) + np.sin(angle) * k + (1 - np.cos(angle)) * (k @ k)
    m = np.identity(4)
    m[:3, :3] = np.diag([2.5, 0.75, 1.25]) @ rotation
    m[3, :3] = rng.uniform(-50, 50, 3)
    return m.astype(F32)


def values_of(rng, kind, count, components):
    if kind == "float":
        return rng.uniform(-20, 20, (count, components)).astype(F32)
    if kind == "short":
        return rng.integers(-32767, 32768, (count, components)).astype(np.int16)
    return rng.integers(-127, 128, (count, components)).astype(np.int8)


def main():
    out_dir = sys.argv[1]
    rng = np.random.default_rng(20261228)
    lines = []
    all_mask = 0xFFFFFFFF
    no_normal_mask = all_mask & ~(1 << 17)
    # id, count, start, target offset, mask, position, normal, texcoord0, texcoord1,
    # position quantised, texcoord0 quantised, colour, diffuse, identity world
    cases = [
        (0, 5, 2, 3, all_mask, "float", "float", "float", "float", 0, 0, 1, None, False),
        (1, 6, 1, 0, all_mask, "short", "short", "short", "float", 1, 1, 0, 0xFF0000FF, False),
        (2, 4, 0, 2, all_mask, "short", "byte", "float", "short", 1, 0, 0, None, True),
        (3, 7, 3, 1, no_normal_mask, "float", "byte", "short", "float", 0, 1, 1, 0xFF00FF00,
         False),
        (4, 3, 2, 4, all_mask, "short", "float", "short", "short", 0, 0, 0, 0x80402010, False),
        (5, 5, 0, 0, all_mask, "short", "short", "short", "float", 1, 1, 1, None, True),
    ]
    for (cid, n, start, offset, mask, ptype, ntype, t0type, t1type, pquant, t0quant, colour,
         diffuse, identity) in cases:
        total = start + n + 1
        world = world_matrix(rng, identity)
        pscale = rng.uniform(0.001, 0.01, 3).astype(F32)
        poffset = rng.uniform(-100, 100, 3).astype(F32)
        tscale = rng.uniform(1e-5, 1e-4, 2).astype(F32)
        toffset = rng.uniform(-1, 1, 2).astype(F32)
        if not pquant:
            pscale, poffset = np.ones(3, F32), np.zeros(3, F32)
        if not t0quant:
            tscale, toffset = np.ones(2, F32), np.zeros(2, F32)
        lines.append("case %d %d %d %d %x %s %s %s %s %d %d %d %s %s %s %s %s %s" % (
            cid, n, start, offset, mask, ptype, ntype, t0type, t1type, pquant, t0quant, colour,
            "%x" % diffuse if diffuse is not None else "-", fmt(world.flatten()), fmt(pscale),
            fmt(poffset), fmt(tscale), fmt(toffset)))

        positions = values_of(rng, ptype, total, 3)
        normals = values_of(rng, ntype, total, 3)
        tex0 = values_of(rng, t0type, total, 2)
        tex1 = values_of(rng, t1type, total, 2)
        tangents = values_of(rng, "float", total, 3)
        colours = rng.integers(0, 2**32, total, dtype=np.uint64)
        lines.append("source %d position %s" % (cid, fmt(positions.flatten())))
        lines.append("source %d normal %s" % (cid, fmt(normals.flatten())))
        lines.append("source %d texcoord0 %s" % (cid, fmt(tex0.flatten())))
        lines.append("source %d texcoord1 %s" % (cid, fmt(tex1.flatten())))
        lines.append("source %d tangent %s" % (cid, fmt(tangents.flatten())))
        if colour:
            lines.append("source %d color0 %s" % (cid, " ".join(str(int(c)) for c in colours)))

        drawn = slice(start, start + n)
        m = world.astype(np.float64)
        p = positions[drawn].astype(np.float64)
        if pquant:
            p = p * pscale.astype(np.float64) + poffset.astype(np.float64)
        p = np.hstack([p, np.ones((n, 1))]) @ m[:, :3]
        lines.append("expect %d position %s" % (cid, fmt(p.flatten())))

        if mask & (1 << 17):
            scale = {"byte": 1.0 / 127, "short": 1.0 / 32767, "float": 1.0}[ntype]
            nv = normals[drawn].astype(np.float64) * scale
            lines.append("expect %d normal %s" % (cid, fmt((nv @ m[:3, :3]).flatten())))
        else:
            lines.append("expect %d normal untouched" % cid)

        t0 = tex0[drawn].astype(np.float64)
        if t0quant:
            t0 = t0 * tscale.astype(np.float64) + toffset.astype(np.float64)
        lines.append("expect %d texcoord0 %s" % (cid, fmt(t0.flatten())))
        lines.append("expect %d texcoord1 %s" % (cid, fmt(tex1[drawn].flatten())))

        if colour:
            written = colours[drawn]
        else:
            written = [diffuse if diffuse is not None else 0xFFFFFFFF] * n
        lines.append("expect %d color0 %s" % (cid, " ".join(str(int(c)) for c in written)))
        lines.append("expect %d tangent untouched" % cid)

    with open(os.path.join(out_dir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
