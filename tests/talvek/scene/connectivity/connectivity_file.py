#!/usr/bin/python3
"""Reader and writer of mesh-connectivity files, with struct only, from the file's record tables.

Layout (little-endian):
    u32 vertex count, u32 index count (of the mesh the file was made for)
    u32 edge count, then 16 bytes an edge:
        u16 first vertex, u16 second vertex, u32 face, u32 face, u16 face count, u16 padding
    u32 face count, then 20 bytes a face:
        u16 index x 3, u16 padding, f32 normal x, y, z
    u32 closing tag 0xC0FFE808

Text form (what `dump` prints and `write` reads), one record a line, floats as the hex digits of
their 32 bits so that nothing is lost:
    counts <vertex count> <index count>
    edge <vertex> <vertex> <face> <face> <face count> <padding>
    face <index> <index> <index> <padding> <x bits> <y bits> <z bits>
    tag <closing tag, hex>

Usage:
    connectivity_file.py dump FILE         prints the text form (exit 1 with "error ..." when the
                                           file is cut short)
    connectivity_file.py write TEXT OUT    writes the file the text form describes
"""

import struct
import sys

TAG = 0xC0FFE808
EDGE = struct.Struct("<HHIIHH")
FACE = struct.Struct("<HHHHfff")
U32 = struct.Struct("<I")


class Cut(Exception):
    pass


def float_bits(value):
    return "%08x" % U32.unpack(struct.pack("<f", value))[0]


def bits_float(text):
    return struct.unpack("<f", U32.pack(int(text, 16)))[0]


def read(data):
    """The records of a file: dict with vertex_count, index_count, edges (tuples v0 v1 f0 f1 count
    padding), faces (tuples i j k padding nx ny nz) and tag."""
    pos = 0

    def take(fmt):
        nonlocal pos
        if pos + fmt.size > len(data):
            raise Cut("cut at byte %d of a %d-byte record" % (pos, fmt.size))
        values = fmt.unpack_from(data, pos)
        pos += fmt.size
        return values

    vertex_count, = take(U32)
    index_count, = take(U32)
    edge_count, = take(U32)
    edges = [take(EDGE) for _ in range(edge_count)]
    face_count, = take(U32)
    faces = [take(FACE) for _ in range(face_count)]
    tag, = take(U32)
    return {"vertex_count": vertex_count, "index_count": index_count, "edges": edges,
            "faces": faces, "tag": tag, "size": pos}


def write(records):
    out = [U32.pack(records["vertex_count"]), U32.pack(records["index_count"]),
           U32.pack(len(records["edges"]))]
    out += [EDGE.pack(*edge) for edge in records["edges"]]
    out.append(U32.pack(len(records["faces"])))
    out += [FACE.pack(*face) for face in records["faces"]]
    out.append(U32.pack(records["tag"]))
    return b"".join(out)


def to_text(records):
    lines = ["counts %d %d" % (records["vertex_count"], records["index_count"])]
    lines += ["edge %d %d %d %d %d %d" % edge for edge in records["edges"]]
    lines += ["face %d %d %d %d %s %s %s" % (f[:4] + tuple(float_bits(v) for v in f[4:]))
              for f in records["faces"]]
    lines.append("tag %08x" % records["tag"])
    return lines


def from_text(lines):
    records = {"edges": [], "faces": [], "tag": TAG, "vertex_count": 0, "index_count": 0}
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "counts":
            records["vertex_count"], records["index_count"] = int(words[1]), int(words[2])
        elif words[0] == "edge":
            records["edges"].append(tuple(int(w) for w in words[1:7]))
        elif words[0] == "face":
            records["faces"].append(tuple(int(w) for w in words[1:5]) +
                                    tuple(bits_float(w) for w in words[5:8]))
        elif words[0] == "tag":
            records["tag"] = int(words[1], 16)
    return records


def main(argv):
    if len(argv) == 3 and argv[1] == "dump":
        with open(argv[2], "rb") as f:
            data = f.read()
        try:
            records = read(data)
        except Cut as cut:
            print("error %s" % cut)
            return 1
        if records["size"] != len(data):
            print("error %d bytes after the closing tag" % (len(data) - records["size"]))
            return 1
        print("\n".join(to_text(records)))
        return 0
    if len(argv) == 4 and argv[1] == "write":
        with open(argv[2]) as f:
            records = from_text(f.read().splitlines())
        with open(argv[3], "wb") as f:
            f.write(write(records))
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
