#!/usr/bin/env python3
"""Writes xsiNoiseTable.cpp: the 65,536 entries of the value noise's table,
each k / 1,000,000 for an integer k drawn uniformly from 0 to 999,999 by
splitmix64 from a fixed seed, so that every run writes the same file.

The table is made once and committed; nothing runs this at build time.

Usage (from textures/xsistyle/): python3 make_noise_table.py [output.cpp]"""
import sys

SEED = 0x5851F42D4C957F2D
COUNT = 65536
LEVELS = 1000000
MASK = (1 << 64) - 1


def splitmix64(state):
    """The next state and its 64-bit output."""
    state = (state + 0x9E3779B97F4A7C15) & MASK
    z = state
    z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
    z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
    return state, z ^ (z >> 31)


def draws():
    """COUNT integers in [0, LEVELS), without modulo bias (rejection)."""
    limit = (1 << 64) - (1 << 64) % LEVELS
    state, out = SEED, []
    while len(out) < COUNT:
        state, z = splitmix64(state)
        if z < limit:
            out.append(z % LEVELS)
    return out


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "xsiNoiseTable.cpp"
    ks = draws()
    lines = [
        "// The value noise's table: 65,536 entries k / 1,000,000, k uniform over",
        "// 0 .. 999,999 (splitmix64, seed 0x%X)." % SEED,
        "// Written by make_noise_table.py; do not edit by hand.",
        '#include "textures/xsistyle/xsiValueNoise.h"',
        "",
        "namespace TUtils {",
        "",
        "const float xsiNoiseTable[xsiNoiseTableSize] = {",
    ]
    for i in range(0, COUNT, 8):
        lines.append("    " + " ".join("%sf," % ("%.6f" % (k / LEVELS)) for k in ks[i:i + 8]))
    lines += ["};", "", "}  // namespace TUtils", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))
    mean = sum(ks) / COUNT / LEVELS
    tenths = [0] * 10
    for k in ks:
        tenths[k * 10 // LEVELS] += 1
    print("mean %.5f, tenths %s, distinct %d" % (mean, tenths, len(set(ks))))


if __name__ == "__main__":
    main()
