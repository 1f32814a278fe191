"""Python's own file operations on a file, for the game's stdio handles to be held against.

Usage: file_ops.py PATH MODE OPS...   MODE is a Python open mode ("rb", "w+b"); each op is
"size", "tell", "seek:N", "read:N" or "write:HEX". Prints one answer a line: the size or
position, 0 for a seek, the bytes read (hex, "-" for none) or the count written.
"""
import os
import sys

path, mode, ops = sys.argv[1], sys.argv[2], sys.argv[3:]
with open(path, mode) as f:
    for op in ops:
        name, _, arg = op.partition(":")
        if name == "size":
            f.flush()
            print(os.fstat(f.fileno()).st_size)
        elif name == "tell":
            print(f.tell())
        elif name == "seek":
            f.seek(int(arg))
            print(0)
        elif name == "read":
            data = f.read(int(arg))
            print(data.hex() or "-")
        elif name == "write":
            print(f.write(bytes.fromhex(arg)))
        else:
            sys.exit("unknown op " + op)
