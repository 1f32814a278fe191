#!/usr/bin/python3
"""Reference model of the particle library's random generator and emission domains, written with
numpy in double precision from the formulas: Park-Miller's minimal standard generator stepped by
Schrage's factorisation, the polar normal deviates, and for each kind of domain its points, its
inside test, its reaction to matrices and its size. The C library's lrand48 (which the blob's
inside test draws from) is modelled from its definition: a 48-bit congruential generator.

Usage: domain_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line:

    rand <seed> <steps>
        OUTDIR/rand-<seed>.states: the state after each step (int32, little-endian);
        OUTDIR/rand-<seed>.values: what each Rand() returned (float64).
    normal <id> <seed> <s> <ops> <final state>
        ops, one letter a call: d Rand(), r RandVec(), f NRandf(s), v NRandVec(s);
        OUTDIR/<id>.values: every value returned, in order (float64).
    domain <id> <type> <kind> <parameters...> <matrix count> <matrices...> <seed> <count>
           <final state> <size> <lrand48 seed> <probe count>
        kind and parameters (constructor arguments): box6 (corner a, corner b), box3 (width,
        height, depth), sphere (centre, r1, r2), cylinder (p1, p2, r1, r2), cylinder2 (height,
        radius), point (p), line (p1, p2), cone (apex, base, r1, r2), blob (centre, s).
        The matrices (16 numbers each, the engine's element order: row vectors, translation in
        elements 12..14) are applied in order by transform; then <count> points are generated
        from a generator seeded with <seed>. After srand48(<lrand48 seed>), the inside test runs
        on each generated point, then on each probe.
        OUTDIR/<id>.points: the generated points (float64 x, y, z);
        OUTDIR/<id>.inside: for each point one byte, 1 inside, 0 outside, 2 too near the border
        to tell in single precision;
        OUTDIR/<id>.probes, OUTDIR/<id>.probe_inside: the same for the probe points.

Every number written is a float32 value, so that the engine and the model start from the same
numbers.
"""

import math
import os
import sys

import numpy as np

MODULUS = 2147483647


def f32(x):
    return float(np.float32(x))


def f32v(v):
    return np.array([f32(c) for c in v], dtype=float)


class Generator:
    """Park-Miller, multiplier 48271, by Schrage's factorisation (q = 44488, r = 3399)."""

    def __init__(self, seed):
        self.state = 1 if seed == 0 else seed

    def rand(self):
        hi, lo = divmod(self.state, 44488)
        state = 48271 * lo - 3399 * hi
        if state < 0:
            state += MODULUS
        self.state = state
        return state / 2147483647.0

    def rand_vec(self):
        # A point: its coordinates are single precision.
        return f32v([self.rand(), self.rand(), self.rand()])

    def _polar(self):
        while True:
            a = 2.0 * self.rand() - 1.0
            b = 2.0 * self.rand() - 1.0
            w = a * a + b * b
            if 0.0 < w <= 1.0:
                return a, b, math.sqrt(-2.0 * math.log(w) / w)

    def nrandf(self, s):
        a, _, f = self._polar()
        return a * f * s

    def nrand_vec(self, s):
        a, b, f = self._polar()
        x, y = a * f * s, b * f * s
        return np.array([x, y, self.nrandf(s)])


class Lrand48:
    """X' = (0x5DEECE66D X + 11) mod 2^48, returning the top 31 bits; srand48 sets the high 32
    bits of X to the seed and the low 16 to 0x330E."""

    def __init__(self, seed):
        self.x = ((seed & 0xFFFFFFFF) << 16) | 0x330E

    def next(self):
        self.x = (0x5DEECE66D * self.x + 0xB) & ((1 << 48) - 1)
        return self.x >> 17


# Inside tests answer 1 or 0 when every compared quantity lies farther than this from its bound
# (relative to the domain's scale), else 2.
MARGIN = 1e-4


def verdict(inside, margin):
    if margin < MARGIN:
        return 2
    return 1 if inside else 0


def point_map(m, p):
    return (np.append(p, 1.0) @ m)[:3]


def direction_map(m, v):
    return v @ m[:3, :3]


def normalised(v):
    n = np.linalg.norm(v)
    return v / n if n > 0 else v


