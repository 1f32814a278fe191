#!/usr/bin/python3
"""Reference model of a Collada particle system: the generator, the box, sphere and cylinder
domains and the nine models (generation, size, colour without tracks, emitter, motion, forces
without forces, spin, life, billboard render data), written from their description with numpy.

Usage: particle_model.py OUTDIR

Writes OUTDIR/cases.txt. Each scenario starts with its set-up, then one block per step:

    scenario <id> <steps> <dt>
    int <id> <name> <value>          float <id> <name> <value>
    vec <id> <name> <x y z>          matrix <id> <name> <m0..m15>   (ViewMatrix)
    world <id> <m0..m15>             (the system's world matrix; absent: none)
    state <id> <step> <count> <bbox min x y z> <bbox max x y z>
    particle <id> <step> <i> <position 3> <size> <spin angle> <spin axis 3> <velocity 3>
    quad <id> <step> <i> <colour as 0xAABBGGRR> 4 x (<position 3> <u v>)

The system is updated at t = float32(step) x float32(dt) for step = 1 .. steps; particles are
listed in drawing order (farthest first). Times, ages and lives follow float32 arithmetic where
a comparison depends on them; the rest is computed in double.
"""

import os
import sys

import numpy as np

F = np.float32
LIMIT = 16384


class PSRandom:
    """Park-Miller minimal standard (48271, 2^31 - 1), stepped by Schrage's factorisation."""

    def __init__(self, seed=123456789):
        self.state = seed if seed != 0 else 1

    def rand(self):
        hi, lo = divmod(self.state, 44488)
        nxt = 48271 * lo - 3399 * hi
        if nxt < 0:
            nxt += 2147483647
        self.state = nxt
        return nxt / 2147483647.0

    def randf(self):
        return F(self.rand())

    def rand_vec(self):
        return np.array([self.randf(), self.randf(), self.randf()], dtype=np.float64)


def normalised(v):
    n = np.linalg.norm(v)
    return v if n == 0 else v / n


def mat_rows(m16):
    """The engine's element order: row-vector matrix, translation in 12..14."""
    return np.array(m16, dtype=np.float64).reshape(4, 4)


def transform_point(m, p):
    return np.array(p) @ m[0:3, 0:3] + m[3, 0:3]


def rotate_vect(m, v):
    return np.array(v) @ m[0:3, 0:3]


class Box:
    def __init__(self, width, height, depth):
        self.w, self.h, self.d = width, height, depth
        self.place(np.identity(4))

    def place(self, m):
        half = np.array([self.w, self.h, self.d]) / 2
        self.lo = transform_point(m, -half)
        self.edges = [rotate_vect(m, e) for e in np.diag([self.w, self.h, self.d])]

    def generate(self, rnd):
        r = rnd.rand_vec()
        return self.lo + r[0] * self.edges[0] + r[1] * self.edges[1] + r[2] * self.edges[2]


class Sphere:
    def __init__(self, radius):
        self.centre = np.zeros(3)
        self.outer, self.inner = max(radius, 0.0), min(radius, 0.0)

    def place(self, m):
        self.centre = m[3, 0:3].copy()

    def generate(self, rnd):
        while True:
            d = (rnd.rand_vec() - 0.5).astype(F)
            if F(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) <= F(0.25):
                break
        d = normalised(d.astype(np.float64))
        if self.outer == self.inner:
            return self.centre + self.outer * d
        radius = self.inner + rnd.randf() * (self.outer - self.inner)
        return self.centre + radius * d


class Cylinder:
    def __init__(self, height, radius):
        self.height, self.outer, self.inner = height, radius, 0.0
        self.place(np.identity(4))

    def place(self, m):
        n = np.array([0.0, 1.0, 0.0])
        ref = np.array([0.0, 1.0, 0.0]) if abs(n[0]) > 0.999 else np.array([1.0, 0.0, 0.0])
        u = normalised(ref - n * n.dot(ref))
        v = np.cross(u, n)
        self.base = transform_point(m, [0.0, -self.height / 2, 0.0])
        self.axis = rotate_vect(m, [0.0, self.height, 0.0])
        self.u, self.v = rotate_vect(m, u), rotate_vect(m, v)

    def generate(self, rnd):
        m = rnd.randf()
        a = F(rnd.randf() * F(2) * F(3.1415927))
        radius = self.inner + rnd.randf() * (self.outer - self.inner)
        return (self.base + m * self.axis + radius * np.cos(a) * self.u +
                radius * np.sin(a) * self.v)


