#!/usr/bin/env python3
"""Reads the gameplay's level data and object-state saves back to JSON, independently of the kit
that wrote them.

    read_gamedata.py record <kind> <file>    one record filling the file: {field: value}
    read_gamedata.py worldlist <file>        {"count": N, "worlds": [world records]}
    read_gamedata.py roommap <file>          {"count": N, "nodes": [{"world": W, "neighbours": [...]}]}
    read_gamedata.py objectlist <file> [kinds=I:KIND,...]
    read_gamedata.py metatypes <file> [kinds=I:KIND,...]
        {"count": N, "entries": [entry], "end": null or why the entries end early,
         "trailing": bytes after the last entry}
        entry: {"at": offset of its size, "size": S, "type": T, "kind": KIND or null,
                "record": {...} or null, "unused": bytes of the size the record leaves,
                "problem": null, "unknown type" or why the record does not fit its size}
        The kind follows the type id (the object kinds; in the metatype table also 31 item and -1
        a bare header); kinds=I:KIND names the kind of entry I (attack, quest, quest_condition
        and the others). A record that needs bytes past its size, or a count or length that is
        negative, builds nothing ("record": null).
    read_gamedata.py questlist <file>        {"unread": U, "count": N, "metatypes": [...]}
    read_gamedata.py objectstate <file>      the save file: {"version": V, "used": B,
                                             "records": [state], "end": null or why}
    read_gamedata.py objectstatebody <file>  the body alone, as above without "version"
    read_gamedata.py prefixes <kind> <file>  one line for each prefix of the file, shortest
                                             first: what <kind> reads of it, or "refused"
        state: {"at": offset in the body, "id": I, "size": 16 or 28, "status": S, "flags": F,
                "position": [x, y, z] or null}
        The walk ends early at a size other than 16 and 28, at a record passing the bytes, and
        at the end of the 16,384-byte buffer (bytes beyond it are never read).

Every number is a little-endian int32 unless stated. A string is a length and that many bytes
(shown as Latin-1 text; length 0 is null); a list is a count and that many ints; a vector is
x, y, z. Only the standard library's struct is used. A file that does not hold what its counts
say (outside the entries of a list, which report their own problems) stops the reader with one
error line.
"""
import json
import struct
import sys


class Short(ValueError):
    """A read that passes the end of the bytes it may use."""


class Reader:
    def __init__(self, data, end=None):
        self.data = data
        self.at = 0
        self.end = len(data) if end is None else end

    def take(self, count):
        if count < 0:
            raise Short("negative length %d at %d" % (count, self.at))
        if self.at + count > self.end:
            raise Short("%d bytes at %d pass the end (%d)" % (count, self.at, self.end))
        chunk = self.data[self.at:self.at + count]
        self.at += count
        return chunk

    def int32(self):
        return struct.unpack("<i", self.take(4))[0]

    def float32(self):
        return struct.unpack("<f", self.take(4))[0]


def text(raw):
    return raw.decode("latin-1")


# Record layouts, field by field: (name, form) with form "i" an int, "s" a string, "l" a list,
# "v" a vector, ("n", count) count ints, or the name of another layout read in place (its fields
# are nested under the field's name).
HEADER = [("type", "i"), ("id", "i"), ("name", "s")]

BASIC = [("header", "header"), ("animator_resource", "i"), ("graph", "l"),
         ("collision_response", "i"), ("flags", "i"), ("mesh_resource", "i"), ("speed", "i"),
         ("position", "v"), ("push_level", "i"), ("radius", "i"), ("quest_range_start", "i"),
         ("quest_range_end", "i"), ("quest_index", "i"), ("hide_effect", "i"),
         ("rotation", "v"), ("scale", "v"), ("oriented_box", "i"), ("cull_distance", "i")]

CHARACTER = [("basic", "basic")] + [(name, "i") for name in (
    "ghost_hp_value", "ghost_hp_count", "ghost_money_value", "ghost_money_count")] + \
    [("attacks", "l")] + [(name, "i") for name in (
        "sight_range", "target_priority", "body_kind", "block_blow_rate", "block_effect",
        "block_fist_rate", "block_melee_rate", "block_range_rate", "knock_effect", "dead_effect",
        "resistance_1", "speed_c", "hp", "hit_effect", "resistance_2", "max_hp", "speed_a",
        "wander_radius", "speed_b", "shadow_model")] + \
    [("sub_characters", "l"), ("resistance_4", "i"), ("custom_value", "i"), ("weapons", "l")]


