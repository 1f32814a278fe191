#!/usr/bin/python3
"""Reader and writer of the batch mesh's saved segment record, written from the record's table
with Python's struct module.

The record is 49 bytes without padding, every field little-endian, or big-endian when the file is
byte-swapped:

    offset size field
     0      4   number (u32)
     4     24   box: minimum x, y, z, maximum x, y, z (six f32)
    28      4   index start (u32)
    32      4   index end (u32)
    36      4   reserved index end (u32)
    40      1   visible (u8)
    41      2   rendering layer (u16)
    43      2   vertex start (u16)
    45      2   vertex end (u16)
    47      2   reserved vertex end (u16)

As a module: pack(fields, big_endian) and unpack(data, big_endian), fields being a dict of the
names in FIELDS (the box as a 6-tuple).

Usage: batch_segment.py CASES

CASES holds one request a line; the answer to each is one line:

    write <le|be> <number> <6 box floats> <index start> <index end> <reserved index end>
          <visible> <layer> <vertex start> <vertex end> <reserved vertex end>
        -> the record as lowercase hex
    read <le|be> <hex>
        -> the fields in the order above, floats as %.9g (exact for f32)
"""

import struct
import sys

FIELDS = ("number", "box", "index_start", "index_end", "reserved_index_end", "visible",
          "layer", "vertex_start", "vertex_end", "reserved_vertex_end")
# '<' and '>' are the standard sizes without alignment padding.
LAYOUT = "I6fIIIBHHHH"
SIZE = 49
assert struct.calcsize("<" + LAYOUT) == SIZE


def pack(fields, big_endian):
    return struct.pack((">" if big_endian else "<") + LAYOUT, fields["number"], *fields["box"],
                       fields["index_start"], fields["index_end"], fields["reserved_index_end"],
                       fields["visible"], fields["layer"], fields["vertex_start"],
                       fields["vertex_end"], fields["reserved_vertex_end"])


def unpack(data, big_endian):
    values = struct.unpack((">" if big_endian else "<") + LAYOUT, data)
    fields = {"number": values[0], "box": tuple(values[1:7])}
    for name, value in zip(FIELDS[2:], values[7:]):
        fields[name] = value
    return fields


def to_words(fields):
    words = [str(fields["number"])] + ["%.9g" % v for v in fields["box"]]
    words += [str(fields[name]) for name in FIELDS[2:]]
    return " ".join(words)


def from_words(words):
    fields = {"number": int(words[0]), "box": tuple(float(w) for w in words[1:7])}
    for name, word in zip(FIELDS[2:], words[7:]):
        fields[name] = int(word)
    return fields


def answer(words):
    big_endian = {"le": False, "be": True}[words[1]]
    if words[0] == "write":
        return pack(from_words(words[2:]), big_endian).hex()
    if words[0] == "read":
        return to_words(unpack(bytes.fromhex(words[2]), big_endian))
    raise ValueError("unknown request " + words[0])


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if line.strip():
                print(answer(line.split()))


if __name__ == "__main__":
    main()