def perpendiculars(axis):
    n = normalised(axis)
    reference = np.array([0.0, 1.0, 0.0]) if abs(n[0]) > 0.999 else np.array([1.0, 0.0, 0.0])
    u = normalised(reference - n * n.dot(reference))
    return u, np.cross(u, n)


def ring_point(origin, axis, m, radius, a, u, v):
    return origin + m * axis + radius * math.cos(a) * u + radius * math.sin(a) * v


DRAW_PI = f32(3.1415927)


class Box:
    type = 0

    def __init__(self, a, b):
        self.set_corners(np.minimum(a, b), np.maximum(a, b))
        self.extents = self.hi - self.lo
        self.size = float(np.sum(self.extents))

    @classmethod
    def centred(cls, width, height, depth):
        half = np.array([width, height, depth]) / 2
        return cls(-half, half)

    def set_corners(self, lo, hi):
        self.lo, self.hi = lo, hi
        self.edges = np.diag(hi - lo)

    def generate(self, g):
        r = g.rand_vec()
        return self.lo + r @ self.edges

    def within(self, p):
        inside = bool(np.all(p >= self.lo) and np.all(p <= self.hi))
        scale = max(1.0, float(np.max(np.abs(self.extents))))
        if np.any(self.lo - self.hi > MARGIN * scale):
            return 0  # a turned box can have its minimum corner above its maximum
        margin = min(np.min(np.abs(p - self.lo)), np.min(np.abs(self.hi - p))) / scale
        return verdict(inside, margin)

    def transform(self, m):
        # Absolute: the box of the construction extents about the origin, then m.
        half = self.extents / 2
        self.lo, self.hi = point_map(m, -half), point_map(m, half)
        self.edges = np.array([direction_map(m, e) for e in np.diag(self.extents)])


class Sphere:
    type = 1

    def __init__(self, centre, r1, r2):
        self.centre = centre
        self.outer, self.inner = max(r1, r2), min(r1, r2)
        self.thin = self.inner == self.outer
        if self.thin:
            self.size = 4 * math.pi * self.outer ** 2
        else:
            self.size = 4 / 3 * math.pi * (self.outer ** 3 - self.inner ** 3)

    def generate(self, g):
        while True:
            d = g.rand_vec() - 0.5
            if d.dot(d) <= 0.25:
                break
        d = normalised(d)
        if self.thin:
            return self.centre + self.outer * d
        return self.centre + (self.inner + g.rand() * (self.outer - self.inner)) * d

    def within(self, p):
        d2 = float(np.sum((p - self.centre) ** 2))
        inside = self.inner ** 2 <= d2 <= self.outer ** 2
        scale = max(1.0, self.outer ** 2)
        return verdict(inside, min(abs(d2 - self.inner ** 2), abs(d2 - self.outer ** 2)) / scale)

    def transform(self, m):
        self.centre = m[3, :3].copy()


def axial_verdict(p, origin, axis, inverse_sq, inner, outer, scale, cone):
    t = float((p - origin).dot(axis)) * inverse_sq
    # A zero axis gives t = 0 exactly, not near a bound.
    t_margin = min(abs(t), abs(t - 1)) if inverse_sq != 0 else 1.0
    if t < 0 or t > 1:
        return verdict(False, t_margin)
    d2 = float(np.sum((p - (origin + t * axis)) ** 2))
    lo, hi = (t * inner, t * outer) if cone else (inner, outer)
    inside = lo * lo <= d2 <= hi * hi
    margin = min(t_margin, abs(d2 - lo * lo) / scale, abs(d2 - hi * hi) / scale)
    return verdict(inside, margin)


def inverse_length_sq(axis):
    length_sq = float(axis.dot(axis))
    return 0.0 if length_sq == 0 else f32(1.0 / length_sq)


