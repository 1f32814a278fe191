#!/usr/bin/env python3
"""Reads the game's data files back to JSON, independently of the kit that wrote them.

    read_data.py resarray <Res.array>     {"count": N, "records": [{"dvd": ..., "short": ...}]}
    read_data.py strtable <text resource> {"tables": [{"name": ..., "strings":
                                               [{"name": ..., "text": ...}]}]}
    read_data.py bres <BRES file> [strings]
        {"header": {...}, "dependency": name or null, "table": [{"place": P, "value": V}],
         "strings": [{"at": P, "text": ...}]  (with "strings" only)}

Names and texts are bytes, shown as Latin-1 text (one character a byte); a string without a name
has "name": null. Only the standard library's struct is used. A file that does not hold what its
sizes say stops the reader with one error line.

In a BRES file a place is [block, offset]: "header", "main" (from the end of the offset table) or
"tail" (from the end of the main data), or "slot0"/"slot1" and the file position in the file
registered in that slot. Entry 0's value is the raw word at its place; the value at a place in
another file is null.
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


BRES_HEADER = ("magic", "unread4", "flags", "header_size", "file_size", "count", "origin",
               "table_offset", "unread28", "root", "dependency_offset", "unread40", "tail_size")
BRES_NAME_MAX = 256


def u32(data, at):
    if at < 0 or at + 4 > len(data):
        raise ValueError("4 bytes at %d pass the end (%d)" % (at, len(data)))
    return struct.unpack_from("<I", data, at)[0]


class Bres:
    def __init__(self, data):
        if len(data) < 48:
            raise ValueError("the header passes the end (%d bytes)" % len(data))
        self.data = data
        self.header = dict(zip(BRES_HEADER, struct.unpack_from("<4sHHIIIIIIIIII", data, 0)))
        h = self.header
        if h["magic"] != b"BRES":
            raise ValueError("bad magic %s" % h["magic"].hex())
        h["magic"] = text(h["magic"])
        if h["header_size"] != 48:
            raise ValueError("header size %d, not 48" % h["header_size"])
        if h["file_size"] != len(data):
            raise ValueError("file size %d, the file has %d" % (h["file_size"], len(data)))
        self.table_end = 48 + 4 * h["count"]
        if self.table_end > len(data):
            raise ValueError("the offset table of %d entries passes the end" % h["count"])
        self.main_end = len(data) - h["tail_size"]
        if self.main_end < self.table_end:
            raise ValueError("the tail of %d bytes passes the main data" % h["tail_size"])

    def resolve(self, stored):
        """The place a stored offset names, and its file position when it is in this file."""
        g = (stored - self.header["origin"]) & 0xFFFFFFFF
        if g > len(self.data):
            return ["slot%d" % (stored >> 31), stored & 0x7FFFFFFF], None
        if g < self.table_end:
            if g >= 48:
                raise ValueError("offset %d points into the offset table" % stored)
            return ["header", g], g
        if g < self.main_end:
            return ["main", g - self.table_end], g
        return ["tail", g - self.main_end], g

    def block_end(self, position):
        return 48 if position < 48 else self.main_end if position < self.main_end else len(self.data)

    def dependency(self):
        if self.header["origin"] != 0:
            return None
        at = self.header["dependency_offset"]
        length = u32(self.data, at)
        if length <= 1:
            return None
        padded = (length + 3) & ~3
        if padded > BRES_NAME_MAX:
            raise ValueError("dependency name of %d bytes passes %d" % (padded, BRES_NAME_MAX))
        name = Reader(self.data)
        name.at = at + 4
        raw = name.take(padded)
        if raw[length - 1] != 0:
            raise ValueError("dependency name without its terminator")
        return text(raw[:length - 1])

    def string_at(self, position):
        """The string record at a position, or None when none fits there."""
        if position + 4 > len(self.data):
            return None
        length = u32(self.data, position)
        end = position + 4 + length
        if end >= len(self.data) or self.data[end] != 0:
            return None
        return text(self.data[position + 4:end])

    def read(self, strings):
        table = []
        found = []
        for j in range(self.header["count"]):
            place, position = self.resolve(u32(self.data, 48 + 4 * j))
            value = None
            if position is not None:
                if position % 4 or position + 4 > self.block_end(position):
                    raise ValueError("entry %d: place %s:%d is not a word of its block" %
                                     (j, place[0], place[1]))
                value = u32(self.data, position)
                if j > 0:
                    value, target = self.resolve(value)
                    if strings and target is not None and value not in (s["at"] for s in found):
                        string = self.string_at(target)
                        if string is not None:
                            found.append({"at": value, "text": string})
            table.append({"place": place, "value": value})
        header = {k: v for k, v in self.header.items() if not k.startswith("unread")}
        out = {"header": header, "dependency": self.dependency(), "table": table}
        if strings:
            out["strings"] = found
        return out


def read_bres(data, strings=False):
    return Bres(data).read(strings)


def main():
    readers = {"resarray": read_resarray, "strtable": read_strtable, "bres": read_bres}
    arguments = sys.argv[1:]
    options = arguments[2:]
    if len(arguments) < 2 or arguments[0] not in readers or options not in ([], ["strings"]) or \
            (options and arguments[0] != "bres"):
        sys.stderr.write(__doc__)
        return 2
    with open(arguments[1], "rb") as f:
        data = f.read()
    try:
        result = read_bres(data, bool(options)) if options else readers[arguments[0]](data)
    except ValueError as error:
        sys.stderr.write("read_data.py: %s: %s\n" % (arguments[1], error))
        return 1
    json.dump(result, sys.stdout, ensure_ascii=True, separators=(",", ":"))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
