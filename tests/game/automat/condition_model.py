#!/usr/bin/env python3
"""An independent model of the state automaton's condition expressions.

    condition_model.py <seed> <count> <random value> <ms in state> <has sub-automaton 0|1>
        <sub-automaton entered 0|1>

Generates `count` expressions (prefix form, some of them cut short or nested too deeply) and
prints one line each: "ints | E | V | asked", the ints and the asked leaves ("code,a,b") apart
by spaces. E is the number of ints the expression reads, or -1 when it needs ints past the list
or opens more than 256 operators at once (then V is 0 and nothing is asked). Owner leaves answer
owner(code, a, b) below; the built-in leaves come from the arguments.
"""
import random
import sys

MAX_DEPTH = 256
OPERATORS = range(0, 15)


def wrap(value):
    value &= 0xFFFFFFFF
    return value - (1 << 32) if value & 0x80000000 else value


def owner(code, a, b):
    """What the test's owner answers: spread over small values, negatives and zero."""
    return (code * 31 + a * 7 + b * 3) % 11 - 5


def params(code):
    if 195 <= code <= 200:
        return 1
    return 2 if code in (203, 204) else 0


def operands(code):
    return 1 if code == 0 else (2 if 1 <= code <= 14 else 0)


def extent(ints):
    """Ints read by the expression at the start, -1 when it runs out or nests too deeply."""
    owed = []
    at = 0
    while True:
        if at >= len(ints):
            return -1
        code = ints[at]
        at += 1
        if operands(code):
            if len(owed) == MAX_DEPTH:
                return -1
            owed.append(operands(code))
            continue
        at += params(code)
        if at > len(ints):
            return -1
        while owed:
            owed[-1] -= 1
            if owed[-1]:
                break
            owed.pop()
        if not owed:
            return at


class Evaluator:
    def __init__(self, ints, rnd, ms, has_sub, sub_entered):
        self.ints = ints
        self.at = 0
        self.asked = []
        self.rnd, self.ms, self.has_sub, self.sub_entered = rnd, ms, has_sub, sub_entered

    def leaf(self, code, a, b):
        if code >= 212:
            return code - 212
        if code == -1 and self.has_sub:
            return int(not self.sub_entered)
        builtin = {15: 1, 16: int(not self.has_sub or not self.sub_entered), 18: self.ms,
                   19: int(self.ms / 1000), 20: self.rnd, 21: self.rnd * 10, 22: 0}
        if code in builtin:
            return builtin[code]
        self.asked.append([code, a, b])
        return owner(code, a, b)

    def expression(self, evaluate):
        code = self.ints[self.at]
        self.at += 1
        if code == 0:
            return int(self.expression(evaluate) == 0)
        if 1 <= code <= 14:
            x = self.expression(evaluate)
            decided = (code == 1 and x == 0) or (code == 2 and x != 0)
            y = self.expression(evaluate and not decided)
            return binary(code, x, y)
        if params(code) == 1:
            a = self.ints[self.at]
            self.at += 1
            return self.leaf(code, a, -1)
        if params(code) == 2:
            a, b = self.ints[self.at], self.ints[self.at + 1]
            self.at += 2
            return self.leaf(code, a, b)
        return self.leaf(code, -1, -1) if evaluate else 1


def binary(code, x, y):
    if code == 1:
        return int(x != 0 and y != 0)
    if code == 2:
        return int(x != 0 or y != 0)
    if code == 3:
        return int((x != 0) != (y != 0))
    if 4 <= code <= 9:
        return int([x < y, x <= y, x > y, x >= y, x == y, x != y][code - 4])
    if code == 10:
        return wrap(x + y)
    if code == 11:
        return wrap(x - y)
    if code == 12:
        return wrap(x * y)
    if y == 0:
        return 0
    # Truncating division and the remainder of that division, as C's.
    quotient = abs(x) // abs(y) * (1 if (x < 0) == (y < 0) else -1)
    return wrap(quotient) if code == 13 else wrap(x - quotient * y)


def leaf_code(rng):
    kind = rng.randrange(8)
    if kind == 0:
        return [rng.choice([15, 16, 18, 19, 20, 21, 22, -1])]
    if kind == 1:
        return [rng.choice([212, 213, 214, 222, 1212, 2147483647, 212 + 65536])]
    if kind == 2:
        return [rng.randint(195, 200), rng.randint(-3, 40)]
    if kind == 3:
        return [rng.choice([203, 204]), rng.randint(-3, 40), rng.randint(-3, 40)]
    if kind == 4:
        return [rng.choice([-7, -2, -2147483648])]
    return [rng.choice([17, 23, 24, 100, 194, 201, 202, 205, 211])]


def tree(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        return leaf_code(rng)
    code = rng.choice(list(OPERATORS) + [1, 2, 13, 14])
    out = [code]
    for _ in range(operands(code)):
        out += tree(rng, depth - 1)
    return out


def main():
    seed, count, rnd, ms, has_sub, sub_entered = (int(v) for v in sys.argv[1:7])
    rng = random.Random(seed)
    for i in range(count):
        ints = tree(rng, rng.randint(0, 7))
        kind = i % 10
        if kind == 8 and len(ints) > 1:
            ints = ints[:rng.randrange(1, len(ints))]  # cut short
        elif kind == 9:
            ints = ints + [rng.randint(-1, 3)]  # a target index behind it
        elif kind == 7:
            ints = [0] * rng.choice([MAX_DEPTH - 1, MAX_DEPTH, MAX_DEPTH + 1]) + [15]
        end = extent(ints)
        value, asked = 0, []
        if end >= 0:
            e = Evaluator(ints, rnd, ms, bool(has_sub), bool(sub_entered))
            value = e.expression(True)
            asked = e.asked
            assert e.at == end
        print("%s | %d | %d | %s" % (" ".join(map(str, ints)), end, value,
                                     " ".join("%d,%d,%d" % tuple(leaf) for leaf in asked)))


if __name__ == "__main__":
    main()
