#!/usr/bin/python3
"""Reference model of the particle forces (gravity, wind, deflector) and of the deflector's friction
coefficient, written with numpy in float32 from the force formulas.

Usage: force_model.py CASES

CASES holds one JSON object a line; the answer to each is one line on standard output.

    {"friction": [friction, rn, tangential speed, remaining time]}
        -> the coefficient

    {"steps": [dt, ...], "motion": 0|1, "prand": state, "seed48": seed,
     "particles": [[px, py, pz, vx, vy, vz], ...],
     "forces": [{"kind": "gravity"|"wind"|"deflector", "params": [...],
                 "matrices": [[m0..m15], ...]}, ...]}
        -> px py pz vx vy vz of every particle after the steps, then the generator's state, then
           the next lrand48 value.

Parameters in block order: gravity strength decay type; wind strength decay turbulence frequency
scale type; deflector bounce variation chaos friction inheritVelocity width length. Matrices are in
the engine's element order (rows 0-2 the node's X, Y, Z axes, row 3 its translation); a force has
one matrix per step, or one for all. Each step applies the forces in ascending priority (deflector
1, gravity and wind 0; equal priorities in list order), then with "motion" moves every particle
by velocity x dt. The deflector's previous placement is the identity before its first step unless
"snapshot" gives it.
"""

import json
import math
import sys

import numpy as np

f32 = np.float32


class ParkMiller:
    """Minimal standard generator: state = 48271 state mod 2^31 - 1; values state / (2^31 - 1)."""

    def __init__(self, state):
        self.state = state if state != 0 else 1

    def rand(self):
        self.state = (48271 * self.state) % 2147483647
        return self.state / 2147483647.0


class Rand48:
    """The C library's 48-bit congruential generator behind srand48 and lrand48."""

    def __init__(self, seed):
        self.x = ((seed & 0xFFFFFFFF) << 16) | 0x330E

    def lrand48(self):
        self.x = (0x5DEECE66D * self.x + 0xB) & 0xFFFFFFFFFFFF
        return self.x >> 17


def vec(*xs):
    return np.array(xs, dtype=f32)


def dot(a, b):
    return f32(a[0] * b[0] + a[1] * b[1] + a[2] * b[2])


def length(a):
    return f32(math.sqrt(float(dot(a, a))))


def normalized(a):
    sq = dot(a, a)
    if sq == 0:
        return a.copy()
    return a * f32(1.0 / math.sqrt(float(sq)))


def axes(m):
    m = np.array(m, dtype=f32)
    return m[0:3], m[4:7], m[8:11], m[12:15]


def field(m, strength, decay, kind, p):
    """Acceleration and direction of gravity and wind at p."""
    _, _, z, t = axes(m)
    s = f32(strength) * f32(1000)
    if kind == 0:
        direction = normalized(z)
        if not decay > 0:
            return s, direction
        distance = f32(abs(dot(p - t, direction)))
    else:
        direction = t - p
        distance = length(direction)
        if distance != 0:
            direction = normalized(direction)
        if not decay > 0:
            return s, direction
    return f32(s * f32(math.exp(float(f32(-decay) * distance)))), direction


def gravity(params, m, dt, particles, state):
    strength, decay, kind = f32(params[0]), f32(params[1]), int(params[2])
    for q in particles:
        a, direction = field(m, strength, decay, kind, q[0])
        q[1] = q[1] + direction * f32(a * dt)


def wind(params, m, dt, particles, state):
    strength, decay, turbulence, frequency = (f32(x) for x in params[0:4])
    kind = int(params[5])
    k = f32(f32(turbulence * frequency) * dt)
    for q in particles:
        a, direction = field(m, strength, decay, kind, q[0])
        w = direction * f32(a * dt)
        if turbulence > 0:
            w = w + vec(*(k * f32(state["rand48"].lrand48() * 4.656613e-10) for _ in range(3)))
        q[0] = q[0] + w * dt


def friction_coefficient(friction, rn, speed, remaining):
    friction, rn, speed, remaining = f32(friction), f32(rn), f32(speed), f32(remaining)
    friction = f32(0) if math.isnan(friction) else f32(min(max(friction, f32(0)), f32(1)))
    if friction == 0:
        return f32(1)
    if friction == 1:
        return f32(0)
    kept = f32(1) - friction
    if rn >= f32(0.07) * speed:
        return kept
    decayed = f32(math.exp(float(remaining * f32(math.log(float(kept))))))
    if rn < f32(0.035) * speed:
        return decayed
    k = f32(f32(rn / speed) / f32(0.035)) - f32(1)
    return f32((f32(1) - k) * decayed + k * kept)


