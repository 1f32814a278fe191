#!/usr/bin/python3
"""Reference model of collision: triangle selectors with their oct-tree, and the scene collision
manager. Written from the rules of the selectors and of collision, never from the engine's code.

Usage: collision_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line, "<kind> <fields...>", and the files the lines name.
Each section below adds its kinds through a writer registered in CASE_WRITERS; main runs every
writer in order. The collision manager's numbers are float32 values printed with repr, so that
the engine and the model start from the same inputs; the model itself computes in doubles.
"""

import math
import os
import random
import struct
import sys

# Writers of one section each: writer(outdir, lines) appends manifest lines to `lines`.
CASE_WRITERS = []


# Collision manager
#
# Kinds:
#
#   scene <name> <count> <triangles: 9 numbers each>
#       Triangles in world space, in selector order.
#   segment <start> <end> <hit 0|1> [<triangle index> <point>]
#       The nearest hit of the segment with the "segments" scene.
#   slide <name> <scene> <centre> <radii> <move> <gravity> <sliding speed> <falling 0|1>
#         <has triangle 0|1> <result centre> [<out triangle>]
#       One sliding collision.


def to_f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def vec_f32(v):
    return tuple(to_f32(c) for c in v)


def numbers(values):
    return " ".join(repr(float(v)) for v in values)


def v_add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def v_sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def v_mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def v_cmul(a, b):
    return (a[0] * b[0], a[1] * b[1], a[2] * b[2])


def v_cdiv(a, b):
    return (a[0] / b[0], a[1] / b[1], a[2] / b[2])


def v_dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def v_cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def v_length_sq(a):
    return v_dot(a, a)


def v_normalize(a):
    n = v_length_sq(a)
    if n == 0:
        return a
    return v_mul(a, 1.0 / math.sqrt(n))


FLOAT_MAX = 3.4028234663852886e38


def outside_box_all(tri, lo, hi):
    """True when on some axis all three corners lie strictly below the minimum or above the
    maximum."""
    for axis in range(3):
        if all(p[axis] < lo[axis] for p in tri) or all(p[axis] > hi[axis] for p in tri):
            return True
    return False


def segment_box(a, b):
    return (tuple(min(a[i], b[i]) for i in range(3)), tuple(max(a[i], b[i]) for i in range(3)))


def flat_box_query(triangles, lo, hi, scale=None):
    """A flat selector without a node: the triangles near the box, in list order, each corner
    scaled component-wise when a scale is given."""
    out = []
    for tri in triangles:
        if outside_box_all(tri, lo, hi):
            continue
        out.append(tuple(v_cmul(p, scale) for p in tri) if scale else tri)
    return out


def same_side_product(p1, p2, a, b):
    ba = v_sub(b, a)
    return v_dot(v_cross(ba, v_sub(p1, a)), v_cross(ba, v_sub(p2, a)))


def triangle_line_hit(tri, start, direction):
    """The line through start along direction meets the triangle's plane inside the triangle:
    (point, inside margin); the margin is the smallest same-side product, scaled, so that a
    near-edge hit can be left out of a comparison with float32 arithmetic."""
    a, b, c = tri
    n = v_normalize(v_cross(v_sub(b, a), v_sub(c, a)))
    t2 = v_dot(n, direction)
    if abs(t2) <= 1e-6:
        return None
    t = -(v_dot(n, start) - v_dot(n, a)) / t2
    p = v_add(start, v_mul(direction, t))
    area = v_length_sq(v_cross(v_sub(b, a), v_sub(c, a)))
    if area == 0:
        return None
    margins = [same_side_product(p, a, b, c), same_side_product(p, b, a, c), same_side_product(p, c, a, b)]
    return p, min(margins) / area


def collision_point(triangles, start, end):
    """(found, point, triangle index, doubtful): doubtful when float32 rounding could change the
    answer (a hit near an edge, near an end of the segment, or near a tie)."""
    lo, hi = segment_box(start, end)
    direction = v_normalize(v_sub(end, start))
    lsq = v_length_sq(v_sub(end, start))
    nearest = FLOAT_MAX
    found = None
    doubtful = False
    for index, tri in enumerate(triangles):
        if outside_box_all(tri, lo, hi):
            continue
        corners = [v_length_sq(v_sub(p, start)) for p in tri]
        if nearest < FLOAT_MAX and any(abs(c - nearest) <= 1e-3 * nearest for c in corners):
            doubtful = True
        if not any(c < nearest for c in corners):
            continue
        hit = triangle_line_hit(tri, start, direction)
        if hit is None:
            continue
        p, margin = hit
        if abs(margin) < 1e-3:
            doubtful = True
        if margin < 0:
            continue
        to_start = v_length_sq(v_sub(p, start))
        to_end = v_length_sq(v_sub(p, end))
        if abs(to_start - lsq) < 1e-3 * lsq or abs(to_end - lsq) < 1e-3 * lsq:
            doubtful = True
        if nearest < FLOAT_MAX and abs(to_start - nearest) < 1e-3 * nearest:
            doubtful = True
        if to_start < lsq and to_end < lsq and to_start < nearest:
            found = (p, index)
            nearest = to_start
    return found, doubtful


