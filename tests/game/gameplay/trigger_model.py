#!/usr/bin/env python3
"""Model of the multi-object trigger conditions, written from their description alone.

Reads one case a line from the file named by the first argument and prints one answer a line:

  parse <hex of the id text>
      -> the number of ids read, then the ids
  trigger <kind> <value> <hex of the id text, "-" when empty> <check number or "none"> self=<id>
          hero=<id or "none"> live=<id:word:time,... or "-"> saved=<id:word,... or "-">
      -> 1 when the condition of that kind over those objects is triggered, else 0

Live objects are the loaded objects (status word and status-change time); those with an id of
0 to 9999 have written their status word to the saved state. Saved entries are records of objects
that are not loaded. The holding object is `self`, the hero `hero`; neither is a character.
"""
import sys

INT_MIN = -(2 ** 31)
INT_MAX = 2 ** 31 - 1
MAX_IDS = 10
DIGITS = "0123456789"


def parse_ids(text):
    ids = []
    i = 0
    while len(ids) < MAX_IDS:
        j = i + 1 if text[i:i + 1] == "-" else i
        if j >= len(text) or text[j] not in DIGITS:
            break
        k = j
        while k < len(text) and text[k] in DIGITS:
            k += 1
        value = int(text[j:k])
        if i != j:
            value = -value
        ids.append(max(INT_MIN, min(INT_MAX, value)))
        if text[k:k + 1] != ",":
            break
        i = k + 1
    return ids


def status_byte(word):
    low = word & 0xFF
    return low - 256 if low >= 128 else low


def passes(check, status, value):
    return {
        1: status == value,
        2: status > value,
        3: status < value,
        4: status <= value,
        5: status >= value,
    }.get(check, False)


def entries(field):
    """The colon-separated int tuples of a "name=a:b,c:d" field ("-" for none)."""
    body = field.split("=", 1)[1]
    if body == "-":
        return []
    return [tuple(int(x) for x in entry.split(":")) for entry in body.split(",")]


def trigger(words):
    kind, value = int(words[0]), int(words[1])
    ids = parse_ids("" if words[2] == "-" else bytes.fromhex(words[2]).decode("latin-1"))
    check_num = -1 if words[3] == "none" else int(words[3])
    self_id = int(words[4].split("=")[1])
    hero_text = words[5].split("=")[1]
    live = {}
    for object_id, word, time in entries(words[6]):
        live.setdefault(object_id, (word, time))
    saved = {}
    for object_id, word in entries(words[7]):
        saved[object_id] = word
    for object_id, (word, _) in live.items():
        if 0 <= object_id < 10000:
            saved[object_id] = word

    def resolve(object_id):
        if object_id == -1:
            return live.get(self_id)
        if object_id == -2:
            return None if hero_text == "none" else live.get(int(hero_text))
        if object_id < 0:
            return None
        return live.get(object_id)

    if 0 <= kind <= 9:
        check = kind % 5 + 1
        ordered = kind >= 5
    else:
        check = 0
        ordered = False

    if ordered:
        previous = None
        for object_id in ids:
            found = resolve(object_id)
            if found is None or not passes(check, status_byte(found[0]), value):
                return False
            if previous is not None and found[1] < previous:
                return False
            previous = found[1]
        return True

    failures = 0
    for object_id in ids:
        if object_id < 0:
            found = resolve(object_id)
            ok = found is not None and passes(check, status_byte(found[0]), value)
        else:
            ok = passes(check, status_byte(saved.get(object_id, 0)), value)
        if ok:
            continue
        if check_num == -1:
            return False
        failures += 1
        if failures > len(ids) - check_num:
            return False
    return True


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            words = line.split()
            if not words:
                continue
            if words[0] == "parse":
                ids = parse_ids(bytes.fromhex(words[1]).decode("latin-1") if len(words) > 1
                                else "")
                print(" ".join(str(x) for x in [len(ids)] + ids))
            elif words[0] == "trigger":
                print(1 if trigger(words[1:]) else 0)
            else:
                raise SystemExit("unknown case: " + line)


if __name__ == "__main__":
    main()
