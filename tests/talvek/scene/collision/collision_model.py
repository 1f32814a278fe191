#!/usr/bin/python3
"""Reference model of collision: triangle selectors with their oct-tree, and the scene collision
manager. Written from the rules of the selectors and of collision, never from the engine's code.

Usage: collision_model.py OUTDIR

Writes OUTDIR/cases.txt, one case a line, "<kind> <fields...>", and the files the lines name.
Each section below adds its kinds through a writer registered in CASE_WRITERS; main runs every
writer in order.
"""

import math
import os
import random
import struct
import sys

import numpy as np

# Writers of one section each: writer(outdir, lines) appends manifest lines to `lines`.
CASE_WRITERS = []


# Triangle selectors
#
# Kinds:
#
#   buffer <name> <value type> <components> <stride> <offset> <index type> <index offset> <count>
#       One mesh buffer: <name>.vertices (the position buffer's bytes), <name>.indices (the index
#       buffer's bytes; index type -1 means no index buffer), <count> the index (or vertex) count.
#       <name>.expected: the triangles read, nine little-endian float32 each (corners A, B, C).
#
#   tree <name> <minimal polys> <node count> <triangle count>
#       An oct-tree over a float, 3-component, unindexed buffer <name>.vertices (stride 12).
#       <name>.triangles: the flat list as read (float32, nine a triangle). <name>.nodes: one
#       line per node, depth first: "<depth> <octant> <own triangles> <box min xyz> <box max
#       xyz>" (octant -1 for the root; floats as float32 hex). <name>.log: the log line, "{ms}"
#       standing for the milliseconds.
#
#   queries <tree name> <kind: box|segment> <count>
#       <tree>.<kind>s: the queries, six float32 each (box min, max; or segment start, end).
#       <tree>.<kind>_flat and <tree>.<kind>_tree: one line per query, the indices into the flat
#       list of the triangles returned, in the order the flat list and the tree return them.

F = np.float32
ONE_MILLIONTH = F(0.000001)
HALF = F(0.5)

VALUE_TYPES = {0: ("b", 1), 1: ("B", 1), 2: ("h", 2), 3: ("H", 2), 4: ("i", 4), 5: ("I", 4),
               6: ("f", 4)}
INDEX_TYPES = {0: ("B", 1), 1: ("H", 2), 2: ("I", 4)}


def f32(x):
    return F(x)


def read_buffer(vertices, value_type, components, stride, offset, indices_bytes, index_type,
                index_offset, count):
    """The triangles of one buffer: whole groups of three indices (or vertices), corners in
    reverse order; a group with a vertex whose value does not lie wholly inside the position
    buffer is skipped; indices past the index buffer are not read."""
    if value_type not in VALUE_TYPES or components not in (2, 3, 4):
        return []
    fmt, size = VALUE_TYPES[value_type]
    value_bytes = size * components

    if index_type >= 0:
        if index_type not in INDEX_TYPES:
            return []
        ifmt, isize = INDEX_TYPES[index_type]
        available = (len(indices_bytes) - index_offset) // isize if index_offset <= len(
            indices_bytes) else 0
        count = min(count, available)
        indices = [struct.unpack_from("<" + ifmt, indices_bytes, index_offset + i * isize)[0]
                   for i in range(count)]
    else:
        indices = None

    def position(i):
        return (offset + i * stride) & 0xFFFFFFFF

    def held(i):
        return i * stride <= 0xFFFFFFFF and position(i) + value_bytes <= len(vertices)

    def vertex(i):
        read = 2 if components == 2 else 3
        values = struct.unpack_from("<" + fmt * read, vertices, position(i))
        values = [f32(v) for v in values] + [f32(0)] * (3 - read)
        return tuple(values)

    triangles = []
    j = 0
    while j + 2 < count:
        group = indices[j:j + 3] if indices is not None else [j, j + 1, j + 2]
        if all(held(i) for i in group):
            triangles.append((vertex(group[2]), vertex(group[1]), vertex(group[0])))
        j += 3
    return triangles


def pack_triangles(triangles):
    return b"".join(struct.pack("<9f", *[float(c) for p in t for c in p]) for t in triangles)


def float_hex(x):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(x)))[0]


# Boxes are ([min x, y, z], [max x, y, z]) of float32; comparisons as the engine's: a NaN never
# compares.

def box_of_point(p):
    return [list(p), list(p)]


