#!/usr/bin/python3
"""Writes and reads the game's save files with struct alone.

Every file starts with the little-endian int32 version; every number is a little-endian int32.

SaveGame.bin: version, language, effects volume, music volume, saved chapter, current world,
spawn point, reserved, auto-rotate, two reserved ints, the number of widget records, then the
records (save id, x, y).
SaveTrophy.bin: version, then one byte per trophy 0 to 28 (1 won, 0 not).
SaveMC.bin, SaveQuest.bin, <chapter>SaveObjectState.bin: version, then their owner's body.

Commands (numbers in decimal, bodies in hex):
  settings-write PATH VERSION LANGUAGE SFX MUSIC CHAPTER WORLD SPAWN RESERVED ROTATE
                 RESERVED1 RESERVED2 COUNT [ID X Y]...   (COUNT is written as given; the records
                 that follow are the ones written, so COUNT may disagree with them)
  settings-read PATH      prints the twelve fields and the records, one line
  trophy-write PATH VERSION FLAGS   (FLAGS: 29 characters of 0 and 1)
  trophy-read PATH        prints the version and the flags
  body-write PATH VERSION HEX
  body-read PATH          prints the version and the body in hex
  seeds FOLDER            writes the save-game fuzz target's seeds: a byte naming the file
                          (0 SaveGame.bin, 1 SaveTrophy.bin, 2 SaveMC.bin), then the file
"""
import struct
import sys

TROPHIES = 29
FIELDS = 12


def settings_bytes(fields, records):
    data = struct.pack("<%di" % FIELDS, *fields)
    for record in records:
        data += struct.pack("<3i", *record)
    return data


def read_settings(data):
    fields = list(struct.unpack_from("<%di" % FIELDS, data, 0))
    records = []
    offset = FIELDS * 4
    while offset + 12 <= len(data):
        records.append(struct.unpack_from("<3i", data, offset))
        offset += 12
    return fields, records


def trophy_bytes(version, flags):
    return struct.pack("<i", version) + bytes(int(flag) for flag in flags)


def main(arguments):
    command, path = arguments[0], arguments[1]
    rest = arguments[2:]
    if command == "settings-write":
        numbers = [int(word) for word in rest]
        fields, tail = numbers[:FIELDS], numbers[FIELDS:]
        records = [tail[i:i + 3] for i in range(0, len(tail), 3)]
        with open(path, "wb") as out:
            out.write(settings_bytes(fields, records))
    elif command == "settings-read":
        with open(path, "rb") as source:
            fields, records = read_settings(source.read())
        print(" ".join(str(value) for value in fields + [v for r in records for v in r]))
    elif command == "trophy-write":
        with open(path, "wb") as out:
            out.write(trophy_bytes(int(rest[0]), rest[1]))
    elif command == "trophy-read":
        with open(path, "rb") as source:
            data = source.read()
        (version,) = struct.unpack_from("<i", data, 0)
        print(version, "".join(str(byte) for byte in data[4:4 + TROPHIES]), len(data))
    elif command == "body-write":
        with open(path, "wb") as out:
            out.write(struct.pack("<i", int(rest[0])) + bytes.fromhex(rest[1] if rest[1:] else ""))
    elif command == "body-read":
        with open(path, "rb") as source:
            data = source.read()
        (version,) = struct.unpack_from("<i", data, 0)
        print(version, data[4:].hex() or "-")
    elif command == "seeds":
        seeds = {
            "settings_39": b"\0" + settings_bytes([39, 3, 40, 60, 2, 17, 1234, -1, 0, 0, 0, 7],
                                                 [[i, 10 * i, 20 * i] for i in range(7)]),
            "settings_40_nine": b"\0" + settings_bytes([40, 5, 100, 0, 1, 6, 0, -1, 1, 0, 0, 9],
                                                      [[i, i, i] for i in range(9)]),
            "settings_38": b"\0" + settings_bytes([38, 2, 50, 50, 0, 5, 0, -1, 1, 0, 0, 0], []),
            "settings_count_max": b"\0" + settings_bytes(
                [39, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0x7FFFFFFF], [[1, 2, 3]]),
            "trophy_39": b"\1" + trophy_bytes(39, "10100000000000000000000000001"),
            # The counter's offset is taken from the version's two low bytes: 39 * 8.
            "hero_39": b"\2" + struct.pack("<i", 39) + bytes(range(256)) + bytes(64),
        }
        for name, data in seeds.items():
            with open("%s/%s" % (path, name), "wb") as out:
                out.write(data)
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main(sys.argv[1:])
