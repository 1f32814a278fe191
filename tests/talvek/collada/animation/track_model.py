#!/usr/bin/python3
"""Reference model of the values that the animation tracks compute, written with numpy float32
from the rules of the tracks: which track plays an animation, how stored keys are decoded
(quantised integers: the product with the scale first, then the offset), the two forms of linear
interpolation, colour bytes, visibility, rotations (the engine's slerp, product and angle-axis
form), blends and additive sums of values, texture transforms channel by channel, and what a
light and a visibility target show after a value is applied.

Usage: track_model.py SAMPLE.json QUESTIONS

SAMPLE.json is what devtools/databuild/check/read_data.py prints for a .bdae document. QUESTIONS
holds one question a line, fields name=value separated by spaces:

    animation=<library index> via=<ex|old> op=<operation> [time=<ms>] [base=<ms>] [hint=<key>]
    [interpolate=<0|1>] [weight=<float bits, 8 hex digits>] [prior=<hex bytes>]
    [times=<ms>,<ms>...] [weights=<bits>,<bits>...]

via: "ex" asks the stateless track the file stored for the animation, "old" the per-animation
track the database constructs. Operations:

    size            the value size, or "none" when there is no track
    identity        the neutral value
    get, hint       the value by time, without and with the key hint
    relative        the value at `time` relative to the key at or before `base` (with the hint)
    weighted, weighted-hint   the weighted value by time, mixed into `prior`
    blend, add      the values by time at `times` (each slot starting as `prior`) blended or
                    added with `weights`
    wblend          the same values blended, then mixed into `prior` with `weight`
    apply, apply-hint   the value applied by time to a target that shows `prior`: plain value
                    slots show the value; a light shows its diffuse colour (four floats) and then
                    the three bytes it gives back; a scene node (visible when prior's first byte is
                    not 0) gives back its visibility into the first byte of `prior`

`prior` is also what the output holds before the operation: an operation that writes nothing
answers it. One answer a line: the value as hex bytes, the hint afterwards (or "-"), and how to
compare it: "exact", "rotation" (within 1e-6 a component: sin, cos and acos may differ in the
last bit between libraries) or "nan" (floats, one of them not a number: any NaN matches a NaN,
whose sign and payload differ between processors).
"""

import json
import os
import struct
import sys

import numpy as np

# Blends by weights that add up to 0 divide by it: the NaN is the answer.
np.seterr(all='ignore')

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import key_search_model as ks  # noqa: E402

F = np.float32
ZERO, ONE = F(0), F(1)
IDENTITY_Q = (ZERO, ZERO, ZERO, ONE)

# Type codes of stored elements.
S8, U8, S16, U16, S32, FLOAT = 0, 1, 2, 3, 4, 6


class NotModelled(Exception):
    """The sample holds something the model does not predict."""


def bits(value):
    return struct.unpack('<f', struct.pack('<I', int(value, 16)))[0]


def floats_of(raw, count):
    return [F(v) for v in struct.unpack('<%df' % count, bytes(raw[:4 * count]))]


def float_bytes(values):
    return b''.join(struct.pack('<f', float(v)) for v in values)


# ---- Colours and visibility: floats to bytes ----

def colour_byte(x):
    """A float stored as a colour byte: fraction dropped, below 0 gives 0, NaN 0, the unsigned
    32-bit conversion saturating, its low 8 bits kept."""
    if np.isnan(x) or x <= ZERO:
        return 0
    if x >= F(4294967296.0):
        return 255
    return int(x) & 0xFF


# ---- Rotations, as the engine's quaternion computes them (x, y, z, w) ----

def q_scale(q, s):
    return tuple(c * s for c in q)


def q_sum(a, b):
    return tuple(x + y for x, y in zip(a, b))


def q_dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]


def q_product(a, b):
    """a applied first, then b."""
    x, y, z, w = a
    bx, by, bz, bw = b
    return (w * bx + x * bw + z * by - y * bz, w * by + y * bw + x * bz - z * bx,
            w * bz + z * bw + y * bx - x * by, w * bw - x * bx - y * by - z * bz)