def add_point(box, p):
    for a in range(3):
        if p[a] > box[1][a]:
            box[1][a] = p[a]
        if p[a] < box[0][a]:
            box[0][a] = p[a]


def point_inside(box, p):
    return all(box[0][a] <= p[a] <= box[1][a] for a in range(3))


def boxes_touch(a, b):
    return all(a[0][k] <= b[1][k] and a[1][k] >= b[0][k] for k in range(3))


def box_holds_box(outer, inner):
    return all(outer[0][k] <= inner[0][k] and outer[1][k] >= inner[1][k] for k in range(3))


def corners_of(box):
    lo, hi = box
    return [(lo[0], lo[1], lo[2]), (lo[0], hi[1], lo[2]), (lo[0], lo[1], hi[2]),
            (lo[0], hi[1], hi[2]), (hi[0], lo[1], lo[2]), (hi[0], hi[1], lo[2]),
            (hi[0], lo[1], hi[2]), (hi[0], hi[1], hi[2])]


class Node:
    def __init__(self, triangles):
        self.triangles = triangles  # (flat index, triangle)
        self.children = [None] * 8
        self.box = None


def build_tree(triangles, minimal):
    """The tree over the flat list, and its node count."""
    count = [0]

    def construct(node):
        count[0] += 1
        box = box_of_point(node.triangles[0][1][0])
        for _, t in node.triangles:
            for p in t:
                add_point(box, p)
        node.box = box
        extent_small = all(abs(F(box[1][a] - box[0][a])) <= ONE_MILLIONTH for a in range(3))
        if extent_small or len(node.triangles) <= minimal:
            return
        centre = [F((box[0][a] + box[1][a]) * HALF) for a in range(3)]
        half = [F(box[1][a] - centre[a]) for a in range(3)]
        spanned = [[F(centre[a] - half[a]) for a in range(3)],
                   [F(centre[a] + half[a]) for a in range(3)]]
        octants = []
        for corner in corners_of(spanned):
            octant = box_of_point(centre)
            add_point(octant, corner)
            # A box that no octant can make smaller stays a leaf (it would hand its triangles
            # down unchanged for ever).
            if box_holds_box(octant, box):
                return
            octants.append(octant)
        for k in range(8):
            inside = [e for e in node.triangles if all(point_inside(octants[k], p) for p in e[1])]
            node.triangles = [e for e in node.triangles
                              if not all(point_inside(octants[k], p) for p in e[1])]
            if inside:
                child = Node(inside)
                node.children[k] = child
                construct(child)

    if not triangles:
        return None, 0
    root = Node(list(enumerate(triangles)))
    with np.errstate(all="ignore"):
        construct(root)
    return root, count[0]


def tree_lines(node, depth=0, octant=-1, lines=None):
    lines = [] if lines is None else lines
    lines.append("%d %d %d %s" % (depth, octant, len(node.triangles),
                                  " ".join(float_hex(v) for v in node.box[0] + node.box[1])))
    for k, child in enumerate(node.children):
        if child is not None:
            tree_lines(child, depth + 1, k, lines)
    return lines


def box_hits(corners, box):
    """Which triangles the box keeps: all but those whose three corners lie strictly beyond one
    face of the box. `corners` is an (n, 3, 3) array."""
    lo, hi = np.array(box[0], dtype=float), np.array(box[1], dtype=float)
    with np.errstate(invalid="ignore"):
        beyond = (np.all(corners < lo, axis=1) | np.all(corners > hi, axis=1)).any(axis=1)
    return ~beyond


def segment_crosses_box(box, start, end):
    """The slab test over the segment's parameter 0 to 1, in float32 as the engine's."""
    enter, leave = F(0), F(1)
    for a in range(3):
        s, e, lo, hi = start[a], end[a], box[0][a], box[1][a]
        if s <= e:
            if e < lo or s > hi:
                return False
            axis_enter = F((lo - s) / (e - s)) if s < lo else F(0)
            axis_leave = F((hi - s) / (e - s)) if e > hi else F(1)
        else:
            if e > hi or s < lo:
                return False
            axis_enter = F((hi - s) / (e - s)) if s > hi else F(0)
            axis_leave = F((lo - s) / (e - s)) if e < lo else F(1)
        if axis_enter > enter:
            enter = axis_enter
        if axis_leave < leave:
            leave = axis_leave
        if enter > leave:
            return False
    return True


