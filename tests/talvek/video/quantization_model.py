"""Quantisation of a mesh's vertex data into 16- and 8-bit integers, from the formulas.

Per axis over the finite values: scale = (max - min) / 65535, offset = (min + max) / 2, both
worked out in doubles and stored as floats; a value v stores trunc((v - offset) / scale) in
doubles, clamped to -32767..32767, NaN as 0, and 0 on a flat axis (scale 0). Dequantised:
q * scale + offset in floats. Normals store trunc(32767 * v) (16 bits) or trunc(127 * v)
(8 bits), the product in floats, clamped to +-32767 or +-127.

Argument: the output folder. Writes cases.txt, one line per mesh:
  mesh <name> <vertex count> <normals to 16 bits> <positions to 16 bits>
and per mesh <name>.in (little-endian, planar: positions 3 f32, normals 3 f32, texture
coordinates 0 and 1 2 f32 each, colours 4 u8, each array over every vertex) and <name>.out:
  when positions are quantised: scale 3 f32, offset 3 f32, values 3 i16, dequantised 3 f32;
  for texture coordinates 0 then 1: scale 2 f32, offset 2 f32, values 2 i16, dequantised 2 f32;
  normals: 3 i16 or 3 i8 per vertex.
"""
import os
import sys

import numpy as np


def quantize(values):
    """values: (n, k) float32. Returns scale (k,), offset (k,), stored (n, k) int16,
    dequantised (n, k) float32."""
    n, k = values.shape
    scale = np.zeros(k, np.float32)
    offset = np.zeros(k, np.float32)
    for c in range(k):
        finite = values[:, c][np.isfinite(values[:, c])].astype(np.float64)
        if finite.size:
            low, high = finite.min(), finite.max()
            scale[c] = np.float32((high - low) / 65535.0)
            offset[c] = np.float32((low + high) / 2.0)
    with np.errstate(invalid="ignore", divide="ignore", over="ignore"):
        q = (values.astype(np.float64) - offset.astype(np.float64)) / scale.astype(np.float64)
    q = np.where(np.isnan(q), 0.0, q)
    q = np.clip(q, -32767.0, 32767.0)
    q = np.trunc(q)
    q = np.where(scale > 0, q, 0.0).astype(np.int16)
    dequantised = q.astype(np.float32) * scale + offset
    return scale, offset, q, dequantised.astype(np.float32)


def quantize_normals(normals, wide):
    limit = np.float32(32767.0 if wide else 127.0)
    with np.errstate(invalid="ignore", over="ignore"):
        product = (limit * normals.astype(np.float32)).astype(np.float64)
    product = np.where(np.isnan(product), 0.0, product)
    stored = np.trunc(np.clip(product, -float(limit), float(limit)))
    return stored.astype(np.int16 if wide else np.int8)


def unit_vectors(rng, n):
    v = rng.normal(size=(n, 3))
    return (v / np.linalg.norm(v, axis=1, keepdims=True)).astype(np.float32)


def make_mesh(rng, n, position_range, flat=False):
    low, high = position_range
    positions = rng.uniform(low, high, size=(n, 3)).astype(np.float32)
    uv0 = rng.uniform(0.0, 1.0, size=(n, 2)).astype(np.float32)
    uv1 = rng.uniform(-3.0, 7.0, size=(n, 2)).astype(np.float32)
    if flat:
        positions[:, 1] = np.float32(2.5)
        uv0[:, 1] = np.float32(0.25)
    normals = unit_vectors(rng, n)
    colours = rng.integers(0, 256, size=(n, 4), dtype=np.uint8)
    return positions, normals, uv0, uv1, colours


def write_case(out, manifest, name, mesh, normals_to_16, positions_to_16):
    positions, normals, uv0, uv1, colours = mesh
    n = positions.shape[0]
    with open(os.path.join(out, name + ".in"), "wb") as f:
        for array in (positions, normals, uv0, uv1):
            f.write(array.astype("<f4").tobytes())
        f.write(colours.tobytes())
    with open(os.path.join(out, name + ".out"), "wb") as f:
        parts = []
        if positions_to_16:
            parts.append(positions)
        parts += [uv0, uv1]
        for values in parts:
            scale, offset, q, dequantised = quantize(values)
            f.write(scale.astype("<f4").tobytes())
            f.write(offset.astype("<f4").tobytes())
            f.write(q.astype("<i2").tobytes())
            f.write(dequantised.astype("<f4").tobytes())
        stored = quantize_normals(normals, normals_to_16)
        f.write(stored.astype("<i2" if normals_to_16 else "i1").tobytes())
    manifest.append("mesh %s %d %d %d" % (name, n, int(normals_to_16), int(positions_to_16)))


def main(out):
    rng = np.random.default_rng(20261228)
    manifest = []
    mixed = make_mesh(rng, 64, (-100.0, 250.0))
    # Positions spread along z far from the origin test the offset; x and y stay mixed.
    mixed[0][:, 2] += np.float32(1000.0)
    write_case(out, manifest, "all16", mixed, True, True)
    write_case(out, manifest, "bytenormals", mixed, False, True)
    write_case(out, manifest, "floatpositions", mixed, True, False)
    write_case(out, manifest, "flat", make_mesh(rng, 16, (-1.0, 1.0), flat=True), False, True)
    write_case(out, manifest, "huge", make_mesh(rng, 32, (-3.0e38, 3.0e38)), True, True)
    write_case(out, manifest, "tiny", make_mesh(rng, 32, (-1.0e-30, 1.0e-30)), True, True)
    write_case(out, manifest, "single", make_mesh(rng, 1, (-5.0, 5.0)), False, True)
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