def ints(*names):
    return [(name, "i") for name in names]


TRIGGER_ZONE = [("basic", "basic")] + ints("zone_value", "linked_object")
LIGHT_SOURCE = [("basic", "basic")] + ints("pitch_steps", "yaw_steps")

LAYOUTS = {
    "header": HEADER,
    "basic": BASIC,
    "character": CHARACTER,
    "main_character": [("character", "character")] + ints(
        "speed_f", "speed_e", "speed_g", "speed_d", "speed_h"),
    "bomb": [("character", "character")] + ints("reach_radius"),
    "treasure": [("character", "character")] + ints(
        "reward_item", "faces_hero", "talk_button", "interaction_radius", "open_flag",
        "key_item", "talk_text"),
    "ice_demon": [("character", "character"), ("watched_light", "i"), ("ice_walls", "l"),
                  ("light_sources", "l"), ("mirrors", "l")],
    "final_boss": [("character", "character"), ("teleport_points", "l")],
    "trigger_zone": TRIGGER_ZONE,
    "camera_trigger_zone": [("zone", "trigger_zone"), ("camera_name", "s"), ("camera_id", "i")],
    "world_switcher": [("zone", "trigger_zone")] + ints("world_a", "world_b"),
    "respawn_point": [("basic", "basic"), ("value_b", "i"), ("patrol", "l")] + ints(
        "remaining_spawns", "value_c", "value_a", "metatype"),
    "jump_area": [("basic", "basic")] + ints("mode", "first_elevator", "second_elevator"),
    "dead_area": [("basic", "basic")] + ints("kills_hero"),
    "box": [("basic", "basic")] + ints("limit_max", "limit_min", "x_rail", "z_rail"),
    "light_source": LIGHT_SOURCE,
    "mirror": [("light", "light_source")] + ints("narrow_tilt"),
    "elevator": [("basic", "basic"), ("initial_floor", "i"), ("floor_offsets", "l"),
                 ("speed", "i")],
    "door": [("zone", "trigger_zone")] + ints("kept_a", "kept_b"),
    "transport": [("zone", "trigger_zone")] + ints("chapter", "object_id", "world_id"),
    "iron_chain": [("basic", "basic")] + ints(
        "second_size", "texture", "first_size", "second_speed"),
    "lighting_chain": [("basic", "basic")] + ints(
        "second_size", "texture", "first_size", "segments"),
    "weapon": [("basic", "basic")] + ints("damage_bonus", "node_index"),
    "attack": [("header", "header")] + ints(
        "kind", "fist_hit_chance", "melee_hit_chance", "range_hit_chance", "blow_power",
        "damage", "cone_angle", "angle_offset", "reach", "projectile_metatype",
        "slow_motion_on_kill", "effect_flags"),
    "item": [("header", "header"), ("values", ("n", 23))],
    "quest": [("header", "header")] + ints("money_reward", "item_reward", "giver_npc") + [
        ("giver_position", "v")] + ints("description_text", "finish_text", "main_quest") + [
        ("conditions", "l")] + ints("name_text", "prerequisite_condition", "prerequisite_quest",
                                    "visible", "time_limit"),
    "quest_condition": [("header", "header"), ("npc", "i"), ("gps_position", "v")] + ints(
        "value", "done_text", "group", "required_count", "show_gps"),
    "world": [("reserved", ("n", 5)), ("environment_map", "i"), ("camera_animations", "l"),
              ("camera_far", "i"), ("camera_near", "i"), ("camera_tracks", "l")] + ints(
        "tag", "fog_alpha", "fog_blue", "fog_density", "fog_range_second", "fog_green",
        "fog_red", "fog_range_first") + [("object_lists", "l"), ("maps", "l")] + ints(
        "fog", "reserved_2") + [("floors", "l"), ("camera_floors", "l")] + ints(
        "clear_alpha", "clear_blue", "clear_green", "clear_red", "sky_box"),
    "node": [("world", "i"), ("neighbours", "l")],
}

