#!/usr/bin/python3
"""Reference model of the scene particle emitters: how many particles a call emits, where each
starts and how it moves, when it ends and its colour, drawn from the engine's generator in a
fixed order. Written with numpy; the emitters' own arithmetic is in 32-bit floats, so the model
keeps float32 wherever a setting or a random value is a float.

The generator: seed 0x0F0F0F0F after reset; each value is seed := 40692 * seed mod 2147483399
(Schrage's method gives the same product without overflow; Python integers need none).

One call (now, dt) of an emitting kind:
  time += dt (u32)
  rate = float(min rate), plus float(rand() mod (max - min), the difference as u32) when they
  differ; interval = 1000 / rate; nothing due unless float(time) > interval.
  When due: time = 0; the point kind emits 1; the others emit
  trunc(time / interval + 0.5) particles, at most 2 x max rate and 16250.
Per particle: the kind's start position (box, cylinder, ring, sphere: below), then movement =
direction turned three times (XY, YZ, XZ; each by (rand() mod 2a) - a degrees, C remainder of a
64-bit dividend, about the origin or for the ring about its centre) when the angle a is not 0;
end = now + max life when the life times are equal, else now + min + (rand() mod (max - min),
as u32); colour = min.getInterpolated(max, (rand() mod 100) / 100).
Positions (a range of 0 draws the value and gives an offset 0):
  box:      per axis min + fmod(rand(), max - min)
  cylinder: r = radius (outline) or fmod(rand(), 1000 radius) / 1000; centre + (r, 0, r) turned
            in XZ by rand() mod 360 about the centre; + normal * fmod(rand(), 1000 length) / 1000
  ring:     d = fmod(rand(), thickness * 0.5 * 1000) / 1000, negated when the next rand() is odd;
            centre + (r, 0, r), r = radius + d, turned in XZ by (rand() mod 3600) * 0.1
  sphere:   d = fmod(rand(), 1000 radius) / 1000; centre + (d, d, d) turned by rand() mod 360
            in XY, then a new one in YZ, then in XZ, about the centre.
A turn by t degrees of the pair (a, b) about (ca, cb), in double: a' = c(a-ca) - s(b-cb) + ca,
b' = s(a-ca) + c(b-cb) + cb; XY pairs (X, Y), XZ pairs (X, Z); YZ turns the other way:
Z' = c(z-cz) + s(y-cy) + cz, Y' = c(y-cy) - s(z-cz) + cy.

Usage: emitter_model.py OUTDIR. Writes OUTDIR/cases.txt:
  case <id> <kind> <dir x y z> <min rate> <max rate> <min colour> <max colour> <min life>
       <max life> <max angle> <n> <n kind settings>
  call <id> <now> <dt> <count>
  particle <id> <call> <position x y z> <movement x y z> <start> <end> <colour>
  seed <id> <the generator's seed after the last call>
Colours are 0xAARRGGBB in decimal; the kind settings are box: min xyz max xyz; cylinder:
centre xyz radius normal xyz length outline (0/1); ring: centre xyz radius thickness; sphere:
centre xyz radius; point: none.
"""

import math
import os
import sys

import numpy as np

F = np.float32
MODULUS = 2147483399
MULTIPLIER = 40692
U32 = 1 << 32


class Randomizer:
    def __init__(self):
        self.seed = 0x0F0F0F0F

    def rand(self):
        self.seed = (MULTIPLIER * self.seed) % MODULUS
        return self.seed


def fmod_offset(rng, span):
    value = F(rng.rand())
    span = F(span)
    if span == 0:
        return F(0)
    return F(np.fmod(value, span))


def turn(a, b, ca, cb, degrees):
    radians = degrees * math.pi / 180.0
    c, s = math.cos(radians), math.sin(radians)
    da, db = float(a) - float(ca), float(b) - float(cb)
    return F(c * da - s * db + float(ca)), F(s * da + c * db + float(cb))


def turn_xy(v, degrees, centre):
    x, y = turn(v[0], v[1], centre[0], centre[1], degrees)
    return [x, y, v[2]]


