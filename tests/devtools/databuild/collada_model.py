#!/usr/bin/env python3
"""Checks a .bdae converted from a COLLADA model against the model as pycollada reads it.

    collada_model.py <model.dae> <document.json>
    collada_model.py world <model.dae> [<seconds>]

The second form prints, for every node of the visual scene depth first, "node <id>" and its
world matrix as pycollada composes it (the product of its ancestors' local matrices and its
own), 16 numbers column by column; with a time, the local matrices of animated nodes are those
the model's channels give at that time (animated_matrix).

The JSON is what read_data.py bdae prints for the converted file. Prints one summary line,
"compared: geometries G triangles T texcoord sets K colour sets C nodes N images I lights L
cameras A materials M animations B keys Y", then one line per disagreement (at most 20), "mismatch: ...".

Geometries: each primitive set of each model geometry, in the model's order, is one geometry of
the document, with the geometry's id (a later set of the same geometry: id-1, id-2, ...). Its
triangles (pycollada's triangulation of the set) and the document's (its indices into its
streams) must be the same multiset of triangles, each triangle three corners of values:
position, normal, every texture coordinate set (v turned over: the document's v = 0 is the
image's top row, the model's its bottom row), every colour set (RGBA, alpha 1 when the model
gives RGB). A triangle keeps its winding; which corner comes first is free. The order of the
triangles is not compared: a triangle strip comes out of pycollada as its even triangles, then
its odd ones, and out of the converter in strip order, and vertex numbers differ because the
converter gives every corner a vertex of its own.

Nodes: the children of the document's root node are the visual scene's nodes, with their ids,
their local matrices (composed as the engine composes them from position, rotation quaternion
and scale: a node turns by the transpose of its quaternion's matrix) and, per geometry
they instantiate, one instance of each of its primitive sets' geometries in order: of the
geometry (kind 3), or through a skin of the skin controller over it (kind 2).

Skins: each primitive set of a skinned geometry has a skin controller with the model's joints,
inverse bind matrices and weights (check_skins).

Lights and cameras: each node that instantiates one carries a light (kind 4) or camera (kind 1)
instance of a record named after the node's id, in the model's order, and the record holds the
model's values: the kind; the colour (the colour bytes times intensity / 255, to half a byte);
for point lights and spots the attenuation; for spots the falloff angle (degrees) and exponent
(compared through the angle where cos^e falls to a tenth, as the exponent travels); for cameras
the projection, the horizontal field of view in degrees or the magnification and the aspect
(horizontal() says how they come from what the model gives), near and far.

Materials: each of the model's materials is a material of the document of its name (its id
without one), whose effect and settings carry its diffuse colour or texture (check_materials).

Images: every image the model's materials sample is an image file of the document, named as the
model names it (without a leading "./" and a "file://" scheme).

Animations: each node the model animates has a translation, a rotation and a scale animation
whose keys hold the node's local matrix as the model's channels animate it (check_animations).
"""
import io
import json
import re
import struct
import sys

import collada
import numpy

TOLERANCE = 1e-5
CELL = 0.01  # grid of positions for finding triangles near a polygon


class Check:
    def __init__(self):
        self.mismatches = []

    def fail(self, text):
        self.mismatches.append(text)


def close(a, b):
    return len(a) == len(b) and all(abs(x - y) <= TOLERANCE * max(1.0, abs(x), abs(y))
                                    for x, y in zip(a, b))


def triangles_close(a, b):
    """Two triangles: corners of parts of numbers."""
    return all(corner_close(c, d) for c, d in zip(a, b))


def rotations(triangle):
    return [triangle[k:] + triangle[:k] for k in range(3)]


def key(triangle):
    """A rounded form of the rotation that starts at the smallest corner, for bucketing."""
    rounded = [tuple(round(v, 3) for part in corner for v in part) for corner in triangle]
    start = min(range(3), key=lambda k: rounded[k])
    return tuple(rounded[start:] + rounded[:start])


