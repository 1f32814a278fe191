#!/usr/bin/env python3
"""Checks the skins and morph targets of a .bdae converted from a glTF 2.0 model against the
model as this reader (json and struct only) reads it.

    gltf_model.py <model.gltf> <document.json>

The JSON is what read_data.py bdae prints for the converted file. Prints one summary line,
"compared: geometries G vertices V morphs M targets T skins S joints J influences I nodes N
weights W", then one line per disagreement (at most 20), "mismatch: ...".

Geometries: the primitives of the model's meshes, in mesh and primitive order, are the first
geometries of the document, each with the primitive's positions and normals in vertex order and
its indices (0, 1, ... without an index accessor).

Morph targets: a primitive with targets is instantiated through a morph controller over its
geometry, normalized (method 0), with the mesh's weights (zeros without), whose target geometries
hold the base's positions and normals plus each target's displacements, over the base's indices.

Skins: a primitive of a node with a skin is instantiated through a skin controller over the
morph (when it has one) or its geometry, with the skin's joints (the scope ids of the document
nodes that stand for the joint nodes, which carry them), the inverse bind matrices (the identity
without an accessor), the identity as bind shape, and per vertex the non-zero weights of its
JOINTS_n / WEIGHTS_n sets, largest first (equal weights by joint), at most four, the joint
indices padded with 0 and the weights with 0.0 to the most influences any vertex keeps (1 when
none has one).

Weights: a channel of a node's morph weights (LINEAR) is, per target p of each primitive with
targets, an animation whose channel targets the primitive's morph controller with type 14 and
parameter p, keyed at the input's times in whole milliseconds (rounded) to the output's weight of
target p at each key; W counts those keys.

Nodes: the document's root node stands for the scene's single root node, or holds the scene's
root nodes as its children; each node stands for the model's node at the same place. A node
with a mesh carries per primitive an instance of the primitive's geometry (kind 3) or of its last
controller (kind 2).
"""
import base64
import json
import os
import struct
import sys

TOLERANCE = 1e-6
COMPONENTS = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
NORMALIZED = {5120: 127.0, 5121: 255.0, 5122: 32767.0, 5123: 65535.0}
WIDTHS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}
IDENTITY = [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0]


class Check:
    def __init__(self):
        self.mismatches = []

    def fail(self, text):
        self.mismatches.append(text)

    def close(self, what, actual, expected):
        """Lists of numbers (or of lists) equal within the tolerance."""
        flat_a, flat_e = flatten(actual), flatten(expected)
        if len(flat_a) != len(flat_e) or any(
                abs(a - e) > TOLERANCE * max(1.0, abs(e)) for a, e in zip(flat_a, flat_e)):
            self.fail("%s: %s, expected %s" % (what, short(actual), short(expected)))


def flatten(values):
    out = []
    for v in values:
        if isinstance(v, list):
            out += flatten(v)
        else:
            out.append(v)
    return out


def short(values):
    text = json.dumps(values)
    return text if len(text) < 200 else text[:200] + "..."


class Model:
    """The glTF document with its buffers; accessors are read as lists of elements."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.gltf = json.load(f)
        self.buffers = []
        for buffer in self.gltf.get("buffers", []):
            uri = buffer.get("uri", "")
            if uri.startswith("data:"):
                data = base64.b64decode(uri.split(",", 1)[1])
            else:
                with open(os.path.join(os.path.dirname(path), uri), "rb") as f:
                    data = f.read()
            self.buffers.append(data)

    def accessor(self, index):
        a = self.gltf["accessors"][index]
        width = WIDTHS[a["type"]]
        code = COMPONENTS[a["componentType"]]
        size = struct.calcsize("<" + code)
        count = a["count"]
        values = [[0.0] * width for _ in range(count)]
        if "bufferView" in a:
            view = self.gltf["bufferViews"][a["bufferView"]]
            data = self.buffers[view["buffer"]]
            start = view.get("byteOffset", 0) + a.get("byteOffset", 0)
            stride = view.get("byteStride", 0) or width * size
            values = [list(struct.unpack_from("<%d%s" % (width, code), data, start + i * stride))
                      for i in range(count)]
        sparse = a.get("sparse")
        if sparse:
            ind = sparse["indices"]
            view = self.gltf["bufferViews"][ind["bufferView"]]
            data = self.buffers[view["buffer"]]
            icode = COMPONENTS[ind["componentType"]]
            at = view.get("byteOffset", 0) + ind.get("byteOffset", 0)
            rows = struct.unpack_from("<%d%s" % (sparse["count"], icode), data, at)
            val = sparse["values"]
            view = self.gltf["bufferViews"][val["bufferView"]]
            data = self.buffers[view["buffer"]]
            at = view.get("byteOffset", 0) + val.get("byteOffset", 0)
            for k, row in enumerate(rows):
                values[row] = list(struct.unpack_from("<%d%s" % (width, code), data,
                                                      at + k * width * size))
        if a.get("normalized") and code != "f":
            scale = NORMALIZED[a["componentType"]]
            values = [[max(v / scale, -1.0) for v in element] for element in values]
        return [[float(v) for v in element] for element in values]


def add(a, b):
    return [[x + y for x, y in zip(p, q)] for p, q in zip(a, b)]


def influences(model, attributes, vertices):
    """Per vertex the (weight, joint) pairs with non-zero weights, largest first, at most four."""
    pairs = [[] for _ in range(vertices)]
    n = 0
    while "JOINTS_%d" % n in attributes and "WEIGHTS_%d" % n in attributes:
        joints = model.accessor(attributes["JOINTS_%d" % n])
        weights = model.accessor(attributes["WEIGHTS_%d" % n])
        for v in range(vertices):
            for joint, weight in zip(joints[v], weights[v]):
                if weight != 0:
                    pairs[v].append((weight, int(joint)))
        n += 1
    return [sorted(p, key=lambda pair: (-pair[0], pair[1]))[:4] for p in pairs]


def stream(geometry, attribute):
    """The elements of a separate-stream geometry's stream for `attribute`, or None."""
    mesh = geometry["mesh"]
    source = mesh["buffers"][0]["sources"][attribute]
    if source < 0:
        return None
    s = mesh["streams"][source]
    data = s["data"]
    return [data[i:i + s["components"]] for i in range(0, len(data), s["components"])]


