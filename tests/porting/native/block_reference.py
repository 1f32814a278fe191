#!/usr/bin/env python3
"""Reference model of the porting layer's S3TC and ATC block decoders, written from the formats'
formulas with numpy. Writes into the folder given: cases.txt with lines
    <kind> <internal format, hex> <name> <width> <height>
and per case <name>.in (the blocks), <name>.out (the expected RGBA bytes, rows from the top) and,
for the S3TC kinds, <name>.marks (one byte per output byte telling where the peers' decoders,
which widen 5/6-bit endpoints by repeating bits, may differ):
    bit 0: an endpoint channel this byte comes from widens differently (peers within 1)
    bit 1: a palette entry mixed from both endpoints (a decoder rounding mixes differs by 1 more)
    bit 2: the alpha of DXT1 three-colour black (decoders of DXT1 with alpha give 0)
    bit 3: a DXT5 alpha mixed from both endpoints (Mesa's ramp is within 2)
Kinds: "block" (the formats' corner cases and every endpoint and index value, as rows of blocks)
and "image" (small images cut from their blocks).

    block_reference.py <folder> decode <format, hex> <blocks file> <width> <height> <name>
decodes given blocks instead, writing <name>.out and <name>.marks only.
"""
import os
import sys

import numpy as np

rng = np.random.default_rng(20261226)


def rounded(v, bits):
    t = v.astype(np.int64) * 255 + (1 << (bits - 1))
    return (t + (t >> bits)) >> bits


def replicated(v, bits):
    v = v.astype(np.int64)
    return (v << (8 - bits)) | (v >> (2 * bits - 8))


def word16(blocks, at):
    return blocks[:, at].astype(np.int64) | (blocks[:, at + 1].astype(np.int64) << 8)


def word32(blocks, at):
    return word16(blocks, at) | (word16(blocks, at + 2) << 16)


def indices2(blocks, at):
    w = word32(blocks, at)
    return np.stack([(w >> (2 * k)) & 3 for k in range(16)], axis=1)


def indices3(blocks, at):
    w = np.zeros(len(blocks), dtype=np.int64)
    for i in range(6):
        w |= blocks[:, at + i].astype(np.int64) << (8 * i)
    return np.stack([(w >> (3 * k)) & 7 for k in range(16)], axis=1)


def channels565(c, expand):
    return np.stack([expand(c >> 11, 5), expand((c >> 5) & 63, 6), expand(c & 31, 5)], axis=1)


