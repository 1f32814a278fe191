#!/usr/bin/python3
"""Reference model of the engine's colour converters, written with numpy from the pixel layouts.

Usage: color_reference.py OUTDIR

Writes, for every case, the input the converter is given and the bytes it must produce, and a
manifest OUTDIR/cases.txt with one case per line:

    span <converter> <pixel count>                         span-<converter>.in / .out
    line <id> <converter> <width> <height> <padding> <flip> <swap>
                                                           line-<id>.in / .out [/ .pal]
    resize <id> <new width> <new height> <width> <height>  resize-<id>.in / .out

16-bit inputs are exhaustive (all 65536 words). 24- and 32-bit inputs hold every byte value in
every channel position plus seeded random pixels. Multi-byte words are little-endian.
"""

import os
import sys

import numpy as np

RNG = np.random.default_rng(20240611)


# --- Inputs ------------------------------------------------------------------------------------

def all_words16():
    return np.arange(65536, dtype='<u2').tobytes()


def byte_pixels(channels):
    """Every byte value in every position (three patterns), then random pixels."""
    v = np.arange(256, dtype=np.uint8)
    patterns = [np.stack([v] * channels, axis=1),
                np.stack([np.roll(v, 85 * k) for k in range(channels)], axis=1),
                np.stack([v ^ np.uint8(0x5A * (k + 1) & 0xFF) for k in range(channels)], axis=1)]
    randoms = RNG.integers(0, 256, size=(65536, channels), dtype=np.uint8)
    return np.concatenate(patterns + [randoms]).tobytes()


INPUTS = {
    'A1R5G5B5': all_words16,
    'R5G6B5': all_words16,
    'R8G8B8': lambda: byte_pixels(3),
    'A8R8G8B8': lambda: byte_pixels(4),
    'R8G8B8A8': lambda: byte_pixels(4),
}

BYTES_PER_PIXEL = {'A1R5G5B5': 2, 'R5G6B5': 2, 'R8G8B8': 3, 'A8R8G8B8': 4, 'R8G8B8A8': 4}


# --- Decoding and encoding, as the layouts describe them ---------------------------------------

def words16(data):
    return np.frombuffer(data, dtype='<u2').astype(np.int64)


def words32(data):
    return np.frombuffer(data, dtype='<u4').astype(np.int64)


def decode(fmt, data):
    """Channels as stored: (red, green, blue, alpha) with their own bit counts (alpha may be
    None)."""
    if fmt == 'A1R5G5B5':
        w = words16(data)
        return (w >> 10) & 31, (w >> 5) & 31, w & 31, w >> 15
    if fmt == 'R5G6B5':
        w = words16(data)
        return w >> 11, (w >> 5) & 63, w & 31, None
    if fmt == 'R8G8B8':
        p = np.frombuffer(data, dtype=np.uint8).reshape(-1, 3).astype(np.int64)
        return p[:, 0], p[:, 1], p[:, 2], None
    if fmt == 'A8R8G8B8':
        w = words32(data)
        return (w >> 16) & 255, (w >> 8) & 255, w & 255, w >> 24
    if fmt == 'R8G8B8A8':
        p = np.frombuffer(data, dtype=np.uint8).reshape(-1, 4).astype(np.int64)
        return p[:, 0], p[:, 1], p[:, 2], p[:, 3]
    raise ValueError(fmt)


def as_bytes(*channels):
    return np.stack([np.asarray(c, dtype=np.int64) & 255 for c in channels],
                    axis=1).astype(np.uint8).tobytes()


def as_word16(value):
    return (np.asarray(value, dtype=np.int64) & 0xFFFF).astype('<u2').tobytes()


def as_word32(value):
    return (np.asarray(value, dtype=np.int64) & 0xFFFFFFFF).astype('<u4').tobytes()


def a1r5g5b5_from8(r, g, b, alpha_bit):
    return (alpha_bit << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)