def turn_xz(v, degrees, centre):
    x, z = turn(v[0], v[2], centre[0], centre[2], degrees)
    return [x, v[1], z]


def turn_yz(v, degrees, centre):
    # The YZ turn goes the other way: Z' = c z + s y, Y' = c y - s z.
    radians = degrees * math.pi / 180.0
    c, s = math.cos(radians), math.sin(radians)
    dz, dy = float(v[2]) - float(centre[2]), float(v[1]) - float(centre[1])
    return [v[0], F(c * dy - s * dz + float(centre[1])), F(c * dz + s * dy + float(centre[2]))]


def interpolate(first, second, f):
    """first.getInterpolated(second, f) on 0xAARRGGBB colours."""
    f = min(max(F(f), F(0)), F(1))
    out = 0
    for shift in (0, 8, 16, 24):
        a = F((first >> shift) & 0xFF)
        b = F((second >> shift) & 0xFF)
        value = F(f * a + (F(1) - f) * b)
        channel = 0 if not value > 0 else (255 if value >= 255 else int(value))
        out |= channel << shift
    return out


class Emitter:
    def __init__(self, kind, direction, min_rate, max_rate, min_colour, max_colour, min_life,
                 max_life, max_angle, settings=()):
        self.kind = kind
        self.direction = [F(c) for c in direction]
        self.min_rate, self.max_rate = min_rate, max_rate
        self.min_colour, self.max_colour = min_colour, max_colour
        self.min_life, self.max_life = min_life, max_life
        self.max_angle = max_angle
        self.settings = [F(s) for s in settings]
        self.time = 0

    def header(self, case_id):
        fields = [case_id, self.kind, *self.direction, self.min_rate, self.max_rate,
                  self.min_colour, self.max_colour, self.min_life, self.max_life, self.max_angle,
                  len(self.settings), *self.settings]
        return "case " + " ".join(text(f) for f in fields)

    def due(self, rng, dt):
        self.time = (self.time + dt) % U32
        rate = F(self.min_rate)
        if self.max_rate != self.min_rate:
            rate = F(rate + F(rng.rand() % ((self.max_rate - self.min_rate) % U32)))
        with np.errstate(divide="ignore"):
            interval = F(F(1000) / rate)
        time = F(self.time)
        if not time > interval:
            return 0
        self.time = 0
        if self.kind == "point":
            return 1
        quotient = float(F(F(time / interval) + F(0.5)))
        limit = min(2 * self.max_rate, 16250)
        return limit if quotient >= limit else int(quotient)

    def position(self, rng):
        s = self.settings
        if self.kind == "point":
            return [F(0), F(0), F(0)]
        if self.kind == "box":
            return [F(s[i] + fmod_offset(rng, F(s[i + 3] - s[i]))) for i in range(3)]
        if self.kind == "cylinder":
            centre, radius, normal, length, outline = s[0:3], s[3], s[4:7], s[7], s[8]
            r = radius if outline else F(fmod_offset(rng, F(1000) * radius) * F(0.001))
            p = [F(centre[0] + r), centre[1], F(centre[2] + r)]
            p = turn_xz(p, float(rng.rand() % 360), centre)
            along = F(fmod_offset(rng, F(1000) * length) * F(0.001))
            return [F(p[i] + F(normal[i] * along)) for i in range(3)]
        if self.kind == "ring":
            centre, radius, thickness = s[0:3], s[3], s[4]
            d = F(fmod_offset(rng, F(F(thickness * F(0.5)) * F(1000))) * F(0.001))
            if rng.rand() % 2 == 1:
                d = -d
            r = F(radius + d)
            p = [F(centre[0] + r), centre[1], F(centre[2] + r)]
            return turn_xz(p, (rng.rand() % 3600) * 0.1, centre)
        if self.kind == "sphere":
            centre, radius = s[0:3], s[3]
            d = F(fmod_offset(rng, F(1000) * radius) * F(0.001))
            p = [F(c + d) for c in centre]
            p = turn_xy(p, float(rng.rand() % 360), centre)
            p = turn_yz(p, float(rng.rand() % 360), centre)
            return turn_xz(p, float(rng.rand() % 360), centre)
        raise ValueError(self.kind)

    def particle(self, rng, now):
        position = self.position(rng)
        movement = list(self.direction)
        if self.max_angle != 0:
            centre = self.settings[0:3] if self.kind == "ring" else [F(0)] * 3
            span = 2 * self.max_angle
            for plane in (turn_xy, turn_yz, turn_xz):
                # C's remainder: the sign of the (non-negative) dividend.
                angle = math.fmod(rng.rand(), span) - self.max_angle
                movement = plane(movement, float(angle), centre)
        if self.min_life == self.max_life:
            end = (now + self.max_life) % U32
        else:
            end = (now + self.min_life + rng.rand() % ((self.max_life - self.min_life) % U32)) % U32
        colour = interpolate(self.min_colour, self.max_colour, F(rng.rand() % 100) / F(100))
        return position, movement, end, colour

    def emitt(self, rng, now, dt):
        return [self.particle(rng, now) for _ in range(self.due(rng, dt))]


