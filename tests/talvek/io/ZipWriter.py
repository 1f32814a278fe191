#!/usr/bin/python3
"""Writes a ZIP archive of every file below a folder with Python's zipfile, for the tests.

    ZipWriter.py stored|deflated [--streamed] OUTPUT FOLDER

--streamed writes through an output that cannot seek, so that zipfile cannot go back to fill in
the local headers: every member then has flag bit 3 set, zeros for CRC-32 and sizes in its local
header, and a data descriptor after its data.
"""

import argparse
import os
import zipfile


class Unseekable:
    """A file that can only be appended to."""

    def __init__(self, f):
        self._f = f

    def write(self, data):
        return self._f.write(data)

    def tell(self):
        return self._f.tell()

    def flush(self):
        self._f.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("compression", choices=["stored", "deflated"])
    parser.add_argument("output")
    parser.add_argument("folder")
    parser.add_argument("--streamed", action="store_true")
    args = parser.parse_args()

    method = zipfile.ZIP_STORED if args.compression == "stored" else zipfile.ZIP_DEFLATED
    with open(args.output, "wb") as out:
        target = Unseekable(out) if args.streamed else out
        with zipfile.ZipFile(target, "w", compression=method) as archive:
            for folder, _, files in sorted(os.walk(args.folder)):
                for name in sorted(files):
                    path = os.path.join(folder, name)
                    archive.write(path, os.path.relpath(path, args.folder))


if __name__ == "__main__":
    main()
