#!/usr/bin/python3
"""Reference model of the kit's deforming scene at a key time, written with numpy over the records
as the kit's reader (read_data.py, none of the engine's code) reads them: the camera node looking
at the node its camera names; the skeleton's world matrices from the nodes' positions, rotations
and scales, the elbow's rotation taken from its animation's key at the time; every arm vertex
skinned as the sum over its influences, in order while the weight is not 0, of weight x P(j) x
vertex, with P(j) = world(joint j) x inverse bind(j) x bind shape (column vectors); the pane's
vertices blended as (1 - w) base + w target with the weight of its animation's key at the time,
on the pane node.

Usage: deform_scene_model.py READ_DATA SCENE.bdae WIDTH HEIGHT TIME_MS OUTDIR

TIME_MS must be one of the animations' key times. Writes OUTDIR/arm.mask and OUTDIR/pane.mask,
one byte a pixel, bottom row first (as glReadPixels gives them): 1 where the pixel's centre lies
more than a pixel inside one of the part's triangles, 0 where it lies more than a pixel outside
all of them, 2 between; and OUTDIR/hand.txt, "<x> <y>": the pixel of the hand node.

The engine's quaternion (x, y, z, w) turns a node as the common one of (-x, -y, -z, w) does.
"""

import importlib.util
import os
import sys

import numpy as np

SCENE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scene")
sys.path.insert(0, SCENE)
from frustum_model import look_at, perspective  # noqa: E402
from projection_model import coverage, to_pixels  # noqa: E402


def reader(path):
    spec = importlib.util.spec_from_file_location("read_data", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def rotation(q):
    """The engine's node rotation of quaternion q, a 3x3 matrix for column vectors."""
    x, y, z, w = -q[0], -q[1], -q[2], q[3]
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def local(node, rotations):
    m = np.identity(4)
    m[:3, :3] = rotation(rotations.get(node["id"], node["rotation"])) * np.array(node["scale"])
    m[:3, 3] = node["position"]
    return m


def worlds(nodes, rotations, parent=np.identity(4), out=None):
    """World matrices of every node by id."""
    out = {} if out is None else out
    for n in nodes:
        out[n["id"]] = parent @ local(n, rotations)
        worlds(n["children"], rotations, out[n["id"]], out)
    return out


def flatten(nodes):
    out = []
    for n in nodes:
        out.append(n)
        out += flatten(n["children"])
    return out


def matrix(values):
    """A 16-float record in the engine's column-major layout as a matrix for column vectors."""
    return np.array(values, float).reshape(4, 4).T


def key(animation, time):
    times = animation["keys"]["times"]
    if time not in times:
        raise SystemExit("deform_scene_model.py: %d is no key time of %s" % (time,
                                                                               animation["id"]))
    return animation["keys"]["values"][times.index(time)]


def positions(geometry):
    s = geometry["mesh"]["streams"][geometry["mesh"]["buffers"][0]["sources"][0]]
    return np.array(s["data"], float).reshape(-1, 3)


def triangles_mask(points, indices, view_projection, width, height):
    pixels = to_pixels(points, view_projection, width, height)
    mask = np.zeros((height, width), np.uint8)
    for t in range(0, len(indices), 3):
        corners = pixels[indices[t:t + 3]]
        # Counter-clockwise outlines for coverage(); a triangle seen edge-on covers nothing.
        area = np.cross(corners[1] - corners[0], corners[2] - corners[0])
        if abs(area) < 1e-9:
            continue
        if area < 0:
            corners = corners[::-1]
        m = coverage(corners, width, height)
        mask[(m == 2) & (mask == 0)] = 2
        mask[m == 1] = 1
    return mask


def main():
    read_data, path, width, height, time, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
        int(sys.argv[4]), int(sys.argv[5]), sys.argv[6]
    with open(path, "rb") as f:
        document = reader(read_data).read_bdae(f.read())
    scene = document["visual_scenes"][0]
    everything = flatten(scene["nodes"])
    by_id = {n["id"]: n for n in everything}
    rotations, weight = {}, {}
    for a in document["animations"]:
        channel = a["channels"][0]
        if channel["type"] == 5:
            rotations[channel["target"]] = key(a, time)
        elif channel["type"] == 14:
            weight[(channel["target"], channel["parameter"])] = key(a, time)[0]
    world = worlds(scene["nodes"], rotations)

    (camera_node, url), = [(n, i["url"]) for n in everything for i in n["instances"]
                           if i["kind"] == 1]
    camera = {c["id"]: c for c in document["cameras"]}[url[1:]]
    eye = world[camera_node["id"]][:3, 3]
    target = world[camera["target"][1:]][:3, 3]
    fovy = 2 * np.arctan(np.tan(np.radians(camera["fov_mag"]) / 2) / camera["aspect"])
    view_projection = look_at(eye, target, np.array([0.0, 1.0, 0.0])) @ \
        perspective(fovy, width / height, camera["near"], camera["far"])

    geometries = {"#" + g["id"]: g for g in document["geometries"]}
    masks = {}
    for c in document["controllers"]:
        instanced = [n for n in everything for i in n["instances"]
                     if i["kind"] == 2 and i["url"] == "#" + c["id"]]
        if c["kind"] == 0:
            skin = c["skin"]
            base = geometries[skin["source"]]
            palette = [world[by_id_scope(everything, j)["id"]] @ matrix(ib) @
                       matrix(skin["bind_shape"])
                       for j, ib in zip(skin["joints"], skin["inverse_binds"])]
            points = []
            for p, influence in zip(positions(base), skin["influences"]):
                total = np.zeros(4)
                for j, w in zip(influence["joints"], influence["weights"]):
                    if w == 0:
                        break
                    total += w * (palette[j] @ np.append(p, 1.0))
                points.append(total[:3])
            points = np.array(points)
        else:
            morph = c["morph"]
            base = geometries[morph["source"]]
            (node,) = instanced
            w = weight.get((c["id"], 0), morph["weights"][0])
            blended = (1 - w) * positions(base) + w * positions(document["geometries"][
                morph["targets"][0]])
            points = (world[node["id"]] @ np.hstack([blended, np.ones((len(blended), 1))]).T).T
            points = points[:, :3]
        indices = base["mesh"]["buffers"][0]["indices"]
        masks[c["kind"]] = triangles_mask(points, indices, view_projection, width, height)
    masks[0].tofile(os.path.join(out, "arm.mask"))
    masks[1].tofile(os.path.join(out, "pane.mask"))
    hand = [n for n in everything if n["id"] == "hand"][0]
    x, y = to_pixels(world[hand["id"]][None, :3, 3], view_projection, width, height)[0]
    with open(os.path.join(out, "hand.txt"), "w") as f:
        f.write("%d %d\n" % (int(x), int(y)))


def by_id_scope(nodes, scope_id):
    (node,) = [n for n in nodes if n["scope_id"] == scope_id]
    return node


if __name__ == "__main__":
    main()
