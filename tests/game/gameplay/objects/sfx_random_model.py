#!/usr/bin/env python3
"""Model of the random sound choice of animation events, over the C library's lrand48.

lrand48: a 48-bit linear congruential generator, x' = (0x5DEECE66D x + 0xB) mod 2^48, answering
the top 31 bits (x' >> 17); srand48(seed) sets x = (seed << 16) + 0x330E (the low 32 bits of
the seed).

The choice keeps a table of 100 entries, each a key and its last three choices. A list's key is
its first value; it uses the first entry with that key, else the first empty entry (which takes
the key), else the hundredth. Mode 1 redraws (values[lrand48() % count]) until the choice differs
from the last one made for that entry, mode 2 from the last two, mode 3 from the last three (as
many as were made); any other mode draws once. A list with no more values than the choices to
avoid, or whose every value is to be avoided, is drawn once. The choice then becomes the
entry's last one. A list with no values chooses nothing (-1) and draws nothing.

Each case line: a seed, then calls separated by ';', each "mode value value ...". The answer:
each call's choice, then one more lrand48() value (so that the number of draws is checked too).
"""
import sys

MASK = (1 << 48) - 1


class Rand48:
    def __init__(self, seed):
        self.x = (((seed & 0xFFFFFFFF) << 16) + 0x330E) & MASK

    def lrand48(self):
        self.x = (0x5DEECE66D * self.x + 0xB) & MASK
        return self.x >> 17


def run(seed, calls):
    rand = Rand48(seed)
    table = []  # [key, [last choices, most recent first]]
    answers = []
    for mode, values in calls:
        if not values:
            answers.append(-1)
            continue
        key = values[0]
        entry = None
        for e in table:
            if e[0] == key:
                entry = e
                break
        if entry is None:
            if len(table) < 100:
                entry = [key, []]
                table.append(entry)
            else:
                entry = table[99]
        avoid = entry[1][:mode] if mode in (1, 2, 3) else []
        restricted = (mode in (1, 2, 3) and len(values) > mode
                      and any(v not in avoid for v in values))
        choice = values[rand.lrand48() % len(values)]
        while restricted and choice in avoid:
            choice = values[rand.lrand48() % len(values)]
        entry[1] = ([choice] + entry[1])[:3]
        answers.append(choice)
    answers.append(rand.lrand48())
    return answers


def main():
    with open(sys.argv[1]) as cases:
        for line in cases:
            seed_text, _, rest = line.strip().partition(" ")
            calls = []
            for call in rest.split(";"):
                words = [int(w) for w in call.split()]
                if words:
                    calls.append((words[0], words[1:]))
            print(" ".join(str(a) for a in run(int(seed_text), calls)))


if __name__ == "__main__":
    main()