def segment_hits(corners, start, end):
    """Which triangles the segment meets: not wholly beyond one face of the segment's box, the
    line from the start along the direction meets the plane inside the triangle, and the point
    lies nearer than the segment's length to both ends. `corners` is an (n, 3, 3) array. In double
    precision; also gives each decision's margin, how far it is from a tie (the queries keep away
    from ties, so that the engine's single precision decides alike)."""
    s, e = np.array(start, dtype=float), np.array(end, dtype=float)
    lo, hi = np.minimum(s, e), np.maximum(s, e)
    with np.errstate(all="ignore"):
        beyond = (np.all(corners < lo, axis=1) | np.all(corners > hi, axis=1)).any(axis=1)
        a, b, c = corners[:, 0], corners[:, 1], corners[:, 2]
        length_sq = float(np.dot(e - s, e - s))
        direction = (e - s) / math.sqrt(length_sq)
        normal = np.cross(c - a, b - a)
        normal_length = np.linalg.norm(normal, axis=1)
        normal = normal / normal_length[:, None]
        along = normal @ direction
        distance = -(normal @ s - np.einsum("ij,ij->i", normal, a)) / along
        point = s + distance[:, None] * direction
        # Barycentric coordinates of the point: the inside test's sides.
        area = np.cross(b - a, c - a)
        area_sq = np.einsum("ij,ij->i", area, area)
        bary = np.stack([np.einsum("ij,ij->i", np.cross(c - b, point - b), area),
                         np.einsum("ij,ij->i", np.cross(a - c, point - c), area),
                         np.einsum("ij,ij->i", np.cross(b - a, point - a), area)]) / area_sq
        to_start = np.einsum("ij,ij->i", point - s, point - s)
        to_end = np.einsum("ij,ij->i", point - e, point - e)
        parallel = np.abs(along) <= 1e-6
        inside = np.all(bary >= 0, axis=0)
        hits = ~beyond & ~parallel & inside & (to_start < length_sq) & (to_end < length_sq)
        margin = np.min(np.abs(bary), axis=0)
        margin = np.where(inside, np.minimum.reduce([
            margin, np.abs(to_start - length_sq) / length_sq,
            np.abs(to_end - length_sq) / length_sq]), margin)
        margin = np.where(parallel | (np.abs(np.abs(along) - 1e-6) < 1e-4),
                          np.abs(np.abs(along) - 1e-6), margin)
        margin = np.where(normal_length == 0, 0.0, margin)
        margin = np.where(np.isnan(margin), 0.0, margin)
        margin = np.where(beyond, math.inf, margin)
    return hits, margin


def tree_query(root, visit, passed):
    """The triangles of the cells the walk visits whose flat index `passed` marks, depth
    first."""
    found = []

    def walk(node):
        if not visit(node.box):
            return
        found.extend(i for i, _ in node.triangles if passed[i])
        for child in node.children:
            if child is not None:
                walk(child)

    if root is not None:
        walk(root)
    return found


def random_point(rng, lo, hi):
    return tuple(f32(rng.uniform(lo, hi)) for _ in range(3))


def soup(rng, count, extent, size):
    """Small random triangles through a cube."""
    triangles = []
    for _ in range(count):
        centre = [rng.uniform(-extent, extent) for _ in range(3)]
        triangles.append(tuple(tuple(f32(centre[a] + rng.uniform(-size, size)) for a in range(3))
                               for _ in range(3)))
    return triangles


def terrain(rng, cells, cell):
    """A height field of cells x cells quads, two triangles each."""
    height = [[f32(rng.uniform(-20, 20)) for _ in range(cells + 1)] for _ in range(cells + 1)]
    origin = -cells * cell / 2

    def p(i, j):
        return (f32(origin + i * cell), height[i][j], f32(origin + j * cell))

    triangles = []
    for i in range(cells):
        for j in range(cells):
            triangles.append((p(i, j), p(i + 1, j), p(i, j + 1)))
            triangles.append((p(i + 1, j), p(i + 1, j + 1), p(i, j + 1)))
    return triangles


def unindexed_vertices(triangles):
    """A float buffer that reads back as `triangles` (the reader reverses each group)."""
    return b"".join(struct.pack("<9f", *[float(c) for p in (t[2], t[1], t[0]) for c in p])
                    for t in triangles)


def write(outdir, name, data):
    with open(os.path.join(outdir, name), "wb") as f:
        f.write(data)


