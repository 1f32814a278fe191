#!/usr/bin/python3
"""Reference model of the kit's scene as its records place it, written with numpy over the
records as the kit's reader (read_data.py, none of the engine's code) reads them: the camera node
looking at the node its camera names, the projection from the camera record's horizontal field
of view and aspect, the cube and the pane from their geometries' boxes on their nodes, and the
diffuse light of the light node on each face of the cube the camera sees.

Usage: kit_scene_model.py READ_DATA SCENE.bdae WIDTH HEIGHT OUTDIR [TIME]
       kit_scene_model.py check READ_DATA SCENE.bdae TIME=FRAME.png...

Writes OUTDIR/coverage.mask, one byte a pixel, bottom row first (as glReadPixels gives them): 1
where the pixel's centre lies more than a pixel inside the cube's or the pane's outline, 0 where
it lies more than a pixel outside both, 2 on an edge or where the particles may fly (their
pixels are not predicted: the box over the deflector's square, from a particle's size below it up
to the top of the emitter's box plus the rise of its fastest particle under the gravity, widened
by a particle's size); and OUTDIR/cases.txt:

    face <face> <diffuse> <x> <y> <x> <y>

one line per face of the cube the camera sees ("+x", "-z", ...): the cosine of the angle between
its normal and the light at its centre (0 when turned away) and two pixels on it, a quarter of
the face from its centre along the face's first axis each way, that the pane does not cover;
and OUTDIR/pane.txt, "<x> <y>": a pixel inside the pane's outline and outside the cube's, the
one of them nearest their centroid (where the pane lies over the background alone). The skinned
arm and the morphing pane count as covered in their pose at TIME milliseconds (by default 0: the
bind pose, weight 0).

The deforming parts: the skinned arm's vertices go where the skinning sum puts them, each joint's
palette matrix W(j) x IBM(j) x BSM, W(j) the joint node's world matrix with the elbow's rotation
slerped from the elbow animation's keys at the time (the node's matrix is the transpose of the
quaternion's own, as the engine's nodes take it); the morph's vertices are the normalized blend of
its base and target by the weight animation's value at the time. "check" reads each frame (an
RGB PNG drawn at TIME milliseconds) and fails, saying why, when a pixel just inside the hand's
tip is not the hand's colour, or when a pixel the morph covers only once it has risen at least
half way is covered when it should not be, or the reverse.
"""

import importlib.util
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scene"))
from frustum_model import look_at, perspective  # noqa: E402
from projection_model import coverage, hull, to_pixels  # noqa: E402

FACES = {"+x": 0, "-x": 0, "+y": 1, "-y": 1, "+z": 2, "-z": 2}


