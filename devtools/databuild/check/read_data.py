#!/usr/bin/env python3
"""Reads the game's data files back to JSON, independently of the kit that wrote them.

    read_data.py resarray <Res.array>     {"count": N, "records": [{"dvd": ..., "short": ...}]}
    read_data.py strtable <text resource> {"tables": [{"name": ..., "strings":
                                               [{"name": ..., "text": ...}]}]}
    read_data.py bres <BRES file> [strings]
        {"header": {...}, "dependency": name or null, "table": [{"place": P, "value": V}],
         "strings": [{"at": P, "text": ...}]  (with "strings" only)}
    read_data.py bdae <.bdae file>     the document's libraries, see read_bdae
    read_data.py sprite <sprite file>  every record, see read_sprite
    read_data.py spritetex <resource 4074>  {"sprites": [...], "textures": [...],
                                             "pairs": [[sprite, texture]]}
    read_data.py chartable <character table>  {"codes": [...], "trailing": bytes past the values}
    read_data.py graph <state graph> [tail=N]  {"states": [{"type": T, "sub": S, "name": ...,
                                                "lists": [[...]], "tail": bytes}]}
        (N: bytes of the owner's own fields behind every record, read raw; default 0)
    read_data.py hud <HUD resource>  {"root": node}; a node is {"common": {...}, "own": {...},
                                     "children": [nodes]}, fields named as in the descriptor
                                     tables, lists "per N" as lists of whole N-int records
    read_data.py hudlist <resource 4021 or 4022>  {"ids": [...]}

Names and texts are bytes, shown as Latin-1 text (one character a byte); a string without a name
has "name": null. Only the standard library's struct is used. A file that does not hold what its
sizes say stops the reader with one error line.

In a BRES file a place is [block, offset]: "header", "main" (from the end of the offset table) or
"tail" (from the end of the main data), or "slot0"/"slot1" and the file position in the file
registered in that slot. Entry 0's value is the raw word at its place; the value at a place in
another file is null.
"""
import json
import math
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