def write_buffer_cases(outdir, lines):
    rng = random.Random(8120)

    def case(name, vertices, value_type, components, stride, offset, indices, index_type,
             index_offset, count):
        write(outdir, name + ".vertices", vertices)
        index_bytes = b""
        if index_type >= 0:
            if isinstance(indices, bytes):
                index_bytes = indices
            else:
                ifmt, _ = INDEX_TYPES[index_type]
                index_bytes = struct.pack("<%d%s" % (len(indices), ifmt), *indices)
            index_bytes = b"\xee" * index_offset + index_bytes
            write(outdir, name + ".indices", index_bytes)
        triangles = read_buffer(vertices, value_type, components, stride, offset, index_bytes,
                                index_type, index_offset, count)
        write(outdir, name + ".expected", pack_triangles(triangles))
        lines.append("buffer %s %d %d %d %d %d %d %d" % (name, value_type, components, stride,
                                                         offset, index_type, index_offset, count))

    def floats(points):
        return struct.pack("<%df" % (3 * len(points)), *[c for p in points for c in p])

    abc = floats([(1, 2, 3), (4, 5, 6), (7, 8, 9)])
    case("corner_order", abc, 6, 3, 12, 0, [0, 1, 2], 1, 0, 3)
    four = floats([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)])
    case("seven_indices", four, 6, 3, 12, 0, [0, 1, 2, 2, 1, 3, 0], 1, 0, 7)
    case("unindexed_remainder", floats([(i, i * 2, -i) for i in range(8)]), 6, 3, 12, 0, None,
         -1, 0, 8)
    case("index_offset", four, 6, 3, 12, 0, [3, 2, 1, 0, 1, 2], 1, 6, 6)
    case("indices_8bit", four, 6, 3, 12, 0, [0, 1, 2, 1, 2, 3], 0, 0, 6)
    case("indices_32bit", four, 6, 3, 12, 0, [3, 1, 0, 2, 0, 1], 2, 0, 6)
    case("indices_past_vertices", four, 6, 3, 12, 0, [0, 1, 2, 0, 1, 4, 3, 2, 1, 65535, 0, 1],
         1, 0, 12)
    case("index_32bit_huge", four, 6, 3, 12, 0, [0, 1, 2, 0xFFFFFFFF, 0, 1, 0x40000001, 1, 2],
         2, 0, 9)
    case("count_past_index_buffer", four, 6, 3, 12, 0, [0, 1, 2, 1, 2], 1, 0, 6)
    case("index_offset_past_buffer", four, 6, 3, 12, 0, [0, 1, 2], 1, 20, 3)
    case("vertex_partly_outside", four[:-4], 6, 3, 12, 0, [0, 1, 2, 1, 2, 3], 1, 0, 6)
    case("one_component", four, 6, 1, 12, 0, [0, 1, 2], 1, 0, 3)
    case("five_components", four, 6, 5, 12, 0, [0, 1, 2], 1, 0, 3)
    case("value_type_9", four, 9, 3, 12, 0, [0, 1, 2], 1, 0, 3)
    special = floats([(float("nan"), 0, 0), (float("inf"), -float("inf"), 1e30),
                      (-1e30, 3.4028234663852886e38, 1e-45), (5, 5, 5), (5, 5, 5), (5, 5, 5)])
    case("special_values", special, 6, 3, 12, 0, None, -1, 0, 6)
    case("zero_area", floats([(1, 1, 1), (2, 2, 2), (3, 3, 3), (0, 0, 0), (0, 0, 0), (0, 0, 0)]),
         6, 3, 12, 0, None, -1, 0, 6)

    ranges = {0: (-128, 127), 1: (0, 255), 2: (-32768, 32767), 3: (0, 65535),
              4: (-2 ** 31, 2 ** 31 - 1), 5: (0, 2 ** 32 - 1)}
    for value_type in range(7):
        fmt, size = VALUE_TYPES[value_type]
        for components in (2, 3, 4):
            # Padding after each value and an odd offset: values need not be aligned.
            stride = size * components + 3
            offset = 5
            vertex_count = 7
            data = bytearray(b"\xab" * (offset + stride * vertex_count))
            for i in range(vertex_count):
                if value_type == 6:
                    values = [rng.uniform(-1000, 1000) for _ in range(components)]
                else:
                    lo, hi = ranges[value_type]
                    values = [rng.choice([lo, hi, rng.randint(lo, hi)]) for _ in range(components)]
                struct.pack_into("<%d%s" % (components, fmt), data, offset + i * stride, *values)
            indices = [rng.randrange(vertex_count) for _ in range(12)]
            case("type%d_components%d" % (value_type, components), bytes(data), value_type,
                 components, stride, offset, indices, 1, 0, len(indices))