def lowest_root(a, b, c, max_r):
    det = b * b - 4.0 * a * c
    if det < 0 or a == 0:
        return None
    s = math.sqrt(det)
    r1 = (-b - s) / (2 * a)
    r2 = (-b + s) / (2 * a)
    if r1 > r2:
        r1, r2 = r2, r1
    if 0 < r1 < max_r:
        return r1
    if 0 < r2 < max_r:
        return r2
    return None


class SlideData:
    pass


def test_triangle(data, tri):
    a, b, c = tri
    n = v_normalize(v_cross(v_sub(b, a), v_sub(c, a)))
    d = -v_dot(n, a)
    v = data.velocity
    base = data.base
    s = v_dot(n, base) + d
    nv = v_dot(n, v)
    speed = math.sqrt(v_length_sq(v))
    # A sphere that slid along an oblique plane touches it within rounding: float32 and double
    # may then disagree on facing away, on embedded or not, and on a hit at t = 0.
    if abs(abs(s) - 1) <= 1e-3 and abs(nv) <= 1e-3 * speed and not (nv == 0 and abs(s) == 1):
        data.doubtful = True
    if v_dot(n, data.nvelocity) > 0:
        return
    embedded = False
    if abs(nv) <= 1e-6:
        if abs(s) >= 1:
            return
        embedded = True
        t0 = 0.0
    else:
        t0 = (-1 - s) / nv
        t1 = (1 - s) / nv
        if t0 > t1:
            t0, t1 = t1, t0
        if t0 > 1 or t1 < 0:
            return
        t0 = min(max(t0, 0.0), 1.0)
    hit = None
    t = 1.0
    if not embedded:
        p = v_add(v_sub(base, n), v_mul(v, t0))
        e1 = v_sub(b, a)
        e2 = v_sub(c, a)
        aa = v_dot(e1, e1)
        k = v_dot(e1, e2)
        cc = v_dot(e2, e2)
        dd = v_dot(v_sub(p, a), e1)
        ee = v_dot(v_sub(p, a), e2)
        x = dd * cc - ee * k
        y = ee * aa - dd * k
        z = x + y - (aa * cc - k * k)
        if min(abs(x), abs(y), abs(z)) <= 1e-4 * (aa * cc - k * k) and not (x == 0 or y == 0):
            data.doubtful = True
        if math.copysign(1, z) < 0 and math.copysign(1, x) > 0 and math.copysign(1, y) > 0:
            hit = p
            t = t0
    if hit is None:
        vv = v_length_sq(v)
        for p in (a, b, c):
            r = lowest_root(vv, 2 * v_dot(v, v_sub(base, p)), v_length_sq(v_sub(p, base)) - 1, 1.0)
            if r is not None:
                t = r
                hit = p
                break
        for p1, p2 in ((a, b), (b, c), (c, a)):
            e = v_sub(p2, p1)
            w = v_sub(p1, base)
            e2 = v_dot(e, e)
            ev = v_dot(e, v)
            ew = v_dot(e, w)
            r = lowest_root(e2 * -vv + ev * ev, e2 * 2 * v_dot(v, w) - 2 * ev * ew,
                            e2 * (1 - v_dot(w, w)) + ew * ew, t)
            if r is not None:
                f = (ev * r - ew) / e2
                if 0 <= f <= 1:
                    t = r
                    hit = v_add(p1, v_mul(e, f))
    if hit is None:
        return
    distance = t * math.sqrt(v_length_sq(v))
    if not data.found or distance < data.nearest:
        data.nearest = distance
        data.point = hit
        data.found = True
        data.triangle = tri
        data.hits += 1