def same_triangles(expected, polygons, actual):
    """Whether the document's triangles are the model's: the model's triangles one multiset with
    the document's, up to the tolerance; a polygon of more corners (`polygons`: first triangle
    and count in `expected`) may be cut otherwise (assimp picks the diagonal of a concave quad
    and cuts ears where pycollada fans), so as many triangles must use only its corners."""
    if len(expected) != len(actual):
        return False
    big = set()
    for first, count in polygons:
        big.update(range(first, first + count))
    buckets = {}
    for triangle in actual:
        buckets.setdefault(key(triangle), []).append(triangle)

    def take(candidates, triangle):
        for i, other in enumerate(candidates):
            if any(triangles_close(r, other) for r in rotations(triangle)):
                del candidates[i]
                return True
        return False

    for t, triangle in enumerate(expected):
        if t in big:
            continue
        if not take(buckets.get(key(triangle), []), triangle):
            # Rounding may have put a close triangle into another bucket.
            if not any(take(candidates, triangle) for candidates in buckets.values()):
                return False
    left = [triangle for candidates in buckets.values() for triangle in candidates]
    # Candidates by the grid cells of their corners' positions, looked up with the neighbour
    # cells so that values across a cell border still meet.
    by_cell = {}
    for i, triangle in enumerate(left):
        for corner in triangle:
            by_cell.setdefault(cell(corner), set()).add(i)
    used = set()
    for first, count in polygons:
        corners = [c for triangle in expected[first:first + count] for c in triangle]
        near = set()
        for corner in corners:
            for neighbour in neighbours(cell(corner)):
                near |= by_cell.get(neighbour, set())
        inside = sorted(i for i in near - used
                        if all(any(corner_close(c, d) for d in corners) for c in left[i]))
        if len(inside) < count:
            return False
        used.update(inside[:count])
    return len(used) == len(left)


def corner_close(a, b):
    return all(close(p, q) for p, q in zip(a, b))


def cell(corner):
    return tuple(int(numpy.floor(v / CELL)) for v in corner[0])


def neighbours(c):
    return [(c[0] + i, c[1] + j, c[2] + k) for i in (-1, 0, 1) for j in (-1, 0, 1)
            for k in (-1, 0, 1)]


def model_triangles(primitive):
    """The set's triangles, each three corners of (position, normal, texcoords..., colours...)."""
    polygons = []
    if not isinstance(primitive, collada.triangleset.TriangleSet):
        first = 0
        for n in primitive.vcounts.tolist():
            if n > 3:
                polygons.append((first, n - 2))
            first += max(n - 2, 0)
        primitive = primitive.triangleset()
    index = primitive.index  # triangles x 3 corners x inputs

    def values(semantic, width=None, pad=None):
        out = []
        for offset, _, _, _, source in primitive.sources.get(semantic, []):
            data = numpy.asarray(source.data, dtype=numpy.float64)[index[:, :, offset]]
            if pad is not None and data.shape[2] < width:
                filler = numpy.full(data.shape[:2] + (width - data.shape[2],), pad)
                data = numpy.concatenate((data, filler), axis=2)
            out.append(data)
        return out

    parts = values("VERTEX") + values("NORMAL")
    texcoords = values("TEXCOORD")
    # The document's v = 0 is the image's top row, COLLADA's its bottom row.
    for t in texcoords:
        if t.shape[2] > 1:
            t[:, :, 1] = 1 - t[:, :, 1]
    colours = values("COLOR", 4, 1.0)
    return parts, texcoords, colours, len(index), polygons


def document_triangles(geometry):
    mesh = geometry["mesh"]
    streams = mesh["streams"]
    buffer = mesh["buffers"][0]
    sources = buffer["sources"]

    def stream(attribute):
        s = streams[sources[attribute]]
        n = s["components"]
        return [s["data"][i:i + n] for i in range(0, len(s["data"]), n)]

    present = [a for a in [0, 5, 1, 2, 3, 4, 6, 7] if sources[a] >= 0]
    columns = [stream(a) for a in present]
    indices = buffer["indices"]
    triangles = []
    for t in range(0, len(indices), 3):
        triangles.append([tuple(tuple(c[v]) for c in columns) for v in indices[t:t + 3]])
    return triangles, present