def q_conj(q):
    return (-q[0], -q[1], -q[2], q[3])


def q_normalize(q):
    n = q_dot(q, q)
    if n == ONE:
        return q
    length = F(np.sqrt(n))
    return tuple(c / length for c in q)


def q_slerp(q1, q2, time):
    """From q1 (time 0) to q2 (time 1) along the shorter arc; nearly equal rotations blend
    linearly and are normalised."""
    angle = q_dot(q1, q2)
    if angle < ZERO:
        q1 = q_scale(q1, F(-1))
        angle = -angle
    if ONE - angle >= F(0.05):
        theta = F(np.arccos(angle))
        inverse_sin = ONE / F(np.sin(theta))
        scale = F(np.sin(theta * (ONE - time))) * inverse_sin
        inverse_scale = F(np.sin(theta * time)) * inverse_sin
        return q_sum(q_scale(q1, scale), q_scale(q2, inverse_scale))
    return q_normalize(q_sum(q_scale(q1, ONE - time), q_scale(q2, time)))


def q_angle_axis(angle, axis):
    half = F(0.5) * angle
    s = F(np.sin(half))
    return (s * axis[0], s * axis[1], s * axis[2], F(np.cos(half)))


def q_blend(values, weights):
    """Each later value slerped in by its share of the weights so far; weights of 0 skipped, a
    first weight of exactly 1 taken alone."""
    nonzero = [j for j, w in enumerate(weights) if w != ZERO]
    if not nonzero:
        return IDENTITY_Q
    j = nonzero[0]
    r, total = values[j], weights[j]
    if total == ONE:
        return values[j]
    for k in range(j + 1, len(values)):
        w = weights[k]
        if w != ZERO:
            total = total + w
            r = q_slerp(r, values[k], w / total)
    return r


def q_add(values, weights):
    r = IDENTITY_Q
    for v, w in zip(values, weights):
        if w > ZERO:
            r = q_product(r, q_slerp(IDENTITY_Q, v, w))
        elif w < ZERO:
            r = q_product(r, q_slerp(IDENTITY_Q, q_conj(v), -w))
    return r


# ---- The animation records as the file holds them ----

class Animation:
    def __init__(self, record):
        self.record = record
        self.sources = record['sources']
        self.samplers = record['samplers']
        self.channels = record['channels']
        self.defaults = record['defaults']
        self.quantisation = record['quantisation']

    def channel_type(self):
        return self.channels[0]['type'] if self.channels else None

    def source(self, index):
        """The source a sampler names; none for an index outside the sources."""
        return self.sources[index] if 0 <= index < len(self.sources) else None

    def sampler_sources(self, j):
        if not 0 <= j < len(self.samplers):
            return None, None
        s = self.samplers[j]
        return self.source(s['input']), self.source(s['output'])

    def encoding(self):
        """The key-time encoding of every sampler: the type of sampler 0's input."""
        times, _ = self.sampler_sources(0)
        return times['type'] if times is not None and times['data'] is not None else None

    def search(self, j, time, hint=None, with_t=True):
        """The key search on sampler j: (answer, key, t), None for what it leaves unwritten."""
        times, _ = self.sampler_sources(j)
        encoding = self.encoding()
        if times is None or encoding is None or times['data'] is None:
            return 0, None, None
        if times['type'] != encoding:
            raise NotModelled('sampler %d keeps its times in another type' % j)
        interpolation = self.samplers[j]['interpolation']
        return ks.search(encoding, interpolation, times['data'], time, hint, with_t)

    def stored_keys(self, j, components, element_type):
        """The stored elements of sampler j's output, `components` to a key, for as many keys
        as its input has times; None when they are not all there."""
        times, values = self.sampler_sources(j)
        if times is None or values is None or times['keys'] <= 0 or values['data'] is None:
            return None
        count = times['keys']
        data = values['data']
        if not data:
            return None
        if values['type'] != element_type:
            raise NotModelled('output of type %d read as %d' % (values['type'], element_type))
        if len(data) < count * components:
            return None
        return [data[k * components:(k + 1) * components] for k in range(count)]

    def default_floats(self, count):
        if self.defaults is None or self.defaults['value'] is None or \
                len(self.defaults['value']) < 4 * count:
            return None
        return floats_of(self.defaults['value'], count)

    def default_bytes(self, count):
        if self.defaults is None or self.defaults['value'] is None:
            return None
        return list(self.defaults['value'][:count])