def write_tree(outdir, lines, name, triangles, minimal):
    """A tree case; returns the flat list (as read back) and the root."""
    vertices = unindexed_vertices(triangles)
    flat = read_buffer(vertices, 6, 3, 12, 0, b"", -1, 0, len(triangles) * 3)
    root, node_count = build_tree(flat, minimal)
    write(outdir, name + ".vertices", vertices)
    write(outdir, name + ".triangles", pack_triangles(flat))
    write(outdir, name + ".nodes", ("\n".join(tree_lines(root)) + "\n" if root else "").encode())
    log = ("Needed {ms}ms to create OctTreeTriangleSelector.(%d nodes, %d polys)" %
           (node_count, len(flat))) if root else ""
    write(outdir, name + ".log", log.encode())
    lines.append("tree %s %d %d %d" % (name, minimal, node_count, len(flat)))
    return flat, root


def write_queries(outdir, lines, name, kind, queries, flat, root):
    flat_lines, tree_lines_ = [], []
    corners = np.array(flat, dtype=float).reshape(-1, 3, 3)
    for lo_or_start, hi_or_end in queries:
        if kind == "box":
            box = [list(lo_or_start), list(hi_or_end)]
            hits = box_hits(corners, box)
            found_flat = [i for i in range(len(flat)) if hits[i]]
            found_tree = tree_query(root, lambda b: boxes_touch(b, box), hits)
        else:
            start, end = lo_or_start, hi_or_end
            seg_box = [[min(start[a], end[a]) for a in range(3)],
                       [max(start[a], end[a]) for a in range(3)]]
            hits, _ = segment_hits(corners, start, end)
            found_flat = [i for i in range(len(flat)) if hits[i]]
            with np.errstate(all="ignore"):
                found_tree = tree_query(
                    root, lambda b: boxes_touch(b, seg_box) and segment_crosses_box(b, start, end),
                    hits)
        assert sorted(found_flat) == sorted(found_tree), (name, kind)
        flat_lines.append(" ".join(map(str, found_flat)))
        tree_lines_.append(" ".join(map(str, found_tree)))
    write(outdir, "%s.%ss" % (name, kind),
          b"".join(struct.pack("<6f", *[float(v) for v in a + b]) for a, b in queries))
    write(outdir, "%s.%s_flat" % (name, kind), ("\n".join(flat_lines) + "\n").encode())
    write(outdir, "%s.%s_tree" % (name, kind), ("\n".join(tree_lines_) + "\n").encode())
    lines.append("queries %s %s %d" % (name, kind, len(queries)))


def random_boxes(rng, count, extent, largest):
    boxes = []
    for _ in range(count):
        centre = [rng.uniform(-extent, extent) for _ in range(3)]
        size = [rng.uniform(0, largest) for _ in range(3)]
        boxes.append((tuple(f32(centre[a] - size[a]) for a in range(3)),
                      tuple(f32(centre[a] + size[a]) for a in range(3))))
    return boxes


def random_segments(rng, count, flat, extent, vertical=False):
    """Segments through random points of random triangles (and some anywhere), kept away from
    ties of the crossing test."""
    segments = []
    corners = np.array(flat, dtype=float).reshape(-1, 3, 3)
    while len(segments) < count:
        if rng.random() < 0.8:
            t = flat[rng.randrange(len(flat))]
            u, v = rng.uniform(0.05, 0.9), rng.uniform(0.05, 0.9)
            if u + v > 0.95:
                u, v = 1 - u, 1 - v
            point = [float(t[0][a]) + u * float(t[1][a] - t[0][a]) + v * float(t[2][a] - t[0][a])
                     for a in range(3)]
        else:
            point = [rng.uniform(-extent, extent) for _ in range(3)]
        if vertical:
            direction = [rng.uniform(-0.05, 0.05), -1.0, rng.uniform(-0.05, 0.05)]
        else:
            direction = [rng.gauss(0, 1) for _ in range(3)]
        norm = math.sqrt(sum(d * d for d in direction))
        before, after = rng.uniform(2, 300), rng.uniform(2, 300)
        start = tuple(f32(point[a] - direction[a] / norm * before) for a in range(3))
        end = tuple(f32(point[a] + direction[a] / norm * after) for a in range(3))
        if np.all(segment_hits(corners, start, end)[1] > 1e-3):
            segments.append((start, end))
    return segments


