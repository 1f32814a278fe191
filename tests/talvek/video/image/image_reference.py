#!/usr/bin/python3
"""Reference model of the software image's blits and scaled copies, written with numpy from the
pixel layouts and the blend rules.

Usage: image_reference.py OUTDIR

Writes the inputs and the bytes each operation must produce, and a manifest OUTDIR/cases.txt
with one case per line:

    blit <id> <operation> <dst format> <src format> <width> <height> <colour word, hex> <ran>
        blit-<id>.dst and .src: the two images before; blit-<id>.out: the destination after
        (equal to .dst when <ran> is 0: the pair has no executor)
    scale <id> <src format> <width> <height> <dst format> <width> <height>
        scale-<id>.src, scale-<id>.out (copyToScaling into a packed buffer)
    box <id> <src format> <width> <height> <dst format> <width> <height> <bias>
        box-<id>.src, box-<id>.dst (the target before), box-<id>.out (copyToScalingBoxFilter)

Operations are the eBlitter numbers. Multi-byte words are little-endian.
"""

import os
import sys

import numpy as np

RNG = np.random.default_rng(20240612)

FORMATS = ['A8', 'R5G6B5', 'A1R5G5B5', 'R8G8B8', 'A8R8G8B8', 'R8G8B8A8', 'DXT1']
BYTES_PER_PIXEL = {'A8': 1, 'R5G6B5': 2, 'A1R5G5B5': 2, 'R8G8B8': 3, 'A8R8G8B8': 4,
                   'R8G8B8A8': 4, 'DXT1': 0}
EB_COLOR, EB_COLOR_ALPHA, EB_TEXTURE_COPY, EB_TEXTURE_BLEND, EB_TEXTURE_BLEND_COLOR = 1, 2, 3, 4, 5


# --- Pixels ------------------------------------------------------------------------------------

def words16(data):
    return np.frombuffer(data, dtype='<u2').astype(np.int64)


def words32(data):
    return np.frombuffer(data, dtype='<u4').astype(np.int64)


def bytes_of(data, n):
    return np.frombuffer(data, dtype=np.uint8).reshape(-1, n).astype(np.int64)


def w16(v):
    return (np.asarray(v, dtype=np.int64) & 0xFFFF).astype('<u2').tobytes()


def w32(v):
    return (np.asarray(v, dtype=np.int64) & 0xFFFFFFFF).astype('<u4').tobytes()


def bytes_from(*channels):
    return np.stack([np.asarray(c, dtype=np.int64) & 255 for c in channels],
                    axis=1).astype(np.uint8).tobytes()


def ch(word, shift):
    return (word >> shift) & 255


def argb(r, g, b, a):
    return (np.asarray(a, dtype=np.int64) << 24) | (np.asarray(r, dtype=np.int64) << 16) | \
        (np.asarray(g, dtype=np.int64) << 8) | np.asarray(b, dtype=np.int64)


def to16(word):
    """ECF_A1R5G5B5 from an ECF_A8R8G8B8 word: top five bits, alpha bit = top bit of alpha."""
    return ((word >> 16) & 0x8000) | ((word >> 9) & 0x7C00) | ((word >> 6) & 0x3E0) | \
        ((word >> 3) & 0x1F)


def widen5(v):
    return (v << 3) | (v >> 2)


def lerp(d, c, a):
    return d + ((a * (c - d)) >> 8)  # numpy's >> floors, as an arithmetic shift does


def ext(a):
    return a + (a >> 7)


def blend_words(d, s, a):
    """Red, green, blue blended by a (0..256), alpha 0xFF."""
    out = np.full(d.shape, 0xFF000000, dtype=np.int64)
    for shift in (0, 8, 16):
        out |= lerp(ch(d, shift), ch(s, shift), a) << shift
    return out


def channels5(v):
    return [(v >> shift) & 31 for shift in (0, 5, 10)]


def merge16(d, s):
    return s | (d & np.where(s & 0x8000, 0x8000, 0x7FFF))


# --- Blits -------------------------------------------------------------------------------------

