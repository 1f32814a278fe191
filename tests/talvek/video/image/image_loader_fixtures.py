#!/usr/bin/python3
"""Writes the image files that no tool writes as the loader tests need them: PNGs of every colour
type and bit depth, run-length encoded and 16-bit bitmaps, 16-bit targas, and DDS files of every
FourCC the engine reads. Patterns are deterministic; ImageMagick decodes the same files for the
expected pixels.

    image_loader_fixtures.py source OUT W H           RGBA pattern as PNG (Pillow)
    image_loader_fixtures.py png OUT TYPE DEPTH [trns] PNG of colour type TYPE, bit depth DEPTH
    image_loader_fixtures.py bmp-rle OUT DEPTH        RLE8 (DEPTH 8) or RLE4 (DEPTH 4) bitmap
    image_loader_fixtures.py bmp16 OUT W H            uncompressed x1r5g5b5 bitmap, top bits mixed
    image_loader_fixtures.py tga16 OUT W H TOPDOWN RLE
    image_loader_fixtures.py dds OUT FOURCC W H MIPS  blocks of arbitrary bytes
"""
import struct
import sys
import zlib

W, H = 19, 7  # default odd sizes: row padding and partial blocks everywhere


def pattern(x, y):
    return ((x * 37 + y * 11) & 255, (x * x + 3 * y * y) & 255, (x * 5 + y * 29 + 7) & 255,
            (x * 13 + y * 71 + 40) & 255)


def write_source(out, w, h):
    from PIL import Image
    image = Image.new("RGBA", (w, h))
    image.putdata([pattern(x, y) for y in range(h) for x in range(w)])
    image.save(out)