def rotate_pair(a, b, degrees):
    """a' = c a - s b, b' = s a + c b, in double, back to float32."""
    r = degrees * math.pi / 180.0
    c, s = math.cos(r), math.sin(r)
    a, b = float(a), float(b)
    return f32(c * a - s * b), f32(s * a + c * b)


def deflector(params, m, dt, particles, state):
    bounce, variation, chaos, friction, inherit, width, len_ = (f32(x) for x in params)
    x, y, z, t = axes(m)
    n = normalized(z)
    hl = f32(length(y) * len_ * f32(0.5))
    hw = f32(length(x) * width * f32(0.5))
    spread = f32(bounce * variation)
    rand = state["prand"]
    x0, y0, _, t0 = axes(state["snapshot"])
    for q in particles:
        p, v = q
        d = f32(dt * dot(v, n))
        if d == 0:
            continue
        with np.errstate(all="ignore"):
            crossing = f32(dot(t - p, n) / d)
        if not (crossing > 0 and crossing <= 1):
            continue
        h = p + v * f32(crossing * dt) - t
        with np.errstate(all="ignore"):
            e = f32(dot(-y, h) / hl)
            f = f32(dot(x, h) / hw)
        if not (-1 <= e <= 1 and -1 <= f <= 1):
            continue
        jitter = f32(0) if spread == 0 else f32(spread * (f32(rand.rand()) - f32(0.5)))
        vn = f32(-dot(v, n))
        vt = v + n * vn
        rn = f32(vn * f32(bounce + jitter))
        c = friction_coefficient(friction, rn, length(vt), f32(f32(1) - crossing) * dt)
        out = vt * c + n * rn
        if chaos > 0:
            turn = f32(chaos * f32(180))
            # XY, then YZ, then XZ, each angle drawn just before its turn.
            for i, j in ((0, 1), (1, 2), (0, 2)):
                angle = f32(-turn / f32(2) + turn * f32(rand.rand()))
                out[i], out[j] = rotate_pair(out[i], out[j], float(angle))
            back = dot(out, n)
            if back < 0:
                out = out - n * f32(f32(2) * back)
        if inherit > 0:
            before = t0 + y0 * dot(y, h) + x0 * dot(x, h)
            out = out + ((t + h) - before) * inherit
        q[1] = out
        q[0] = t + h + n * f32(0.3)
    state["snapshot"] = list(m)


FORCES = {"gravity": (gravity, 0), "wind": (wind, 0), "deflector": (deflector, 1)}


def run(case):
    particles = [[vec(*p[0:3]), vec(*p[3:6])] for p in case["particles"]]
    states = []
    for force in case["forces"]:
        states.append({"prand": None, "rand48": None,
                       "snapshot": force.get("snapshot", [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0,
                                                          0, 0, 0, 1])})
    prand = ParkMiller(case.get("prand", 123456789))
    rand48 = Rand48(case.get("seed48", 0))
    for s in states:
        s["prand"], s["rand48"] = prand, rand48
    order = sorted(range(len(case["forces"])), key=lambda i: FORCES[case["forces"][i]["kind"]][1])
    for step, dt in enumerate(case["steps"]):
        dt = f32(dt)
        for i in order:
            force = case["forces"][i]
            matrices = force["matrices"]
            m = matrices[min(step, len(matrices) - 1)]
            FORCES[force["kind"]][0](force["params"], m, dt, particles, states[i])
        if case.get("motion"):
            for q in particles:
                q[0] = q[0] + q[1] * dt
    words = []
    for p, v in particles:
        words += ["%.9g" % float(c) for c in list(p) + list(v)]
    words.append(str(prand.state))
    words.append(str(rand48.lrand48()))
    return " ".join(words)


def main(path):
    with open(path) as cases:
        for line in cases:
            case = json.loads(line)
            if "friction" in case:
                print("%.9g" % float(friction_coefficient(*case["friction"])))
            else:
                print(run(case))


if __name__ == "__main__":
    main(sys.argv[1])
