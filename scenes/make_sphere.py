#!/usr/bin/env python3
"""Writes sphere.obj: a unit sphere (radius 1, centre at the origin) as a
latitude-longitude triangle mesh with smooth per-vertex normals, outward
facing (counter-clockwise seen from outside). The demo scene places copies
of it with node transforms.

Usage (from scenes/): python3 make_sphere.py [output.obj]"""
import math
import sys

rings, segments = 24, 48
out = sys.argv[1] if len(sys.argv) > 1 else "sphere.obj"
lines = ["# unit sphere, %d rings x %d segments (written by make_sphere.py)" % (rings, segments)]
# Vertex 1 is the north pole, then rings-1 latitude circles, then the south pole.
points = [(0.0, 1.0, 0.0)]
for i in range(1, rings):
    theta = math.pi * i / rings
    for j in range(segments):
        phi = 2 * math.pi * j / segments
        points.append((math.sin(theta) * math.cos(phi), math.cos(theta), -math.sin(theta) * math.sin(phi)))
points.append((0.0, -1.0, 0.0))
for p in points:
    lines.append("v %.6f %.6f %.6f" % p)
for p in points:
    lines.append("vn %.6f %.6f %.6f" % p)


def ring(i, j):
    return 2 + (i - 1) * segments + (j % segments)


def face(a, b, c):
    lines.append("f %d//%d %d//%d %d//%d" % (a, a, b, b, c, c))


south = len(points)
for j in range(segments):
    face(1, ring(1, j), ring(1, j + 1))
for i in range(1, rings - 1):
    for j in range(segments):
        a, b, c, d = ring(i, j), ring(i + 1, j), ring(i + 1, j + 1), ring(i, j + 1)
        face(a, b, c)
        face(a, c, d)
for j in range(segments):
    face(south, ring(rings - 1, j + 1), ring(rings - 1, j))
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