def check_geometries(check, model, document):
    geometries = document["geometries"]
    expected_ids = []
    triangles = 0
    texcoord_sets = colour_sets = 0
    for g in model.geometries:
        for k, primitive in enumerate(g.primitives):
            expected_ids.append((g.id if k == 0 else "%s-%d" % (g.id, k), primitive))
    if [e[0] for e in expected_ids] != [g["id"] for g in geometries]:
        check.fail("geometry ids %s, expected %s" %
                   ([g["id"] for g in geometries], [e[0] for e in expected_ids]))
        return 0, 0, 0
    for (gid, primitive), geometry in zip(expected_ids, geometries):
        parts, texcoords, colours, count, polygons = model_triangles(primitive)
        actual, present = document_triangles(geometry)
        wanted_attributes = [0, 5][:len(parts)] + [1 + k for k in range(len(texcoords))] + \
            [6 + k for k in range(len(colours))]
        if sorted(present) != sorted(wanted_attributes):
            check.fail("%s: attributes %s, expected %s" % (gid, present, wanted_attributes))
            continue
        # Texture coordinates: the components both give (pycollada may drop a third one).
        widths = [min(t.shape[2], len(actual[0][0][len(parts) + k]) if actual else 0)
                  for k, t in enumerate(texcoords)]
        columns = parts + [t[:, :, :w] for t, w in zip(texcoords, widths)] + colours
        first = len(parts)
        actual = [[c[:first] + tuple(p[:w] for p, w in zip(c[first:], widths)) +
                   c[first + len(widths):] for c in triangle] for triangle in actual]
        expected = [[tuple(tuple(float(v) for v in c[t, j]) for c in columns) for j in range(3)]
                    for t in range(count)]
        if not same_triangles(expected, polygons, actual):
            check.fail("%s: %d triangles differ from the model's %d" %
                       (gid, len(actual), len(expected)))
        triangles += len(expected)
        texcoord_sets += len(texcoords)
        colour_sets += len(colours)
    return triangles, texcoord_sets, colour_sets


def matrix_of(node):
    """The node's local matrix as the engine composes it: the quaternion's matrix transposed
    (the quaternion's inverse turn), its columns scaled, then the translation."""
    x, y, z, w = node["rotation"]
    rotation = numpy.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = numpy.identity(4)
    m[:3, :3] = rotation.T * numpy.array(node["scale"])
    m[:3, 3] = node["position"]
    return m


def check_nodes(check, model, document, children, nodes):
    count = 0
    model_nodes = []
    for child in children:
        if isinstance(child, collada.scene.NodeNode):
            child = child.node
        if isinstance(child, collada.scene.Node):
            model_nodes.append(child)
    if [n.id for n in model_nodes] != [n["id"] for n in nodes]:
        check.fail("nodes %s, expected %s" % ([n["id"] for n in nodes],
                                             [n.id for n in model_nodes]))
        return 0
    for expected, node in zip(model_nodes, nodes):
        count += 1
        wanted = numpy.asarray(expected.matrix, dtype=numpy.float64)
        scale = max(1.0, float(numpy.abs(wanted).max()))
        if numpy.abs(matrix_of(node) - wanted).max() > 1e-4 * scale:
            check.fail("%s: matrix %s, expected %s" %
                       (node["id"], matrix_of(node).tolist(), wanted.tolist()))
        # From the node's own element: pycollada drops an instance whose material it lacks.
        # A skin's instance draws the skin's geometry.
        # A skin's instance is one of the controller over each of those geometries (kind 2).
        skins = {c["skin"]["source"]: "#" + c["id"] for c in document["controllers"]
                 if c.get("skin") is not None}
        urls = []
        for element in expected.xmlnode:
            url = element.get("url", "").lstrip("#")
            skinned = element.tag == collada.tag("instance_controller")
            if skinned:
                controller = model.controllers.get(url)
                url = controller.geometry.id if controller is not None else ""
            elif element.tag != collada.tag("instance_geometry"):
                continue
            g = model.geometries.get(url)
            if g is not None:
                ids = ["#" + (g.id if k == 0 else "%s-%d" % (g.id, k))
                       for k in range(len(g.primitives))]
                urls += [(2, skins.get(i, "no skin over " + i)) if skinned else (3, i)
                         for i in ids]
        actual = [(i["kind"], i["url"]) for i in node["instances"] if i["kind"] in (2, 3)]
        if actual != urls:
            check.fail("%s: geometry instances %s, expected %s" % (node["id"], actual, urls))
        count += check_nodes(check, model, document, expected.children, node["children"])
    return count


def scene_nodes(children):
    """Every node of the visual scene, depth first."""
    out = []
    for child in children:
        if isinstance(child, collada.scene.NodeNode):
            child = child.node
        if isinstance(child, collada.scene.Node):
            out.append(child)
            out += scene_nodes(child.children)
    return out