class Cylinder:
    type = 2

    def __init__(self, p1, p2, r1, r2):
        self.base, self.axis = p1, p2 - p1
        self.outer, self.inner = max(r1, r2), min(r1, r2)
        self.u, self.v = perpendiculars(self.axis)
        self.inverse_sq = inverse_length_sq(self.axis)
        self.height = 0.0
        length = float(np.linalg.norm(self.axis))
        if self.inner == self.outer:
            self.size = length * 2 * math.pi * self.outer
        else:
            self.size = length * math.pi * (self.outer ** 2 - self.inner ** 2)

    @classmethod
    def vertical(cls, height, radius):
        c = cls(np.array([0.0, -height / 2, 0.0]), np.array([0.0, height / 2, 0.0]), radius, 0.0)
        c.outer, c.inner, c.height = radius, 0.0, height
        c.size = abs(height) * math.pi * radius ** 2
        return c

    def generate(self, g):
        m = g.rand()
        a = g.rand() * 2 * DRAW_PI
        radius = self.inner + g.rand() * (self.outer - self.inner)
        return ring_point(self.base, self.axis, m, radius, a, self.u, self.v)

    def within(self, p):
        scale = max(1.0, self.outer ** 2)
        return axial_verdict(p, self.base, self.axis, self.inverse_sq, self.inner, self.outer,
                             scale, False)

    def transform(self, m):
        # Absolute: the vertical cylinder of the construction height about the origin, then m.
        self.base = point_map(m, np.array([0.0, -self.height / 2, 0.0]))
        axis = np.array([0.0, self.height, 0.0])
        u, v = perpendiculars(axis)
        self.axis, self.u, self.v = (direction_map(m, x) for x in (axis, u, v))


class Point:
    type = 3

    def __init__(self, p):
        self.p = p
        self.size = 1.0

    def generate(self, g):
        return self.p.copy()

    def within(self, p):
        distance = float(np.max(np.abs(p - self.p)))
        if distance == 0:
            return 1
        return verdict(False, distance)

    def transform(self, m):
        self.p = self.p + m[3, :3]


class Line:
    type = 4

    def __init__(self, p1, p2):
        self.start, self.offset = p1, p2 - p1
        self.length = float(np.linalg.norm(self.offset))
        self.direction = normalised(self.offset)
        self.size = self.length

    def generate(self, g):
        return self.start + g.rand() * self.offset

    def within(self, p):
        # On the ray the test compares two equal lengths to within 1e-7, closer than single
        # precision tells apart: only points clearly off it are decided.
        d = p - self.start
        off = abs(float(d.dot(self.direction)) - float(np.linalg.norm(d))) / self.length
        return 0 if off > MARGIN else 2

    def transform(self, m):
        # Cumulative; the length stays.
        self.start = point_map(m, self.start)
        self.offset = direction_map(m, self.offset)
        self.direction = direction_map(m, self.direction)


class Cone:
    type = 5

    def __init__(self, apex, base, r1, r2):
        self.apex, self.axis = apex, base - apex
        self.outer, self.inner = max(r1, r2), min(r1, r2)
        self.u, self.v = perpendiculars(self.axis)
        self.inverse_sq = inverse_length_sq(self.axis)
        length_sq = float(self.axis.dot(self.axis))
        if self.inner == self.outer:
            self.size = math.pi * self.outer * math.sqrt(length_sq + self.outer ** 2)
        else:
            self.size = math.pi / 3 * (self.outer ** 2 - self.inner ** 2) * math.sqrt(length_sq)

    def generate(self, g):
        m = g.rand()
        a = g.rand() * 2 * DRAW_PI
        radius = (self.inner + g.rand() * (self.outer - self.inner)) * m
        return ring_point(self.apex, self.axis, m, radius, a, self.u, self.v)

    def within(self, p):
        scale = max(1.0, self.outer ** 2)
        return axial_verdict(p, self.apex, self.axis, self.inverse_sq, self.inner, self.outer,
                             scale, True)

    def transform(self, m):
        pass


class Blob:
    type = 6

    def __init__(self, centre, s):
        self.centre, self.s = centre, s
        self.exponent = f32(-0.5 / (s + 1e-12) ** 2)
        self.density = f32(0.3989423 / (s + 1e-12))
        self.size = 1.0
        self.lrand = None

    def generate(self, g):
        return self.centre + g.nrand_vec(self.s)

    def within(self, p):
        d2 = float(np.sum((p - self.centre) ** 2))
        density = math.exp(d2 * self.exponent) * self.density
        u = self.lrand.next() * 2.0 ** -31
        return verdict(density > u, abs(density - u))

    def transform(self, m):
        self.centre = m[3, :3].copy()