# ---- The tracks. Values are lists (np.float32 or byte ints); None means "writes nothing". ----

def at(keys, k):
    return keys[k] if keys is not None and 0 <= k < len(keys) else None


def lerp_from(a, b, t):
    """a + t x (b - a)."""
    return a + t * (b - a)


def lerp_weights(a, b, t):
    """(1 - t) x a + t x b, the first product added to 0 first."""
    return (ZERO + (ONE - t) * a) + t * b


def weighted_sum(values, weights, size):
    out = [ZERO] * size
    for v, w in zip(values, weights):
        out = [o + w * c for o, c in zip(out, v)]
    return out


class Track:
    """Key-based operations of a track, on one animation."""
    tolerance = 'exact'
    # Values of floats (not bytes nor integers).
    floats = True
    components = 1
    # Elements stored a key in sampler 0's output.
    stored = 1
    # Bytes of the default value it reads.
    default_size = 0

    def __init__(self, animation):
        self.a = animation

    def size(self):
        return 4 * self.components

    def identity(self):
        return [ZERO] * self.components

    # Each returns the value or None.
    def two(self, k0, k1, t):
        return None

    def one(self, k):
        return None

    def relative_two(self, b, k0, k1, t):
        return None

    def relative_one(self, b, k):
        return None

    def weighted_two(self, k0, k1, t, weight, out):
        return None

    def weighted_one(self, k, weight, out):
        return None

    def blend(self, values, weights):
        return None

    def add(self, values, weights):
        return None

    def weighted_blend(self, values, weights, weight, out):
        return None

    def pack(self, value):
        return float_bytes(value)

    def unpack(self, raw):
        return floats_of(raw, self.components)


def decoded_floats(animation, components, element_type):
    """Sampler 0's keys as floats: stored floats as they are; quantised integers
    dequantised with element i of the scale and offset."""
    stored = animation.stored_keys(0, components, element_type)
    if stored is None:
        return None
    if element_type == FLOAT:
        return [[F(v) for v in key] for key in stored]
    q = animation.quantisation
    if q['scale'] is None or q['offset'] is None or len(q['scale']) < components:
        return None
    scale = [F(s) for s in q['scale']]
    offset = [F(o) for o in q['offset']]
    return [[F(v) * scale[i] + offset[i] for i, v in enumerate(key)] for key in stored]


class VectorTrack(Track):
    """All components from the keys: node position and scale, material floats."""

    def __init__(self, animation, components, element_type):
        super().__init__(animation)
        self.components = self.stored = components
        self.keys = decoded_floats(animation, components, element_type)

    def two(self, k0, k1, t):
        v0, v1 = at(self.keys, k0), at(self.keys, k1)
        if v0 is None or v1 is None:
            return None
        return [lerp_weights(a, b, t) for a, b in zip(v0, v1)]

    def one(self, k):
        return at(self.keys, k)

    def relative_two(self, b, k0, k1, t):
        vb, v0, v1 = at(self.keys, b), at(self.keys, k0), at(self.keys, k1)
        if vb is None or v0 is None or v1 is None:
            return None
        return [lerp_from(x, y, t) - z for x, y, z in zip(v0, v1, vb)]

    def relative_one(self, b, k):
        vb, v = at(self.keys, b), at(self.keys, k)
        if vb is None or v is None:
            return None
        return [x - z for x, z in zip(v, vb)]

    def blend(self, values, weights):
        if len(values) == 1:
            return values[0]
        return weighted_sum(values, weights, self.components)

    add = blend


