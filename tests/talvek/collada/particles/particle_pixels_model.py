#!/usr/bin/python3
"""Reference model of what a Collada particle system draws, written with numpy over the records as
the kit's reader (read_data.py, none of the engine's code) reads them. The document holds a camera
node looking at the node its camera names and one emitter instance on a node at `position`; its
emitter must be deterministic: a box of no extent, the direction given without variation, no
speed, size, life or spin variation (the model refuses others). The system is updated at each of
TIMES (milliseconds, in order, starting from 0): births by the birth rate with the remainder
carried over, every particle aged by the step and removed at its life, moved by its velocity.
Each particle is a square of its target size facing the camera (the view matrix's first two rows
span it), drawn farthest first and blended over what lies below by its alpha; its colour is the
value of the material's diffuse-colour track (channel 62 on the material) at (anim offset + age)
seconds, the key at or before that time, or white without a track (the effect multiplies the
material's colour, which the node sets white while a track drives the particles).

Usage: particle_pixels_model.py READ_DATA SCENE.bdae WIDTH HEIGHT TIMES OUTDIR

TIMES is a comma-separated list. Writes OUTDIR/expected.rgba: four bytes a pixel, bottom row first
(as glReadPixels gives them), the colour the frame after the last update must show there (black
where no square lies), with alpha 255, or alpha 0 where the pixel's centre lies within a pixel of
a visible square's edge (either side may show); and OUTDIR/particles.txt, "<age> <x> <y> <z>" per live particle in
drawing order.
"""

import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "gl"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "scene"))
from kit_scene_model import by_id, camera_view, load, nodes_with  # noqa: E402
from frustum_model import look_at  # noqa: E402
from projection_model import to_pixels  # noqa: E402

EMITTER_KIND = 9
# Births and deaths must not sit on a rounding edge: the engine sums in floats.
MARGIN = 1e-4


def require(condition, why):
    if not condition:
        raise SystemExit("particle_pixels_model.py: " + why)


def deterministic(e):
    require(e["type"] == 0 and e["shape"] is not None and not any(e["shape"]),
            "the emitter is a box of no extent")
    require(e["direction_type"] == 1 and e["direction"][3] == 0, "the direction is given")
    for name in ("life_variation", "size_variation", "speed_variation", "size_growth_time",
                 "size_fade_time", "spin_time", "spin_phase"):
        require(e[name] == 0, name + " is 0")


def colour_track(document, material_id):
    """Sampler 0's (times in ms, RGBA per key) of the material's channel-62 animation; null."""
    for a in document["animations"]:
        if a["channels"] and a["channels"][0]["type"] == 62 and \
                a["channels"][0]["target"] == material_id:
            keys = a["keys"]
            return keys["times"], keys["values"]
    return None


def colour_at(track, time_ms):
    if track is None:
        return (255, 255, 255, 255)
    times, values = track
    k = max([i for i, t in enumerate(times) if t <= time_ms] or [0])
    rgba = list(values[k]) + [255] * (4 - len(values[k]))
    return tuple(int(round(c)) for c in rgba[:4])


def simulate(e, origin, times_ms):
    """The live particles after the updates: [age, position, velocity]."""
    direction = np.array(e["direction"][:3], float)
    velocity = direction / np.linalg.norm(direction) * e["speed"]
    particles, now, remainder = [], 0.0, 0.0
    for ms in times_ms:
        t = ms / 1000.0
        step, now = t - now, t
        total = remainder + step * e["birth_rate"]
        born = int(np.floor(total))
        # Exact sums (steps and rates of few binary digits) are safe; near misses are not.
        off = abs(total - round(total))
        require(off == 0 or off > MARGIN, "no birth on a rounding edge")
        remainder = total - born
        limit = e["max_particles"]
        count = min(len(particles) + born, limit) if limit > 0 else len(particles) + born
        for _ in range(max(count - len(particles), 0)):
            particles.append([0.0, np.array(origin, float), velocity])
        alive = []
        for age, position, v in particles:
            age += step
            require(abs(age - e["life"]) > MARGIN, "no death on a rounding edge")
            if age < e["life"]:
                alive.append([age, position + v * step, v])
        particles = alive
    return particles


def main():
    read_data, path, width, height, times, out = sys.argv[1:7]
    width, height = int(width), int(height)
    times_ms = [int(t) for t in times.split(",")]
    document = load(read_data, path)
    scene = document["visual_scenes"][0]
    (node, url), = nodes_with(scene, EMITTER_KIND)
    instance = [i for i in node["instances"] if i["kind"] == EMITTER_KIND][0]
    e = by_id(document["emitters"], url[1:])
    deterministic(e)
    material_id = document["materials"][instance["materials"][0]["index"]]["id"]
    track = colour_track(document, material_id)

    eye, view_projection = camera_view(document, width, height)
    nodes = {n["id"]: n for n in scene["nodes"]}
    (camera_node, camera_url), = nodes_with(scene, 1)
    camera = by_id(document["cameras"], camera_url[1:])
    view = look_at(eye, np.array(nodes[camera["target"][1:]]["position"], float),
                   np.array([0.0, 1.0, 0.0]))
    # Right and up are the view matrix's first two rows in the engine's storage: columns here.
    right, up = view[:3, 0], view[:3, 1]
    # The view's translation is -(R eye); the eye itself is -(R^T t).
    viewer = -(view[:3, :3] @ view[3, :3])

    particles = simulate(e, node["position"], times_ms)
    # Farthest from the eye first.
    particles.sort(key=lambda p: -float(np.sum((p[1] - viewer) ** 2)))

    rgb = np.zeros((height, width, 3))
    edge = np.zeros((height, width), bool)
    xs, ys = np.meshgrid(np.arange(width) + 0.5, np.arange(height) + 0.5)
    lines = []
    for age, position, _ in particles:
        r, u = right / 2, up / 2
        size = e["target_size"]
        corners = np.array([position + size * o for o in (u - r, -r - u, r - u, r + u)])
        pixels = to_pixels(corners, view_projection, width, height)
        inside = np.full((height, width), np.inf)
        for a, b in zip(pixels, np.roll(pixels, -1, axis=0)):
            d = b - a
            normal = np.array([-d[1], d[0]]) / np.linalg.norm(d)
            inside = np.minimum(inside, (xs - a[0]) * normal[0] + (ys - a[1]) * normal[1])
        # The squares turn counter-clockwise on screen: positive inside.
        colour = colour_at(track, (e["anim_offset"] + age) * 1000.0)
        alpha = colour[3] / 255.0
        covered = inside > 1
        rgb[covered] = np.array(colour[:3], float) * alpha + rgb[covered] * (1 - alpha)
        # An opaque square hides the edges below it.
        if colour[3] == 255:
            edge[covered] = False
        edge |= np.abs(inside) <= 1
        lines.append("%.6f %.6f %.6f %.6f" % (age, *position))
    image = np.zeros((height, width, 4), np.uint8)
    image[:, :, :3] = np.round(rgb).astype(np.uint8)
    image[:, :, 3] = np.where(edge, 0, 255)
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "expected.rgba"), "wb") as f:
        f.write(image.tobytes())
    with open(os.path.join(out, "particles.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