def check_skins(check, model, document):
    """Each skin of the model is a skin controller over each of its geometry's primitive sets'
    geometries: its joints are the scope ids of the nodes the model's joint names name (by sid,
    else by id), which those nodes carry; its inverse bind matrices are the model's times its bind
    shape matrix (the engine multiplies them in that order), its bind shape the identity; the
    document's vertices (one per corner of the primitive set) carry, as a multiset, the corners'
    non-zero weights with their joints, largest first, at most four."""
    nodes = scene_nodes(model.scene.nodes)
    by_name = {}
    for n in nodes:
        by_name.setdefault(n.id, n.id)
    for n in nodes:
        if n.xmlnode.get("sid"):
            by_name[n.xmlnode.get("sid")] = n.id
    scope_ids = {}

    def collect(records):
        for r in records:
            scope_ids[r["id"]] = r["scope_id"]
            collect(r["children"])
    collect(document["visual_scenes"][0]["nodes"] if document["visual_scenes"] else [])
    controllers = {c["skin"]["source"]: c for c in document["controllers"]
                   if c.get("skin") is not None}
    geometries = {g["id"]: g for g in document["geometries"]}
    for skin in model.controllers:
        if not isinstance(skin, collada.controller.Skin):
            continue
        names = [str(n) for n in skin.sourcebyid[skin.joint_source]]
        joints = [by_name.get(str(n)) for n in names]
        bind_shape = numpy.asarray(skin.bind_shape_matrix, dtype=numpy.float64)
        binds = [(numpy.asarray(skin.joint_matrices[n], dtype=numpy.float64) @ bind_shape)
                 .T.flatten().tolist() for n in names]
        for k, primitive in enumerate(skin.geometry.primitives):
            gid = skin.geometry.id if k == 0 else "%s-%d" % (skin.geometry.id, k)
            record = controllers.get("#" + gid)
            if record is None:
                check.fail("%s: no skin controller over #%s" % (skin.id, gid))
                continue
            what = record["id"]
            s = record["skin"]
            if s["joints"] != joints or any(scope_ids.get(j) != j for j in joints):
                check.fail("%s: joints %s, expected the scope ids of %s" % (what, s["joints"],
                                                                           joints))
            if len(s["inverse_binds"]) != len(binds) or not all(
                    close(a, b) for a, b in zip(s["inverse_binds"], binds)):
                check.fail("%s: inverse binds %s, expected %s" % (what, s["inverse_binds"], binds))
            if not close(s["bind_shape"], numpy.identity(4).flatten().tolist()):
                check.fail("%s: bind shape %s" % (what, s["bind_shape"]))
            expected = []
            for v in numpy.asarray(primitive.vertex_index).flatten():
                pairs = [(float(skin.weights.data[w].item()), str(skin.weight_joints.data[j].item()))
                         for j, w in zip(skin.joint_index[v], skin.weight_index[v])]
                pairs = sorted([p for p in pairs if p[0] != 0],
                               key=lambda p: (-p[0], names.index(p[1])))[:4]
                expected.append(tuple((by_name.get(j), round(w, 5)) for w, j in pairs))
            actual = [tuple((s["joints"][j], round(w, 5)) for j, w in
                            zip(i["joints"], i["weights"]) if w != 0)
                      for i in s["influences"]]
            if sorted(actual) != sorted(expected):
                check.fail("%s: influences %s, expected %s" % (what, sorted(actual)[:4],
                                                               sorted(expected)[:4]))


def instanced(model, children, tag):
    """(node name, element the node instantiates) for each `tag` instance, depth first."""
    out = []
    for child in children:
        if isinstance(child, collada.scene.NodeNode):
            child = child.node
        if not isinstance(child, collada.scene.Node):
            continue
        name = child.id
        for element in child.xmlnode.findall(collada.tag(tag)):
            out.append((name, element.get("url", "").lstrip("#")))
        out += instanced(model, child.children, tag)
    return out


def node_instances(nodes, kind):
    out = []
    for node in nodes:
        out += [(node["name"], i["url"]) for i in node["instances"] if i["kind"] == kind]
        out += node_instances(node["children"], kind)
    return out