def r5g6b5_from8(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def a8r8g8b8(r, g, b, a):
    return (np.asarray(a, dtype=np.int64) << 24) | (np.asarray(r, dtype=np.int64) << 16) | \
        (np.asarray(g, dtype=np.int64) << 8) | np.asarray(b, dtype=np.int64)


def full(n, value):
    return np.full(n, value, dtype=np.int64)


# --- Span converters ---------------------------------------------------------------------------

def span_model(name, data):
    src, dst = name[len('convert_'):].split('to')
    r, g, b, a = decode(src, data)
    n = len(r)
    if src == dst:
        return data
    if src == 'A1R5G5B5':
        if dst == 'R8G8B8':
            return as_bytes(r << 3, g << 3, b << 3)
        if dst == 'B8G8R8':
            return as_bytes(b << 3, g << 3, r << 3)
        if dst == 'A8R8G8B8':
            rep = lambda v: (v << 3) | (v >> 2)
            return as_word32(a8r8g8b8(rep(r), rep(g), rep(b), np.where(a == 1, 255, 0)))
        if dst == 'R5G6B5':
            return as_word16((r << 11) | ((g << 1) << 5) | b)
    if src in ('A8R8G8B8', 'R8G8B8A8', 'R8G8B8'):
        alpha_top = (a >> 7) if a is not None else full(n, 1)
        if dst == 'R8G8B8':
            return as_bytes(r, g, b)
        if dst == 'B8G8R8':
            return as_bytes(b, g, r)
        if dst == 'A1R5G5B5':
            return as_word16(a1r5g5b5_from8(r, g, b, alpha_top))
        if dst == 'R5G6B5':
            return as_word16(r5g6b5_from8(r, g, b))
        if dst == 'A8R8G8B8':
            return as_word32(a8r8g8b8(r, g, b, a if a is not None else full(n, 255)))
        if dst == 'R8G8B8A8':
            return as_bytes(r, g, b, a)
        if dst == 'R3G3B2':
            return as_bytes(((r >> 5) << 5) | ((g >> 5) << 2) | (b >> 6))
    if src == 'R5G6B5':
        if dst == 'R8G8B8':
            return as_bytes(r << 3, g << 2, b << 3)
        if dst == 'B8G8R8':
            return as_bytes(b << 3, g << 2, r << 3)
        if dst == 'A8R8G8B8':
            return as_word32(a8r8g8b8(r << 3, g << 2, b << 3, full(n, 255)))
        if dst == 'A1R5G5B5':
            return as_word16((1 << 15) | (r << 10) | ((g >> 1) << 5) | b)
    raise ValueError(name)


SPANS = [
    'convert_A1R5G5B5toR8G8B8', 'convert_A1R5G5B5toB8G8R8', 'convert_A1R5G5B5toA8R8G8B8',
    'convert_A1R5G5B5toA1R5G5B5', 'convert_A1R5G5B5toR5G6B5',
    'convert_A8R8G8B8toR8G8B8', 'convert_A8R8G8B8toB8G8R8', 'convert_A8R8G8B8toA8R8G8B8',
    'convert_A8R8G8B8toA1R5G5B5', 'convert_A8R8G8B8toR8G8B8A8', 'convert_A8R8G8B8toR5G6B5',
    'convert_A8R8G8B8toR3G3B2',
    'convert_R8G8B8toR8G8B8', 'convert_R8G8B8toA8R8G8B8', 'convert_R8G8B8toA1R5G5B5',
    'convert_R8G8B8toR5G6B5',
    'convert_R5G6B5toR5G6B5', 'convert_R5G6B5toR8G8B8', 'convert_R5G6B5toB8G8R8',
    'convert_R5G6B5toA8R8G8B8', 'convert_R5G6B5toA1R5G5B5',
    'convert_R8G8B8A8toA1R5G5B5', 'convert_R8G8B8A8toR5G6B5', 'convert_R8G8B8A8toA8R8G8B8',
    'convert_R8G8B8A8toR8G8B8', 'convert_R8G8B8A8toR8G8B8A8',
]


# --- Line converters ---------------------------------------------------------------------------

def palette_to_a1r5g5b5(palette, indices):
    p = palette.astype(np.int64)[indices]
    return a1r5g5b5_from8((p >> 16) & 255, (p >> 8) & 255, p & 255, full(len(indices), 1))


def unpack_bits(row, width, bits):
    values = np.unpackbits(row) if bits == 1 else np.stack([row >> 4, row & 15], axis=1).ravel()
    return values[:width].astype(np.int64)


def line_row_model(name, row, width, swap, palette):
    """One converted row of `width` pixels from the row's bytes (without padding)."""
    if name == 'convert1BitTo16Bit':
        return as_word16(np.where(unpack_bits(row, width, 1) == 1, 0xFFFF, 0x8000))
    if name == 'convert4BitTo16Bit':
        return as_word16(palette_to_a1r5g5b5(palette, unpack_bits(row, width, 4)))
    if name == 'convert8BitTo16Bit':
        return as_word16(palette_to_a1r5g5b5(palette, row.astype(np.int64)))
    if name in ('convert16BitTo16Bit', 'convert32BitTo32Bit'):
        return row.tobytes()
    if name == 'convert24BitTo24Bit':
        p = row.reshape(-1, 3)
        return (p[:, ::-1] if swap else p).tobytes()
    if name == 'convert_R8G8B8toR8G8B8A8':
        p = row.reshape(-1, 3)
        p = p[:, ::-1] if swap else p
        return np.concatenate([p, np.full((width, 1), 255, np.uint8)], axis=1).tobytes()
    if name in ('convert_A8R8G8B8toR8G8B8A8', 'convert_R8G8B8A8toA8R8G8B8'):
        return row.reshape(-1, 4)[:, [2, 1, 0, 3]].tobytes()
    raise ValueError(name)


def line_layout(name, width, padding):
    """(input row bytes, padding bytes after each input row)."""
    if name == 'convert1BitTo16Bit':
        return (width + 7) // 8, padding
    if name == 'convert4BitTo16Bit':
        return (width + 1) // 2, padding
    if name == 'convert8BitTo16Bit':
        return width, padding
    if name == 'convert16BitTo16Bit':
        return 2 * width, padding // 2 * 2
    if name in ('convert24BitTo24Bit', 'convert_R8G8B8toR8G8B8A8'):
        return 3 * width, padding
    return 4 * width, 4 * padding


LINES = [
    # (converter, width, height, padding, flip, swap, input rows or None for random)
    ('convert1BitTo16Bit', 8, 256, 0, 0, 0, np.arange(256, dtype=np.uint8)),
    ('convert1BitTo16Bit', 3, 1, 0, 0, 0, np.array([0xA0], dtype=np.uint8)),
    ('convert1BitTo16Bit', 13, 5, 3, 1, 0, None),
    ('convert1BitTo16Bit', 1, 4, 1, 0, 0, None),
    ('convert4BitTo16Bit', 2, 256, 0, 0, 0, np.arange(256, dtype=np.uint8)),
    ('convert4BitTo16Bit', 5, 3, 2, 1, 0, None),
    ('convert4BitTo16Bit', 1, 7, 0, 0, 0, None),
    ('convert8BitTo16Bit', 16, 16, 0, 0, 0, np.arange(256, dtype=np.uint8)),
    ('convert8BitTo16Bit', 7, 5, 3, 1, 0, None),
    ('convert16BitTo16Bit', 256, 256, 0, 0, 0, np.arange(65536, dtype='<u2').view(np.uint8)),
    ('convert16BitTo16Bit', 5, 4, 3, 1, 0, None),
    ('convert16BitTo16Bit', 3, 3, 6, 0, 0, None),
    ('convert24BitTo24Bit', 16, 16, 0, 0, 0, None),
    ('convert24BitTo24Bit', 7, 5, 2, 1, 1, None),
    ('convert24BitTo24Bit', 4, 3, 1, 0, 1, None),
    ('convert32BitTo32Bit', 8, 8, 0, 0, 0, None),
    ('convert32BitTo32Bit', 5, 4, 2, 1, 0, None),
    ('convert_R8G8B8toR8G8B8A8', 7, 5, 3, 1, 0, None),
    ('convert_R8G8B8toR8G8B8A8', 6, 4, 1, 0, 1, None),
    ('convert_A8R8G8B8toR8G8B8A8', 5, 4, 1, 1, 0, None),
    ('convert_A8R8G8B8toR8G8B8A8', 3, 2, 0, 0, 0, None),
    ('convert_R8G8B8A8toA8R8G8B8', 5, 4, 2, 0, 0, None),
    ('convert_R8G8B8A8toA8R8G8B8', 4, 3, 0, 1, 0, None),
]


def line_case(name, width, height, padding, flip, swap, rows):
    row_bytes, pad_bytes = line_layout(name, width, padding)
    if rows is None:
        rows = RNG.integers(0, 256, size=height * row_bytes, dtype=np.uint8)
    rows = rows.reshape(height, row_bytes)
    # The last row has no padding after it: nothing may be read there.
    data = bytearray()
    for y in range(height):
        data += rows[y].tobytes()
        if y + 1 < height:
            data += RNG.integers(0, 256, size=pad_bytes, dtype=np.uint8).tobytes()
    palette = None
    if name in ('convert4BitTo16Bit', 'convert8BitTo16Bit'):
        palette = RNG.integers(0, 2 ** 32, size=16 if '4Bit' in name else 256, dtype=np.int64)
    out_rows = [line_row_model(name, rows[y], width, swap, palette) for y in range(height)]
    if flip:
        out_rows.reverse()
    return bytes(data), b''.join(out_rows), palette


# --- Resampling --------------------------------------------------------------------------------

RESIZES = [
    # (new width, new height, width, height)
    (64, 32, 256, 256),
    (300, 200, 256, 256),
    (7, 2, 3, 5),
    (3, 10, 10, 3),
    (1, 1, 256, 256),
    # The running float sum of 1/8194 reaches 1.0 on the last row: the last source row stands in.
    (1, 8194, 1, 1),
]


def resize_model(source, new_width, new_height, width, height):
    words = words16(source)
    x_step = np.float32(width) / np.float32(new_width)
    y_step = np.float32(height) / np.float32(new_height)
    rows = np.empty(new_height, dtype=np.int64)
    sy = np.float32(0)
    for y in range(new_height):
        rows[y] = min(int(sy), height - 1)
        sy = np.float32(sy + y_step)
    columns = np.array([min(int(np.float32(x) * x_step), width - 1) for x in range(new_width)],
                       dtype=np.int64)
    index = rows[:, None] * width + columns[None, :]
    c = words[index.ravel()].astype(np.int64)
    out = np.where(c & 0x8000, 0x80000000, 0) | ((((c >> 10) & 31) << 3) << 16) | \
        ((((c >> 5) & 31) << 3) << 8) | ((c & 31) << 3)
    return as_word32(out)


# --- Output ------------------------------------------------------------------------------------

def main():
    out_dir = sys.argv[1]
    manifest = []

    def write(name, data):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)

    # Every converter from one format sees the same input.
    inputs = {fmt: make() for fmt, make in INPUTS.items()}
    for name in SPANS:
        src = name[len('convert_'):].split('to')[0]
        data = inputs[src]
        write('span-%s.in' % name, data)
        write('span-%s.out' % name, span_model(name, data))
        manifest.append('span %s %d' % (name, len(data) // BYTES_PER_PIXEL[src]))

    for case_id, (name, width, height, padding, flip, swap, rows) in enumerate(LINES):
        data, expected, palette = line_case(name, width, height, padding, flip, swap, rows)
        write('line-%d.in' % case_id, data)
        write('line-%d.out' % case_id, expected)
        if palette is not None:
            write('line-%d.pal' % case_id, palette.astype('<u4').tobytes())
        manifest.append('line %d %s %d %d %d %d %d' %
                        (case_id, name, width, height, padding, flip, swap))

    for case_id, (new_width, new_height, width, height) in enumerate(RESIZES):
        source = RNG.integers(0, 65536, size=width * height, dtype=np.int64)
        if width * height == 65536:
            source = np.arange(65536, dtype=np.int64)
        data = source.astype('<u2').tobytes()
        write('resize-%d.in' % case_id, data)
        write('resize-%d.out' % case_id, resize_model(data, new_width, new_height, width, height))
        manifest.append('resize %d %d %d %d %d' % (case_id, new_width, new_height, width, height))

    write('cases.txt', ('\n'.join(manifest) + '\n').encode('ascii'))


if __name__ == '__main__':
    main()
