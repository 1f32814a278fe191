#!/usr/bin/env python3
"""Checks a .bdae converted from a COLLADA model against the model as pycollada reads it.

    collada_model.py <model.dae> <document.json>

The JSON is what read_data.py bdae prints for the converted file. Prints one summary line,
"compared: geometries G triangles T texcoord sets K colour sets C nodes N images I lights L
cameras A materials M", then one line per disagreement (at most 20), "mismatch: ...".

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
their local matrices (composed from position, rotation quaternion and scale) and, per geometry
they instantiate, one instance of each of its primitive sets' geometries in order.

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
    x, y, z, w = node["rotation"]
    rotation = numpy.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = numpy.identity(4)
    m[:3, :3] = rotation * numpy.array(node["scale"])
    m[:3, 3] = node["position"]
    return m


def check_nodes(check, model, children, nodes):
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
        urls = []
        for element in expected.xmlnode.findall(collada.tag("instance_geometry")):
            g = model.geometries.get(element.get("url", "").lstrip("#"))
            if g is not None:
                urls += ["#" + (g.id if k == 0 else "%s-%d" % (g.id, k))
                         for k in range(len(g.primitives))]
        actual = [i["url"] for i in node["instances"] if i["kind"] == 3]
        if actual != urls:
            check.fail("%s: geometry instances %s, expected %s" % (node["id"], actual, urls))
        count += check_nodes(check, model, expected.children, node["children"])
    return count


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
    if sorted(records) != sorted(expected):
        check.fail("materials %s, expected %s" % (sorted(records), sorted(expected)))
    count = 0
    for name in sorted(set(records) & set(expected)):
        record, material = records[name], expected[name]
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


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    model = load(sys.argv[1])
    with open(sys.argv[2]) as f:
        document = json.load(f)
    check = Check()
    triangles, texcoord_sets, colour_sets = check_geometries(check, model, document)
    roots = document["visual_scenes"][0]["nodes"]
    nodes = check_nodes(check, model, model.scene.nodes, roots[0]["children"])
    images = model_images(model)
    files = {i["file"] for i in document["images"]}
    if images != files:
        check.fail("image files %s, expected %s" % (sorted(files), sorted(images)))
    lights = check_lights(check, model, document, roots)
    cameras = check_cameras(check, model, document, roots)
    materials = check_materials(check, model, document)
    print("compared: geometries %d triangles %d texcoord sets %d colour sets %d nodes %d "
          "images %d lights %d cameras %d materials %d" % (
              len(document["geometries"]), triangles, texcoord_sets, colour_sets, nodes,
              len(images), lights, cameras, materials))
    for line in check.mismatches[:20]:
        print("mismatch: " + line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