KINDS = {
    "box6": (6, lambda a: Box(f32v(a[0:3]), f32v(a[3:6]))),
    "box3": (3, lambda a: Box.centred(*a)),
    "sphere": (5, lambda a: Sphere(f32v(a[0:3]), a[3], a[4])),
    "cylinder": (8, lambda a: Cylinder(f32v(a[0:3]), f32v(a[3:6]), a[6], a[7])),
    "cylinder2": (2, lambda a: Cylinder.vertical(a[0], a[1])),
    "point": (3, lambda a: Point(f32v(a))),
    "line": (6, lambda a: Line(f32v(a[0:3]), f32v(a[3:6]))),
    "cone": (8, lambda a: Cone(f32v(a[0:3]), f32v(a[3:6]), a[6], a[7])),
    "blob": (4, lambda a: Blob(f32v(a[0:3]), a[3])),
}


def rotation(axis, angle):
    """Row-vector form: p' = p R turns p by `angle` radians about `axis`."""
    x, y, z = normalised(np.asarray(axis, dtype=float))
    c, s = math.cos(angle), math.sin(angle)
    column = np.array([
        [c + x * x * (1 - c), x * y * (1 - c) - z * s, x * z * (1 - c) + y * s],
        [y * x * (1 - c) + z * s, c + y * y * (1 - c), y * z * (1 - c) - x * s],
        [z * x * (1 - c) - y * s, z * y * (1 - c) + x * s, c + z * z * (1 - c)],
    ])
    return column.T


def matrix(turn=None, scale=(1.0, 1.0, 1.0), move=(0.0, 0.0, 0.0)):
    """Scale, then turn (axis, angle), then move; rounded to float32."""
    m = np.identity(4)
    r = np.diag(scale).astype(float)
    if turn is not None:
        r = r @ rotation(*turn)
    m[:3, :3] = r
    m[3, :3] = move
    return np.vectorize(f32)(m)


MOVE = matrix(move=(10.0, 0.0, 0.0))
RIGID = matrix(turn=((1.0, 2.0, 0.5), 0.8), move=(1.0, -2.0, 5.0))
STRETCH = matrix(scale=(2.0, 1.0, 0.5), move=(1.0, 2.0, 3.0))
SMALL_TURN = matrix(turn=((0.0, 0.0, 1.0), 0.3), move=(1.0, 1.0, 1.0))

SEED = 123456789
DOMAINS = [
    # id, kind, parameters, matrices, seed, count
    ("box-corners", "box6", (3, -1, 2, -1, 2, -2), [], SEED, 400),
    ("box-centred", "box3", (2, 4, 6), [], SEED, 400),
    ("box-moved", "box3", (2, 4, 6), [MOVE], 7, 200),
    ("box-stretched-twice", "box3", (2, 4, 6), [STRETCH, STRETCH], SEED, 200),
    ("box-turned", "box6", (0, 0, 0, 1, 2, 3), [SMALL_TURN, RIGID], 99, 200),
    ("sphere-shell", "sphere", (1, 2, 3, 0.5, 2), [], SEED, 400),
    ("sphere-radii-swapped", "sphere", (1, 2, 3, 2, 0.5), [], SEED, 400),
    ("sphere-thin", "sphere", (0, 0, 0, 1.5, 1.5), [], 31337, 300),
    ("sphere-moved", "sphere", (1, 1, 1, 0, 1), [RIGID, STRETCH], SEED, 200),
    ("cylinder-centred", "cylinder2", (2, 1), [], SEED, 400),
    ("cylinder-slanted", "cylinder", (1, 0, 0, 1, 3, 4, 1, 0.5), [], SEED, 400),
    ("cylinder-along-x", "cylinder", (0, 0, 0, 5, 0, 0, 1, 2), [], 2024, 300),
    ("cylinder-mostly-minus-x", "cylinder", (0, 0, 0, -3, 1, 0.5, 0.25, 1), [], SEED, 300),
    ("cylinder-thin", "cylinder", (0, 0, 0, 0, 0, 2, 1, 1), [], SEED, 300),
    ("cylinder-moved-twice", "cylinder2", (3, 0.75), [RIGID, RIGID], SEED, 300),
    ("point-moved", "point", (1, 2, 3), [MOVE, RIGID], SEED, 5),
    ("line", "line", (0, 0, 0, 1, 2, 3), [], SEED, 300),
    ("line-moved-twice", "line", (1, 0, 0, 1, 0, 4), [SMALL_TURN, SMALL_TURN], SEED, 200),
    ("cone", "cone", (0, 0, 0, 0, 0, 4, 0.5, 2), [], SEED, 400),
    ("cone-thin-along-minus-x", "cone", (3, 1, 1, 1, 1, 1, 1, 1), [], 5, 300),
    ("cone-unmoved", "cone", (0, 1, 0, 2, 3, 4, 1.5, 0), [RIGID], SEED, 300),
    ("cone-zero-axis", "cone", (1, 2, 3, 1, 2, 3, 0.5, 1), [], SEED, 100),
    ("blob", "blob", (1, 2, 3, 0.5), [], SEED, 400),
    ("blob-zero", "blob", (0, 0, 0, 0), [], SEED, 50),
    ("blob-moved", "blob", (1, 2, 3, 2), [RIGID], 77, 200),
]