def varied(base, variation, rnd):
    spread = base * variation
    return base + (spread * -0.5 + spread * rnd.randf())


def varied_if_spread(base, variation, rnd):
    return varied(base, variation, rnd) if base * variation != 0 else base


def rotate_plane(a, b, degrees):
    r = np.radians(degrees)
    return np.cos(r) * a - np.sin(r) * b, np.sin(r) * a + np.cos(r) * b


def turn(v, h, rnd):
    """XY, then YZ, then XZ, each by -h/2 + h rand() degrees."""
    x, y, z = v
    x, y = rotate_plane(x, y, F(-h * F(0.5) + h * rnd.randf()))
    z, y = rotate_plane(z, y, -F(-h * F(0.5) + h * rnd.randf()))
    x, z = rotate_plane(x, z, F(-h * F(0.5) + h * rnd.randf()))
    return np.array([x, y, z])


def random_direction(rnd):
    return normalised(rnd.rand_vec() - 0.5)


def axis_turn(v, k, angle):
    c, s = np.cos(angle), np.sin(angle)
    return v * c + np.cross(k, v) * s + k * k.dot(v) * (1 - c)


class System:
    def __init__(self, p, world, view):
        self.p, self.world, self.view = p, world, view
        self.rnd = PSRandom()
        self.parts = []
        self.rem = 0.0
        self.time = F(0)
        kind = p["EmitterType"]
        if kind == 0:
            self.domain = Box(p["Width"], p["Height"], p["RadiusLength"])
        elif kind == 1:
            self.domain = Sphere(p["RadiusLength"])
        else:
            self.domain = Cylinder(p["Height"], p["RadiusLength"])
        self.box = None

    def limit(self):
        m = self.p["MaxParticles"]
        return m if 1 <= m <= LIMIT else LIMIT

    def update(self, t):
        p, rnd = self.p, self.rnd
        step = F(t - self.time)
        self.time = t
        total = self.rem + float(step) * float(p["BirthRate"])
        n = int(np.trunc(total))
        self.rem = total - n
        new = []
        if n >= 1:
            wanted = min(len(self.parts) + n, self.limit())
            new = [dict() for _ in range(max(0, wanted - len(self.parts)))]
        # initPColor draws nothing without tracks.
        for q in new:  # size
            q["target"] = varied(p["TargetSize"], p["SizeVariation"], rnd)
            q["size"] = 0.0 if p["SizeGrowthTime"] > 0 else q["target"]
        if new and self.world is not None:
            self.domain.place(self.world)
        for q in new:  # emitter
            q["pos"] = self.domain.generate(rnd)
        for q in new:  # motion
            speed = varied_if_spread(p["Speed"], p["SpeedVariation"], rnd)
            d = np.array(p["Direction"], dtype=np.float64)
            if not d.any():
                q["vel"] = random_direction(rnd) * speed
                continue
            if p["DirectionVariation"] > 0:
                d = turn(d, F(180) * F(p["DirectionVariation"]), rnd)
            if self.world is not None:
                d = rotate_vect(self.world, d)
            q["vel"] = normalised(d) * speed
        for q in new:  # spin
            q["spin_time"] = varied_if_spread(p["SpinTime"], p["SpinVariation"], rnd)
            q["angle"] = varied_if_spread(p["SpinPhase"], p["SpinPhaseVariation"], rnd)
            if p["SpinAxisType"] == 0:
                q["axis"] = random_direction(rnd)
                continue
            a = q["vel"] if p["SpinAxisType"] == 2 else np.array(p["SpinAxis"], dtype=np.float64)
            h = F(180) * F(p["SpinAxisVariation"])
            if h > 0:
                a = turn(a, h, rnd)
            q["axis"] = normalised(a)
        for q in new:  # life
            q["age"] = F(0)
            q["life"] = F(F(p["Life"]) + F(p["LifeVariation"]) * (rnd.randf() - F(0.5)))
        self.parts += new
        kept = []
        for q in self.parts:
            q["age"] = F(q["age"] + step)
            if not (q["age"] >= q["life"] or q["age"] < 0):
                kept.append(q)
        self.parts = kept
        grow, fade = p["SizeGrowthTime"], p["SizeFadeTime"]
        for q in self.parts:
            age, life = float(q["age"]), float(q["life"])
            q["size"] = q["target"]
            if grow > 0 and grow > age:
                q["size"] = q["target"] * age / grow
            if fade > 0 and fade > life - age:
                q["size"] = q["target"] * (life - age) / fade
        for q in self.parts:
            q["pos"] = q["pos"] + q["vel"] * float(step)
        for q in self.parts:
            if q["spin_time"] != 0:
                q["angle"] = q["angle"] + float(F(6.2831855)) / q["spin_time"] * float(step)
        # The view's translation is -(R eye); the eye itself is -(R^T t).
        eye = -(self.view[0:3, 0:3] @ self.view[3, 0:3])
        for q in self.parts:
            q["key"] = float(np.sum((q["pos"] - eye) ** 2))
        if self.parts:
            pos = np.array([q["pos"] for q in self.parts])
            self.box = (pos.min(axis=0), pos.max(axis=0))
        else:
            o = self.world[3, 0:3] if self.world is not None else np.zeros(3)
            self.box = (o, o)
        self.parts.sort(key=lambda q: -q["key"])

    def quads(self):
        v = self.view
        right, up, d = v[0:3, 0], v[0:3, 1], v[0:3, 2]
        k0 = normalised(d)
        tex = [(0, 0), (0, 1), (1, 1), (1, 0)]
        out = []
        for q in self.parts:
            r, u = right / 2, up / 2
            if q["angle"] > 0:
                k = k0 if q["axis"][0] > 0 else -k0
                r, u = axis_turn(r, k, q["angle"]), axis_turn(u, k, q["angle"])
            offsets = [u - r, -r - u, r - u, r + u]
            corners = [(q["pos"] + q["size"] * o, tex[i]) for i, o in enumerate(offsets)]
            out.append((0xFFFFFFFF, corners))
        return out