def text(value):
    if isinstance(value, (float, np.floating)):
        return repr(float(value)) if math.isfinite(value) else str(float(value))
    return str(value)


OPAQUE_BLACK = 0xFF000000
OPAQUE_WHITE = 0xFFFFFFFF
RED = 0xFFFF0000
TRANSLUCENT_BLUE = 0x400000FF
UP = (0.0, 0.03, 0.0)


def steady(step, count, start=0):
    """Calls every step milliseconds: (now, dt) pairs."""
    return [(start + step * (i + 1), step) for i in range(count)]


CASES = [
    # The rate: equal rates of 10 every 50 ms are due only on the third call (150 > 100).
    ("rate-point-10", Emitter("point", UP, 10, 10, OPAQUE_BLACK, OPAQUE_WHITE, 2000, 4000, 0),
     steady(50, 6)),
    ("rate-box-10", Emitter("box", UP, 10, 10, OPAQUE_BLACK, OPAQUE_WHITE, 2000, 4000, 0,
                            (-10, 0, -10, 5, 30, 10)), steady(50, 6)),
    # After a pause of 10 s a rate of 5 releases twice its maximum, not 50.
    ("rate-box-pause", Emitter("box", UP, 5, 5, OPAQUE_BLACK, OPAQUE_WHITE, 100, 100, 0,
                               (0, 0, 0, 1, 1, 1)), [(10000, 10000), (10100, 100)]),
    # A drawn rate between the two, one draw per call; irregular calls.
    ("rate-drawn", Emitter("box", UP, 20, 80, OPAQUE_BLACK, OPAQUE_WHITE, 500, 900, 0,
                           (-1, -2, -3, 4, 5, 6)),
     [(7, 7), (20, 13), (45, 25), (46, 1), (120, 74), (400, 280), (401, 1), (1400, 999)]),
    # A maximum below the minimum: the difference wraps, so the whole value is added.
    ("rate-max-below-min", Emitter("sphere", UP, 30, 10, OPAQUE_BLACK, OPAQUE_WHITE, 50, 60, 0,
                                   (0, 0, 0, 2)), steady(16, 4)),
    # Rates of 0 draw an infinite interval: never due, whatever the time.
    ("rate-zero", Emitter("box", UP, 0, 0, OPAQUE_BLACK, OPAQUE_WHITE, 10, 10, 0,
                          (0, 0, 0, 1, 1, 1)), [(1000, 1000), (400000, 399000)]),
    # A huge drawn rate: at most 16250 however large twice the maximum is.
    ("rate-huge", Emitter("box", UP, 0, 4000000000, OPAQUE_BLACK, OPAQUE_WHITE, 10, 10, 0,
                          (0, 0, 0, 1, 1, 1)), [(1, 1), (1, 0)]),
    # Every draw of a point particle: angle, life time, colour.
    ("point-draws", Emitter("point", (0.5, -0.25, 1.0), 40, 40, RED, TRANSLUCENT_BLUE, 1000,
                            3000, 30), steady(30, 8, 1000)),
    ("point-no-angle", Emitter("point", (0.1, 0.2, 0.3), 100, 100, TRANSLUCENT_BLUE, RED, 700,
                               700, 0), steady(11, 5)),
    # Negative and extreme angles keep C's remainder and 64-bit arithmetic.
    ("point-negative-angle", Emitter("point", (0.0, 0.0, 1.0), 100, 100, RED, RED, 10, 20, -45),
     steady(11, 4)),
    ("point-angle-max", Emitter("point", (1.0, 0.0, 0.0), 100, 100, RED, RED, 10, 20,
                                2147483647), steady(11, 3)),
    ("point-angle-min", Emitter("point", (1.0, 0.0, 0.0), 100, 100, RED, RED, 10, 20,
                                -2147483648), steady(11, 3)),
    # Life times the wrong way round wrap as unsigned, and so does the end time near 2^32.
    ("point-life-wrap", Emitter("point", UP, 100, 100, RED, RED, 3000, 1000, 0),
     [(4294967000, 11), (4294967290, 290)]),
    ("box-draws", Emitter("box", (0.0, 0.01, 0.0), 50, 50, OPAQUE_BLACK, RED, 200, 800, 20,
                          (-10, 0, -10, 5, 30, 10)), steady(70, 5)),
    ("box-flat", Emitter("box", UP, 50, 50, RED, RED, 100, 100, 0, (-3, 2, -1, 3, 2, 1)),
     steady(70, 3)),
    ("box-inverted", Emitter("box", UP, 50, 50, RED, RED, 100, 100, 0, (4, 4, 4, 1, 2, 3)),
     steady(70, 3)),
    # The outline of radius 1 and length 1 along +Y: every particle r·√2 from the axis.
    ("cylinder-outline", Emitter("cylinder", UP, 60, 60, RED, RED, 100, 100, 0,
                                 (1, 2, 3, 1, 0, 1, 0, 1, 1)), steady(50, 4)),
    ("cylinder-filled", Emitter("cylinder", (0.02, 0.0, -0.01), 30, 90, OPAQUE_BLACK,
                                OPAQUE_WHITE, 400, 1200, 15,
                                (-2, 0.5, 4, 3.5, 0.6, 0.8, 0, 2.25, 0)), steady(40, 6)),
    ("cylinder-empty", Emitter("cylinder", UP, 60, 60, RED, RED, 100, 100, 0,
                               (1, 2, 3, 0, 0, 1, 0, 0, 0)), steady(50, 3)),
    ("ring", Emitter("ring", (0.0, 0.02, 0.0), 60, 60, RED, OPAQUE_WHITE, 300, 600, 25,
                     (5, -1, 2, 4, 1.5)), steady(50, 5)),
    ("ring-thin", Emitter("ring", UP, 60, 60, RED, RED, 100, 100, 0, (0, 0, 0, 2.5, 0)),
     steady(50, 3)),
    ("sphere", Emitter("sphere", (0.0, 0.0, 0.05), 60, 60, OPAQUE_BLACK, OPAQUE_WHITE, 250, 750,
                       10, (1, -2, 0.5, 3)), steady(50, 5)),
    ("sphere-point", Emitter("sphere", UP, 60, 60, RED, RED, 100, 100, 0, (1, 1, 1, 0)),
     steady(50, 3)),
]


def main():
    out_dir = sys.argv[1]
    lines = []
    for case_id, emitter, calls in CASES:
        rng = Randomizer()
        lines.append(emitter.header(case_id))
        for index, (now, dt) in enumerate(calls):
            particles = emitter.emitt(rng, now, dt)
            lines.append(f"call {case_id} {now} {dt} {len(particles)}")
            for position, movement, end, colour in particles:
                fields = [*position, *movement, now, end, colour]
                lines.append(f"particle {case_id} {index} " + " ".join(text(f) for f in fields))
        lines.append(f"seed {case_id} {rng.seed}")
    with open(os.path.join(out_dir, "cases.txt"), "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