def check_geometry(check, what, geometry, positions, normals, indices):
    if geometry is None or geometry.get("mesh") is None:
        check.fail("%s: no geometry" % what)
        return
    check.close("%s positions" % what, stream(geometry, 0) or [], positions)
    if normals is not None:
        check.close("%s normals" % what, stream(geometry, 5) or [], normals)
    buffers = geometry["mesh"]["buffers"]
    if len(buffers) != 1 or buffers[0]["indices"] != indices:
        check.fail("%s: indices %s, expected %s" %
                   (what, short([b["indices"] for b in buffers]), short(indices)))


def node_places(model, document):
    """(model node index, document node) pairs, parents before children."""
    scene = model.gltf["scenes"][model.gltf.get("scene", 0)]
    roots = scene.get("nodes", [])
    top = document["visual_scenes"][0]["nodes"]
    pending = []
    if len(roots) == 1:
        pending = [(roots[0], top[0] if top else None)]
    elif top:
        children = top[0]["children"]
        pending = [(r, children[k] if k < len(children) else None) for k, r in enumerate(roots)]
    out = []
    while pending:
        index, node = pending.pop(0)
        out.append((index, node))
        if node is None:
            continue
        kids = model.gltf["nodes"][index].get("children", [])
        pending += [(c, node["children"][k] if k < len(node["children"]) else None)
                    for k, c in enumerate(kids)]
    return out