def reader(path):
    spec = importlib.util.spec_from_file_location("read_data", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def by_id(records, key):
    return {r["id"]: r for r in records if r["id"] == key}[key]


def nodes_with(scene, kind):
    """(node, instance url) of every root node with an instance of the kind."""
    return [(n, i["url"]) for n in scene["nodes"] for i in n["instances"] if i["kind"] == kind]


def box_corners(box, position):
    lo, hi = np.array(box[:3]), np.array(box[3:])
    return np.array([(x, y, z) for x in (lo[0], hi[0]) for y in (lo[1], hi[1])
                     for z in (lo[2], hi[2])]) + position


def load(read_data, path):
    with open(path, "rb") as f:
        return reader(read_data).read_bdae(f.read())


def camera_view(document, width, height):
    """The camera's eye and the row-vector view-projection matrix."""
    scene = document["visual_scenes"][0]
    nodes = {n["id"]: n for n in scene["nodes"]}
    (camera_node, camera_url), = nodes_with(scene, 1)
    camera = by_id(document["cameras"], camera_url[1:])
    target = np.array(nodes[camera["target"][1:]]["position"], float)
    eye = np.array(camera_node["position"], float)
    # The horizontal field of view in degrees over the aspect makes the vertical one.
    fovy = 2 * np.arctan(np.tan(np.radians(camera["fov_mag"]) / 2) / camera["aspect"])
    return eye, look_at(eye, target, np.array([0.0, 1.0, 0.0])) @ \
        perspective(fovy, width / height, camera["near"], camera["far"])


# ---- The deforming parts (column-vector 4x4 matrices) ----

def column_matrix(storage):
    return np.array(storage, float).reshape(4, 4).T


def node_matrix(node, rotation=None):
    x, y, z, w = rotation if rotation is not None else node["rotation"]
    own = np.array([[1 - 2 * y * y - 2 * z * z, 2 * x * y - 2 * z * w, 2 * x * z + 2 * y * w],
                    [2 * x * y + 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z - 2 * x * w],
                    [2 * x * z - 2 * y * w, 2 * y * z + 2 * x * w, 1 - 2 * x * x - 2 * y * y]])
    m = np.identity(4)
    m[:3, :3] = own.T * np.array(node["scale"], float)
    m[:3, 3] = node["position"]
    return m


def slerp(q0, q1, u):
    q0, q1 = np.array(q0, float), np.array(q1, float)
    if np.dot(q0, q1) < 0:
        q1 = -q1
    angle = np.arccos(min(1.0, np.dot(q0, q1)))
    if angle < 1e-9:
        return q0
    return (np.sin((1 - u) * angle) * q0 + np.sin(u * angle) * q1) / np.sin(angle)


def keyed(animation, time_ms, blend):
    """The animation's value at the time, between its two keys."""
    times, values = animation["keys"]["times"], animation["keys"]["values"]
    u = min(max((time_ms - times[0]) / (times[-1] - times[0]), 0.0), 1.0)
    return blend(values[0], values[-1], u)


def vertices(geometry):
    return np.array(geometry["mesh"]["streams"][0]["data"], float).reshape(-1, 3)


def deformed(document, time_ms):
    """World positions of the skinned arm's vertices and of the morph's, at the time."""
    scene = document["visual_scenes"][0]
    animations = {a["id"]: a for a in document["animations"]}
    controllers = {c["id"]: c for c in document["controllers"]}
    geometries = {g["id"]: g for g in document["geometries"]}
    elbow = keyed(animations["elbow-turn"], time_ms, slerp)
    joints = {}

    def walk(node, parent):
        rotation = elbow if node["scope_id"] == "elbow" else None
        world = parent @ node_matrix(node, rotation)
        if node["scope_id"]:
            joints[node["scope_id"]] = world
        for child in node["children"]:
            walk(child, world)
    for node in scene["nodes"]:
        walk(node, np.identity(4))
    skin = controllers["arm-skin"]["skin"]
    bind_shape = column_matrix(skin["bind_shape"])
    arm = []
    for v, influence in zip(vertices(geometries[skin["source"][1:]]), skin["influences"]):
        p = np.zeros(4)
        for joint, weight in zip(influence["joints"], influence["weights"]):
            if weight == 0:
                break
            palette = joints[skin["joints"][joint]] @ \
                column_matrix(skin["inverse_binds"][joint]) @ bind_shape
            p += weight * (palette @ np.append(v, 1.0))
        arm.append(p[:3])
    morph = controllers["morph-controller"]["morph"]
    weight = keyed(animations["morph-rise"], time_ms, lambda a, b, u: a[0] + (b[0] - a[0]) * u)
    base = vertices(geometries[morph["source"][1:]])
    target = vertices(document["geometries"][morph["targets"][0]])
    (morph_node, _), = [(n, i) for n in scene["nodes"] for i in n["instances"]
                        if i["url"] == "#morph-controller"]
    morphed = (1 - weight) * base + weight * target + np.array(morph_node["position"], float)
    return np.array(arm), morphed, base + np.array(morph_node["position"], float), \
        target + np.array(morph_node["position"], float)


def particle_outline(document, view_projection, width, height):
    """The outline of the box where the particles may fly, or None without an emitter."""
    scene = document["visual_scenes"][0]
    emitters = [(n, by_id(document["emitters"], url[1:])) for n, url in nodes_with(scene, 9)]
    if not emitters:
        return None
    forces = [(n, by_id(document["forces"], url[1:])) for n, url in nodes_with(scene, 10)]
    (node, emitter), = emitters
    (floor_node, floor), = [(n, f) for n, f in forces if f["kind"] == 2]
    pull = sum(f["parameters"][0] * 1000 for _, f in forces if f["kind"] == 0)
    speed = emitter["speed"] * (1 + emitter["speed_variation"])
    size = emitter["target_size"]
    top = node["position"][1] + emitter["shape"][2] / 2 + speed * speed / (2 * pull) + size
    reach = max(floor["parameters"][5], floor["parameters"][6]) / 2 + size
    x, y, z = floor_node["position"]
    corners = np.array([(x + dx, h, z + dz) for dx in (-reach, reach) for dz in (-reach, reach)
                        for h in (y - size, top)])
    return hull(to_pixels(corners, view_projection, width, height))


def deforming_outlines(document, view_projection, width, height, time_ms):
    arm, morph, _, _ = deformed(document, time_ms)
    return [hull(to_pixels(quad, view_projection, width, height))
            for quad in (arm[0:4], arm[4:8], morph)]


def check(read_data, path, frames):
    from PIL import Image
    document = load(read_data, path)
    failures = []
    for frame in frames:
        time_ms, png = frame.split("=", 1)
        time_ms = int(time_ms)
        image = Image.open(png).convert("RGB")
        width, height = image.size
        _, view_projection = camera_view(document, width, height)
        arm, _, base, target = deformed(document, time_ms)
        hand_colour = document["geometries"][[g["id"] for g in document["geometries"]].index(
            "arm-geometry")]["mesh"]["streams"][1]["data"][16:19]
        # A tenth of the forearm in from the middle of its far edge.
        tip = (arm[6] + arm[7]) / 2
        elbow = (arm[4] + arm[5]) / 2
        (x, y), = to_pixels(np.array([tip + (elbow - tip) * 0.1]), view_projection, width, height)
        got = image.getpixel((int(x), height - 1 - int(y)))
        if max(abs(g - e) for g, e in zip(got, hand_colour)) > 40:
            failures.append("%s: the hand's tip at (%d, %d) holds %s, not the hand's %s"
                            % (png, int(x), height - 1 - int(y), got, tuple(hand_colour)))
        # Halfway up the rise, above the base's top edge, in the middle.
        probe = (base[2] + base[3] + target[2] + target[3]) / 4
        weight = keyed({a["id"]: a for a in document["animations"]}["morph-rise"], time_ms,
                       lambda a, b, u: a[0] + (b[0] - a[0]) * u)
        (x, y), = to_pixels(np.array([probe]), view_projection, width, height)
        got = image.getpixel((int(x), height - 1 - int(y)))
        morph_colour = document["geometries"][[g["id"] for g in document["geometries"]].index(
            "morph-base")]["mesh"]["streams"][1]["data"][0:3]
        covered = max(abs(g - e) for g, e in zip(got, morph_colour)) <= 40
        if abs(weight - 0.5) > 0.1 and covered != (weight > 0.5):
            failures.append("%s: at weight %.2f the morph %s (%d, %d)" % (
                png, weight, "covers" if covered else "does not cover", int(x),
                height - 1 - int(y)))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if sys.argv[1] == "check":
        sys.exit(check(sys.argv[2], sys.argv[3], sys.argv[4:]))
    read_data, path, width, height, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
        int(sys.argv[4]), sys.argv[5]
    time_ms = int(sys.argv[6]) if len(sys.argv) > 6 else 0
    document = load(read_data, path)
    scene = document["visual_scenes"][0]
    eye, view_projection = camera_view(document, width, height)

    geometries = {g["id"]: g for g in document["geometries"]}
    masks, outlines, cube = [], {}, None
    inside = {}
    for node, url in nodes_with(scene, 3):
        position = np.array(node["position"], float)
        box = geometries[url[1:]]["mesh"]["box"]
        outline = hull(to_pixels(box_corners(box, position), view_projection, width, height))
        outlines[node["id"]] = outline
        masks.append(coverage(outline, width, height))
        inside[node["id"]] = masks[-1]
        if box[2] != box[5]:
            cube = (node, box, position)
    masks += [coverage(o, width, height)
              for o in deforming_outlines(document, view_projection, width, height, time_ms)]
    mask = np.zeros((height, width), np.uint8)
    mask[np.any([m == 2 for m in masks], axis=0)] = 2
    mask[np.any([m == 1 for m in masks], axis=0)] = 1
    particles = particle_outline(document, view_projection, width, height)
    if particles is not None:
        mask[coverage(particles, width, height) != 0] = 2
    mask.tofile(os.path.join(out, "coverage.mask"))

    (light_node, _), = nodes_with(scene, 4)
    light = np.array(light_node["position"], float)
    node, box, position = cube
    half = (np.array(box[3:]) - np.array(box[:3])) / 2
    centre_of_box = (np.array(box[3:]) + np.array(box[:3])) / 2 + position
    pane = [o for key, o in outlines.items() if key != node["id"]]
    lines = []
    for face, axis in FACES.items():
        normal = np.zeros(3)
        normal[axis] = 1.0 if face[0] == "+" else -1.0
        centre = centre_of_box + normal * half
        if np.dot(eye - centre, normal) <= 0:
            continue
        to_light = light - centre
        diffuse = max(np.dot(normal, to_light / np.linalg.norm(to_light)), 0.0)
        along = np.zeros(3)
        along[(axis + 1) % 3] = half[(axis + 1) % 3] / 2
        points = to_pixels(np.array([centre + along, centre - along]), view_projection, width,
                           height)
        if any(coverage(o, width, height)[int(y), int(x)] != 0 for o in pane for x, y in points):
            continue
        lines.append("face %s %.6f %d %d %d %d" % ((face, diffuse) +
                                                    tuple(int(v) for v in points.reshape(4))))
    with open(os.path.join(out, "cases.txt"), "w") as manifest:
        manifest.write("\n".join(lines) + "\n")

    (pane_mask,) = [m for key, m in inside.items() if key != node["id"]]
    ys, xs = np.nonzero((pane_mask == 1) & (inside[node["id"]] == 0))
    nearest = np.argmin((xs - xs.mean()) ** 2 + (ys - ys.mean()) ** 2)
    with open(os.path.join(out, "pane.txt"), "w") as manifest:
        manifest.write("%d %d\n" % (xs[nearest], ys[nearest]))


if __name__ == "__main__":
    main()
