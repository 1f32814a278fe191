#!/usr/bin/python3
"""Reference model of the vertex layout the generic batch baker gives an append buffer, written
from the layout table of the batching design: the shader's attributes in their order, one after
another from byte 0.

    attribute                       value type          components  bytes
    Position (0), Normal (17)       Float (6)           3           12
    TexCoord0-TexCoord15 (1-16)     Float (6)           2           8
    Color0 (18), Color1 (19)        Unsigned Byte (1)   4           4
    any other (20-23)               not laid out                    0

Usage: generic_baker_layout.py CASES

CASES holds one case a line: the shader's attribute numbers in order. For each case one line is
written: the stride (1 when nothing is laid out: an unconfigured buffer's), then per laid-out
attribute, in the shader's order, "attribute offset valuetype components".
"""

import sys

FLOAT = 6
UBYTE = 1


def layout_of(attribute):
    if attribute in (0, 17):
        return FLOAT, 3, 12
    if 1 <= attribute <= 16:
        return FLOAT, 2, 8
    if attribute in (18, 19):
        return UBYTE, 4, 4
    return None


def answer(attributes):
    offset = 0
    laid = []
    for attribute in attributes:
        layout = layout_of(attribute)
        if layout is None:
            continue
        value_type, components, size = layout
        laid.append("%d %d %d %d" % (attribute, offset, value_type, components))
        offset += size
    return " ".join([str(offset if offset else 1)] + laid)


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            print(answer([int(word) for word in line.split()]))


if __name__ == "__main__":
    main()