def check_carried(check, what, model, library, tag, kind, records, roots):
    """The records and instances of lights or cameras; the pairs of model and record."""
    by_id = {item.id: item for item in library}
    carried = [(name, by_id[url]) for name, url in instanced(model, model.scene.nodes, tag)
               if url in by_id]
    wanted = [(name, "#" + name) for name, _ in carried]
    actual = node_instances(roots, kind)
    if actual != wanted:
        check.fail("%s instances %s, expected %s" % (what, actual, wanted))
    if [r["id"] for r in records] != [name for name, _ in carried]:
        check.fail("%s %s, expected %s" % (what, [r["id"] for r in records],
                                          [name for name, _ in carried]))
        return []
    return [(item, record) for (_, item), record in zip(carried, records)]


def falloff_angle(exponent):
    return numpy.arccos(0.1 ** (1 / exponent)) if exponent > 0 else 0.0


def check_lights(check, model, document, roots):
    kinds = {collada.light.AmbientLight: 0, collada.light.PointLight: 1,
             collada.light.SpotLight: 2, collada.light.DirectionalLight: 3}
    pairs = check_carried(check, "lights", model, model.lights, "instance_light", 4,
                          document["lights"], roots)
    for light, record in pairs:
        name = record["id"]
        kind = kinds.get(type(light))
        if record["kind"] != kind:
            check.fail("%s: kind %d, expected %s" % (name, record["kind"], kind))
            continue
        scale = record["intensity"] / 255
        colour = [b * scale for b in record["colour"][:3]]
        if any(abs(c - float(m)) > 0.5 * scale for c, m in zip(colour, light.color)):
            check.fail("%s: colour %s, expected %s" % (name, colour, list(light.color)))
        if kind not in (1, 2):
            if record["extras"] is not None:
                check.fail("%s: extras %s, expected none" % (name, record["extras"]))
            continue
        extras = record["extras"] or {}
        attenuation = [float(light.constant_att), float(light.linear_att), float(light.quad_att)]
        if not close(extras.get("attenuation", []), attenuation):
            check.fail("%s: attenuation %s, expected %s" %
                       (name, extras.get("attenuation"), attenuation))
        if kind == 2:
            if not close([extras.get("cone", 0)], [float(light.falloff_ang)]):
                check.fail("%s: cone %s, expected %s" % (name, extras.get("cone"),
                                                        light.falloff_ang))
            got, want = falloff_angle(extras.get("falloff", 0)), falloff_angle(light.falloff_exp)
            if abs(got - want) > 1e-6:
                check.fail("%s: falloff %s, expected %s" % (name, extras.get("falloff"),
                                                           light.falloff_exp))
    return len(pairs)


def horizontal(camera):
    """The camera's horizontal field of view (degrees) or magnification and its aspect by the
    COLLADA rules: x given, else y turned by the aspect (y itself without one); the aspect given,
    else from x and y when both are given, else 0."""
    orthographic = isinstance(camera, collada.camera.OrthographicCamera)
    x, y = (camera.xmag, camera.ymag) if orthographic else (camera.xfov, camera.yfov)
    aspect = camera.aspect_ratio
    if aspect is None and x is not None and y is not None:
        aspect = x / y if orthographic else numpy.tan(numpy.radians(x) / 2) / numpy.tan(
            numpy.radians(y) / 2)
    if x is None:
        turn = 1.0 if aspect is None else aspect
        x = y * turn if orthographic else numpy.degrees(
            2 * numpy.arctan(turn * numpy.tan(numpy.radians(y) / 2)))
    return int(orthographic), x, 0.0 if aspect is None else aspect


def check_cameras(check, model, document, roots):
    pairs = check_carried(check, "cameras", model, model.cameras, "instance_camera", 1,
                          document["cameras"], roots)
    for camera, record in pairs:
        name = record["id"]
        orthographic, fov_mag, aspect = horizontal(camera)
        wanted = {"orthographic": orthographic, "fov_mag": fov_mag, "aspect": aspect,
                  "near": camera.znear, "far": camera.zfar}
        for field, value in wanted.items():
            if not close([record[field]], [float(value)]):
                check.fail("%s: %s %s, expected %s" % (name, field, record[field], value))
    return len(pairs)


def image_path(image):
    path = image.path
    if path.startswith("file://"):
        path = path[len("file://"):]
    while path.startswith("./"):
        path = path[2:]
    return path