DEFAULTS = {
    "BirthRate": 1.0, "MaxParticles": 1, "TargetSize": 1.0, "SizeVariation": 0.0,
    "SizeGrowthTime": 0.0, "SizeFadeTime": 0.0, "EmitterType": 0, "RadiusLength": 2.0,
    "Width": 2.0, "Height": 2.0, "Direction": (0.0, 0.0, 0.0), "DirectionVariation": 0.0,
    "Speed": 0.0, "SpeedVariation": 0.0, "SpinTime": 0.0, "SpinVariation": 0.0,
    "SpinPhase": 0.0, "SpinPhaseVariation": 0.0, "SpinAxis": (0.0, 0.0, 0.0),
    "SpinAxisVariation": 0.0, "SpinAxisType": 0, "Life": 0.0, "LifeVariation": 0.0,
}
INTS = {"MaxParticles", "EmitterType", "SpinAxisType"}


def look_at(position, target, up):
    position = np.asarray(position, dtype=float)
    z = normalised(np.asarray(target, dtype=float) - position)
    x = normalised(np.cross(z, up))
    y = np.cross(x, z)
    m = np.identity(4)
    m[0:3, 0], m[0:3, 1], m[0:3, 2] = x, y, z
    m[3, 0:3] = [-x.dot(position), -y.dot(position), -z.dot(position)]
    return m


def world_of(angles_deg, translation):
    """Rotation about X, then Y, then Z (row vectors), then the translation."""
    ax, ay, az = np.radians(angles_deg)
    rx = np.array([[1, 0, 0], [0, np.cos(ax), np.sin(ax)], [0, -np.sin(ax), np.cos(ax)]])
    ry = np.array([[np.cos(ay), 0, -np.sin(ay)], [0, 1, 0], [np.sin(ay), 0, np.cos(ay)]])
    rz = np.array([[np.cos(az), np.sin(az), 0], [-np.sin(az), np.cos(az), 0], [0, 0, 1]])
    m = np.identity(4)
    m[0:3, 0:3] = rx @ ry @ rz
    m[3, 0:3] = translation
    return m


