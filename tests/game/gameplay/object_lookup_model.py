#!/usr/bin/python3
"""Reference model of the object look-ups of an object list and of the random pick by name
prefix, written from the rules of the look-ups (not from the C++).

Usage: object_lookup_model.py CASES

CASES holds one case a line; the model prints one answer line per case, in order.

    object <index> <id> <type> <name|-> <flags> <record flags> <world> <metatype>
           <character 0|1> <hit points> <body kind>
        An object appended to the list (index = its place in list order). Answer: "ok".
    fill <max> <condition>
        The objects respecting the condition, in list order, at most <max> stored.
        Answer: "<complete 0|1> <count> <index>..." where complete is 0 when <max> were found and
        more remain.
    first <condition>
        Answer: the index of the first respecting object, or -1.
    id <n>
        The id table: the object added first among those of id n; negative ids find nothing.
    random <seed> <picks> <prefix>
        srand48(seed), then <picks> picks among the first 256 objects of the prefix, each the
        entry lrand48() % count. Answer: the picked indices, or "-1" per pick without objects.

Conditions, prefix notation: all | type T | nottype T | metatype M | metatypes N M1..MN |
prefix P | name S | flag MASK | initflag MASK | marker S | world W |
canattack <attacker index|-> MASK | and N C1..CN | or N C1..CN. Numbers may be hex (0x...).
"""

import sys

VISIBLE = 0x2
CHARACTER = 0x8000
INVULNERABLE = 0x80000
FACTIONS = 0x10000 | 0x20000


class Rand48:
    """The 48-bit linear congruential generator of srand48/lrand48."""

    A = 0x5DEECE66D
    C = 0xB
    MASK = (1 << 48) - 1

    def __init__(self, seed):
        self.x = (((seed & 0xFFFFFFFF) << 16) | 0x330E) & self.MASK

    def lrand48(self):
        self.x = (self.A * self.x + self.C) & self.MASK
        return self.x >> 17


def number(text):
    return int(text, 0)


class Condition:
    def __init__(self, test):
        self.test = test

    def __call__(self, obj, objects):
        return self.test(obj, objects)


def parse(tokens, pos):
    """Returns (predicate or None for 'all', next position)."""
    kind = tokens[pos]
    pos += 1
    if kind == "all":
        return None, pos
    if kind in ("type", "nottype", "metatype", "flag", "initflag", "world"):
        value = number(tokens[pos])
        pos += 1
        if kind == "type":
            return (lambda o, objs: o["type"] == value), pos
        if kind == "nottype":
            return (lambda o, objs: o["type"] != value), pos
        if kind == "metatype":
            return (lambda o, objs: o["metatype"] == value), pos
        if kind == "flag":
            return (lambda o, objs: (o["flags"] & value) != 0), pos
        if kind == "initflag":
            return (lambda o, objs: (o["record_flags"] & value) != 0), pos
        return (lambda o, objs: o["world"] == value), pos
    if kind == "metatypes":
        count = number(tokens[pos])
        values = [number(t) for t in tokens[pos + 1:pos + 1 + max(count, 0)]]
        pos += 1 + max(count, 0)
        return (lambda o, objs: o["metatype"] in values), pos
    if kind == "prefix":
        prefix = tokens[pos].lower()
        pos += 1
        return (lambda o, objs: o["name"] is not None and
                o["name"].lower().startswith(prefix)), pos
    if kind == "name":
        name = tokens[pos]
        pos += 1
        return (lambda o, objs: o["name"] == name), pos
    if kind == "marker":
        pos += 1
        return (lambda o, objs: False), pos
    if kind == "canattack":
        attacker = tokens[pos]
        mask = number(tokens[pos + 1])
        pos += 2

        def can_attack(o, objs):
            flags = o["flags"]
            if flags & CHARACTER == 0 or flags & VISIBLE == 0 or flags & INVULNERABLE:
                return False
            # Only objects built as characters have hit points and a body kind.
            if not o["character"] or o["hp"] < 1:
                return False
            if attacker != "-" and flags & objs[int(attacker)]["flags"] & FACTIONS:
                return False
            return (o["body"] & mask) != 0

        return can_attack, pos
    if kind in ("and", "or"):
        count = number(tokens[pos])
        pos += 1
        parts = []
        for _ in range(count):
            part, pos = parse(tokens, pos)
            parts.append(part if part is not None else (lambda o, objs: True))
        # Combinations hold at most eight conditions; the rest are refused.
        parts = parts[:8]
        if kind == "and":
            return (lambda o, objs: all(p(o, objs) for p in parts)), pos
        return (lambda o, objs: any(p(o, objs) for p in parts)), pos
    raise ValueError("unknown condition " + kind)


def respecting(objects, predicate):
    return [o["index"] for o in objects if predicate is None or predicate(o, objects)]


def main():
    objects = []
    out = []
    with open(sys.argv[1]) as cases:
        for line in cases:
            tokens = line.split()
            if not tokens:
                continue
            kind = tokens[0]
            if kind == "object":
                objects.append({
                    "index": number(tokens[1]),
                    "id": number(tokens[2]),
                    "type": number(tokens[3]),
                    "name": None if tokens[4] == "-" else tokens[4],
                    "flags": number(tokens[5]),
                    "record_flags": number(tokens[6]),
                    "world": number(tokens[7]),
                    "metatype": number(tokens[8]),
                    "character": tokens[9] == "1",
                    "hp": number(tokens[10]),
                    "body": number(tokens[11]),
                })
                out.append("ok")
            elif kind == "fill":
                limit = number(tokens[1])
                predicate, _ = parse(tokens, 2)
                found = respecting(objects, predicate)
                stored = found[:max(limit, 0)]
                complete = 0 if len(found) > len(stored) else 1
                out.append(" ".join(str(v) for v in [complete, len(stored)] + stored))
            elif kind == "first":
                predicate, _ = parse(tokens, 1)
                found = respecting(objects, predicate)
                out.append(str(found[0] if found else -1))
            elif kind == "id":
                wanted = number(tokens[1])
                found = [o["index"] for o in objects if wanted >= 0 and o["id"] == wanted]
                out.append(str(found[0] if found else -1))
            elif kind == "random":
                generator = Rand48(number(tokens[1]))
                picks = number(tokens[2])
                prefix = tokens[3].lower()
                found = [o["index"] for o in objects
                         if o["name"] is not None and o["name"].lower().startswith(prefix)][:256]
                answer = []
                for _ in range(picks):
                    answer.append(found[generator.lrand48() % len(found)] if found else -1)
                out.append(" ".join(str(v) for v in answer))
            else:
                raise ValueError("unknown case " + kind)
    print("\n".join(out))


if __name__ == "__main__":
    main()