class ComponentTrack(VectorTrack):
    """One component from the keys, the others from the default vector."""
    default_size = 12

    def __init__(self, animation, component, element_type):
        Track.__init__(self, animation)
        self.components = 3
        self.stored = 1
        self.k = component
        self.keys = decoded_floats(animation, 1, element_type)
        self.defaults = animation.default_floats(3)

    def with_component(self, c):
        if c is None or self.defaults is None:
            return None
        out = list(self.defaults)
        out[self.k] = c
        return out

    def c(self, k):
        key = at(self.keys, k)
        return None if key is None else key[0]

    def two(self, k0, k1, t):
        c0, c1 = self.c(k0), self.c(k1)
        return None if c0 is None or c1 is None else self.with_component(lerp_from(c0, c1, t))

    def one(self, k):
        return self.with_component(self.c(k))

    def relative_two(self, b, k0, k1, t):
        cb, c0, c1 = self.c(b), self.c(k0), self.c(k1)
        if cb is None or c0 is None or c1 is None:
            return None
        return self.with_component(lerp_from(c0 - cb, c1 - cb, t))

    def relative_one(self, b, k):
        cb, c = self.c(b), self.c(k)
        return None if cb is None or c is None else self.with_component(c - cb)


class QuaternionTrack(Track):
    tolerance = 'rotation'
    components = stored = 4

    def __init__(self, animation, element_type):
        super().__init__(animation)
        keys = decoded_floats(animation, 4, element_type)
        self.keys = None if keys is None else [tuple(k) for k in keys]

    def identity(self):
        return list(IDENTITY_Q)

    def q(self, k):
        return at(self.keys, k)

    def two(self, k0, k1, t):
        q0, q1 = self.q(k0), self.q(k1)
        if q0 is None or q1 is None:
            return None
        return list(q_blend([q0, q1], [ONE - t, t]))

    def one(self, k):
        q = self.q(k)
        return None if q is None else list(q)

    def relative_two(self, b, k0, k1, t):
        qb, q0, q1 = self.q(b), self.q(k0), self.q(k1)
        if qb is None or q0 is None or q1 is None:
            return None
        return list(q_product(q_conj(qb), q_slerp(q0, q1, t)))

    def relative_one(self, b, k):
        qb, q = self.q(b), self.q(k)
        return None if qb is None or q is None else list(q_product(q_conj(qb), q))

    def blend(self, values, weights):
        return list(q_blend([tuple(v) for v in values], weights))

    def add(self, values, weights):
        return list(q_add([tuple(v) for v in values], weights))


class AngleTrack(QuaternionTrack):
    """An angle in radians from the keys about the axis of the defaults (three floats)."""
    default_size = 12

    stored = 1

    def __init__(self, animation, element_type):
        Track.__init__(self, animation)
        self.angles = decoded_floats(animation, 1, element_type)
        self.axis = animation.default_floats(3)

    def angle(self, k):
        key = at(self.angles, k)
        return None if key is None or self.axis is None else key[0]

    def q(self, k):
        a = self.angle(k)
        return None if a is None else q_angle_axis(a, self.axis)

    def two(self, k0, k1, t):
        a0, a1 = self.angle(k0), self.angle(k1)
        if a0 is None or a1 is None:
            return None
        return list(q_angle_axis(lerp_from(a0, a1, t), self.axis))


class ColourTrack(Track):
    """Bytes from the keys, computed as floats: light colours, material colours."""
    floats = False

    def __init__(self, animation, components):
        super().__init__(animation)
        self.components = self.stored = components
        self.keys = animation.stored_keys(0, components, U8)

    def size(self):
        return self.components

    def identity(self):
        return [0] * self.components

    def pack(self, value):
        return bytes(value)

    def unpack(self, raw):
        return list(raw[:self.components])

    def two(self, k0, k1, t):
        v0, v1 = at(self.keys, k0), at(self.keys, k1)
        if v0 is None or v1 is None:
            return None
        return [colour_byte(lerp_weights(F(a), F(b), t)) for a, b in zip(v0, v1)]

    def one(self, k):
        v = at(self.keys, k)
        return None if v is None else list(v)

    def relative_two(self, b, k0, k1, t):
        vb, v0, v1 = at(self.keys, b), at(self.keys, k0), at(self.keys, k1)
        if vb is None or v0 is None or v1 is None:
            return None
        return [(colour_byte(lerp_from(F(x), F(y), t)) - z) & 0xFF for x, y, z in zip(v0, v1, vb)]

    def relative_one(self, b, k):
        vb, v = at(self.keys, b), at(self.keys, k)
        if vb is None or v is None:
            return None
        return [(x - z) & 0xFF for x, z in zip(v, vb)]

    def blend(self, values, weights):
        if len(values) == 1:
            return values[0]
        sums = weighted_sum([[F(c) for c in v] for v in values], weights, self.components)
        return [colour_byte(s) for s in sums]

    add = blend