def check_materials(check, model, document):
    """Each material's effect and settings carry its diffuse colour (four floats, "diffuseColor")
    or texture (an image of the file the model names, "diffuse"); the fixed-function and the
    programmable profile declare the same parameters and the material sets them."""
    records = {m["id"]: m for m in document["materials"]}
    expected = {material.name or material.id: material for material in model.materials}
    # assimp gives a primitive set without a material one of its own.
    if any(p.material is None for g in model.geometries for p in g.primitives):
        expected.setdefault("DefaultMaterial", None)
    if sorted(records) != sorted(expected):
        check.fail("materials %s, expected %s" % (sorted(records), sorted(expected)))
    count = 0
    for name in sorted(set(records) & set(expected)):
        record, material = records[name], expected[name]
        if material is None:
            continue
        count += 1
        effect = document["effects"][record["effect"]]
        params = [{k: p[k] for k in ("name", "kind", "elements", "value")}
                  for p in effect["profiles"][0]["params"]]
        if [{k: p[k] for k in ("name", "kind", "elements", "value")}
                for p in effect["profiles"][1]["params"]] != params:
            check.fail("%s: programmable parameters %s, expected %s" %
                       (name, effect["profiles"][1]["params"], params))
        if [{k: p[k] for k in ("name", "kind", "elements", "value")}
                for p in record["settings"]] != params:
            check.fail("%s: settings %s, expected %s" % (name, record["settings"], params))
        colours = [struct.unpack("<4f", bytes(p["value"])) for p in params
                   if p["name"] == "diffuseColor" and p["kind"] == 16 and p["elements"] == 1]
        samplers = [p["value"] for p in params if p["name"] == "diffuse" and p["kind"] == 12]
        diffuse = material.effect.diffuse
        if isinstance(diffuse, collada.material.Map):
            files = [document["images"][i]["file"] for value in samplers for i in value or []]
            if files != [image_path(diffuse.sampler.surface.image)]:
                check.fail("%s: diffuse images %s, expected %s" %
                           (name, files, diffuse.sampler.surface.image.path))
            if len(colours) != 1:
                check.fail("%s: diffuse colours %s, expected one" % (name, colours))
        else:
            if samplers:
                check.fail("%s: diffuse images %s, expected none" % (name, samplers))
            wanted = [float(c) for c in diffuse]
            if len(colours) != 1 or not close(colours[0], wanted):
                check.fail("%s: diffuse colours %s, expected %s" % (name, colours, wanted))
    return count


def model_images(model):
    names = set()
    for material in model.materials:
        for value in vars(material.effect).values():
            if isinstance(value, collada.material.Map):
                names.add(image_path(value.sampler.surface.image))
    return names


KINDS = {1: ("translation", 3), 5: ("rotation", 4), 10: ("scale", 3)}  # channel type: kind
MEMBERS = {"X": 0, "Y": 1, "Z": 2, "ANGLE": 3}


def model_channels(model):
    """The model's channels by target node id: lists of (element sid, member index or None,
    key times in seconds, key values, interpolations), from pycollada's animation tree (its
    sources; the samplers and channels from the elements it keeps)."""
    out = {}
    pending = list(model.animations)
    while pending:
        animation = pending.pop()
        pending += animation.children
        samplers = {}
        for sampler in animation.xmlnode.findall(collada.tag("sampler")):
            inputs = {i.get("semantic"): animation.sourceById[i.get("source").lstrip("#")]
                      for i in sampler.findall(collada.tag("input"))}
            samplers[sampler.get("id")] = inputs
        for channel in animation.xmlnode.findall(collada.tag("channel")):
            inputs = samplers[channel.get("source").lstrip("#")]
            node, _, element = channel.get("target").partition("/")
            sid, _, member = element.partition(".")
            times = numpy.asarray(inputs["INPUT"].data, dtype=numpy.float64).ravel()
            values = numpy.asarray(inputs["OUTPUT"].data, dtype=numpy.float64)
            values = values.reshape(len(times), -1)
            kinds = inputs.get("INTERPOLATION")
            kinds = [str(k) for k in numpy.ravel(kinds.data)] if kinds else ["LINEAR"]
            out.setdefault(node, []).append((sid, MEMBERS.get(member) if member else None,
                                             times, values, kinds))
    return out


def sample(times, values, kinds, t):
    """A channel's value at time t (seconds): linear or step between keys, held outside."""
    if t <= times[0]:
        return values[0]
    if t >= times[-1]:
        return values[-1]
    k = int(numpy.searchsorted(times, t, side="right")) - 1
    if kinds[min(k, len(kinds) - 1)] == "STEP":
        return values[k]
    f = (t - times[k]) / (times[k + 1] - times[k])
    return values[k] + f * (values[k + 1] - values[k])