def single(value):
    """The value rounded to single precision (exact products and sums of singles round once)."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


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


# .bdae documents. Every field a u32 unless stated. A reference must be listed in the offset
# table and is mapped as the BRES rules say; a string is a reference to the characters of a
# string record (u32 length before them, a terminating zero after); a vector is a count and a
# reference to that many consecutive records; indices are printed as the signed numbers stored.
BDAE_VALUE = {0: "b", 1: "B", 2: "h", 3: "H", 4: "i", 5: "I", 6: "f"}
# Bytes of one element of a parameter's value, by kind (kind 12: an s32 image index).
BDAE_PARAM_SIZE = {0: 4, 1: 8, 2: 12, 3: 16, 4: 4, 5: 8, 6: 12, 7: 16, 8: 16, 9: 36, 10: 64,
                   11: 4, 12: 4, 13: 4, 14: 4, 15: 4, 16: 16, 17: 4, 18: 0, 19: 0, 20: 8}
BDAE_LIBRARIES = (("animations", 20, 40), ("clips", 32, 12), ("cameras", 40, 28),
                  ("lights", 48, 24), ("images", 56, 20), ("effects", 64, 116),
                  ("materials", 72, 64), ("geometries", 80, 16), ("controllers", 88, 12),
                  ("emitters", 96, 144), ("forces", 104, 16), ("visual_scenes", 112, 16))
# Key times: frame numbers at 30 a second (u8, u16) or milliseconds (s32); a frame lasts the
# single-precision 1000 / 30.
BDAE_FRAME_TIMES = (1, 3)
BDAE_MS_TIMES = 4
BDAE_FRAME_MS = struct.unpack("<f", struct.pack("<I", 0x42055555))[0]
# The value type of quantised key values by encoding (2: floats); channels that read no
# quantisation store floats or a colour's bytes.
BDAE_KEY_STORAGE = {0: 0, 1: 2, 2: 6}
BDAE_KEY_STORAGE_PLAIN = (6, 1)
# Emitter record: (offset, name, struct format) of each field; the shape, direction and spin
# axis are references to float blocks, the blocks' lengths by the type fields before them.
BDAE_EMITTER_FIELDS = (
    (8, "type", "i"), (24, "max_particles", "i"), (32, "birth_rate", "f"), (40, "life", "f"),
    (44, "life_variation", "f"), (48, "target_size", "f"), (52, "size_variation", "f"),
    (56, "size_growth_time", "f"), (60, "size_fade_time", "f"), (64, "speed", "f"),
    (68, "speed_variation", "f"), (72, "direction_type", "i"), (92, "anim_offset", "f"),
    (96, "anim_offset_variation", "f"), (100, "anim_key_mapping_type", "i"),
    (104, "anim_length", "f"), (108, "anim_length_variation", "f"),
    (112, "anim_scale_multiplier", "f"), (116, "anim_scale_multiplier_variation", "f"),
    (120, "spin_time", "f"), (124, "spin_variation", "f"), (128, "spin_phase", "f"),
    (132, "spin_phase_variation", "f"), (136, "spin_axis_type", "i"))
BDAE_EMITTER_UNREAD = ((4, 4), (16, 8), (28, 4), (36, 4), (80, 12))
BDAE_EMITTER_SHAPE = {0: 3, 1: 1, 2: 2}  # box {depth, width, height}, sphere, cylinder
BDAE_EMITTER_DIRECTION = {1: 4, 2: 2}
BDAE_EMITTER_SPIN_AXIS = {1: 4}
# Force parameters by kind, in file order; the format of each (the types are s32).
BDAE_FORCE_VALUES = {0: "ffi", 1: "ffifff", 2: "fffffff"}
BDAE_PROFILES = (8, 32, 60, 88)
BDAE_INPUT_LISTS = (20, 28, 36, 44)


def bdae_default_size(channel_type):
    """Bytes of an animation's default value: the track's full value (the rotation axis for the
    angle channels 6-9)."""
    if 1 <= channel_type <= 13:
        return 12
    if channel_type in (16, 62):
        return 4
    if 63 <= channel_type <= 67:
        return 20
    return 0


class Bdae:
    def __init__(self, data):
        self.bres = Bres(data)
        self.data = data
        self.listed = set()
        for j in range(1, self.bres.header["count"]):
            place, position = self.bres.resolve(u32(data, 48 + 4 * j))
            if position is None:
                continue
            if position % 4 or position + 4 > self.bres.block_end(position):
                raise ValueError("entry %d: place %s:%d is not a word of its block" %
                                 (j, place[0], place[1]))
            self.listed.add(position)
        self.nodes = set()

    def u32(self, at):
        return u32(self.data, at)

    def s32(self, at):
        return struct.unpack_from("<i", self.data, at)[0]

    def floats(self, at, count):
        return list(struct.unpack_from("<%df" % count, self.data, at))

    def target(self, at, size, block):
        """The position a reference at `at` names, with `size` bytes there in `block`."""
        value = self.u32(at)
        if value == 0:
            return None
        if at not in self.listed:
            raise ValueError("the reference at %d is not listed" % at)
        place, position = self.bres.resolve(value)
        if position is None:
            raise ValueError("the reference at %d points into %s" % (at, place[0]))
        if place[0] not in block:
            raise ValueError("the reference at %d points into the %s, not the %s" %
                             (at, place[0], block[0]))
        if position % 4 and size > 0:
            raise ValueError("the reference at %d points at %d, not 4-aligned" % (at, position))
        if position + size > self.bres.block_end(position):
            raise ValueError("%d bytes at %d (from the reference at %d) pass their block" %
                             (size, position, at))
        return position

    def record(self, at, size):
        return self.target(at, size, ("main",))

    def tail(self, at, size):
        return self.target(at, size, ("tail",))

    def string(self, at):
        position = self.target(at, 0, ("main",))
        if position is None:
            return None
        if position % 4 or position < self.bres.table_end + 4:
            raise ValueError("the string at %d lies at %d, not after its length" % (at, position))
        length = self.u32(position - 4)
        end = position + length
        if end >= self.bres.block_end(position) or self.data[end] != 0:
            raise ValueError("the string at %d (%d bytes) has no terminator in its block" %
                             (at, length))
        return text(self.data[position:end])

    def vector(self, at, size):
        """The positions of the records of the vector at `at`."""
        count = self.u32(at)
        if count == 0:
            return []
        if count * size > len(self.data):
            raise ValueError("the vector at %d holds %d records of %d bytes, past the file" %
                             (at, count, size))
        array = self.record(at + 4, count * size)
        if array is None:
            raise ValueError("the vector at %d of %d records has no array" % (at, count))
        return [array + i * size for i in range(count)]

    def values(self, at, value_type, count, block):
        """`count` numbers of a value type, referenced from `at`; raw type codes give null."""
        if value_type not in BDAE_VALUE or count == 0:
            return None if count else []
        fmt = "<%d%s" % (count, BDAE_VALUE[value_type])
        position = self.target(at, struct.calcsize(fmt), block)
        if position is None:
            raise ValueError("the data of %d values at %d is missing" % (count, at))
        return list(struct.unpack_from(fmt, self.data, position))

    def animation(self, at, frame_names=False):
        sources = []
        for k, s in enumerate(self.vector_of(at + 4, at + 8, 16)):
            value_type, components, keys = self.u32(s), self.u32(s + 4), self.u32(s + 8)
            if frame_names and k == 2:
                data = [self.string(n) for n in self.vector_of(s + 8, s + 12, 4)]
            else:
                data = self.values(s + 12, value_type, keys * components, ("main",))
            sources.append({"type": value_type, "components": components, "keys": keys,
                            "data": data})
        samplers = [{"interpolation": self.u32(s), "input": self.s32(s + 4),
                     "output": self.s32(s + 8), "optional": [self.s32(s + 12), self.s32(s + 16)]}
                    for s in self.vector_of(at + 12, at + 16, 20)]
        channels = []
        for c in self.vector_of(at + 20, at + 24, 16):
            channel_type = self.u32(c + 8)
            named = 62 <= channel_type <= 67
            channels.append({"target": self.string(c + 4), "type": channel_type,
                             "parameter": self.string(c + 12) if named else self.u32(c + 12)})
        # A list's own animation has no id.
        out = {} if frame_names else {"id": self.string(at)}
        out.update({"sources": sources, "samplers": samplers, "channels": channels,
                    "track": self.u32(at + 28)})
        defaults = self.record(at + 32, 12)
        if defaults is not None:
            size = bdae_default_size(channels[0]["type"]) if channels else 0
            value = self.record(defaults + 8, size)
            defaults = {"mask": self.u32(defaults), "count": self.s32(defaults + 4),
                        "value": None if value is None else list(self.data[value:value + size])}
        out["defaults"] = defaults
        quantisation = self.record(at + 36, 12)
        if quantisation is not None:
            output = samplers[0]["output"] if samplers else -1
            if not 0 <= output < len(sources):
                raise ValueError("the quantised animation at %d has no output source" % at)
            n = sources[output]["components"]
            quantisation = {"encoding": self.u32(quantisation),
                            "scale": self.float_list(quantisation + 4, n),
                            "offset": self.float_list(quantisation + 8, n)}
        out["quantisation"] = quantisation
        if not frame_names:
            out["keys"] = self.keys(at, out)
        return out

    def keys(self, at, animation):
        """Sampler 0's key times in milliseconds and its values per key, dequantised; null when
        sampler 0 does not name its two sources."""
        sources, samplers = animation["sources"], animation["samplers"]
        if not samplers or not all(0 <= samplers[0][k] < len(sources)
                                   for k in ("input", "output")):
            return None
        times, values = sources[samplers[0]["input"]], sources[samplers[0]["output"]]
        if times["type"] not in BDAE_FRAME_TIMES + (BDAE_MS_TIMES,) or times["components"] != 1:
            raise ValueError("the key times of the animation at %d are of type %d, %d a key, not "
                             "one u8, u16 or s32" % (at, times["type"], times["components"]))
        if values["keys"] != times["keys"]:
            raise ValueError("the animation at %d has %d key times for %d keys" %
                             (at, times["keys"], values["keys"]))
        if not 1 <= values["components"] <= 4:
            raise ValueError("the animation at %d has %d values a key, not 1 to 4" %
                             (at, values["components"]))
        if times["type"] == BDAE_MS_TIMES:
            ms = times["data"]
        else:
            ms = [int(single(k * BDAE_FRAME_MS)) for k in times["data"]]
        channels, quantisation = animation["channels"], animation["quantisation"]
        # Only the node transform channels read the quantisation record; the others store
        # floats or a colour's bytes.
        encoding = 2
        if channels and 1 <= channels[0]["type"] <= 13:
            if quantisation is not None:
                encoding = quantisation["encoding"]
            if encoding not in BDAE_KEY_STORAGE:
                raise ValueError("the animation at %d has quantisation encoding %d, not 0, 1 or 2" %
                                 (at, encoding))
            stored = (BDAE_KEY_STORAGE[encoding],)
        else:
            stored = BDAE_KEY_STORAGE_PLAIN
        if values["type"] not in stored:
            raise ValueError("the animation at %d stores its values as type %d, not %s" %
                             (at, values["type"], " or ".join(str(t) for t in stored)))
        n = values["components"]
        data = values["data"]
        if encoding != 2:
            if quantisation["scale"] is None or quantisation["offset"] is None:
                raise ValueError("the quantisation of the animation at %d has no scale or "
                                 "offset" % at)
            scale, offset = quantisation["scale"], quantisation["offset"]
            # The product is rounded to single precision before the offset is added.
            data = [single(single(v * scale[i % n]) + offset[i % n]) for i, v in enumerate(data)]
        if not all(math.isfinite(v) for v in data):
            raise ValueError("the animation at %d has a key value that is not a finite number" %
                             at)
        return {"times": ms, "values": [data[k:k + n] for k in range(0, len(data), n)]}

    def events(self, at):
        """The events track referenced from `at`, null without one: the key-time type code, the
        key times as stored (null for a type code other than 1, 3 and 4), one list of names a list
        record (a null name is null). Negative counts stop the reader."""
        track = self.record(at, 24)
        if track is None:
            return None
        self.zeros("events track", track, (4, 4))
        key_type, keys, lists = self.s32(track), self.s32(track + 8), self.s32(track + 16)
        for what, n in (("keys", keys), ("lists", lists)):
            if n < 0:
                raise ValueError("the events track at %d has %d %s" % (track, n, what))
        if key_type in BDAE_FRAME_TIMES + (BDAE_MS_TIMES,):
            times = self.values(track + 12, key_type, keys, ("main",))
        else:
            times = None
        names = []
        for entry in self.vector_of_count(lists, track + 20, 8):
            n = self.s32(entry)
            if n < 0:
                raise ValueError("the event list at %d has %d names" % (entry, n))
            names.append([self.string(r) for r in self.vector_of_count(n, entry + 4, 4)])
        return {"type": key_type, "keys": times, "lists": names}

    def vector_of(self, count_at, ref_at, size):
        """A count and a reference that are not side by side."""
        return self.vector_of_count(self.u32(count_at), ref_at, size)

    def vector_of_count(self, count, ref_at, size):
        """`count` records of `size` bytes at the reference at `ref_at`."""
        if count == 0:
            return []
        if count * size > len(self.data):
            raise ValueError("%d records of %d bytes at %d pass the file" % (count, size, ref_at))
        array = self.record(ref_at, count * size)
        if array is None:
            raise ValueError("%d records at %d have no array" % (count, ref_at))
        return [array + i * size for i in range(count)]

    def float_list(self, at, count):
        position = self.record(at, 4 * count)
        return None if position is None else self.floats(position, count)

    def image(self, at):
        out = {"id": self.string(at), "file": self.string(at + 8), "list": self.u32(at + 12),
               "frames": None}
        if out["list"] == 1:
            ifl = self.record(at + 16, 44)
            if ifl is None:
                raise ValueError("the image file list at %d has no record" % at)
            out["frames"] = self.animation(ifl + 4, frame_names=True)
        elif self.u32(at + 16):
            raise ValueError("the plain image at %d has a texture slot" % at)
        return out

    def float_block(self, at, count):
        """`count` floats referenced from `at` (none when the type reads none); null when the
        reference is."""
        if not count:
            return None if self.u32(at) == 0 else self.float_list(at, 0)
        return self.float_list(at, count)

    def emitter(self, at):
        """The fields by name; the float blocks as long as their types say (a type that reads
        none shows an empty list when its reference is set, null when not)."""
        self.zeros("emitter", at, *BDAE_EMITTER_UNREAD)
        out = {"id": self.string(at)}
        for offset, name, fmt in BDAE_EMITTER_FIELDS:
            out[name] = struct.unpack_from("<" + fmt, self.data, at + offset)[0]
        out["shape"] = self.float_block(at + 12, BDAE_EMITTER_SHAPE.get(out["type"], 0))
        out["direction"] = self.float_block(
            at + 76, BDAE_EMITTER_DIRECTION.get(out["direction_type"], 0))
        out["spin_axis"] = self.float_block(
            at + 140, BDAE_EMITTER_SPIN_AXIS.get(out["spin_axis_type"], 0))
        return out

    def force(self, at):
        """Kind 0 gravity, 1 wind, 2 deflector with their values in file order; null values for
        another kind or without a block."""
        self.zeros("force", at, (4, 4))
        kind = self.u32(at + 8)
        fmt = BDAE_FORCE_VALUES.get(kind)
        values = None
        if fmt is not None:
            position = self.record(at + 12, 4 * len(fmt))
            if position is not None:
                values = list(struct.unpack_from("<" + fmt, self.data, position))
        return {"id": self.string(at), "kind": kind, "parameters": values}

    def zeros(self, what, at, *spans):
        """Checks that the (offset, size) spans of a record hold only zeros."""
        for offset, size in spans:
            if any(self.data[at + offset:at + offset + size]):
                raise ValueError("the %s at %d has bytes set at %d" % (what, at, offset))

    def instance(self, entry):
        """Geometries and controllers carry instance materials and the node's rendering layer; a
        modular skin (kind 11) its categories instead of a URL."""
        kind = self.u32(entry)
        mesh = kind in (2, 3, 9)
        size = 32 if kind == 9 else 24 if mesh else 12 if kind == 11 else 8
        record = self.record(entry + 4, size)
        if record is None:
            raise ValueError("the instance entry at %d has no record" % entry)
        if kind == 11:
            return dict({"kind": kind}, **self.modular_skin(record))
        if not mesh:
            return {"kind": kind, "url": self.string(record + 4)}
        out = dict({"kind": kind}, **self.mesh_instance(record))
        if kind == 9:
            out["forces"] = [self.string(r) for r in self.vector(record + 24, 4)]
        return out

    def mesh_instance(self, record):
        self.zeros("instance", record, (8, 4))
        return {"url": self.string(record + 4), "file": self.string(record),
                "materials": [self.instance_material(m) for m in self.vector(record + 12, 60)],
                "layer": self.u32(record + 20)}

    def modular_skin(self, record):
        """C categories and E extra slots, whose defaults are C + E category records: name,
        default module name, modules (a zero word, then a controller instance)."""
        categories, extra = self.u32(record), self.u32(record + 8)
        out = []
        for c in self.vector_of_count(categories + extra, record + 4, 16):
            modules = []
            for m in self.vector(c + 8, 8):
                self.zeros("module", m, (0, 4))
                instance = self.record(m + 4, 24)
                if instance is None:
                    raise ValueError("the module at %d has no controller instance" % m)
                modules.append(self.mesh_instance(instance))
            out.append({"name": self.string(c), "default": self.string(c + 4),
                        "modules": modules})
        return {"category_count": categories, "extra_slots": extra, "categories": out}

    def instance_material(self, at):
        """The four vertex-input lists in the record's order: each entry is a technique and, per
        pass, the vertex attribute of each input."""
        self.zeros("instance material", at, (12, 8), (52, 8))
        inputs = []
        for offset in BDAE_INPUT_LISTS:
            entries = []
            for e in self.vector(at + offset, 12):
                passes = []
                for p in self.vector_of(e + 4, e + 8, 12):
                    self.zeros("vertex-input pass", p, (0, 4))
                    n = self.u32(p + 4)
                    attributes = self.record(p + 8, n) if n else None
                    if n and attributes is None:
                        raise ValueError("the vertex-input pass at %d has no attributes" % p)
                    passes.append([] if n == 0 else list(self.data[attributes:attributes + n]))
                entries.append({"technique": self.string(e), "passes": passes})
            inputs.append(entries)
        return {"file": self.string(at), "url": self.string(at + 4), "index": self.s32(at + 8),
                "inputs": inputs}

    def node(self, at):
        if at in self.nodes:
            raise ValueError("the node tree loops back to the node at %d" % at)
        self.nodes.add(at)
        user = self.record(at + 72, 4)
        return {"id": self.string(at), "name": self.string(at + 4),
                "scope_id": self.string(at + 8), "position": self.floats(at + 12, 3),
                "rotation": self.floats(at + 24, 4), "scale": self.floats(at + 40, 3),
                "visible": self.u32(at + 52),
                "children": [self.node(c) for c in self.vector(at + 56, 80)],
                "instances": [self.instance(e) for e in self.vector(at + 64, 8)],
                "user_data": None if user is None else self.string(user),
                "billboard": self.billboard(at + 76)}

    def billboard(self, at):
        """Mode, facing, then the front and axis vectors; null for a node that is no billboard."""
        record = self.record(at, 32)
        if record is None:
            return None
        return {"mode": self.u32(record), "facing": self.u32(record + 4),
                "front": self.floats(record + 8, 3), "axis": self.floats(record + 20, 3)}

    def light(self, at):
        """Kind 0 ambient, 1 point, 2 spot, 3 directional; the extras are the attenuation (three
        floats), for a spot also the cone angle and the falloff; null without extras."""
        kind = self.u32(at + 8)
        spot = kind == 2
        extras = self.record(at + 20, 20 if spot else 12)
        if extras is not None:
            floats = self.floats(extras, 5 if spot else 3)
            extras = {"attenuation": floats[:3]}
            if spot:
                extras.update({"cone": floats[3], "falloff": floats[4]})
        return {"id": self.string(at), "kind": kind, "colour": list(self.data[at + 12:at + 16]),
                "intensity": self.floats(at + 16, 1)[0], "extras": extras}

    def camera(self, at):
        """The field of view in degrees (perspective) or the magnification (orthographic) is
        "fov_mag"; the target is the URL of the node to look at, or null."""
        fov_mag, aspect, near, far = self.floats(at + 8, 4)
        return {"id": self.string(at), "orthographic": self.u32(at + 4), "fov_mag": fov_mag,
                "aspect": aspect, "near": near, "far": far, "target": self.string(at + 24)}

    def mesh(self, at):
        interleaved, count = self.u32(at), self.u32(at + 4)
        out = {"interleaved": interleaved, "count": count, "box": self.floats(at + 20, 6)}
        if interleaved:
            vertices = self.record(at + 8, 44)
            if vertices is None:
                raise ValueError("the interleaved mesh at %d has no vertex record" % at)
            stride = self.u32(vertices)
            attributes = []
            for a in self.vector(vertices + 4, 12):
                offset, value_type, components = struct.unpack_from("<HBB", self.data, a + 4)
                if value_type not in BDAE_VALUE:
                    raise ValueError("attribute at %d: value type %d" % (a, value_type))
                size = struct.calcsize(BDAE_VALUE[value_type])
                if offset + size * components > stride:
                    raise ValueError("attribute at %d passes the stride %d" % (a, stride))
                dequantisation = self.float_list(a + 8, 6)
                attributes.append({"attribute": self.u32(a), "offset": offset,
                                   "type": value_type, "components": components,
                                   "dequantisation": dequantisation})
            data = self.tail(vertices + 36, count * stride)
            if data is None and count * stride:
                raise ValueError("the interleaved mesh at %d has no vertex data" % at)
            for a in attributes:
                fmt = "<%d%s" % (a["components"], BDAE_VALUE[a["type"]])
                a["data"] = [v for k in range(count) for v in
                             struct.unpack_from(fmt, self.data, data + k * stride + a["offset"])]
            out["vertices"] = {"stride": stride, "attributes": attributes,
                               "slot": self.u32(vertices + 40)}
        else:
            out["streams"] = [{"type": self.u32(s), "components": self.u32(s + 4),
                               "values": self.u32(s + 8),
                               "data": self.values(s + 12, self.u32(s), self.u32(s + 8),
                                                   ("tail",)),
                               "slot": self.u32(s + 16)}
                              for s in self.vector_of(at + 4, at + 8, 20)]
        buffers = []
        for b in self.vector(at + 12, 44):
            last = self.u32(b + 20)
            buffers.append({"primitive": self.u32(b),
                            "sources": list(struct.unpack_from("<12b", self.data, b + 4)),
                            "first": self.u32(b + 16), "last": last,
                            "indices": self.values(b + 36, 5 if last >= 65536 else 3,
                                                   self.u32(b + 24), ("tail",)),
                            "slot": self.u32(b + 40)})
        out["buffers"] = buffers
        return out

    def geometry(self, at):
        kind = self.u32(at + 8)
        mesh = self.record(at + 12, 44)
        return {"id": self.string(at), "kind": kind,
                "mesh": None if mesh is None else self.mesh(mesh)}

    def controller(self, at):
        kind = self.u32(at)
        out = {"kind": kind, "id": self.string(at + 4)}
        if kind == 1:
            morph = self.record(at + 8, 32)
            if morph is None:
                raise ValueError("the morph controller at %d has no record" % at)
            n = self.u32(morph + 16)
            targets = self.record(morph + 20, 4 * n) if n else None
            out["morph"] = {"source": self.string(morph), "method": self.u32(morph + 4),
                            "targets": [] if targets is None else
                            list(struct.unpack_from("<%di" % n, self.data, targets)),
                            "weights": self.float_list(morph + 28, n) if n else []}
        elif kind == 0:
            skin = self.record(at + 8, 148)
            if skin is None:
                raise ValueError("the skin controller at %d has no record" % at)
            out["skin"] = self.skin(skin)
        return out

    def skin(self, at):
        self.zeros("skin", at, (8, 8), (80, 32), (124, 4), (140, 4), (145, 3))
        joints = self.u32(at + 116)
        matrices = self.u32(at)
        boxes = self.u32(at + 132)
        influences = self.data[at + 144]
        if matrices != joints:
            raise ValueError("the skin at %d has %d inverse bind matrices for %d joints" %
                             (at, matrices, joints))
        if boxes not in (0, joints):
            raise ValueError("the skin at %d has %d joint boxes for %d joints" %
                             (at, boxes, joints))
        if not 1 <= influences <= 4:
            raise ValueError("the skin at %d has %d maximum influences, not 1 to 4" %
                             (at, influences))
        return {"inverse_binds": [self.floats(m, 16) for m in self.vector(at, 64)],
                "bind_shape": self.floats(at + 16, 16),
                "source": self.string(at + 112),
                "joints": [self.string(j) for j in self.vector_of(at + 116, at + 120, 4)],
                "boxes": [self.floats(b, 6) for b in self.vector_of(at + 132, at + 136, 24)],
                "max_influences": influences,
                "influences": at + 128}

    def influences(self, skin, vertices):
        """Replaces the reference to the influence records with the records, one per source
        vertex: joint index bytes, then the weights."""
        size = 4 * (skin["max_influences"] + 1)
        position = self.record(skin["influences"], size * vertices)
        if position is None:
            if vertices:
                raise ValueError("the skin of %d vertices has no influence records" % vertices)
            skin["influences"] = []
            return
        skin["influences"] = [
            {"joints": list(self.data[v:v + 4]),
             "weights": self.floats(v + 4, skin["max_influences"])}
            for v in range(position, position + size * vertices, size)]

    def parameter(self, at, kind_at, effect):
        kind = self.u32(at + kind_at)
        count_at = self.record(at + 16, 4)
        elements = None if count_at is None else self.u32(count_at)
        size = BDAE_PARAM_SIZE.get(kind, 0) * (elements or 0)
        if kind == 20:
            size = 8
        value = self.record(at + 20, size)
        if value is not None and kind == 12:
            value = list(struct.unpack_from("<%di" % elements, self.data, value))
        elif value is not None and kind == 17:
            value = [self.string(value + 4 * i) for i in range(elements or 0)]
        elif value is not None and kind == 20:
            self.zeros("technique selection", value, (0, 4))
            value = self.string(value + 4)
        elif value is not None:
            value = list(self.data[value:value + size])
        out = {"name": self.string(at), "kind": kind, "elements": elements, "value": value}
        if effect:
            out["shader_type"] = self.u32(at + 8)
            out["dimensions"] = self.u32(at + 12)
        return out

    def render_state(self, at):
        return list(struct.unpack_from("<19I", self.data, at))

    def fixed_pass(self, at):
        """The vertex-state word, the fragment state and the render state as words; bindings
        by shader parameter type (255 none), occurrence, effect parameter and stage."""
        self.zeros("fixed pass", at, (0, 4))
        bindings = [dict(zip(("shader_type", "occurrence", "parameter", "stage"),
                             struct.unpack_from("<4H", self.data, b)))
                    for b in self.vector(at + 152, 8)]
        return {"vertex_state": self.u32(at + 4),
                "fragment_state": list(struct.unpack_from("<17I", self.data, at + 8)),
                "render_state": self.render_state(at + 76), "bindings": bindings}

    def programmable_pass(self, at):
        """The shader files and the texts put before them (null when absent), the render state;
        bindings by symbol, effect parameter and stage."""
        self.zeros("programmable pass", at, (0, 4), (8, 4), (20, 4), (104, 4))
        bindings = []
        for b in self.vector(at + 108, 12):
            self.zeros("shader binding", b, (4, 2))
            bindings.append({"symbol": self.string(b),
                             "parameter": struct.unpack_from("<H", self.data, b + 6)[0],
                             "stage": self.u32(b + 8)})
        return {"vertex_file": self.string(at + 4), "vertex_text": self.string(at + 12),
                "fragment_file": self.string(at + 16), "fragment_text": self.string(at + 24),
                "render_state": self.render_state(at + 28), "bindings": bindings}

    def technique(self, at, profile):
        """Profile 0 has fixed passes, profile 1 programmable ones, the others none."""
        readers = {0: (160, self.fixed_pass), 1: (116, self.programmable_pass)}
        if profile not in readers:
            if self.u32(at + 4) or self.u32(at + 8):
                raise ValueError("the technique at %d of profile %d has passes" % (at, profile))
            return {"name": self.string(at), "passes": []}
        size, read = readers[profile]
        return {"name": self.string(at),
                "passes": [read(p) for p in self.vector_of(at + 4, at + 8, size)]}

    def effect(self, at):
        profiles = []
        for k, p in enumerate(BDAE_PROFILES):
            profiles.append({
                "techniques": [self.technique(t, k) for t in self.vector(at + p, 12)],
                "params": [self.parameter(n, 4, True) for n in self.vector(at + p + 8, 24)]})
        return {"id": self.string(at), "profiles": profiles}

    def material(self, at):
        return {"id": self.string(at), "effect_file": self.string(at + 8),
                "effect_url": self.string(at + 12), "effect": self.s32(at + 24),
                "settings": [self.parameter(s, 8, False) for s in self.vector(at + 16, 24)],
                "images": [self.s32(at + 36), self.s32(at + 40)]}

    def read(self):
        root = self.bres.header["root"]
        if root == 0:
            raise ValueError("no root record")
        root = self.target(32, 152, ("main",))
        readers = {"animations": self.animation, "images": self.image,
                   "effects": self.effect, "materials": self.material,
                   "geometries": self.geometry, "controllers": self.controller,
                   "clips": lambda at: {"id": self.string(at), "start": self.s32(at + 4),
                                        "end": self.s32(at + 8)},
                   "lights": self.light, "cameras": self.camera,
                   "emitters": self.emitter, "forces": self.force,
                   "visual_scenes": lambda at: {
                       "id": self.string(at), "name": self.string(at + 4),
                       "nodes": [self.node(n) for n in self.vector(at + 8, 80)]}}
        out = {"version": self.string(root), "linked": self.u32(root + 4),
               "up_axis": self.u32(root + 8), "processed": self.u32(root + 12),
               "animation_flag": self.u32(root + 16), "events_track": self.events(root + 28)}
        for name, at, size in BDAE_LIBRARIES:
            out[name] = [readers[name](record) for record in self.vector(root + at, size)]
        out["scene"] = [self.instance(e) for e in self.vector(root + 144, 8)]
        # A skin has an influence record per vertex of its source geometry, or of the base of
        # the morph it deforms (followed through morphs over morphs, a loop ending nowhere).
        counts = {"#" + g["id"]: vertex_count(g["mesh"]) for g in out["geometries"]
                  if g["id"] is not None and g["mesh"] is not None}
        morphs = {"#" + c["id"]: c["morph"]["source"] for c in out["controllers"]
                  if c.get("morph") is not None and c["id"] is not None}
        for url in morphs:
            source, seen = morphs[url], {url}
            while source in morphs and source not in seen:
                seen.add(source)
                source = morphs[source]
            if source in counts:
                counts[url] = counts[source]
        for c in out["controllers"]:
            skin = c.get("skin")
            if skin is None:
                continue
            if skin["source"] not in counts:
                if self.u32(skin["influences"]) == 0:
                    skin["influences"] = []
                    continue
                raise ValueError("the skin %s has no source geometry %s" %
                                 (c["id"], skin["source"]))
            self.influences(skin, counts[skin["source"]])
        out["dependency"] = self.bres.dependency()
        out["origin"] = self.bres.header["origin"]
        return out


def vertex_count(mesh):
    """Vertices of a mesh: counted in an interleaved one, those of the first stream otherwise."""
    if mesh["interleaved"]:
        return mesh["count"]
    streams = mesh["streams"]
    if not streams or not streams[0]["components"]:
        return 0
    return streams[0]["values"] // streams[0]["components"]


def read_bdae(data):
    """The document as JSON: the root's fields, each library as a list of its records (fields by
    name, references followed, indices as stored), the scene's instances, the dependency name and
    the origin. Vertex streams, attributes and indices are lists of numbers; parameter values are
    bytes (kind 12: image indices); a default value is as many bytes as the first channel's
    track value holds (3 floats for types 1-13, the axis for the angle types 6-9, a colour for 16
    and 62, 5 floats for 63-67).
    A light parameter's value is its URLs, a technique selection's value the technique name.
    An emitter has its fields by name and its shape, direction and spin-axis floats, as many as
    its emitter, direction and spin-axis types read (null without a block, empty when the type
    reads none); a force its kind and its values in file order (the gravity's and the wind's type
    an int; null for another kind or without a block). An emitter instance (kind 9) carries what
    a geometry instance does and the URLs of its forces.
    The events track is null or its key-time type code, key times as stored and lists of names.
    Each animation also has "keys": sampler 0's key times in milliseconds and its output values,
    a list per key, dequantised in single precision; animations that cannot be played that way
    (key times or values of another type, other counts, an unknown encoding) stop the reader."""
    return Bdae(data).read()


SPRITE_TABLES = ("images", "modules", "rects", "frames", "fmodules", "anims", "aframes")
SPRITE_COUNTS = ("numImages", "numModules", "numRects", "numFrames", "numFModules", "numAnims",
                 "numAFrames")
# Per table: the record's struct format (without the byte order), its size and the dump's
# names of its fields.
SPRITE_RECORDS = {
    "images": ("iiiii", 20, "img", ("width", "height", "palCount", "palettes", "data")),
    "modules": ("BBhhhh", 10, "mod", ("type", "image", "x", "y", "width", "height")),
    "rects": ("iiii", 16, "rect", ("left", "right", "top", "bottom")),
    "frames": ("hhiiiihhi", 28, "frame",
               ("numFModules", "numRects", "rcBound.left", "rcBound.right", "rcBound.top",
                "rcBound.bottom", "startFModule", "startRect", "desc")),
    "fmodules": ("HhhBB", 8, "fmod", ("moduleIndex", "ox", "oy", "palette", "flags")),
    "anims": ("hhii", 12, "anim", ("numFrames", "startFrame", "duration", "desc")),
    "aframes": ("HHhhB", 9, "aframe", ("frame", "time", "ox", "oy", "flags")),
}
SPRITE_HEADER_SIZE = 56
SPRITE_PALETTE_SIZE = 8


def sprite_block(data, at, size, what):
    if at < 0 or size < 0 or at + size > len(data):
        raise ValueError("%s: %d bytes at %d pass the end (%d)" % (what, size, at, len(data)))
    return data[at:at + size]


def sprite_name(data, at, what):
    if at < 0 or at >= len(data):
        raise ValueError("%s: name at %d outside the file (%d)" % (what, at, len(data)))
    end = data.find(b"\0", at)
    if end < 0:
        raise ValueError("%s: the name at %d has no terminator" % (what, at))
    return text(data[at:end])


def read_sprite(data):
    """Every record of a sprite file, in either byte order (the first int32, signed and read
    little-endian, above 0xFFFE: big-endian). Records are dicts keyed by the names of the sprite's dump
    ("mod.x", "frame.rcBound.left", "fmod.flags" ...), in the record's field order; the header's
    keys are "sprite.numImages" ... "sprite.aframes". Each image also has its palettes
    ({"pal.colorCount", "pal.colors", "colours": [...]}) and "indices" (hex, by rows); frames and
    animations have "name", the text their desc points at. Indices into other tables are shown
    as stored, not checked; a table, palette, image or name outside the file stops the reader."""
    first = struct.unpack_from("<i", sprite_block(data, 0, SPRITE_HEADER_SIZE, "header"), 0)[0]
    order = ">" if first > 0xFFFE else "<"
    values = struct.unpack_from(order + "14i", data, 0)
    header = {}
    for k, name in enumerate(SPRITE_COUNTS + SPRITE_TABLES):
        header["sprite." + name] = values[k]
    result = {"byteOrder": "big" if order == ">" else "little", "header": header}
    for t, table in enumerate(SPRITE_TABLES):
        fmt, size, prefix, fields = SPRITE_RECORDS[table]
        count, at = values[t], values[7 + t]
        if count < 0:
            raise ValueError("%d %s" % (count, table))
        block = sprite_block(data, at, count * size, table)
        records = []
        for i in range(count):
            record = {}
            for name, value in zip(fields, struct.unpack_from(order + fmt, block, i * size)):
                record[prefix + "." + name] = value
            records.append(record)
        result[table] = records
    for i, image in enumerate(result["images"]):
        what = "image %d" % i
        if image["img.palCount"] < 0:
            raise ValueError("%s: %d palettes" % (what, image["img.palCount"]))
        palettes = sprite_block(data, image["img.palettes"],
                                image["img.palCount"] * SPRITE_PALETTE_SIZE, what + " palettes")
        image["palettes"] = []
        for p in range(image["img.palCount"]):
            count, at = struct.unpack_from(order + "ii", palettes, p * SPRITE_PALETTE_SIZE)
            if count < 0:
                raise ValueError("%s palette %d: %d colours" % (what, p, count))
            colours = sprite_block(data, at, 4 * count, "%s palette %d" % (what, p))
            image["palettes"].append({"pal.colorCount": count, "pal.colors": at,
                                      "colours": list(struct.unpack(order + "%dI" % count,
                                                                    colours))})
        width, height = image["img.width"], image["img.height"]
        if width < 0 or height < 0:
            raise ValueError("%s: %d x %d" % (what, width, height))
        image["indices"] = sprite_block(data, image["img.data"], width * height,
                                        what + " data").hex()
    for kind, prefix in (("frames", "frame"), ("anims", "anim")):
        for i, record in enumerate(result[kind]):
            record["name"] = sprite_name(data, record[prefix + ".desc"], "%s %d" % (prefix, i))
    return result


def read_spritetex(data):
    """Resource 4074: n, n sprite ids, m, m texture ids; the pairs are those below min(n, m)."""
    r = Reader(data)
    count = r.int32()
    if count < 0:
        raise ValueError("%d sprite ids" % count)
    sprites = [r.int32() for _ in range(count)]
    count = r.int32()
    if count < 0:
        raise ValueError("%d texture ids" % count)
    textures = [r.int32() for _ in range(count)]
    if r.at != len(data):
        raise ValueError("%d bytes after the ids" % (len(data) - r.at))
    return {"sprites": sprites, "textures": textures,
            "pairs": [list(pair) for pair in zip(sprites, textures)]}


def read_chartable(data):
    """A character table: 16-bit values, the first skipped; the others are the codes."""
    values = struct.unpack("<%dH" % (len(data) // 2), data[:len(data) // 2 * 2])
    return {"codes": list(values[1:]), "trailing": len(data) % 2}


def read_graph(data, tail=0):
    """A state graph: the count, then the records (common part, then `tail` raw bytes)."""
    r = Reader(data)
    count = r.int32()
    if count < 0:
        raise ValueError("state count %d" % count)
    states = []
    for _ in range(count):
        state_type = r.int32()
        sub = r.int32()
        length = r.int32()
        name = text(r.take(length)) if length else None
        lists = []
        for _ in range(r.int32()):
            size = r.int32()
            lists.append(list(struct.unpack("<%di" % size, r.take(4 * size))))
        states.append({"type": state_type, "sub": sub, "name": name, "lists": lists,
                       "tail": text(r.take(tail))})
    if r.at != len(data):
        raise ValueError("%d bytes after the records" % (len(data) - r.at))
    return {"states": states}


# The common part of every HUD descriptor, in file order: (name, kind); kinds: "i" int, "b" bool
# (an int, non-zero true), "s" string (null when its length is 0), "l" list, "save" five ints.
HUD_COMMON = [
    ("type_code", "i"), ("pull_distance", "i"), ("pull_step", "i"), ("pulled_name", "s"),
    ("anchor_name", "s"), ("active", "b"), ("returns_home", "b"), ("touchable", "b"),
    ("click_sound", "i"), ("default_anim", "i"), ("default_loop", "i"), ("disable_anim", "i"),
    ("disable_loop", "i"), ("disabled", "b"), ("follows_finger", "b"), ("id", "i"),
    ("uses_click_lock", "b"), ("x_1024", "i"), ("y_1024", "i"), ("accepts_moved_finger", "b"),
    ("selection_to_children", "b"), ("automaton_graph", "i"), ("name", "s"), ("press_anim", "i"),
    ("press_loop", "i"), ("pressed_anim", "i"), ("pressed_loop", "i"), ("resets_position", "b"),
    ("save_record", "save"), ("script_parameters", "l"), ("script_instruction_ids", "l"),
    ("selected_anim", "i"), ("selected_loop", "i"), ("spare_value", "i"), ("width", "i"),
    ("height", "i"), ("sprite_id", "i"), ("text_anchor", "i"), ("font", "i"),
    ("text_string_id", "i"), ("line_spacing", "i"), ("text_max_width", "i"),
    ("text_offset_x", "i"), ("text_offset_y", "i"), ("touch_zone_width", "i"),
    ("touch_zone_height", "i"), ("visible", "b"), ("x", "i"), ("y", "i")]

HUD_PAD = [("knob_name", "s"), ("max_radius", "i"), ("dead_radius", "i")]

# The fields after the common part, by type code; "lN": a list read as records of N ints.
HUD_OWN = {
    0: [], 9: [], 10: [], 22: [], 23: [], 24: [],
    2: HUD_PAD, 3: HUD_PAD, 5: HUD_PAD,
    6: [("track_end_x", "i"), ("track_start_x", "i"), ("setting", "i")],
    7: [("trophies", "l5"), ("rows_per_page", "i"), ("locked_icon_anim", "i")],
    8: [("page_resources", "l"), ("tab_widget_ids", "l"), ("page_title_strings", "l")],
    11: [("text_beside_icon", "b"), ("refresh_hero_buttons", "b"), ("dim_screen", "b"),
         ("end_info_with_last_line", "b"), ("lines_per_page", "i"), ("plain_text_width", "i"),
         ("plain_text_x", "i"), ("plain_text_y", "i"), ("typewriter", "b")],
    12: [("weapon_description_base", "i"), ("locked_weapon_string", "i"), ("weapon_count", "i"),
         ("coin_item", "i"), ("potion_descriptions", "l"), ("potion_items", "l"),
         ("spare_1", "i"), ("spare_2", "i"), ("story_descriptions", "l"), ("story_item", "i"),
         ("story_titles", "l")],
    13: [("first_background_anim", "i"), ("collectibles", "l"), ("slots_per_page", "i"),
         ("first_anims", "l")],
    14: [("station_icon_anim", "i"), ("chapters", "l4"), ("clip_window_height", "i"),
         ("clip_window_width", "i"), ("world_map_page", "b"), ("rotating", "b"),
         ("quest_icon_anim_3", "i"), ("quest_icon_anim_4", "i"), ("exit_icon_anim_0", "i"),
         ("exit_icon_anim_1", "i"), ("world_icons", "l5"), ("regions", "l5"),
         ("icon_sprite", "i"), ("params", "l6"), ("shop_icon_anim", "i"),
         ("quest_icon_anim_1", "i"), ("quest_icon_anim_2", "i"), ("transport_icon_anim", "i"),
         ("transports", "l5"), ("transport_sprite", "i"), ("transport_touch_height", "i"),
         ("transport_touch_width", "i"), ("slide_speed", "i")],
    15: [("active_status_anim", "i"), ("failed_status_anim", "i"),
         ("finished_status_anim", "i"), ("rows_per_page", "i")],
    16: [("item_descriptions", "l"), ("item_names", "l"), ("spare_1", "i"), ("buy_label", "i"),
         ("spare_2", "i"), ("coin_item", "i"), ("first_big_image_anim", "i"), ("spare_3", "i"),
         ("spare_4", "i"), ("spare_5", "i"), ("sell_label", "i"), ("items", "l"),
         ("spare_6", "i")],
    17: [("fade_in_time", "i"), ("fade_out_time", "i"), ("message_anim", "i"),
         ("trophy_message_anim", "i"), ("trophies", "l5"), ("show_time", "i")],
    18: [("out_offset_x", "i"), ("out_offset_y", "i"), ("slide_in_when_opened", "b"),
         ("slide_out_on_choice", "b"), ("spare", "b"), ("check_main_buttons", "b"),
         ("child_out_offsets", "l2"), ("slide_speed", "i")],
    19: [("mode", "i"), ("bar_normal_anim", "i"), ("bar_low_anim", "i"),
         ("back_normal_anim", "i"), ("back_low_anim", "i"), ("low_threshold_percent", "i"),
         ("hidden_offset_x", "i"), ("hidden_offset_y", "i"), ("slide_speed", "i")],
    20: [("wide_positions", "l2"), ("station_names", "l"), ("positions", "l2")],
    21: [("target_kind", "i"), ("ball_fill_anim", "i"), ("ball_back_anim", "i"),
         ("ball_front_anim", "i"), ("ball_spacing", "i"), ("ball_sprite", "i"),
         ("balls_x", "i"), ("balls_y", "i"), ("fill_speed", "i"), ("reversed", "b"),
         ("step_hp", "i")],
    25: [("touch_scrolling", "i"), ("black_background", "i"), ("loop", "i"),
         ("text_area_offset_y", "i"), ("text_area_height", "i")],
    26: [("pages", "l4")],
}


def hud_fields(r, layout):
    out = {}
    for name, kind in layout:
        if kind == "i":
            out[name] = r.int32()
        elif kind == "b":
            out[name] = r.int32() != 0
        elif kind == "s":
            length = r.int32()
            out[name] = text(r.take(length)) if length else None
        elif kind == "save":
            out[name] = [r.int32() for _ in range(5)]
        else:
            count = r.int32()
            if count < 0:
                raise ValueError("list count %d at %d" % (count, r.at - 4))
            ints = list(struct.unpack("<%di" % count, r.take(4 * count)))
            if kind == "l":
                out[name] = ints
            else:
                per = int(kind[1:])
                out[name] = [ints[k:k + per] for k in range(0, count - count % per, per)]
    return out


def hud_node(r, depth):
    if depth > 64:
        raise ValueError("nodes nested past 64 levels at %d" % r.at)
    at = r.at
    code = struct.unpack("<i", r.data[r.at:r.at + 4])[0] if r.at + 4 <= len(r.data) else None
    if code not in HUD_OWN:
        raise ValueError("type code %r at %d builds no widget" % (code, at))
    common = hud_fields(r, HUD_COMMON)
    own = hud_fields(r, HUD_OWN[code])
    count = r.int32()
    if count < 0:
        raise ValueError("child count %d at %d" % (count, r.at - 4))
    children = [hud_node(r, depth + 1) for _ in range(count)]
    return {"common": common, "own": own, "children": children}


def read_hud(data):
    """A HUD resource: one widget node and its subtree; bytes after it are reported."""
    r = Reader(data)
    root = hud_node(r, 1)
    return {"root": root, "trailing": len(data) - r.at}


def read_hudlist(data):
    r = Reader(data)
    count = r.int32()
    if count < 0:
        raise ValueError("count %d" % count)
    ids = list(struct.unpack("<%di" % count, r.take(4 * count)))
    return {"ids": ids, "trailing": len(data) - r.at}


def main():
    readers = {"resarray": read_resarray, "strtable": read_strtable, "bres": read_bres,
               "bdae": read_bdae, "sprite": read_sprite, "spritetex": read_spritetex,
               "chartable": read_chartable, "graph": read_graph, "hud": read_hud,
               "hudlist": read_hudlist}
    arguments = sys.argv[1:]
    options = arguments[2:]
    graph_tail = len(arguments) == 3 and arguments[0] == "graph" and \
        arguments[2].startswith("tail=") and arguments[2][5:].isdigit()
    if len(arguments) < 2 or arguments[0] not in readers or \
            (options and not graph_tail and (options != ["strings"] or arguments[0] != "bres")):
        sys.stderr.write(__doc__)
        return 2
    with open(arguments[1], "rb") as f:
        data = f.read()
    try:
        if graph_tail:
            result = read_graph(data, int(arguments[2][5:]))
        else:
            result = read_bres(data, bool(options)) if options else readers[arguments[0]](data)
    except (ValueError, struct.error) as error:
        sys.stderr.write("read_data.py: %s: %s\n" % (arguments[1], error))
        return 1
    json.dump(result, sys.stdout, ensure_ascii=True, separators=(",", ":"))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