class ColourByteTrack(ColourTrack):
    """Colour component k from one byte a key, the three others from the default colour."""
    default_size = 4

    def __init__(self, animation, component):
        Track.__init__(self, animation)
        self.components = 4
        self.stored = 1
        self.k = component
        self.keys = animation.stored_keys(0, 1, U8)
        self.defaults = animation.default_bytes(4)

    def with_component(self, c):
        if c is None or self.defaults is None:
            return None
        out = list(self.defaults)
        out[self.k] = c
        return out

    def c(self, k):
        key = at(self.keys, k)
        return None if key is None else key[0]

    def two(self, k0, k1, t):
        c0, c1 = self.c(k0), self.c(k1)
        if c0 is None or c1 is None:
            return None
        return self.with_component(colour_byte(lerp_from(F(c0), F(c1), t)))

    def one(self, k):
        return self.with_component(self.c(k))

    def relative_two(self, b, k0, k1, t):
        cb, c0, c1 = self.c(b), self.c(k0), self.c(k1)
        if cb is None or c0 is None or c1 is None:
            return None
        d0, d1 = (c0 - cb) & 0xFF, (c1 - cb) & 0xFF
        return self.with_component(colour_byte(lerp_from(F(d0), F(d1), t)))

    def relative_one(self, b, k):
        cb, c = self.c(b), self.c(k)
        return None if cb is None or c is None else self.with_component((c - cb) & 0xFF)


class FloatTrack(VectorTrack):
    """A particle's float parameter."""

    def __init__(self, animation):
        VectorTrack.__init__(self, animation, 1, FLOAT)

    def two(self, k0, k1, t):
        v0, v1 = at(self.keys, k0), at(self.keys, k1)
        return None if v0 is None or v1 is None else [lerp_from(v0[0], v1[0], t)]

    def blend(self, values, weights):
        return weighted_sum(values, weights, 1)

    add = blend


class WeightTrack(FloatTrack):
    """A morph target's weight: its relative forms are the absolute ones."""

    def relative_two(self, b, k0, k1, t):
        return self.two(k0, k1, t)

    def relative_one(self, b, k):
        return self.one(k)


class Vector3Track(VectorTrack):
    """A particle's vector parameter, with the weighted forms."""

    def __init__(self, animation):
        VectorTrack.__init__(self, animation, 3, FLOAT)

    def two(self, k0, k1, t):
        v0, v1 = at(self.keys, k0), at(self.keys, k1)
        if v0 is None or v1 is None:
            return None
        return [lerp_from(a, b, t) for a, b in zip(v0, v1)]

    def blend(self, values, weights):
        if not values:
            return None
        if len(values) == 1:
            return values[0]
        if len(values) == 2:
            s = weights[1] / (weights[1] + weights[0])
            return [lerp_from(a, b, s) for a, b in zip(values[0], values[1])]
        r, total = list(values[0]), weights[0]
        for v, w in zip(values[1:], weights[1:]):
            total = total + w
            share = w / total
            r = [x + share * (y - x) for x, y in zip(r, v)]
        return r

    def add(self, values, weights):
        return weighted_sum(values, weights, 3)

    @staticmethod
    def mix(new, weight, out):
        if new is None:
            return None
        return [weight * n + (ONE - weight) * o for n, o in zip(new, out)]

    def weighted_two(self, k0, k1, t, weight, out):
        return self.mix(self.two(k0, k1, t), weight, out)

    def weighted_one(self, k, weight, out):
        return self.mix(self.one(k), weight, out)

    def weighted_blend(self, values, weights, weight, out):
        return self.mix(self.blend(values, weights), weight, out)