def rotation_matrix(axis, degrees):
    axis = numpy.asarray(axis, dtype=numpy.float64)
    length = numpy.linalg.norm(axis)
    m = numpy.identity(4)
    if length == 0:
        return m  # an exporter's "0 0 0 0" turns about nothing
    x, y, z = axis / length
    a = numpy.radians(degrees)
    c, s, t = numpy.cos(a), numpy.sin(a), 1 - numpy.cos(a)
    m[:3, :3] = [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
                 [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
                 [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]
    return m


def animated_matrix(check, node, channels, t):
    """The node's local matrix at time t, its transform elements animated by `channels`."""
    m = numpy.identity(4)
    for transform in node.transforms:
        sid = transform.xmlnode.get("sid")
        tag = transform.xmlnode.tag.split("}")[-1]
        value = numpy.fromstring(transform.xmlnode.text.replace(",", "."), sep=" ")
        for channel_sid, member, times, values, kinds in channels:
            if channel_sid != sid:
                continue
            keyed = sample(times, values, kinds, t)
            if member is None:
                value = keyed.copy()
            else:
                value[member] = keyed[0]
        if tag == "translate":
            part = numpy.identity(4)
            part[:3, 3] = value
        elif tag == "rotate":
            part = rotation_matrix(value[:3], value[3])
        elif tag == "scale":
            part = numpy.diag(list(value) + [1.0])
        elif tag == "matrix":
            part = value.reshape(4, 4)
        else:
            check.fail("%s: transform <%s> not compared" % (node.id, tag))
            part = numpy.identity(4)
        m = m @ part
    return m


def model_nodes(children):
    out = {}
    for child in children:
        if isinstance(child, collada.scene.NodeNode):
            child = child.node
        if isinstance(child, collada.scene.Node):
            out.setdefault(child.id, child)
            out.update({k: v for k, v in model_nodes(child.children).items() if k not in out})
    return out


def converted_value(kind, matrix):
    """What a key of `kind` must hold for the local matrix: its translation, its rotation (the
    matrix of a quaternion, compared as a matrix since q and -q are one rotation) or its scale
    (the lengths of its axes)."""
    scale = numpy.linalg.norm(matrix[:3, :3], axis=0)
    if kind == "translation":
        return matrix[:3, 3]
    if kind == "scale":
        return scale
    return (matrix[:3, :3] / scale).ravel()


def key_value(kind, value):
    if kind != "rotation":
        return numpy.asarray(value)
    return matrix_of({"rotation": value, "scale": [1, 1, 1], "position": [0, 0, 0]})[:3, :3].ravel()


def check_animations(check, model, document):
    """Each animated model node has one animation of each kind, "<id>-translation", "-rotation"
    and "-scale", of channel type 1, 5 or 10 on the node's id; its keys at s32 milliseconds
    (from the first key time of the model's channels of the node to the last, rounded), float
    values under a linear sampler. At every key the value is that of the node's local matrix
    as the model animates it at that time: the time of the model's key that lies within half a
    millisecond, or else the key's millisecond. Returns the number of animations and keys."""
    channels = model_channels(model)
    nodes = model_nodes(model.scene.nodes)
    channels = {k: v for k, v in channels.items() if k in nodes}
    wanted = sorted("%s-%s" % (node, kind) for node in channels
                    for kind, _ in KINDS.values())
    actual = sorted(a["id"] for a in document["animations"])
    if actual != wanted:
        check.fail("animations %s, expected %s" % (actual[:6], wanted[:6]))
    keys = 0
    for animation in document["animations"]:
        name = animation["id"]
        if len(animation["channels"]) != 1 or animation["channels"][0]["type"] not in KINDS:
            check.fail("%s: channels %s" % (name, animation["channels"]))
            continue
        channel = animation["channels"][0]
        kind, components = KINDS[channel["type"]]
        node = channel["target"]
        times, values = (animation["sources"] + [None, None])[:2]
        layout = [(s["type"], s["components"]) for s in animation["sources"]]
        sampler = animation["samplers"][0] if animation["samplers"] else None
        if (name != "%s-%s" % (node, kind) or node not in channels or
                layout != [(4, 1), (6, components)] or times["keys"] != values["keys"] or
                sampler is None or (sampler["interpolation"], sampler["input"],
                                    sampler["output"]) != (1, 0, 1)):
            check.fail("%s: on %s, sources %s, samplers %s" % (name, node, layout,
                                                              animation["samplers"]))
            continue
        model_times = numpy.unique(numpy.concatenate([c[2] for c in channels[node]]))
        milliseconds = times["data"]
        span = [int(numpy.round(model_times[0] * 1000)), int(numpy.round(model_times[-1] * 1000))]
        if [milliseconds[0], milliseconds[-1]] != span or milliseconds != sorted(milliseconds):
            check.fail("%s: key times %s, expected from %d to %d" % (
                name, milliseconds[:8], span[0], span[1]))
        for k, ms in enumerate(milliseconds):
            keys += 1
            near = model_times[numpy.argmin(numpy.abs(model_times * 1000 - ms))]
            t = near if abs(near * 1000 - ms) <= 0.5 else ms / 1000.0
            at = lambda time: converted_value(
                kind, animated_matrix(check, nodes[node], channels[node], time))
            expected = at(t)
            got = key_value(kind, values["data"][k * components:(k + 1) * components])
            # A key between the model's keys was taken at assimp's time, up to half a
            # millisecond from where it lies: the model's change over that much is allowed.
            slack = 0.0 if t == near else float(
                numpy.abs(at(t + 0.0005) - at(t - 0.0005)).max())
            scale = max(1.0, float(numpy.abs(expected).max()))
            if numpy.abs(got - expected).max() > 1e-4 * scale + slack:
                check.fail("%s: key %d at %d ms %s, expected %s" % (
                    name, k, ms, numpy.round(got, 5).tolist(), numpy.round(expected, 5).tolist()))
    return len(document["animations"]), keys


def load(path):
    """The model as pycollada reads it. An exporter run under a comma-decimal locale writes its
    numbers with a decimal comma, which assimp reads and pycollada does not (it stops, in its own
    error path): a comma between digits becomes a point first. What pycollada does not know
    (lights without a common technique) is left out."""
    with open(path, "rb") as f:
        data = re.sub(rb"(\d),(\d)", rb"\1.\2", f.read())
    return collada.Collada(io.BytesIO(data), ignore=[collada.DaeUnsupportedError,
                                                     collada.DaeBrokenRefError,
                                                     collada.DaeIncompleteError])


def print_world(children, parent, channels, t):
    for child in children:
        if isinstance(child, collada.scene.NodeNode):
            child = child.node
        if isinstance(child, collada.scene.Node):
            if child.id in channels:
                local = animated_matrix(Check(), child, channels[child.id], t)
            else:
                local = numpy.asarray(child.matrix, dtype=numpy.float64)
            world = parent @ local
            print("node %s %s" % (child.id, " ".join("%.9g" % v for v in world.T.ravel())))
            print_world(child.children, world, channels, t)


def main():
    if sys.argv[1:2] == ["world"] and len(sys.argv) in (3, 4):
        model = load(sys.argv[2])
        channels = model_channels(model) if len(sys.argv) == 4 else {}
        print_world(model.scene.nodes, numpy.identity(4), channels,
                    float(sys.argv[3]) if channels else 0.0)
        return 0
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    model = load(sys.argv[1])
    with open(sys.argv[2]) as f:
        document = json.load(f)
    check = Check()
    triangles, texcoord_sets, colour_sets = check_geometries(check, model, document)
    roots = document["visual_scenes"][0]["nodes"]
    nodes = check_nodes(check, model, document, model.scene.nodes, roots[0]["children"])
    check_skins(check, model, document)
    images = model_images(model)
    files = {i["file"] for i in document["images"]}
    if images != files:
        check.fail("image files %s, expected %s" % (sorted(files), sorted(images)))
    lights = check_lights(check, model, document, roots)
    cameras = check_cameras(check, model, document, roots)
    materials = check_materials(check, model, document)
    animations, keys = check_animations(check, model, document)
    print("compared: geometries %d triangles %d texcoord sets %d colour sets %d nodes %d "
          "images %d lights %d cameras %d materials %d animations %d keys %d" % (
              len(document["geometries"]), triangles, texcoord_sets, colour_sets, nodes,
              len(images), lights, cameras, materials, animations, keys))
    for line in check.mismatches[:20]:
        print("mismatch: " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