# Object classes by type id (6 and every id outside 0 to 29 have none).
OBJECT_KINDS = {0: "basic", 1: "basic", 2: "trigger_zone", 3: "camera_trigger_zone",
                4: "world_switcher", 5: "respawn_point", 7: "basic", 8: "jump_area",
                9: "dead_area", 10: "character", 11: "main_character", 12: "box", 13: "bomb",
                14: "mirror", 15: "light_source", 16: "treasure", 17: "elevator",
                18: "character", 19: "ice_demon", 20: "character", 21: "final_boss",
                22: "basic", 23: "door", 24: "transport", 25: "basic", 26: "basic",
                27: "iron_chain", 28: "lighting_chain", 29: "weapon"}
METATYPE_KINDS = dict(OBJECT_KINDS)
METATYPE_KINDS.update({31: "item", -1: "header"})


def read_layout(r, layout):
    record = {}
    for name, form in layout:
        if form == "i":
            record[name] = r.int32()
        elif form == "s":
            length = r.int32()
            record[name] = text(r.take(length)) if length else None
        elif form == "l":
            count = r.int32()
            if count < 0:
                raise Short("negative count %d at %d" % (count, r.at - 4))
            record[name] = list(struct.unpack("<%di" % count, r.take(4 * count)))
        elif form == "v":
            record[name] = [r.int32(), r.int32(), r.int32()]
        elif isinstance(form, tuple):
            record[name] = [r.int32() for _ in range(form[1])]
        else:
            record[name] = read_layout(r, LAYOUTS[form])
    return record


def read_record(data, kind):
    if kind not in LAYOUTS:
        raise ValueError("unknown record kind %s" % kind)
    r = Reader(data)
    record = read_layout(r, LAYOUTS[kind])
    if r.at != len(data):
        raise ValueError("%d bytes after the record" % (len(data) - r.at))
    return record


def read_entries(data, kinds, forced):
    r = Reader(data)
    count = r.int32()
    entries = []
    end = None
    if count < 0:
        end = "count %d" % count
    for index in range(max(count, 0)):
        at = r.at
        if r.at + 4 > len(data):
            end = "entry %d at %d passes the end" % (index, at)
            break
        size = r.int32()
        if size < 0 or r.at + size > len(data):
            end = "entry %d at %d has size %d" % (index, at, size)
            break
        body = r.at
        entry = {"at": at, "size": size, "type": None, "kind": None, "record": None,
                 "unused": None, "problem": None}
        if size >= 4:
            entry["type"] = struct.unpack_from("<i", data, body)[0]
        kind = forced.get(index, kinds.get(entry["type"]))
        entry["kind"] = kind
        if kind is None:
            entry["problem"] = "unknown type" if size >= 4 else "needs 4 bytes past its size"
        else:
            inner = Reader(data, body + size)
            inner.at = body
            try:
                entry["record"] = read_layout(inner, LAYOUTS[kind])
                entry["unused"] = body + size - inner.at
            except Short as short:
                entry["problem"] = str(short)
        entries.append(entry)
        r.at = body + size
    return {"count": count, "entries": entries, "end": end,
            "trailing": len(data) - r.at if end is None else None}


def parse_kinds(options):
    forced = {}
    for option in options:
        if not option.startswith("kinds="):
            raise ValueError("unknown option %s" % option)
        for pair in option[6:].split(","):
            index, _, kind = pair.partition(":")
            if not index.isdigit() or kind not in LAYOUTS:
                raise ValueError("bad kind %s" % pair)
            forced[int(index)] = kind
    return forced


def read_objectlist(data, options=()):
    return read_entries(data, OBJECT_KINDS, parse_kinds(options))


def read_metatypes(data, options=()):
    return read_entries(data, METATYPE_KINDS, parse_kinds(options))


