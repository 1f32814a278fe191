#!/usr/bin/env python3
"""Reads the game's data files back to JSON, independently of the kit that wrote them.

    read_data.py resarray <Res.array>     {"count": N, "records": [{"dvd": ..., "short": ...}]}
    read_data.py strtable <text resource> {"tables": [{"name": ..., "strings":
                                               [{"name": ..., "text": ...}]}]}

Names and texts are bytes, shown as Latin-1 text (one character a byte); a string without a name
has "name": null. Only the standard library's struct is used. A file that does not hold what its
sizes say stops the reader with an error.
"""
import json
import struct
import sys


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, count):
        if count < 0 or self.at + count > len(self.data):
            raise ValueError("%d bytes at %d pass the end (%d)" % (count, self.at, len(self.data)))
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def int16(self):
        return struct.unpack("<h", self.take(2))[0]


def text(raw):
    return raw.decode("latin-1")


def read_resarray(data):
    r = Reader(data)
    count = r.int32()
    records = []
    for _ in range(count):
        dvd = text(r.take(r.int32()))
        short = text(r.take(r.int32()))
        records.append({"dvd": dvd, "short": short})
    if r.at != len(data):
        raise ValueError("%d bytes after the records" % (len(data) - r.at))
    return {"count": count, "records": records}


def read_strtable(data):
    r = Reader(data)
    heads = []
    for _ in range(r.int32()):
        count = r.int32()
        heads.append((count, text(r.take(r.int16()))))
    tables = []
    for count, name in heads:
        name_size = r.int32()
        text_size = r.int32()
        offsets = [r.int16() for _ in range(count)]
        names = r.take(name_size)
        strings = []
        used = 0
        for k in range(count):
            length = r.int16()
            body = r.take(length + 1)
            used += length + 1
            if used > text_size:
                raise ValueError("text %d of table %s passes the text block" % (k, name))
            offset = offsets[k]
            string_name = None
            if 0 <= offset < name_size:
                string_name = text(names[offset:].split(b"\0", 1)[0])
            strings.append({"name": string_name, "text": text(body[:length])})
        tables.append({"name": name, "strings": strings})
    if r.at != len(data):
        raise ValueError("%d bytes after the tables" % (len(data) - r.at))
    return {"tables": tables}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("resarray", "strtable"):
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[2], "rb") as f:
        data = f.read()
    reader = read_resarray if sys.argv[1] == "resarray" else read_strtable
    json.dump(reader(data), sys.stdout, ensure_ascii=True, separators=(",", ":"))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