def write_tree_cases(outdir, lines):
    rng = random.Random(81204)

    flat, root = write_tree(outdir, lines, "soup", soup(rng, 3000, 1000, 40), 32)
    write_queries(outdir, lines, "soup", "box", random_boxes(rng, 600, 1100, 150), flat, root)
    write_queries(outdir, lines, "soup", "segment", random_segments(rng, 800, flat, 1000), flat,
                  root)

    flat, root = write_tree(outdir, lines, "floor", terrain(rng, 30, 50), 32)
    write_queries(outdir, lines, "floor", "box", random_boxes(rng, 300, 800, 60), flat, root)
    write_queries(outdir, lines, "floor", "segment",
                  random_segments(rng, 300, flat, 700, vertical=True), flat, root)

    thirty_two = soup(rng, 32, 100, 10)
    write_tree(outdir, lines, "thirty_two", thirty_two, 32)
    write_tree(outdir, lines, "thirty_three", thirty_two + soup(rng, 1, 100, 10), 32)
    write_tree(outdir, lines, "small_cells", soup(rng, 200, 100, 10), 4)
    point = (f32(3), f32(-4), f32(5))
    write_tree(outdir, lines, "one_point", [(point, point, point)] * 100, 32)
    near_point = [tuple(tuple(f32(c + rng.uniform(0, 1e-7)) for c in point) for _ in range(3))
                  for _ in range(50)]
    write_tree(outdir, lines, "near_point", near_point, 32)

    # One triangle across every centre plane, with 40 small ones in the octants around it.
    across = [((f32(-50), f32(-50), f32(-50)), (f32(50), f32(50), f32(50)),
               (f32(50), f32(-50), f32(50)))]
    for k in range(40):
        c = [(-1) ** (k >> b & 1) * 60.0 for b in range(3)]
        across.append(tuple(tuple(f32(c[a] + rng.uniform(-5, 5)) for a in range(3))
                            for _ in range(3)))
    flat, root = write_tree(outdir, lines, "across", across, 4)
    octant_boxes = [(tuple(f32(c - 2) for c in q), tuple(f32(c + 2) for c in q))
                    for q in [(x, y, z) for x in (-30, 30) for y in (-30, 30) for z in (-30, 30)]]
    write_queries(outdir, lines, "across", "box", octant_boxes, flat, root)

    inf = f32(float("inf"))
    write_tree(outdir, lines, "infinite", [((inf, inf, inf),) * 3] * 40, 32)
    big = f32(1e30)
    next_big = np.nextafter(big, inf)
    ulp_wide = [((big, big, big), (next_big, big, next_big), (big, next_big, big))
                for _ in range(40)]
    write_tree(outdir, lines, "ulp_wide", ulp_wide, 32)
    nan = f32(float("nan"))
    mixed = soup(rng, 60, 100, 10)
    mixed[5] = ((nan, f32(0), f32(0)), (f32(1), f32(1), f32(1)), (f32(2), f32(0), f32(0)))
    mixed[30] = ((f32(1), f32(1), f32(1)), (nan, nan, nan), (f32(0), f32(-1), f32(0)))
    mixed[45] = ((f32(1), f32(1), f32(1)), (inf, f32(0), f32(0)), (f32(0), f32(-1), f32(0)))
    write_tree(outdir, lines, "non_finite", mixed, 8)
    with_nan = soup(rng, 60, 100, 10)
    with_nan[7] = ((nan, f32(0), f32(0)), (f32(1), f32(1), f32(1)), (f32(2), f32(0), f32(0)))
    with_nan[33] = ((f32(1), f32(1), f32(1)), (nan, nan, nan), (f32(0), f32(-1), f32(0)))
    flat, root = write_tree(outdir, lines, "nan_corners", with_nan, 8)
    write_queries(outdir, lines, "nan_corners", "box", random_boxes(rng, 50, 100, 30), flat, root)
    flat, root = write_tree(outdir, lines, "huge_values",
                            [tuple(tuple(f32(c * 1e28) for c in p) for p in t)
                             for t in soup(rng, 100, 100, 10)], 8)
    write_queries(outdir, lines, "huge_values", "box",
                  [(tuple(f32(c * 1e28) for c in a), tuple(f32(c * 1e28) for c in b))
                   for a, b in random_boxes(rng, 50, 100, 30)], flat, root)


CASE_WRITERS.append(write_buffer_cases)
CASE_WRITERS.append(write_tree_cases)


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
