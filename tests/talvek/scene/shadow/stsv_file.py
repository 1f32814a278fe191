#!/usr/bin/python3
"""The shadow-volume file ("STSV"), read and written with struct alone, in either byte order.

Layout: magic "STSV"; u16 0x1234 in the file's byte order; u8 z-fail; six f32 box values
(minimum x, y, z, maximum x, y, z); u32 vertex count and three f32 per vertex; u32 index count
and one u16 per index; u16 vertex start (0) and u16 vertex end (the vertex count).

  stsv_file.py dump FILE   prints the byte order, z-fail flag, box, vertices (4 decimals),
                           indices and range, one item a line
"""
import struct
import sys


def read(data):
    if data[:4] != b"STSV":
        raise ValueError("not an STSV file")
    if struct.unpack_from("<H", data, 4)[0] == 0x1234:
        order = "<"
    elif struct.unpack_from(">H", data, 4)[0] == 0x1234:
        order = ">"
    else:
        raise ValueError("bad byte-order check")
    at = 6
    zfail = data[at]
    at += 1
    box = struct.unpack_from(order + "6f", data, at)
    at += 24
    (count,) = struct.unpack_from(order + "I", data, at)
    at += 4
    vertices = [struct.unpack_from(order + "3f", data, at + 12 * i) for i in range(count)]
    at += 12 * count
    (index_count,) = struct.unpack_from(order + "I", data, at)
    at += 4
    indices = list(struct.unpack_from(order + "%dH" % index_count, data, at))
    at += 2 * index_count
    start, end = struct.unpack_from(order + "2H", data, at)
    at += 4
    if at != len(data):
        raise ValueError("%d bytes after the record" % (len(data) - at))
    return {"big": order == ">", "zfail": zfail, "box": box, "vertices": vertices,
            "indices": indices, "range": (start, end)}


def write(record, big=False):
    order = ">" if big else "<"
    out = b"STSV" + struct.pack(order + "HB", 0x1234, record["zfail"])
    out += struct.pack(order + "6f", *record["box"])
    out += struct.pack(order + "I", len(record["vertices"]))
    for v in record["vertices"]:
        out += struct.pack(order + "3f", *v)
    out += struct.pack(order + "I", len(record["indices"]))
    out += struct.pack(order + "%dH" % len(record["indices"]), *record["indices"])
    out += struct.pack(order + "2H", 0, len(record["vertices"]))
    return out


def number(x):
    text = "%.4f" % x
    return "0.0000" if text == "-0.0000" else text


def dump(record):
    lines = ["order " + ("big" if record["big"] else "little"), "zfail %d" % record["zfail"],
             "box " + " ".join("%g" % b for b in record["box"]),
             "vertices %d" % len(record["vertices"])]
    lines += [" ".join(number(c) for c in v) for v in record["vertices"]]
    lines.append("indices %d" % len(record["indices"]))
    lines += ["%d" % i for i in record["indices"]]
    lines.append("range %d %d" % record["range"])
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        with open(sys.argv[2], "rb") as f:
            data = f.read()
        record = read(data)
        # What it reads it writes back byte for byte.
        if write(record, record["big"]) != data:
            sys.exit("rewriting the record does not give the file back")
        sys.stdout.write(dump(record))
    else:
        sys.exit(__doc__)