class VisibilityTrack(Track):
    """A key of 1 or more is visible; the value is a 32-bit 1 or 0."""
    floats = False

    def __init__(self, animation):
        super().__init__(animation)
        self.keys = animation.stored_keys(0, 1, FLOAT)

    def identity(self):
        return [1]

    def pack(self, value):
        return struct.pack('<i', value[0])

    def unpack(self, raw):
        return [struct.unpack('<i', bytes(raw[:4]))[0]]

    def visible(self, k):
        key = at(self.keys, k)
        return None if key is None else [1 if F(key[0]) >= ONE else 0]

    def two(self, k0, k1, t):
        return self.visible(k0)

    def one(self, k):
        return self.visible(k)

    def relative_two(self, b, k0, k1, t):
        return self.visible(k0)

    def relative_one(self, b, k):
        return self.visible(k)

    def blend(self, values, weights):
        for v, w in zip(values, weights):
            if w != ZERO and v[0] == 0:
                return [0]
        return [1]

    def add(self, values, weights):
        for v, w in zip(values, weights):
            if w != ZERO and v[0] == 1:
                return [1]
        return [0]


TEXTURE_COMPONENT = {63: 0, 64: 1, 65: 2, 66: 3, 67: 4}


class TextureTrack(Track):
    """Offset U and V, rotation in degrees, scale U and V; channel j keyed by sampler j."""
    components = 5
    default_size = 20

    def identity(self):
        return [ZERO, ZERO, ZERO, ONE, ONE]

    def blend(self, values, weights):
        out = self.identity()
        for v, w in zip(values, weights):
            out = [o + w * c for o, c in zip(out, v)]
        return out

    add = blend

    def at_time(self, time, interpolate, base=None):
        defaults = self.a.default_floats(5)
        if defaults is None:
            return None
        out = list(defaults)
        for j, channel in enumerate(self.a.channels):
            answer, key, t = self.a.search(j, time)
            key = 0 if key is None else key
            t = ZERO if t is None else t
            keys = self.a.stored_keys(j, 1, FLOAT)
            v = at(keys, key)
            if v is None:
                return None
            if interpolate and answer:
                v1 = at(keys, key + 1)
                if v1 is None:
                    return None
                c = lerp_from(F(v[0]), F(v1[0]), t)
            else:
                c = F(v[0])
            if base is not None:
                _, base_key, _ = self.a.search(j, base, with_t=False)
                vb = at(keys, 0 if base_key is None else base_key)
                if vb is None:
                    return None
                c = c - F(vb[0])
            if channel['type'] in TEXTURE_COMPONENT:
                out[TEXTURE_COMPONENT[channel['type']]] = c
        return out


# ---- Which track plays an animation ----

ELEMENT_BY_ENCODING = {0: S8, 1: S16, 2: FLOAT}


def node_element(animation):
    q = animation.quantisation
    encoding = 2 if q is None else q['encoding']
    return ELEMENT_BY_ENCODING.get(encoding)


def material_track(animation):
    if len(animation.sources) < 2:
        return None
    source = animation.sources[1]
    n = source['components']
    if source['type'] == FLOAT:
        return VectorTrack(animation, n, FLOAT) if 1 <= n <= 4 else None
    if source['type'] != U8:
        return None
    if n in (3, 4):
        return ColourTrack(animation, n)
    if n != 1:
        return None
    d = animation.defaults
    if d is None or d['count'] < 2:
        return None
    if d['mask'] in (1, 2, 4, 8):
        return ColourByteTrack(animation, d['mask'].bit_length() - 1)
    return ColourTrack(animation, 4) if d['mask'] == 15 else None


def sampler_readable(animation, j, components):
    """Sampler j names its times and values, has keys, and its values hold every key."""
    times, values = animation.sampler_sources(j)
    return (times is not None and values is not None and times['keys'] > 0 and
            values['keys'] * values['components'] >= times['keys'] * components)