def s3tc_colour(blocks, at, four_always):
    """Colours (N, 16, 4) and marks (N, 16, 4) of the colour blocks at offset `at`."""
    c0, c1 = word16(blocks, at), word16(blocks, at + 2)
    a, b = channels565(c0, rounded), channels565(c1, rounded)
    differs_a = a != channels565(c0, replicated)
    differs_b = b != channels565(c1, replicated)
    four = np.ones(len(blocks), bool) if four_always else c0 > c1
    n = len(blocks)
    palette = np.zeros((n, 4, 4), np.int64)
    marks = np.zeros((n, 4, 4), np.int64)
    palette[:, 0, :3], palette[:, 1, :3] = a, b
    marks[:, 0, :3], marks[:, 1, :3] = differs_a, differs_b
    either = differs_a | differs_b
    f = four[:, None]
    palette[:, 2, :3] = np.where(f, (2 * a + b) // 3, (a + b) // 2)
    palette[:, 3, :3] = np.where(f, (a + 2 * b) // 3, 0)
    marks[:, 2, :3] = either | 2
    marks[:, 3, :3] = np.where(f, either | 2, 0)
    palette[:, :, 3] = 255
    marks[:, 3, 3] = np.where(four, 0, 4)
    idx = indices2(blocks, at + 4)
    rows = np.arange(n)[:, None]
    return palette[rows, idx], marks[rows, idx]


def dxt1(blocks):
    return s3tc_colour(blocks, 0, False)


def dxt3(blocks):
    colour, marks = s3tc_colour(blocks, 8, True)
    w = word32(blocks, 0) | (word32(blocks, 4) << 32)
    colour[:, :, 3] = np.stack([((w >> (4 * k)) & 15) * 17 for k in range(16)], axis=1)
    return colour, marks


def alpha_ramp(a0, a1, rounding):
    """(N, 8) alpha palettes; rounding=True is ATC's ramp, False DXT5's."""
    a0, a1 = a0.astype(np.int64)[:, None], a1.astype(np.int64)[:, None]
    L8, L6 = np.arange(2, 8)[None, :], np.arange(2, 6)[None, :]
    eight = ((8 - L8) * a0 + (L8 - 1) * a1 + (3 if rounding else 0)) // 7
    six = ((6 - L6) * a0 + (L6 - 1) * a1 + (2 if rounding else 0)) // 5
    six = np.concatenate([six, np.zeros_like(a0), np.full_like(a0, 255)], axis=1)
    return np.concatenate([a0, a1, np.where(a0 > a1, eight, six)], axis=1)


def dxt5(blocks):
    colour, marks = s3tc_colour(blocks, 8, True)
    ramp = alpha_ramp(blocks[:, 0], blocks[:, 1], False)
    idx = indices3(blocks, 2)
    colour[:, :, 3] = np.take_along_axis(ramp, idx, axis=1)
    six = (blocks[:, 0] <= blocks[:, 1])[:, None]
    marks[:, :, 3] = np.where((idx >= 2) & ~(six & (idx >= 6)), 8, 0)
    return colour, marks


def atc_colour(blocks, at, alpha):
    w0, w1 = word16(blocks, at), word16(blocks, at + 2)
    c0 = np.stack([replicated((w0 >> 10) & 31, 5), replicated((w0 >> 5) & 31, 5),
                   replicated(w0 & 31, 5)], axis=1)
    c1 = channels565(w1, replicated)
    mode = ((w0 >> 15) & 1).astype(bool)[:, None]
    n = len(blocks)
    palette = np.zeros((n, 4, 3), np.int64)
    palette[:, 0] = np.where(mode, 0, c0)
    palette[:, 1] = np.where(mode, c0, (5 * c0 + 3 * c1) >> 3)
    palette[:, 2] = np.where(mode, c0, (3 * c0 + 5 * c1) >> 3)
    palette[:, 3] = c1
    idx = indices2(blocks, at + 4)
    out = np.zeros((n, 16, 4), np.int64)
    out[:, :, :3] = palette[np.arange(n)[:, None], idx]
    out[:, :, 3] = alpha
    return out, None


def atc_rgb(blocks):
    return atc_colour(blocks, 0, 255)


def atc_explicit(blocks):
    w = word32(blocks, 0) | (word32(blocks, 4) << 32)
    alpha = np.stack([((w >> (4 * k)) & 15) * 17 for k in range(16)], axis=1)
    return atc_colour(blocks, 8, alpha)


def atc_interpolated(blocks):
    ramp = alpha_ramp(blocks[:, 0], blocks[:, 1], True)
    return atc_colour(blocks, 8, np.take_along_axis(ramp, indices3(blocks, 2), axis=1))


FORMATS = {  # internal format: (block bytes, decoder, has colour at offset)
    0x83F1: (8, dxt1, 0), 0x83F2: (16, dxt3, 8), 0x83F3: (16, dxt5, 8),
    0x8C92: (8, atc_rgb, 0), 0x8C93: (16, atc_explicit, 8), 0x87EE: (16, atc_interpolated, 8),
}


def image(pixels, blocks_x, blocks_y, width, height):
    """(N, 16, C) block pixels to a width x height image, blocks in row-major order."""
    c = pixels.shape[2]
    full = pixels.reshape(blocks_y, blocks_x, 4, 4, c).transpose(0, 2, 1, 3, 4)
    return full.reshape(blocks_y * 4, blocks_x * 4, c)[:height, :width]


def colour_words(count):
    """Endpoint pairs covering every value of each endpoint, in both orders."""
    v = np.arange(65536, dtype=np.int64)
    other = (v * 40503 + 12345) & 0xFFFF
    pairs = [np.stack([v, other], 1), np.stack([other, v], 1), np.stack([v, v], 1)]
    return np.concatenate(pairs)[:count] if count else np.concatenate(pairs)


def block_set(size, colour_at):
    """Blocks whose colour part takes every endpoint value with every index, and whose alpha
    part takes every endpoint pair (or nibble) with every index."""
    pairs = colour_words(0)
    n = len(pairs)
    blocks = rng.integers(0, 256, (n, size), dtype=np.int64)
    blocks[:, colour_at] = pairs[:, 0] & 255
    blocks[:, colour_at + 1] = pairs[:, 0] >> 8
    blocks[:, colour_at + 2] = pairs[:, 1] & 255
    blocks[:, colour_at + 3] = pairs[:, 1] >> 8
    # Rows of indices 0 1 2 3 in turn, shifted per block so each pixel sees each index.
    for row in range(4):
        shift = (np.arange(n) + row) % 4
        value = np.zeros(n, np.int64)
        for x in range(4):
            value |= ((x + shift) % 4) << (2 * x)
        blocks[:, colour_at + 4 + row] = value
    if size == 16:
        a = np.arange(n) % 65536
        if colour_at == 8:
            blocks[:n, 0] = a & 255
            blocks[:n, 1] = a >> 8
            bits = np.zeros(n, np.int64)
            for k in range(16):
                bits |= ((k + np.arange(n)) % 8) << (3 * k)
            for i in range(6):
                blocks[:, 2 + i] = (bits >> (8 * i)) & 255
    return blocks.astype(np.uint8)


def corner_blocks(fmt):
    """The formats' corner cases spelled out."""
    b = []
    white_black = [0xFF, 0xFF, 0x00, 0x00]
    if fmt == 0x83F1:
        b.append([0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF])  # c0 <= c1, index 3
        b.append(white_black + [0xAA, 0xFF, 0x00, 0x55])
        b.append([0x34, 0x12, 0x34, 0x12, 0xE4, 0xE4, 0xE4, 0xE4])  # equal endpoints
    elif fmt in (0x83F2, 0x8C93):
        b.append([0xFF] * 8 + white_black + [0xE4] * 4)
    elif fmt in (0x83F3, 0x87EE):
        bits = sum((k % 8) << (3 * k) for k in range(16))
        alpha = [255, 0] + [(bits >> (8 * i)) & 255 for i in range(6)]
        b.append(alpha + white_black + [0xE4] * 4)
        alpha = [0, 255] + alpha[2:]
        b.append(alpha + white_black + [0xE4] * 4)
    else:
        b.append([0x00, 0xFC, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4])  # mode bit set
        b.append([0x00, 0x7C, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4])
    return np.array(b, dtype=np.uint8)


def write_case(out, manifest, kind, fmt, name, blocks, width, height, blocks_x):
    size, decode, colour_at = FORMATS[fmt]
    pixels, marks = decode(blocks.astype(np.int64))
    blocks_y = len(blocks) // blocks_x
    open(os.path.join(out, name + ".in"), "wb").write(blocks.astype(np.uint8).tobytes())
    rgba = image(pixels, blocks_x, blocks_y, width, height)
    open(os.path.join(out, name + ".out"), "wb").write(rgba.astype(np.uint8).tobytes())
    if marks is not None:
        m = image(marks, blocks_x, blocks_y, width, height)
        open(os.path.join(out, name + ".marks"), "wb").write(m.astype(np.uint8).tobytes())
    manifest.append(f"{kind} {fmt:04x} {name} {width} {height}")


def main():
    out = sys.argv[1]
    manifest = []
    if len(sys.argv) > 2 and sys.argv[2] == "decode":
        fmt, path, width, height, name = sys.argv[3:8]
        fmt, width, height = int(fmt, 16), int(width), int(height)
        size = FORMATS[fmt][0]
        blocks = np.frombuffer(open(path, "rb").read(), np.uint8).reshape(-1, size)
        write_case(out, manifest, "decode", fmt, name, blocks, width, height, (width + 3) // 4)
        return
    for fmt, (size, _, colour_at) in FORMATS.items():
        tag = f"{fmt:04x}"
        corners = corner_blocks(fmt)
        write_case(out, manifest, "block", fmt, tag + "_corners", corners, 4 * len(corners), 4,
                   len(corners))
        every = block_set(size, colour_at)
        every = every[: len(every) // 256 * 256]
        write_case(out, manifest, "block", fmt, tag + "_every", every, 1024, 4 * len(every) // 256,
                   256)
        noise = rng.integers(0, 256, (4096, size), dtype=np.int64).astype(np.uint8)
        write_case(out, manifest, "block", fmt, tag + "_random", noise, 1024, 64, 256)
        for width, height in ((1, 1), (2, 2), (6, 8), (5, 7), (13, 3)):
            bx, by = (width + 3) // 4, (height + 3) // 4
            blocks = rng.integers(0, 256, (bx * by, size), dtype=np.int64).astype(np.uint8)
            write_case(out, manifest, "image", fmt, f"{tag}_{width}x{height}", blocks, width,
                       height, bx)
    open(os.path.join(out, "cases.txt"), "w").write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