def compare(model, document):
    check = Check()
    counts = dict.fromkeys(("geometries", "vertices", "morphs", "targets", "skins", "joints",
                            "influences", "nodes", "weights"), 0)
    geometries = document["geometries"]
    controllers = {"#" + c["id"]: c for c in document["controllers"]}
    # The document geometry of each primitive: mesh index -> [(primitive, geometry)].
    primitives = {}
    for m, mesh in enumerate(model.gltf.get("meshes", [])):
        primitives[m] = []
        for primitive in mesh["primitives"]:
            k = sum(len(p) for p in primitives.values())
            primitives[m].append((primitive, geometries[k] if k < len(geometries) else None))
    places = node_places(model, document)
    counts["nodes"] = len(places)
    document_node = dict(places)
    for m, mesh in enumerate(model.gltf.get("meshes", [])):
        for p, (primitive, geometry) in enumerate(primitives[m]):
            what = "mesh %d primitive %d" % (m, p)
            attributes = primitive["attributes"]
            positions = model.accessor(attributes["POSITION"])
            normals = model.accessor(attributes["NORMAL"]) if "NORMAL" in attributes else None
            indices = [int(i[0]) for i in model.accessor(primitive["indices"])] \
                if "indices" in primitive else list(range(len(positions)))
            check_geometry(check, what, geometry, positions, normals, indices)
            counts["geometries"] += 1
            counts["vertices"] += len(positions)
    for index, node in places:
        source = model.gltf["nodes"][index]
        if node is None:
            check.fail("node %d: no document node" % index)
            continue
        if "mesh" not in source:
            continue
        skin = model.gltf["skins"][source["skin"]] if "skin" in source else None
        urls = []
        mesh = model.gltf["meshes"][source["mesh"]]
        for p, (primitive, geometry) in enumerate(primitives[source["mesh"]]):
            what = "node %d primitive %d" % (index, p)
            if geometry is None:
                continue
            url = "#" + geometry["id"]
            kind = 3
            attributes = primitive["attributes"]
            positions = model.accessor(attributes["POSITION"])
            normals = model.accessor(attributes["NORMAL"]) if "NORMAL" in attributes else None
            targets = primitive.get("targets", [])
            if targets:
                morph = next((c for c in document["controllers"]
                              if c["kind"] == 1 and c["morph"]["source"] == url), None)
                if morph is None:
                    check.fail("%s: no morph controller over %s" % (what, url))
                    continue
                record = morph["morph"]
                weights = mesh.get("weights", [0.0] * len(targets))
                if record["method"] != 0:
                    check.fail("%s: morph method %d, expected 0" % (what, record["method"]))
                check.close("%s morph weights" % what, record["weights"], weights)
                if len(record["targets"]) != len(targets):
                    check.fail("%s: %d morph targets, expected %d" %
                               (what, len(record["targets"]), len(targets)))
                indices = geometry["mesh"]["buffers"][0]["indices"]
                for t, (target, g) in enumerate(zip(targets, record["targets"])):
                    moved = add(positions, model.accessor(target["POSITION"])) \
                        if "POSITION" in target else positions
                    turned = None if normals is None else \
                        add(normals, model.accessor(target["NORMAL"])) \
                        if "NORMAL" in target else normals
                    check_geometry(check, "%s target %d" % (what, t),
                                   geometries[g] if 0 <= g < len(geometries) else None,
                                   moved, turned, indices)
                    counts["targets"] += 1
                counts["morphs"] += 1
                url = "#" + morph["id"]
                kind = 2
            if skin is not None:
                controller = next((c for c in document["controllers"]
                                   if c["kind"] == 0 and c["skin"]["source"] == url), None)
                if controller is None:
                    check.fail("%s: no skin controller over %s" % (what, url))
                    continue
                record = controller["skin"]
                joints = []
                for j in skin["joints"]:
                    n = document_node.get(j)
                    joints.append(None if n is None else n["scope_id"])
                if record["joints"] != joints or None in joints or "" in joints:
                    check.fail("%s: joints %s, expected the scope ids %s" %
                               (what, record["joints"], joints))
                binds = model.accessor(skin["inverseBindMatrices"]) \
                    if "inverseBindMatrices" in skin else [IDENTITY] * len(skin["joints"])
                check.close("%s inverse binds" % what, record["inverse_binds"], binds)
                check.close("%s bind shape" % what, record["bind_shape"], IDENTITY)
                wanted = influences(model, attributes, len(positions))
                most = max([1] + [len(v) for v in wanted])
                if record["max_influences"] != most:
                    check.fail("%s: maximum influences %d, expected %d" %
                               (what, record["max_influences"], most))
                expected = [{"joints": [j for _, j in v] + [0] * (4 - len(v)),
                             "weights": [w for w, _ in v] + [0.0] * (most - len(v))}
                            for v in wanted]
                actual = record["influences"]
                if [v["joints"] for v in actual] != [v["joints"] for v in expected]:
                    check.fail("%s: influence joints %s, expected %s" %
                               (what, short([v["joints"] for v in actual]),
                                short([v["joints"] for v in expected])))
                check.close("%s influence weights" % what, [v["weights"] for v in actual],
                            [v["weights"] for v in expected])
                counts["skins"] += 1
                counts["joints"] += len(joints)
                counts["influences"] += sum(len(v) for v in wanted)
                url = "#" + controller["id"]
                kind = 2
            if url in controllers or kind == 3:
                urls.append((kind, url))
        actual = [(i["kind"], i["url"]) for i in node["instances"] if i["kind"] in (2, 3)]
        if actual != urls:
            check.fail("node %d: instances %s, expected %s" % (index, actual, urls))
    check_weights(check, model, document, primitives, counts)
    print("compared: " + " ".join("%s %d" % (k, v) for k, v in counts.items()))
    for line in check.mismatches[:20]:
        print("mismatch: " + line)
    return 1 if check.mismatches else 0


def check_weights(check, model, document, primitives, counts):
    morphs = {c["morph"]["source"]: c["id"] for c in document["controllers"] if c["kind"] == 1}
    by_channel = {}
    for a in document["animations"]:
        for channel in a["channels"]:
            by_channel[(channel["target"], channel["type"], channel["parameter"])] = a
    for animation in model.gltf.get("animations", []):
        for channel in animation["channels"]:
            target = channel["target"]
            if target.get("path") != "weights":
                continue
            sampler = animation["samplers"][channel["sampler"]]
            times = [int(round(t[0] * 1000)) for t in model.accessor(sampler["input"])]
            output = [v[0] for v in model.accessor(sampler["output"])]
            node = model.gltf["nodes"][target["node"]]
            for p, (primitive, geometry) in enumerate(primitives[node["mesh"]]):
                count = len(primitive.get("targets", []))
                morph = morphs.get("#" + geometry["id"]) if geometry else None
                for t in range(count):
                    what = "node %d primitive %d weight %d" % (target["node"], p, t)
                    a = by_channel.get((morph, 14, t))
                    if a is None:
                        check.fail("%s: no animation of morph %s" % (what, morph))
                        continue
                    if a["keys"]["times"] != times:
                        check.fail("%s: key times %s, expected %s" %
                                   (what, short(a["keys"]["times"]), short(times)))
                    check.close("%s weights" % what, a["keys"]["values"],
                                [[output[k * count + t]] for k in range(len(times))])
                    counts["weights"] += len(times)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[2]) as f:
        document = json.load(f)
    return compare(Model(sys.argv[1]), document)


if __name__ == "__main__":
    sys.exit(main())