SCENARIOS = [
    # A box turned and moved by its world, random directions and spin axes, growing and fading.
    dict(params=dict(EmitterType=0, Width=3.0, Height=1.0, RadiusLength=2.0, BirthRate=40.0,
                     MaxParticles=30, Life=1.3, LifeVariation=0.6, TargetSize=0.5,
                     SizeVariation=0.4, SizeGrowthTime=0.2, SizeFadeTime=0.3, Speed=2.0,
                     SpeedVariation=0.5, SpinTime=0.7, SpinVariation=0.3, SpinPhase=0.4,
                     SpinPhaseVariation=0.5, SpinAxisType=0),
         world=world_of((20, 35, -10), (1.0, 2.0, -3.0)),
         view=look_at((4, 3, -8), (0, 1, 0), (0, 1, 0)), dt=1.0 / 30),
    # A sphere: a given direction with variation, turned by the world; a given spin axis.
    dict(params=dict(EmitterType=1, RadiusLength=1.5, BirthRate=25.0, MaxParticles=20,
                     Life=2.1, LifeVariation=0.8, TargetSize=0.3, SizeVariation=0.2,
                     Direction=(0.0, 1.0, 0.2), DirectionVariation=0.25, Speed=1.5,
                     SpeedVariation=0.2, SpinTime=-1.1, SpinPhase=0.0, SpinAxisType=1,
                     SpinAxis=(0.2, 0.5, -1.0), SpinAxisVariation=0.3),
         world=world_of((0, 90, 30), (-2.0, 0.0, 1.0)),
         view=look_at((-3, 5, 6), (0, 0, 0), (0, 1, 0)), dt=0.04),
    # A cylinder without world: spin axes along the velocity, negative spin phases.
    dict(params=dict(EmitterType=2, Height=2.5, RadiusLength=0.8, BirthRate=60.0,
                     MaxParticles=50, Life=0.9, LifeVariation=0.2, TargetSize=0.4,
                     Direction=(1.0, 0.0, 0.0), DirectionVariation=0.5, Speed=3.0,
                     SpinTime=0.5, SpinVariation=0.4, SpinPhase=-0.3, SpinPhaseVariation=0.2,
                     SpinAxisType=2, SpinAxisVariation=0.1),
         world=None, view=look_at((0, 2, -10), (0, 0, 0), (0, 1, 0)), dt=0.025),
    # No limit asked for ("MaxParticles" 0): the count only follows births and deaths.
    dict(params=dict(EmitterType=0, Width=1.0, Height=1.0, RadiusLength=1.0, BirthRate=200.0,
                     MaxParticles=0, Life=0.35, LifeVariation=0.1, Speed=1.0,
                     SpinAxisType=1, SpinAxis=(-1.0, 0.0, 0.0), SpinTime=0.3),
         world=world_of((0, 0, 0), (0.0, 0.0, 5.0)),
         view=look_at((1, 3, -6), (0, 0, 5), (0, 1, 0)), dt=1.0 / 60),
]
STEPS = 200


def fmt(values):
    return " ".join("%.9g" % float(v) for v in values)


def main(outdir):
    lines = []
    for sid, sc in enumerate(SCENARIOS):
        params = dict(DEFAULTS)
        params.update(sc["params"])
        for name in INTS:
            params[name] = int(params[name])
        for name, value in list(params.items()):
            if name not in INTS and not isinstance(value, tuple):
                params[name] = float(F(value))
        view = mat_rows(np.array(sc["view"], dtype=F).ravel())
        world = None if sc["world"] is None else mat_rows(np.array(sc["world"], dtype=F).ravel())
        dt = F(sc["dt"])
        lines.append("scenario %d %d %s" % (sid, STEPS, fmt([dt])))
        for name in sorted(sc["params"]):
            value = params[name]
            kind = "int" if name in INTS else "vec" if isinstance(value, tuple) else "float"
            lines.append("%s %d %s %s" % (kind, sid, name,
                                          fmt(value) if kind == "vec" else fmt([value])))
        lines.append("matrix %d ViewMatrix %s" % (sid, fmt(view.ravel())))
        if world is not None:
            lines.append("world %d %s" % (sid, fmt(world.ravel())))
        system = System(params, world, view)
        for k in range(1, STEPS + 1):
            system.update(F(F(k) * dt))
            lo, hi = system.box
            lines.append("state %d %d %d %s %s" % (sid, k, len(system.parts), fmt(lo), fmt(hi)))
            for i, q in enumerate(system.parts):
                lines.append("particle %d %d %d %s" % (
                    sid, k, i, fmt(list(q["pos"]) + [q["size"], q["angle"]] + list(q["axis"]) +
                                   list(q["vel"]))))
            for i, (colour, corners) in enumerate(system.quads()):
                values = []
                for position, uv in corners:
                    values += list(position) + list(uv)
                lines.append("quad %d %d %d 0x%08x %s" % (sid, k, i, colour, fmt(values)))
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