def collide_with_world(depth, data, position, velocity, stop_after_first_hit):
    if depth > 5:
        return position
    data.velocity = velocity
    data.nvelocity = v_normalize(velocity)
    data.base = position
    data.found = False
    data.nearest = FLOAT_MAX
    lo, hi = segment_box(data.pass_position, v_add(data.pass_position, data.pass_velocity))
    lo = v_sub(lo, data.radii)
    hi = v_add(hi, data.radii)
    scale = (1 / data.radii[0], 1 / data.radii[1], 1 / data.radii[2])
    for tri in flat_box_query(data.triangles, lo, hi, scale):
        test_triangle(data, tri)
    if not data.found:
        return v_add(position, velocity)
    destination = v_add(position, velocity)
    new_base = position
    if data.nearest >= data.sliding:
        v = v_mul(v_normalize(velocity), data.nearest - data.sliding)
        new_base = v_add(data.base, v)
        data.point = v_sub(data.point, v_mul(v_normalize(v), data.sliding))
    if stop_after_first_hit:
        return new_base
    n = v_normalize(v_sub(new_base, data.point))
    new_destination = v_sub(destination, v_mul(n, v_dot(n, destination) - v_dot(n, data.point)))
    new_velocity = v_sub(new_destination, data.point)
    if math.sqrt(v_length_sq(new_velocity)) < data.sliding:
        return new_base
    return collide_with_world(depth + 1, data, new_base, new_velocity, stop_after_first_hit)


def collision_result_position(triangles, centre, radii, movement, sliding, gravity):
    """(result, falling, triangle or None, doubtful)."""
    if 0 in radii:
        return centre, None, None, False
    data = SlideData()
    data.triangles = triangles
    data.radii = radii
    data.pass_position = centre
    data.pass_velocity = movement
    data.sliding = sliding
    data.hits = 0
    data.found = False
    data.doubtful = False
    result = collide_with_world(0, data, v_cdiv(centre, radii), v_cdiv(movement, radii), False)
    falling = False
    if any(g != 0 for g in gravity):
        data.pass_position = v_cmul(result, radii)
        data.pass_velocity = gravity
        data.hits = 0
        stop = v_length_sq(movement) < 1
        result = collide_with_world(0, data, result, v_cdiv(gravity, radii), stop)
        falling = data.hits == 0
    triangle = None
    if data.hits > 0:
        triangle = tuple(v_cmul(p, radii) for p in data.triangle)
    return v_cmul(result, radii), falling, triangle, data.doubtful


def floor_quad(x0, z0, x1, z1, y=0.0):
    """Two triangles at height y over [x0, x1] x [z0, z1], wound so that a falling ellipsoid
    rests on them: (B - A) x (C - A) points up."""
    return [((x0, y, z0), (x0, y, z1), (x1, y, z0)), ((x1, y, z1), (x1, y, z0), (x0, y, z1))]


def wall_x(x, z0, z1, y0, y1):
    """A wall in the plane x facing -x."""
    return [((x, y0, z0), (x, y0, z1), (x, y1, z0)), ((x, y1, z1), (x, y1, z0), (x, y0, z1))]


def flipped_winding(triangles):
    return [(t[0], t[2], t[1]) for t in triangles]


def scene_manifest(name, triangles):
    return ["scene %s %d %s" % (name, len(triangles), numbers([c for t in triangles for p in t
                                                            for c in vec_f32(p)]))]


