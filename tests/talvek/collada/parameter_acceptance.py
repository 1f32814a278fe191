#!/usr/bin/env python3
"""Which kinds of stored parameter values each shader parameter value type takes.

Written from the format's table of kinds and accepted kinds, not from the engine: reads lines
"<kind> <target value type>" from the file named by the first argument and prints, per line,
"<kind> <target value type> accept" or "... mismatch".
"""
import sys

# Value types by number.
VALUE_TYPES = ["ubyte", "int", "int2", "int3", "int4", "float", "float2", "float3", "float4",
               "float2x2", "float3x3", "float4x4", "sampler1D", "sampler2D", "sampler3D",
               "samplerCUBE", "samplerRECT", "color", "colorf", "light", "TextureBias"]

# Target value type -> the kinds it takes; the 19 rows of the table.
ACCEPTED = {
    "ubyte": set(),
    "int": {0, 1, 2, 3, 4},
    "int2": {1, 2, 3},
    "int3": {2, 3},
    "int4": {3},
    "float": {0, 4, 5, 6, 7},
    "float2": {5, 6, 7},
    "float3": {6, 7},
    "float4": {7, 15, 16},
    "float2x2": {8},
    "float3x3": {9},
    "float4x4": {10},
    "sampler1D": {11},
    "sampler2D": {12},
    "sampler3D": {13},
    "samplerCUBE": {14},
    "color": {2, 3, 6, 7, 15, 16},
    "colorf": {2, 3, 6, 7, 15, 16},
    "light": {17, 19},
}


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            if not line.strip():
                continue
            kind, target = (int(word) for word in line.split())
            verdict = "accept" if kind in ACCEPTED[VALUE_TYPES[target]] else "mismatch"
            print(kind, target, verdict)


if __name__ == "__main__":
    main()