def read_worldlist(data):
    if len(data) < 4:
        raise ValueError("no count")
    count = struct.unpack_from("<i", data, len(data) - 4)[0]
    if count < 0 or count > 30:
        raise ValueError("world count %d" % count)
    r = Reader(data, len(data) - 4)
    worlds = [read_layout(r, LAYOUTS["world"]) for _ in range(count)]
    if r.at != len(data) - 4:
        raise ValueError("%d bytes between the worlds and their count" % (len(data) - 4 - r.at))
    return {"count": count, "worlds": worlds}


def read_roommap(data):
    r = Reader(data)
    count = r.int32()
    if count < 0:
        raise ValueError("node count %d" % count)
    nodes = [read_layout(r, LAYOUTS["node"]) for _ in range(count)]
    if r.at != len(data):
        raise ValueError("%d bytes after the nodes" % (len(data) - r.at))
    return {"count": count, "nodes": nodes}


def read_questlist(data):
    r = Reader(data)
    unread = r.int32()
    count = r.int32()
    if count < 0:
        raise ValueError("quest count %d" % count)
    metatypes = list(struct.unpack("<%di" % count, r.take(4 * count)))
    if r.at != len(data):
        raise ValueError("%d bytes after the quests" % (len(data) - r.at))
    return {"unread": unread, "count": count, "metatypes": metatypes}


OBJECT_STATE_BUFFER = 16384


def read_objectstatebody(body):
    # Bytes past the buffer are never read.
    body = body[:OBJECT_STATE_BUFFER]
    r = Reader(body)
    records = []
    end = None
    while r.at < len(body):
        at = r.at
        if at + 8 > len(body):
            end = "record at %d passes the end" % at
            break
        state_id = r.int32()
        size = r.int32()
        if size not in (16, 28):
            end = "record at %d has size %d" % (at, size)
            break
        if at + size > len(body):
            end = "record at %d passes the end" % at
            break
        status = r.int32()
        flags = r.int32()
        position = [r.float32() for _ in range(3)] if size == 28 else None
        records.append({"at": at, "id": state_id, "size": size, "status": status, "flags": flags,
                        "position": position})
    used = records[-1]["at"] + records[-1]["size"] if records else 0
    return {"used": used, "records": records, "end": end}


def read_objectstate(data):
    if len(data) < 4:
        raise ValueError("no version")
    result = {"version": struct.unpack_from("<i", data, 0)[0]}
    result.update(read_objectstatebody(data[4:]))
    return result


READERS = {"worldlist": read_worldlist, "roommap": read_roommap, "objectlist": read_objectlist,
           "metatypes": read_metatypes, "questlist": read_questlist,
           "objectstate": read_objectstate, "objectstatebody": read_objectstatebody}


def read_prefixes(kind, data):
    """One line for every prefix of the data, shortest first: the JSON or "refused"."""
    lines = []
    for size in range(len(data)):
        try:
            lines.append(json.dumps(READERS[kind](data[:size]), ensure_ascii=True,
                                    separators=(",", ":")))
        except (ValueError, struct.error):
            lines.append("refused")
    return lines


def main():
    readers = READERS
    arguments = sys.argv[1:]
    if len(arguments) == 3 and arguments[0] == "prefixes" and arguments[1] in readers:
        with open(arguments[2], "rb") as f:
            sys.stdout.write("".join(line + "\n" for line in read_prefixes(arguments[1], f.read())))
        return 0
    if len(arguments) == 3 and arguments[0] == "record" and arguments[1] in LAYOUTS:
        path = arguments[2]
        run = lambda data: read_record(data, arguments[1])
    elif len(arguments) >= 2 and arguments[0] in readers and \
            (len(arguments) == 2 or arguments[0] in ("objectlist", "metatypes")):
        path = arguments[1]
        options = arguments[2:]
        reader = readers[arguments[0]]
        run = (lambda data: reader(data, options)) if options else reader
    else:
        sys.stderr.write(__doc__)
        return 2
    with open(path, "rb") as f:
        data = f.read()
    try:
        result = run(data)
    except (ValueError, struct.error) as error:
        sys.stderr.write("read_gamedata.py: %s: %s\n" % (path, error))
        return 1
    json.dump(result, sys.stdout, ensure_ascii=True, separators=(",", ":"))
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