def readable(animation, track):
    """What a track reads is checked once, when it is chosen: the keys of the samplers it reads,
    the scale and offset of quantised keys, the default value it takes components from."""
    samplers = len(animation.channels) if isinstance(track, TextureTrack) else 1
    if not all(sampler_readable(animation, j, track.stored) for j in range(samplers)):
        return False
    q = animation.quantisation
    kind = animation.channel_type()
    if 1 <= kind <= 13 and node_element(animation) != FLOAT:
        if q['scale'] is None or q['offset'] is None:
            return False
    return track.default_size == 0 or (
        animation.defaults is not None and animation.defaults['value'] is not None and
        len(animation.defaults['value']) >= track.default_size)


def select(animation, via):
    """The track that plays the animation through the interface, or None."""
    track = kind_of(animation, via)
    return track if track is not None and readable(animation, track) else None


def kind_of(animation, via):
    kind = animation.channel_type()
    if kind is None:
        return None
    if 1 <= kind <= 13:
        element = node_element(animation)
        if element is None:
            return None
        if kind in (1, 10):
            return VectorTrack(animation, 3, element)
        if 2 <= kind <= 4:
            return ComponentTrack(animation, kind - 2, element)
        if 11 <= kind <= 13:
            return ComponentTrack(animation, kind - 11, element)
        if kind == 5:
            return QuaternionTrack(animation, element)
        # The old interface plays no angle channel but 9.
        return AngleTrack(animation, element) if via == 'ex' or kind == 9 else None
    if kind == 14:
        return WeightTrack(animation)
    if kind == 16:
        return ColourTrack(animation, 3)
    if kind == 20:
        return VisibilityTrack(animation)
    if kind in (33, 39):
        return Vector3Track(animation)
    if 28 <= kind <= 46:
        return FloatTrack(animation)
    if kind == 62:
        return material_track(animation)
    if 63 <= kind <= 67:
        return TextureTrack(animation)
    return None


# ---- The operations by time ----

def keys_at(animation, time, hint=None):
    """The by-time steps: the key search on sampler 0, the key starting at 0."""
    answer, key, t = animation.search(0, time, hint)
    return answer, 0 if key is None else key, ZERO if t is None else t


def by_time(track, time, interpolate, hint=None, two=None, one=None):
    two = two or track.two
    one = one or track.one
    answer, key, t = keys_at(track.a, time, hint)
    value = two(key, key + 1, t) if answer and interpolate else one(key)
    return value, key


def value_at(track, via, q, time=None, hinted=False):
    """get / hint through either interface; (value or None, hint after)."""
    time = q['time'] if time is None else time
    hint = q['hint'] if hinted else None
    if isinstance(track, TextureTrack):
        # Its own evaluation answers only the hinted form of the stateless track.
        if via == 'ex' and hinted:
            return track.at_time(time, q['interpolate']), hint
        return None, hint
    value, key = by_time(track, time, q['interpolate'], hint)
    return value, key if hinted else None


def slots(track, via, q, prior):
    """The values by time at q['times'], each slot starting as prior."""
    out = []
    for time in q['times']:
        value, _ = value_at(track, via, q, time)
        out.append(prior if value is None else value)
    return out


def light_shows(value, prior):
    """A light's diffuse colour (four floats) after a colour is applied, then the bytes retrieved
    from it."""
    diffuse = floats_of(prior, 4)
    if value is not None:
        diffuse = [F(c) / F(255) for c in value] + [ONE]
    retrieved = bytes(colour_byte(F(255) * c) for c in diffuse[:3])
    return float_bytes(diffuse) + retrieved


