#!/usr/bin/python3
"""Reference model of the kit's scene as its records place it, written with numpy over the
records as the kit's reader (read_data.py, none of the engine's code) reads them: the camera node
looking at the node its camera names, the projection from the camera record's horizontal field
of view and aspect, the cube and the pane from their geometries' boxes on their nodes, and the
diffuse light of the light node on each face of the cube the camera sees.

Usage: kit_scene_model.py READ_DATA SCENE.bdae WIDTH HEIGHT OUTDIR

Writes OUTDIR/coverage.mask, one byte a pixel, bottom row first (as glReadPixels gives them): 1
where the pixel's centre lies more than a pixel inside the cube's or the pane's outline, 0 where
it lies more than a pixel outside both, 2 on an edge; and OUTDIR/cases.txt:

    face <face> <diffuse> <x> <y> <x> <y>

one line per face of the cube the camera sees ("+x", "-z", ...): the cosine of the angle between
its normal and the light at its centre (0 when turned away) and two pixels on it, a quarter of
the face from its centre along the face's first axis each way, that the pane does not cover;
and OUTDIR/pane.txt, "<x> <y>": a pixel inside the pane's outline and outside the cube's, the
one of them nearest their centroid (where the pane lies over the background alone).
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


def main():
    read_data, path, width, height, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), \
        int(sys.argv[4]), sys.argv[5]
    with open(path, "rb") as f:
        document = reader(read_data).read_bdae(f.read())
    scene = document["visual_scenes"][0]
    nodes = {n["id"]: n for n in scene["nodes"]}
    (camera_node, camera_url), = nodes_with(scene, 1)
    camera = by_id(document["cameras"], camera_url[1:])
    target = np.array(nodes[camera["target"][1:]]["position"], float)
    eye = np.array(camera_node["position"], float)
    # The horizontal field of view in degrees over the aspect makes the vertical one.
    fovy = 2 * np.arctan(np.tan(np.radians(camera["fov_mag"]) / 2) / camera["aspect"])
    view_projection = look_at(eye, target, np.array([0.0, 1.0, 0.0])) @ \
        perspective(fovy, width / height, camera["near"], camera["far"])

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
    mask = np.zeros((height, width), np.uint8)
    mask[np.any([m == 2 for m in masks], axis=0)] = 2
    mask[np.any([m == 1 for m in masks], axis=0)] = 1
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
