#!/usr/bin/python3
"""Writes a PACK archive for the tests.

Layout: a 12-byte header (4 tag bytes, directory offset, directory length), the members' data one
after the other, then the directory: one 64-byte record per member (56-byte zero-padded name,
data offset, data length). Integers are 32-bit little-endian.

    PakWriter.py OUTPUT [--tag TAG] [--directory-length N] [--member-length NAME=N] NAME=SOURCE...

NAME is taken as bytes (up to 56). --directory-length and --member-length write other values than
the true ones into the header or a record, to make damaged archives.
"""

import argparse
import os
import struct
import sys

NAME_SIZE = 56


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("members", nargs="*", metavar="NAME=SOURCE")
    parser.add_argument("--tag", default="PACK")
    parser.add_argument("--directory-length", type=int)
    parser.add_argument("--member-length", action="append", default=[], metavar="NAME=N")
    args = parser.parse_intermixed_args()

    lengths = {}
    for item in args.member_length:
        name, _, value = item.rpartition("=")
        lengths[os.fsencode(name)] = int(value)

    data = bytearray()
    records = bytearray()
    for member in args.members:
        name, _, source = member.rpartition("=")
        raw_name = os.fsencode(name)
        if len(raw_name) > NAME_SIZE:
            sys.exit("PakWriter.py: name longer than %d bytes: %s" % (NAME_SIZE, name))
        with open(source, "rb") as f:
            content = f.read()
        offset = 12 + len(data)
        data += content
        length = lengths.get(raw_name, len(content))
        records += raw_name.ljust(NAME_SIZE, b"\0") + struct.pack("<II", offset, length)

    tag = os.fsencode(args.tag)[:4].ljust(4, b"\0")
    directory_offset = 12 + len(data)
    directory_length = len(records) if args.directory_length is None else args.directory_length
    with open(args.output, "wb") as f:
        f.write(tag + struct.pack("<II", directory_offset, directory_length))
        f.write(data)
        f.write(records)


if __name__ == "__main__":
    main()
