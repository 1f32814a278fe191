#!/usr/bin/python3
"""Reference model of sorting a batch mesh after a compile, written from the algorithm's
description alone.

Usage: batch_sort_model.py CASES

CASES holds one mesh a line, integers separated by spaces:

    <id> <batch count>
    then per batch, in the mesh's order:
        <transparent 0/1> <first segment> <segment count> <vertex count> <index count>
        per segment: <dynamic 0/1> <vertex start> <vertex end> <reserved vertex end>
                     <index start> <index end> <reserved index end>
        <vertex count> vertex ids (what each vertex holds)
        <index count> 16-bit indices

Segments are numbered by their place in the segment storage; a batch's segments are the
storage slots first .. first + count - 1.

Prints one line a mesh:

    <solid batch count> <mixed batch count>
    then per batch in the sorted order:
        <previous batch index> <static segment count>
        per storage slot of the batch: <previous segment number> <vertex start> <vertex end>
                                       <reserved vertex end> <index start> <index end>
                                       <reserved index end>
        <vertex count> vertex ids, "*" where the content is left undefined
        <index count> indices, "*" likewise

The sort:
1. Batches are partitioned: k runs from 0 while k < n (n the batch count); a transparent batch k
   is swapped with batch n - 1 and n decreases (k is examined again), otherwise k advances. n is
   the number of solid batches.
2. Per batch, the static count is the number of segments without a source buffer (not dynamic).
   A batch with both kinds is mixed: its segments are reordered static first, dynamic last, each
   group in its previous order; its vertex ranges [start, reserved end) are packed from vertex 0
   in that order, and so are the index ranges; each segment's three vertex fields move by the
   same amount d, its three index fields likewise, and the indices inside its reserved index
   range are rewritten as (index + d) mod 65536.
3. Segments keep their storage slots' numbers (slot = number).
"""

import sys

UNDEFINED = "*"


def read_mesh(words):
    it = iter(words)
    mesh_id = next(it)
    batches = []
    for _ in range(int(next(it))):
        transparent, first, count, vertex_count, index_count = (int(next(it)) for _ in range(5))
        segments = []
        for s in range(count):
            dynamic, vs, ve, rve, is_, ie, rie = (int(next(it)) for _ in range(7))
            segments.append({"number": first + s, "dynamic": dynamic,
                             "v": [vs, ve, rve], "i": [is_, ie, rie]})
        vertices = [int(next(it)) for _ in range(vertex_count)]
        indices = [int(next(it)) for _ in range(index_count)]
        batches.append({"transparent": transparent, "first": first, "segments": segments,
                        "vertices": vertices, "indices": indices})
    return mesh_id, batches


def partition(batches):
    order = list(range(len(batches)))
    n = len(batches)
    k = 0
    while k < n:
        if batches[order[k]]["transparent"]:
            n -= 1
            order[k], order[n] = order[n], order[k]
        else:
            k += 1
    return order, n


def compact(batch):
    segments = batch["segments"]
    statics = [s for s in segments if not s["dynamic"]]
    dynamics = [s for s in segments if s["dynamic"]]
    vertices = batch["vertices"]
    indices = batch["indices"]
    new_vertices = list(vertices)
    new_indices = list(indices)
    last_vertex = max(s["v"][2] for s in segments)
    last_index = max(s["i"][2] for s in segments)
    placed = []
    next_vertex = 0
    next_index = 0
    for s in statics + dynamics:
        vs, ve, rve = s["v"]
        is_, ie, rie = s["i"]
        d = next_vertex - vs
        new_vertices[next_vertex:next_vertex + (rve - vs)] = vertices[vs:rve]
        new_indices[next_index:next_index + (rie - is_)] = [
            (x + d) % 65536 for x in indices[is_:rie]]
        placed.append({"number": s["number"], "dynamic": s["dynamic"],
                       "v": [vs + d, ve + d, rve + d],
                       "i": [next_index, next_index + (ie - is_), next_index + (rie - is_)]})
        next_vertex += rve - vs
        next_index += rie - is_
    # Between the packed ranges and the end of the old ones the buffers hold leftovers.
    for v in range(next_vertex, last_vertex):
        new_vertices[v] = UNDEFINED
    for i in range(next_index, last_index):
        new_indices[i] = UNDEFINED
    return len(statics), placed, new_vertices, new_indices


def sort_mesh(batches):
    order, solid = partition(batches)
    mixed = 0
    out = []
    for old in order:
        batch = batches[old]
        segments = batch["segments"]
        statics = sum(1 for s in segments if not s["dynamic"])
        if 0 < statics < len(segments):
            mixed += 1
            statics, segments, vertices, indices = compact(batch)
        else:
            vertices, indices = batch["vertices"], batch["indices"]
        out.append((old, statics, segments, vertices, indices))
    return solid, mixed, out


def answer(line):
    _, batches = read_mesh(line.split())
    solid, mixed, out = sort_mesh(batches)
    words = [solid, mixed]
    for old, statics, segments, vertices, indices in out:
        words += [old, statics]
        for s in segments:
            words += [s["number"]] + s["v"] + s["i"]
        words += [len(vertices)] + vertices + [len(indices)] + indices
    return " ".join(str(w) for w in words)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                print(answer(line))


if __name__ == "__main__":
    main()