def answer(animations, line):
    fields = dict(field.split('=', 1) for field in line.split())
    a = animations[int(fields['animation'])]
    via = fields['via']
    op = fields['op']
    track = select(a, via)
    if op == 'size':
        return 'none' if track is None else str(track.size())
    if track is None:
        raise NotModelled('no track asked')
    q = {'time': int(fields.get('time', 0)), 'base': int(fields.get('base', 0)),
         'hint': int(fields.get('hint', 0)), 'interpolate': fields.get('interpolate') == '1',
         'weight': F(bits(fields.get('weight', '3f800000'))),
         'times': [int(x) for x in fields['times'].split(',')] if 'times' in fields else [],
         'weights': [F(bits(x)) for x in fields['weights'].split(',')]
         if 'weights' in fields else []}
    prior_raw = bytes.fromhex(fields.get('prior', ''))
    prior = track.unpack(prior_raw) if len(prior_raw) else None
    hint_after = None
    value = None
    shown = None
    if op == 'identity':
        value = track.identity()
    elif op in ('get', 'hint'):
        value, hint_after = value_at(track, via, q, hinted=op == 'hint')
    elif op == 'relative':
        if via != 'ex':
            raise NotModelled('the old interface has no relative value by time')
        if isinstance(track, TextureTrack):
            value, hint_after = track.at_time(q['time'], q['interpolate'], q['base']), q['hint']
        else:
            _, base_key, _ = a.search(0, q['base'], with_t=False)
            base_key = 0 if base_key is None else base_key
            value, hint_after = by_time(
                track, q['time'], q['interpolate'], q['hint'],
                lambda k0, k1, t: track.relative_two(base_key, k0, k1, t),
                lambda k: track.relative_one(base_key, k))
    elif op in ('weighted', 'weighted-hint'):
        hinted = op == 'weighted-hint'
        if isinstance(track, TextureTrack) and via == 'old':
            value, hint_after = None, q['hint'] if hinted else None
        else:
            value, key = by_time(
                track, q['time'], q['interpolate'], q['hint'] if hinted else None,
                lambda k0, k1, t: track.weighted_two(k0, k1, t, q['weight'], prior),
                lambda k: track.weighted_one(k, q['weight'], prior))
            hint_after = key if hinted else None
    elif op in ('blend', 'add'):
        values = slots(track, via, q, prior)
        value = (track.blend if op == 'blend' else track.add)(values, q['weights'])
    elif op == 'wblend':
        values = slots(track, via, q, prior)
        value = track.weighted_blend(values, q['weights'], q['weight'], prior)
    elif op in ('apply', 'apply-hint'):
        value, hint_after = value_at(track, via, q, hinted=op == 'apply-hint')
        if isinstance(track, ColourTrack) and a.channel_type() == 16:
            shown = light_shows(value, prior_raw)
        elif isinstance(track, VisibilityTrack):
            visible = value[0] if value is not None else int(prior_raw[0] != 0)
            shown = bytes([visible]) + prior_raw[1:]
        elif not isinstance(track, (FloatTrack, Vector3Track)):
            raise NotModelled('applied to an object the model does not show')
    else:
        raise NotModelled('operation ' + op)
    tolerance = track.tolerance
    if shown is None:
        shown = prior_raw if value is None else track.pack(value)
        if value is not None and tolerance == 'exact' and track.floats and \
                any(np.isnan(v) for v in value):
            tolerance = 'nan'
    hint_text = '-' if hint_after is None else str(hint_after)
    return '%s %s %s' % (shown.hex(), hint_text, tolerance)


def check_reader_keys(animation):
    """The reader decodes sampler 0's node keys on its own: the model's dequantisation must give
    the same floats."""
    keys = animation.record.get('keys')
    kind = animation.channel_type()
    if not keys or kind is None or not 1 <= kind <= 13 or node_element(animation) is None:
        return
    components = animation.sources[animation.samplers[0]['output']]['components']
    decoded = decoded_floats(animation, components, node_element(animation))
    reader = [[F(v) for v in key] for key in keys['values']]
    if decoded is not None and decoded != reader:
        raise NotModelled('%s: the reader decodes other keys' % animation.record['id'])


def main():
    with open(sys.argv[1]) as sample:
        document = json.load(sample)
    animations = [Animation(record) for record in document['animations']]
    for animation in animations:
        check_reader_keys(animation)
    with open(sys.argv[2]) as questions:
        print('\n'.join(answer(animations, line) for line in questions if line.strip()))


if __name__ == '__main__':
    main()
