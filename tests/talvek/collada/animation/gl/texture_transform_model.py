#!/usr/bin/python3
"""Reference model of a texture-transform animation drawn on a quad that covers the frame: the
five components (offset U, offset V, rotation in degrees, scale U, scale V) at a time, each
channel searched on its own sampler (millisecond keys, linear samplers) and interpolated in
float32; the texture matrix built from them in float32 (the angle is rotation / 180 x 3.141596,
not pi, its cosine and sine correctly rounded to float32; rotation and scale about the centre
(0.5, 0.5), then the offset); and the picture seen
through it at pixel centres: the quad's texture coordinates run from (0, 0) at the lower left
corner of the frame to (1, 1) at the upper right, the matrix maps (u, v, 1, 0) to the coordinate
sampled, which repeats, and the picture's first row lies at v = 0.

Usage: texture_transform_model.py CASES

CASES holds lines

    picture <PNG file> <frame width> <frame height>
    defaults <5 floats>
    channel <type 63..67> <count> <times...> <values...>
    query <time ms> <interpolate 0/1>

where the defaults and channels describe the animation of the queries that follow them (a new
defaults line starts a new animation). For each query the model prints

    matrix <16 elements in storage order, as 8 hex digits of their float32 bits>
    texel <x> <y> <r> <g> <b>       (pixels from the lower left corner)
    end

with texel lines only at pixels whose sampled picture is even around the coordinate (so that the
filtering the drawing uses cannot change the colour).
"""

import math
import os
import struct
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from key_search_model import search  # noqa: E402

F = np.float32
PI_AS_WRITTEN = F(3.141596)
assert PI_AS_WRITTEN.view(np.uint32) == 0x40490FE9
MILLISECONDS = 4  # the key-time encoding of the channels' inputs


def components(defaults, channels, time, interpolate):
    out = [F(d) for d in defaults]
    for kind, times, values in channels:
        result, key, t = search(MILLISECONDS, 1, times, time, None, True)
        if interpolate and result:
            c = F(values[key]) + F(t) * (F(values[key + 1]) - F(values[key]))
        else:
            c = F(values[key])
        if 63 <= kind <= 67:
            out[kind - 63] = F(c)
    return out


def matrix(parts):
    offset_u, offset_v, rotation, scale_u, scale_v = parts
    angle = F(rotation / F(180)) * PI_AS_WRITTEN
    c, s = F(math.cos(float(angle))), F(math.sin(float(angle)))  # correctly rounded
    half = F(0.5)
    m = [F(0)] * 16
    m[0] = scale_u * c
    m[1] = scale_v * s
    m[4] = -(s * scale_u)
    m[5] = scale_v * c
    m[8] = offset_u + (half - c * half + s * half) * scale_u
    m[9] = offset_v + (half - s * half - c * half) * scale_v
    m[10] = F(1)
    m[15] = F(1)
    return m


def texels(m, picture, width, height):
    rows, columns = picture.shape[:2]
    out = []
    for y in range(7, height, 37):
        for x in range(11, width, 41):
            u, v = (x + 0.5) / width, (y + 0.5) / height
            su = float(m[0]) * u + float(m[4]) * v + float(m[8])
            sv = float(m[1]) * u + float(m[5]) * v + float(m[9])
            s, t = (su % 1.0) * columns, (sv % 1.0) * rows
            around = {tuple(picture[int(np.floor(t + dt)) % rows, int(np.floor(s + ds)) % columns])
                      for ds in (-1, 0, 1) for dt in (-1, 0, 1)}
            if len(around) == 1:
                out.append((x, y) + around.pop())
    return out


def main():
    picture, width, height = None, 0, 0
    defaults, channels = None, []
    lines = []
    with open(sys.argv[1]) as cases:
        for line in cases:
            fields = line.split()
            if not fields:
                continue
            if fields[0] == 'picture':
                picture = np.asarray(Image.open(fields[1]).convert('RGB'))
                width, height = int(fields[2]), int(fields[3])
            elif fields[0] == 'defaults':
                defaults, channels = [float(x) for x in fields[1:6]], []
            elif fields[0] == 'channel':
                kind, count = int(fields[1]), int(fields[2])
                times = [int(x) for x in fields[3:3 + count]]
                values = [float(x) for x in fields[3 + count:3 + 2 * count]]
                channels.append((kind, times, values))
            elif fields[0] == 'query':
                m = matrix(components(defaults, channels, int(fields[1]), fields[2] == '1'))
                lines.append('matrix ' + ' '.join(
                    '%08x' % struct.unpack('<I', struct.pack('<f', e))[0] for e in m))
                lines += ['texel %d %d %d %d %d' % t for t in texels(m, picture, width, height)]
                lines.append('end')
    print('\n'.join(lines))


if __name__ == '__main__':
    main()