def blit_model(op, dst_fmt, src_fmt, dst, src, word):
    """The destination's bytes after the blit, or None when the pair has no executor."""
    is32 = lambda f: f in ('A8R8G8B8', 'R8G8B8A8')
    if op == EB_COLOR:
        if dst_fmt == 'A1R5G5B5':
            return w16(np.full(len(dst) // 2, to16(word)))
        if is32(dst_fmt):
            return w32(np.full(len(dst) // 4, word))
        return None
    if op == EB_COLOR_ALPHA:
        a = word >> 24
        if dst_fmt == 'A1R5G5B5':
            d = words16(dst)
            a5 = ext(a) >> 3
            out = np.full(d.shape, 0x8000, dtype=np.int64)
            for k, (dc, cc) in enumerate(zip(channels5(d), channels5(np.int64(to16(word))))):
                out |= (dc + np.trunc(a5 * (cc - dc) / 32).astype(np.int64)) << (5 * k)
            return w16(out)
        if is32(dst_fmt):
            return w32(blend_words(words32(dst), np.int64(word), a))
        return None
    if op == EB_TEXTURE_COPY:
        if src_fmt == dst_fmt:
            return src if BYTES_PER_PIXEL[dst_fmt] else None
        pair = (dst_fmt, src_fmt)
        if pair == ('A1R5G5B5', 'A8R8G8B8'):
            s = words32(src)
            a = s >> 24
            opaque = s | 0xFF000000
            pre = np.zeros(s.shape, dtype=np.int64)
            for shift in (0, 8, 16, 24):
                pre |= ((ch(opaque, shift) * ext(a)) >> 8) << shift
            return w16((to16(pre) & 0x7FFF) | np.where(a >= 128, 0x8000, 0))
        if pair == ('A1R5G5B5', 'R8G8B8'):
            p = bytes_of(src, 3)
            return w16(0x8000 | ((p[:, 0] >> 3) << 10) | ((p[:, 1] >> 3) << 5) | (p[:, 2] >> 3))
        if pair in (('A8R8G8B8', 'A1R5G5B5'), ('R8G8B8A8', 'A1R5G5B5')):
            s = words16(src)
            r, g, b = widen5((s >> 10) & 31), widen5((s >> 5) & 31), widen5(s & 31)
            a = np.where(s & 0x8000, 255, 0)
            return w32(argb(r, g, b, a)) if dst_fmt == 'A8R8G8B8' else bytes_from(r, g, b, a)
        if pair == ('R8G8B8A8', 'R8G8B8'):
            p = bytes_of(src, 3)
            return bytes_from(p[:, 0], p[:, 1], p[:, 2], np.full(len(p), 255))
        if pair == ('A8R8G8B8', 'R8G8B8'):
            p = bytes_of(src, 3)
            return w32(argb(p[:, 0], p[:, 1], p[:, 2], np.full(len(p), 255)))
        if pair in (('R8G8B8A8', 'A8R8G8B8'), ('A8R8G8B8', 'R8G8B8A8')):
            return bytes_of(src, 4)[:, [2, 1, 0, 3]].astype(np.uint8).tobytes()
        return None
    if op in (EB_TEXTURE_BLEND, EB_TEXTURE_BLEND_COLOR):
        if src_fmt != dst_fmt:
            return None
        if dst_fmt == 'A1R5G5B5':
            d, s = words16(dst), words16(src)
            if op == EB_TEXTURE_BLEND_COLOR:
                c = np.int64(to16(word))
                mod = s & c & 0x8000
                for k, (sc, cc) in enumerate(zip(channels5(s), channels5(c))):
                    mod |= ((sc * cc) // 32) << (5 * k)
                s = mod
            return w16(merge16(d, s))
        if is32(dst_fmt):
            d, s = words32(dst), words32(src)
            if op == EB_TEXTURE_BLEND_COLOR:
                mod = np.zeros(s.shape, dtype=np.int64)
                for shift in (0, 8, 16, 24):
                    mod |= ((ch(s, shift) * ((word >> shift) & 255)) >> 8) << shift
                s = mod
            a = s >> 24
            out = blend_words(d, s, ext(a))
            out = np.where(a == 0, d | 0xFF000000, out)
            out = np.where(a == 255, s, out)
            return w32(out)
        return None
    return None


def random_image(fmt, width, height):
    # pitch × height bytes; a DXT1 row is a row of 4 × 4 blocks of 8 bytes.
    pitch = (width + 3) // 4 * 8 if fmt == 'DXT1' else BYTES_PER_PIXEL[fmt] * width
    data = RNG.integers(0, 256, size=pitch * height, dtype=np.uint8)
    if fmt in ('A8R8G8B8', 'R8G8B8A8') and height >= 2:
        # The blends treat alpha 0 and 255 apart: give them a row each. Both layouts keep alpha
        # in the fourth byte.
        p = data.reshape(height, width, 4)
        p[0, :, 3] = 0
        p[1, :, 3] = 255
    return data.tobytes()


COLOURS = {
    EB_COLOR: [0xFF20C0F0, 0x80A05010],
    EB_COLOR_ALPHA: [0x80FF4010, 0x01FFFFFF, 0xFE102030, 0x00FFFFFF],
    EB_TEXTURE_COPY: [0],
    EB_TEXTURE_BLEND: [0],
    EB_TEXTURE_BLEND_COLOR: [0xFFFFFFFF, 0x80C04020, 0xFF7F3F1F, 0x7FFFFFFF],
}


# --- Scaling -----------------------------------------------------------------------------------

def rgba_of(fmt, data):
    """(red, green, blue, alpha) of each pixel of a 24- or 32-bit format."""
    if fmt == 'A8R8G8B8':
        w = words32(data)
        return ch(w, 16), ch(w, 8), ch(w, 0), ch(w, 24)
    p = bytes_of(data, 3 if fmt == 'R8G8B8' else 4)
    return p[:, 0], p[:, 1], p[:, 2], (p[:, 3] if fmt == 'R8G8B8A8' else np.full(len(p), 255))


def from_rgba(fmt, r, g, b, a):
    if fmt == 'R5G6B5':
        return w16(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))
    if fmt == 'A1R5G5B5':
        return w16(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    if fmt == 'R8G8B8':
        return bytes_from(r, g, b)
    if fmt == 'A8R8G8B8':
        return w32(argb(r, g, b, a))
    return bytes_from(r, g, b, a)


def convert16(src_fmt, v, dst_fmt):
    """One 16-bit pixel through the colour converter (ECF_R8G8B8A8 by way of ECF_A8R8G8B8)."""
    if src_fmt == dst_fmt:
        return w16(v)
    if src_fmt == 'R5G6B5':
        r, g, b = v >> 11, (v >> 5) & 63, v & 31
        if dst_fmt == 'A1R5G5B5':
            return w16(0x8000 | (r << 10) | ((g >> 1) << 5) | b)
        return from_rgba(dst_fmt, r << 3, g << 2, b << 3, np.full(r.shape, 255))
    r, g, b, a = (v >> 10) & 31, (v >> 5) & 31, v & 31, v >> 15
    if dst_fmt == 'R5G6B5':
        return w16((r << 11) | ((g << 1) << 5) | b)
    if dst_fmt == 'R8G8B8':
        return bytes_from(r << 3, g << 3, b << 3)
    return from_rgba(dst_fmt, widen5(r), widen5(g), widen5(b), np.where(a == 1, 255, 0))


def steps(source, target):
    return np.float32(source) / np.float32(target)


def box_count(step):
    """How many k = 0, 1, ... satisfy k < step."""
    k = 0
    while np.float32(k) < step:
        k += 1
    return k


def scale_model(src_fmt, sw, sh, src, dst_fmt, tw, th):
    xs, ys = steps(sw, tw), steps(sh, th)
    out = bytearray()
    averaged = src_fmt in ('R8G8B8', 'A8R8G8B8', 'R8G8B8A8')
    if averaged:
        channels = [c.reshape(sh, sw) for c in rgba_of(src_fmt, src)]
    else:
        words = words16(src).reshape(sh, sw)
    for y in range(th):
        row = int(np.float32(y) * ys)
        for x in range(tw):
            col = int(np.float32(x) * xs)
            if not averaged:
                out += convert16(src_fmt, words[row, col:col + 1], dst_fmt)
                continue
            rows = min(box_count(ys), sh - row)
            cols = min(box_count(xs), sw - col)
            avg = [np.array([c[row:row + rows, col:col + cols].sum() // (rows * cols)])
                   for c in channels]
            out += from_rgba(dst_fmt, *avg)
    return bytes(out)


def get_pixels(fmt, data, w, h):
    """getPixel of every pixel as (h, w) arrays of red, green, blue, alpha."""
    if fmt == 'R5G6B5':
        v = words16(data)
        c = ((v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3, np.full(v.shape, 255))
    elif fmt == 'A1R5G5B5':
        v = words16(data)
        c = (widen5((v >> 10) & 31), widen5((v >> 5) & 31), widen5(v & 31),
             np.where(v & 0x8000, 255, 0))
    else:
        c = rgba_of(fmt, data)
    return [x.reshape(h, w) for x in c]


def set_pixels(fmt, r, g, b, a):
    if fmt == 'A1R5G5B5':
        return w16(np.where(a != 0, 0x8000, 0) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
    return from_rgba(fmt, r, g, b, a)


def box_model(src_fmt, sw, sh, src, dst_fmt, tw, th, bias):
    fx, fy = steps(sw, tw), steps(sh, th)
    bw, bh = int(np.ceil(fx)), int(np.ceil(fy))
    shift = min(int(np.floor(np.log2(np.float32(bw) * np.float32(bh)))), 31)
    padded = []
    for c in get_pixels(src_fmt, src, sw, sh):
        p = np.zeros((sh + bh, sw + bw), dtype=np.int64)  # getPixel is zero outside the image
        p[:sh, :sw] = c
        padded.append(p)
    result = [np.zeros((th, tw), dtype=np.int64) for _ in range(4)]
    for y in range(th):
        sy = int(np.floor(np.float32(y) * fy))
        for x in range(tw):
            sx = int(np.floor(np.float32(x) * fx))
            for k in range(4):
                total = padded[k][sy:sy + bh, sx:sx + bw].sum()
                result[k][y, x] = min(max((total >> shift) + bias, 0), 255)
    return set_pixels(dst_fmt, *[r.ravel() for r in result])


# --- Output ------------------------------------------------------------------------------------

def main():
    out_dir = sys.argv[1]
    manifest = []

    def write(name, data):
        with open(os.path.join(out_dir, name), 'wb') as f:
            f.write(data)

    width, height = 9, 7
    case = 0
    for op in (EB_COLOR, EB_COLOR_ALPHA, EB_TEXTURE_COPY, EB_TEXTURE_BLEND,
               EB_TEXTURE_BLEND_COLOR):
        for dst_fmt in FORMATS:
            for src_fmt in FORMATS:
                for word in COLOURS[op]:
                    dst = random_image(dst_fmt, width, height)
                    src = random_image(src_fmt, width, height)
                    expected = blit_model(op, dst_fmt, src_fmt, dst, src, word)
                    write(f'blit-{case}.dst', dst)
                    write(f'blit-{case}.src', src)
                    write(f'blit-{case}.out', dst if expected is None else expected)
                    manifest.append(f'blit {case} {op} {dst_fmt} {src_fmt} {width} {height} '
                                    f'{word:08X} {0 if expected is None else 1}')
                    case += 1

    scale_sizes = [(4, 4, 2, 2), (4, 4, 3, 3), (7, 5, 3, 2), (5, 3, 8, 6), (16, 16, 1, 1),
                   (3, 5, 3, 2), (6, 6, 4, 4)]
    case = 0
    for src_fmt in ('R8G8B8', 'A8R8G8B8', 'R8G8B8A8', 'R5G6B5', 'A1R5G5B5'):
        for dst_fmt in ('R5G6B5', 'A1R5G5B5', 'R8G8B8', 'A8R8G8B8', 'R8G8B8A8'):
            for sw, sh, tw, th in scale_sizes:
                src = random_image(src_fmt, sw, sh)
                write(f'scale-{case}.src', src)
                write(f'scale-{case}.out', scale_model(src_fmt, sw, sh, src, dst_fmt, tw, th))
                manifest.append(f'scale {case} {src_fmt} {sw} {sh} {dst_fmt} {tw} {th}')
                case += 1

    case = 0
    for src_fmt, dst_fmt in (('A8R8G8B8', 'A8R8G8B8'), ('R8G8B8', 'R8G8B8A8'),
                             ('R5G6B5', 'A1R5G5B5'), ('R8G8B8A8', 'R8G8B8')):
        for sw, sh, tw, th, bias in ((8, 8, 4, 4, 0), (7, 5, 3, 2, 0), (9, 9, 3, 3, -20),
                                     (6, 4, 4, 3, 7), (4, 4, 8, 8, 0)):
            src = random_image(src_fmt, sw, sh)
            dst = random_image(dst_fmt, tw, th)
            write(f'box-{case}.src', src)
            write(f'box-{case}.dst', dst)
            write(f'box-{case}.out', box_model(src_fmt, sw, sh, src, dst_fmt, tw, th, bias))
            manifest.append(f'box {case} {src_fmt} {sw} {sh} {dst_fmt} {tw} {th} {bias}')
            case += 1

    with open(os.path.join(out_dir, 'cases.txt'), 'w') as f:
        f.write('\n'.join(manifest) + '\n')


if __name__ == '__main__':
    main()
