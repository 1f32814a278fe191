#!/usr/bin/python3
"""Writes data/randomizer_after_reset.txt: the first values of the engine's randomizer after
reset, from the plain definition of the generator (seed = 40692 * seed mod 2147483399, starting at
0x0F0F0F0F) in unbounded integers, independent of the engine's 32-bit evaluation."""

import pathlib

MULTIPLIER = 40692
MODULUS = 2147483399
SEED = 0x0F0F0F0F
COUNT = 1000


def main():
    seed = SEED
    values = []
    for _ in range(COUNT):
        seed = MULTIPLIER * seed % MODULUS
        values.append(seed)
    target = pathlib.Path(__file__).with_name("data") / "randomizer_after_reset.txt"
    target.write_text("".join(f"{value}\n" for value in values))


if __name__ == "__main__":
    main()