# --- PNG ---

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(
        ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    if depth == 8:
        return bytes(samples)
    per_byte = 8 // depth
    out = bytearray((len(samples) + per_byte - 1) // per_byte)
    for i, s in enumerate(samples):
        out[i // per_byte] |= s << (8 - depth * (i % per_byte + 1))
    return bytes(out)


def write_png(out, color_type, depth, trns):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[color_type]
    top = (1 << depth) - 1
    rows = []
    for y in range(H):
        samples = []
        for x in range(W):
            p = pattern(x, y)
            for c in range(channels):
                # Spread over the whole range, extremes included; 16-bit values also vary in
                # the low byte, which the loader drops.
                v = (p[c] * 257 + x * 97 + y) & 0xFFFF if depth == 16 else p[c] * top // 255
                if x == 0:
                    v = 0
                elif x == 1:
                    v = top
                samples.append(v)
        rows.append(b"\0" + pack_row(samples, depth))
    body = chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, depth, color_type, 0, 0, 0))
    if color_type == 3:
        entries = 1 << depth
        body += chunk(b"PLTE", b"".join(bytes(pattern(i, 3 * i)[:3]) for i in range(entries)))
        if trns:
            # Fewer alphas than entries: the rest are opaque.
            body += chunk(b"tRNS", bytes((i * 53) & 255 for i in range(max(1, entries // 2))))
    elif trns and color_type == 0:
        body += chunk(b"tRNS", struct.pack(">H", top))
    elif trns and color_type == 2:
        body += chunk(b"tRNS", struct.pack(">HHH", top, top, top))
    body += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    body += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + body)


# --- BMP ---

def bmp_file(width, height, depth, compression, palette, data, info_size=40):
    offset = 14 + info_size + 4 * len(palette)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, depth, compression, len(data),
                       2835, 2835, len(palette), 0) + b"\0" * (info_size - 40)
    header = struct.pack("<HIHHI", 0x4D42, offset + len(data), 0, 0, offset)
    entries = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    return header + info + entries + data


def rle_encode_row(indices, depth):
    """Runs where pixels repeat, absolute runs (odd lengths included) elsewhere."""
    out = bytearray()
    i = 0
    n = len(indices)
    while i < n:
        run = 1
        while i + run < n and run < 255 and indices[i + run] == indices[i]:
            run += 1
        if run >= 3 or n - i < 3:
            value = indices[i] if depth == 8 else indices[i] << 4 | indices[i]
            out += bytes((run, value))
            i += run
            continue
        count = 3
        while i + count < n and count < 255 and not (
                i + count + 2 < n and indices[i + count] == indices[i + count + 1] == indices[
                    i + count + 2]):
            count += 1
        literal = indices[i:i + count]
        if depth == 8:
            payload = bytes(literal)
        else:
            padded = literal + [0] * (len(literal) % 2)
            payload = bytes(padded[k] << 4 | padded[k + 1] for k in range(0, len(padded), 2))
        out += bytes((0, count)) + payload + b"\0" * (len(payload) % 2)
        i += count
    return bytes(out)


def write_bmp_rle(out, depth):
    colors = 1 << depth
    palette = [pattern(i, 2 * i)[:3] for i in range(colors)]
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            # Long runs on the left, varied pixels on the right.
            row.append((y % colors) if x < 8 else (x * 7 + y * 3) % colors)
        rows.append(row)
    data = bytearray()
    for row in rows:  # the first stored row is the bottom one: the file is read as it is
        data += rle_encode_row(row, depth) + b"\0\0"
    data[-2:] = b"\0\1"
    with open(out, "wb") as f:
        f.write(bmp_file(W, H, depth, 1 if depth == 8 else 2, palette, bytes(data)))


def write_bmp16(out, w, h):
    stride = (w * 2 + 3) & ~3
    data = bytearray()
    for y in range(h):
        row = bytearray()
        for x in range(w):
            r, g, b, _ = pattern(x, y)
            word = (r >> 3) << 10 | (g >> 3) << 5 | b >> 3 | ((x + y) & 1) << 15
            row += struct.pack("<H", word)
        data += row + b"\0" * (stride - len(row))
    with open(out, "wb") as f:
        f.write(bmp_file(w, h, 16, 0, [], bytes(data)))


# --- TGA ---

def write_tga16(out, w, h, top_down, rle):
    pixels = []
    for y in range(h):
        for x in range(w):
            r, g, b, a = pattern(x, y)
            if x < 6:
                r, g, b = 200, 40, 90  # a run for the encoder
            pixels.append(struct.pack("<H", (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 |
                                      b >> 3))
    if not top_down:
        pixels = [p for y in reversed(range(h)) for p in pixels[y * w:(y + 1) * w]]
    if rle:
        body = bytearray()
        i = 0
        while i < len(pixels):
            run = 1
            while i + run < len(pixels) and run < 128 and pixels[i + run] == pixels[i]:
                run += 1
            if run > 1:
                body += bytes((127 + run,)) + pixels[i]
                i += run
            else:
                count = 1
                while i + count < len(pixels) and count < 128 and pixels[i + count] != pixels[
                        i + count - 1]:
                    count += 1
                body += bytes((count - 1,)) + b"".join(pixels[i:i + count])
                i += count
    else:
        body = b"".join(pixels)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10 if rle else 2, 0, 0, 0, 0, 0, w, h, 16,
                         0x21 if top_down else 0x01)
    footer = struct.pack("<II", 0, 0) + b"TRUEVISION-XFILE.\0"
    with open(out, "wb") as f:
        f.write(header + bytes(body) + footer)


# --- DDS ---

def write_dds(out, fourcc, w, h, mips):
    block = 8 if fourcc in ("DXT1", "ATC ") else 16
    size = 0
    lw, lh = w, h
    for _ in range(max(mips, 1)):
        size += block * max(1, (lw + 3) // 4) * max(1, (lh + 3) // 4)
        lw //= 2
        lh //= 2
    flags = 0x1007 | 0x80000 | (0x20000 if mips else 0)
    caps = 0x1000 | (0x400008 if mips > 1 else 0)
    pixel_format = struct.pack("<II4sIIIII", 32, 4, fourcc.encode("ascii"), 0, 0, 0, 0, 0)
    header = struct.pack("<IIIIIII", 124, flags, h, w, size, 0, mips) + b"\0" * 44 + \
        pixel_format + struct.pack("<IIIII", caps, 0, 0, 0, 0)
    assert len(header) == 124
    data = bytes((i * 131 + (i >> 8) * 7 + 1) & 255 for i in range(size))
    with open(out, "wb") as f:
        f.write(b"DDS " + header + data)


def main(argv):
    kind, out = argv[1], argv[2]
    args = argv[3:]
    if kind == "source":
        write_source(out, int(args[0]), int(args[1]))
    elif kind == "png":
        write_png(out, int(args[0]), int(args[1]), len(args) > 2 and args[2] == "trns")
    elif kind == "bmp-rle":
        write_bmp_rle(out, int(args[0]))
    elif kind == "bmp16":
        write_bmp16(out, int(args[0]), int(args[1]))
    elif kind == "tga16":
        write_tga16(out, int(args[0]), int(args[1]), args[2] == "1", args[3] == "1")
    elif kind == "dds":
        write_dds(out, args[0], int(args[1]), int(args[2]), int(args[3]))
    else:
        sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main(sys.argv)
