#!/usr/bin/env python3
"""Writes the glTF 2.0 models the import tests convert, with their data in base64 buffers.

    gltf_fixtures.py <model> <file.gltf>

Models:
- skinned-morph: two root nodes, a mesh node and a chain of six joints (named and unnamed);
  one primitive of four vertices with normals, two morph targets (one moving positions and
  normals, one positions only) and weights 0.25 and 0.5, skinned by two joint and weight sets
  (u8 joints with normalized u8 weights, u16 joints with float weights): a vertex of six
  influences in no order, one of ascending weights, one of no weight and one of a single weight;
  the morph weights animated over three keys.
- joints-257: a triangle skinned by 257 joints, each weighting a vertex.
"""
import base64
import json
import struct
import sys


class Builder:
    def __init__(self):
        self.data = bytearray()
        self.gltf = {"asset": {"version": "2.0"}, "accessors": [], "bufferViews": []}

    def accessor(self, code, component, kind, elements, normalized=False):
        while len(self.data) % 4:
            self.data.append(0)
        start = len(self.data)
        for element in elements:
            self.data += struct.pack("<%d%s" % (len(element), code), *element)
        self.gltf["bufferViews"].append({"buffer": 0, "byteOffset": start,
                                         "byteLength": len(self.data) - start})
        a = {"bufferView": len(self.gltf["bufferViews"]) - 1, "componentType": component,
             "count": len(elements), "type": kind}
        if normalized:
            a["normalized"] = True
        if kind == "VEC3" and code == "f":
            a["min"] = [min(e[c] for e in elements) for c in range(3)]
            a["max"] = [max(e[c] for e in elements) for c in range(3)]
        self.gltf["accessors"].append(a)
        return len(self.gltf["accessors"]) - 1

    def floats(self, kind, elements):
        return self.accessor("f", 5126, kind, elements)

    def text(self):
        self.gltf["buffers"] = [{"byteLength": len(self.data), "uri":
                                 "data:application/octet-stream;base64," +
                                 base64.b64encode(bytes(self.data)).decode("ascii")}]
        return json.dumps(self.gltf, indent=1)


def translation(x, y, z):
    return [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, x, y, z, 1.0]


def skinned_morph():
    b = Builder()
    positions = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 2.0, 0.0], [0.0, 2.0, 0.5]]
    normals = [[0.0, 0.0, 1.0]] * 4
    attributes = {
        "POSITION": b.floats("VEC3", positions),
        "NORMAL": b.floats("VEC3", normals),
        # Vertex 0: weights 20, 60, 10 (of 255) and 0.05, 0.3, 0.01; vertex 1: ascending.
        "JOINTS_0": b.accessor("B", 5121, "VEC4", [[0, 1, 2, 3], [5, 4, 3, 2], [0, 0, 0, 0],
                                                   [3, 0, 0, 0]]),
        "WEIGHTS_0": b.floats("VEC4", [[0.08, 0.24, 0.04, 0.0], [0.04, 0.08, 0.12, 0.16],
                                       [0.0, 0.0, 0.0, 0.0], [1.0, 0.0, 0.0, 0.0]]),
        "JOINTS_1": b.accessor("B", 5121, "VEC4", [[4, 5, 0, 0], [1, 0, 0, 0], [0, 0, 0, 0],
                                                   [0, 0, 0, 0]]),
        "WEIGHTS_1": b.floats("VEC4", [[0.05, 0.3, 0.0, 0.0], [0.5, 0.0, 0.0, 0.0],
                                       [0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0]]),
    }
    targets = [
        {"POSITION": b.floats("VEC3", [[0.0, 0.5, 0.0], [0.25, 0.0, 0.0], [0.0, 0.0, 1.0],
                                       [-0.5, 0.0, 0.0]]),
         "NORMAL": b.floats("VEC3", [[0.5, 0.0, -0.5], [0.0, 0.0, 0.0], [0.0, 0.5, 0.0],
                                     [0.0, 0.0, -1.0]])},
        {"POSITION": b.floats("VEC3", [[0.0, 0.0, 2.0], [0.0, 0.0, 2.0], [0.0, 1.0, 0.0],
                                       [0.0, 0.0, 0.0]])},
    ]
    indices = b.accessor("H", 5123, "SCALAR", [[0], [1], [2], [0], [2], [3]])
    binds = b.floats("MAT4", [translation(0.0, -float(j) / 2, 0.0) for j in range(6)])
    times = b.floats("SCALAR", [[0.0], [0.25], [1.25]])
    weights = b.floats("SCALAR", [[0.25], [0.5], [1.0], [0.0], [0.75], [0.125]])
    b.gltf.update({
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [
            {"name": "body", "mesh": 0, "skin": 0},
            {"name": "hip", "children": [2], "translation": [0.0, 0.5, 0.0]},
            {"name": "knee", "children": [3, 4], "rotation": [0.0, 0.0, 0.38268343, 0.9238795]},
            {"translation": [0.0, 0.5, 0.0]},
            {"name": "ankle", "children": [5], "translation": [0.0, 0.5, 0.0]},
            {"name": "toe", "children": [6], "scale": [1.0, 2.0, 1.0]},
            {"name": "tip"},
        ],
        "skins": [{"joints": [1, 2, 3, 4, 5, 6], "inverseBindMatrices": binds}],
        "animations": [{"channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}],
                        "samplers": [{"input": times, "output": weights,
                                      "interpolation": "LINEAR"}]}],
        "meshes": [{"name": "leg", "weights": [0.25, 0.5],
                    "primitives": [{"attributes": attributes, "indices": indices,
                                    "targets": targets}]}],
    })
    return b.text()


def joints_257():
    b = Builder()
    count = 257
    attributes = {
        "POSITION": b.floats("VEC3", [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]]),
        "JOINTS_0": b.accessor("B", 5121, "VEC4", [[0, 1, 2, 3], [200, 0, 0, 0], [100, 0, 0, 0]]),
        "WEIGHTS_0": b.floats("VEC4", [[0.25] * 4, [1.0, 0.0, 0.0, 0.0], [1.0, 0.0, 0.0, 0.0]]),
    }
    nodes = [{"name": "many", "mesh": 0, "skin": 0, "children": list(range(1, count + 1))}]
    nodes += [{"name": "j%d" % j} for j in range(count)]
    b.gltf.update({
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": nodes,
        "skins": [{"joints": list(range(1, count + 1))}],
        "meshes": [{"name": "many", "primitives": [{"attributes": attributes}]}],
    })
    return b.text()


MODELS = {"skinned-morph": skinned_morph, "joints-257": joints_257}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in MODELS:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[2], "w") as f:
        f.write(MODELS[sys.argv[1]]())
    return 0


if __name__ == "__main__":
    sys.exit(main())