NORMALS = [
    # id, seed, s, ops
    ("polar-mixed", SEED, 1.5, "fvrdvf" * 300),
    ("polar-unit", 1, 1.0, "v" * 500 + "f" * 500),
    ("polar-zero-state", 0, 0.25, "fv" * 200),
]

RAND_SEEDS = [SEED, 0]
RAND_STEPS = 100000


def fmt(x):
    return "%.9g" % x


def write_doubles(path, values):
    np.asarray(values, dtype="<f8").tofile(path)


def main():
    out = sys.argv[1]
    lines = []
    for seed in RAND_SEEDS:
        g = Generator(seed)
        values, states = [], []
        for _ in range(RAND_STEPS):
            values.append(g.rand())
            states.append(g.state)
        np.asarray(states, dtype="<i4").tofile(os.path.join(out, "rand-%d.states" % seed))
        write_doubles(os.path.join(out, "rand-%d.values" % seed), values)
        lines.append("rand %d %d" % (seed, RAND_STEPS))

    for name, seed, s, ops in NORMALS:
        g = Generator(seed)
        s = f32(s)
        values = []
        for op in ops:
            if op == "d":
                values.append(g.rand())
            elif op == "r":
                values.extend(g.rand_vec())
            elif op == "f":
                values.append(g.nrandf(s))
            else:
                values.extend(g.nrand_vec(s))
        write_doubles(os.path.join(out, name + ".values"), values)
        lines.append("normal %s %d %s %s %d" % (name, seed, fmt(s), ops, g.state))

    noise = np.random.default_rng(20261228)
    for number, (name, kind, parameters, matrices, seed, count) in enumerate(DOMAINS):
        arity, make = KINDS[kind]
        assert len(parameters) == arity
        parameters = [f32(p) for p in parameters]
        domain = make(parameters)
        for m in matrices:
            domain.transform(m)
        g = Generator(seed)
        points = np.array([f32v(domain.generate(g)) for _ in range(count)])
        # Probes: the points pushed about by a tenth of the domain's scale, and the first ones
        # unmoved.
        spread = 0.1 * max(1.0, float(np.max(np.abs(points - points.mean(axis=0)))))
        probes = points + noise.normal(0.0, spread, points.shape)
        probes[:3] = points[:3]
        probes = np.vectorize(f32)(probes)
        lrand_seed = 1000 + number
        domain.lrand = Lrand48(lrand_seed)
        inside = [domain.within(p) for p in points]
        probe_inside = [domain.within(p) for p in probes]
        write_doubles(os.path.join(out, name + ".points"), points)
        write_doubles(os.path.join(out, name + ".probes"), probes)
        with open(os.path.join(out, name + ".inside"), "wb") as f:
            f.write(bytes(inside))
        with open(os.path.join(out, name + ".probe_inside"), "wb") as f:
            f.write(bytes(probe_inside))
        fields = ["domain", name, str(domain.type), kind] + [fmt(p) for p in parameters]
        fields.append(str(len(matrices)))
        for m in matrices:
            fields.extend(fmt(x) for x in m.reshape(16))
        fields += [str(seed), str(count), str(g.state), repr(domain.size), str(lrand_seed),
                   str(len(probes))]
        lines.append(" ".join(fields))

    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