def slide_cases():
    floor = floor_quad(-100, -100, 100, 100)
    scenes = {
        "floor": floor,
        "wall": floor + wall_x(50, -100, 100, 0, 100),
        "ledge": floor_quad(-100, -100, 0, 100),
        "underside": flipped_winding(floor),
        "ramp": floor + [((20, 0, -100), (20, 0, 100), (60, 40, -100))],
        "single": [((-10, 0, -10), (-10, 0, 10), (10, 0, -10))],
        "upright": [((0, 0, 0), (0, 20, 0), (0, 0, 20))],
    }
    # name, scene, centre, radii, move, gravity, sliding speed
    cases = [
        ("rest", "floor", (3, 1.5, -7), (1, 1, 1), (0, 0, 0), (0, -5, 0), 0.0),
        ("rest_big", "floor", (3, 31, -2), (10, 30, 10), (0.2, 0, 0.1), (0, -50, 0), 0.0),
        ("walk", "floor", (0, 1, 0), (1, 1, 1), (3, 0, 1), (0, -5, 0), 0.0),
        ("wall_straight", "wall", (45, 2, 0), (2, 2, 2), (10, 0, 0), (0, -1, 0), 0.0),
        ("wall_slide", "wall", (45, 2, 0), (2, 2, 2), (10, 0, 6), (0, -1, 0), 0.0),
        ("wall_slide_gap", "wall", (40, 2, 0), (2, 2, 2), (20, 0, 5), (0, -1, 0), 0.1),
        ("ledge_off", "ledge", (-1, 1, 0), (1, 1, 1), (5, 0, 0), (0, -5, 0), 0.0),
        ("ledge_far", "ledge", (30, 1, 0), (1, 1, 1), (2, 0, 0), (0, -5, 0), 0.0),
        ("underside", "underside", (0, 1.5, 0), (1, 1, 1), (0, 0, 0), (0, -5, 0), 0.0),
        ("embedded", "single", (-5, 0.5, -5), (1, 1, 1), (3, 0, 0), (0, 0, 0), 0.0),
        ("embedded_edge", "single", (-12, 0.5, 0), (1, 1, 1), (5, 0, 0), (0, 0, 0), 0.0),
        ("corner", "single", (-12, 0, -12), (1, 1, 1), (3, 0, 3), (0, 0, 0), 0.0),
        ("corner_above", "single", (-10.5, 3, -10.5), (1, 1, 1), (0, 0, 0), (0, -5, 0), 0.0),
        ("edge", "single", (0, 0, -12), (1, 1, 1), (0, 0, 4), (0, 0, 0), 0.0),
        ("edge_above", "single", (0, 3, -10.5), (1, 1, 1), (0, 0, 0), (0, -5, 0), 0.0),
        ("upright_face", "upright", (-3, 5, 5), (1, 1, 1), (5, 0, 0), (0, 0, 0), 0.0),
        ("upright_back", "upright", (3, 5, 5), (1, 1, 1), (-5, 0, 0), (0, 0, 0), 0.0),
        ("ramp_short", "ramp", (25, 8, 0), (1, 1, 1), (0.5, 0, 0), (0, -10, 0), 0.0),
        ("ellipsoid", "wall", (30, 20, 3), (4, 10, 2), (25, -3, 9), (0, -20, 0), 0.0),
        ("no_gravity", "wall", (45, 2, 0), (2, 2, 2), (10, 0, 6), (0, 0, 0), 0.0),
    ]
    lines = []
    for name, triangles in scenes.items():
        scenes[name] = [tuple(vec_f32(p) for p in t) for t in triangles]
        lines += scene_manifest(name, scenes[name])
    for name, scene, centre, radii, move, gravity, sliding in cases:
        centre, radii, move, gravity = vec_f32(centre), vec_f32(radii), vec_f32(move), vec_f32(gravity)
        result, falling, triangle, doubtful = collision_result_position(
            scenes[scene], centre, radii, move, to_f32(sliding), gravity)
        assert not doubtful, "case %s depends on rounding" % name
        lines.append("slide %s %s %s %s %s %s %s %d %d %s" % (
            name, scene, numbers(centre), numbers(radii), numbers(move), numbers(gravity), repr(to_f32(sliding)),
            falling, triangle is not None,
            numbers(result) + ("" if triangle is None else " " + numbers([c for p in triangle
                                                                  for c in p]))))
    return lines


def segment_cases(rng):
    triangles = []
    for _ in range(80):
        centre = [rng.uniform(-80, 80) for _ in range(3)]
        tri = tuple(vec_f32([centre[i] + rng.uniform(-40, 40) for i in range(3)]) for _ in range(3))
        triangles.append(tri)
    lines = scene_manifest("segments", triangles)
    written = 0
    hits = 0
    while written < 500:
        start = vec_f32([rng.uniform(-120, 120) for _ in range(3)])
        end = vec_f32([rng.uniform(-120, 120) for _ in range(3)])
        if rng.random() < 0.3:
            # Short segments as well, which often end before any triangle.
            end = vec_f32([start[i] + (end[i] - start[i]) * 0.1 for i in range(3)])
        found, doubtful = collision_point(triangles, start, end)
        if doubtful:
            continue
        if found:
            hits += 1
            lines.append("segment %s %s 1 %d %s" % (numbers(start), numbers(end), found[1],
                                                    numbers(found[0])))
        else:
            lines.append("segment %s %s 0" % (numbers(start), numbers(end)))
        written += 1
    assert hits > 100, hits
    return lines


def write_collision_cases(outdir, lines):
    rng = random.Random(40121)
    lines += segment_cases(rng) + slide_cases()


CASE_WRITERS.append(write_collision_cases)


def main(outdir):
    lines = []
    for writer in CASE_WRITERS:
        writer(outdir, lines)
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
