#!/usr/bin/env python3
"""Writes torus.obj: a torus about the y axis (centre at the origin, major
radius 1, tube radius 0.35) as a triangle mesh of 48 x 24 quads, faces
outward (counter-clockwise seen from outside), for scenes whose objects
need an inside and an outside (hostdistance.json).

Usage (from scenes/): python3 make_torus.py [output.obj]"""
import math
import sys

major, minor, around, tube = 1.0, 0.35, 48, 24
out = sys.argv[1] if len(sys.argv) > 1 else "torus.obj"
lines = ["# torus, major radius 1, minor radius 0.35, 48 x 24 quads as triangles, faces outward"]
for i in range(around):
    for j in range(tube):
        u, v = 2 * math.pi * i / around, 2 * math.pi * j / tube
        r = major + minor * math.cos(v)
        lines.append("v %.6f %.6f %.6f" % (r * math.cos(u), minor * math.sin(v), r * math.sin(u)))


def index(i, j):
    return (i % around) * tube + (j % tube) + 1


for i in range(around):
    for j in range(tube):
        a, b, c, d = index(i, j), index(i, j + 1), index(i + 1, j + 1), index(i + 1, j)
        lines.append("f %d %d %d" % (a, b, c))
        lines.append("f %d %d %d" % (a, c, d))
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
