#!/usr/bin/env python3
"""Writes xsiHLSCases.inc: the RGB/HLS pair of the colour correction nodes
as Python's colorsys gives it, the reference of xsiColourNodesTest.cpp.

Each row of hlsFromRGB is r, g, b (random in [0, 1), some grey) and the hue
in degrees, lightness and saturation of colorsys.rgb_to_hls; each row of
rgbFromHLS is a hue in degrees, a lightness and a saturation and the
colour colorsys.hls_to_rgb rebuilds. A fixed seed: re-running the script
writes the same file.
"""
import colorsys
import os
import random

rng = random.Random(20260)
rows = []
for k in range(1000):
    if k % 50 == 0:
        g = rng.random()
        c = (g, g, g)
    else:
        c = (rng.random(), rng.random(), rng.random())
    c = tuple(float("%.6f" % x) for x in c)
    h, l, s = colorsys.rgb_to_hls(*c)
    rows.append((*c, h * 360, l, s))
back = []
for k in range(1000):
    h, l, s = rng.random() * 360, rng.random(), rng.random()
    h, l, s = (float("%.6f" % x) for x in (h, l, s))
    r, g, b = colorsys.hls_to_rgb(h / 360, l, s)
    back.append((h, l, s, r, g, b))

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "xsiHLSCases.inc")
with open(out, "w") as f:
    f.write("// Written by make_hls_cases.py from Python's colorsys; do not edit.\n")
    f.write("// r, g, b -> hue (degrees), lightness, saturation\n")
    f.write("const float hlsFromRGB[][6] = {\n")
    for r in rows:
        f.write("    {" + ", ".join("%.9ef" % x for x in r) + "},\n")
    f.write("};\n")
    f.write("// hue (degrees), lightness, saturation -> r, g, b\n")
    f.write("const float rgbFromHLS[][6] = {\n")
    for r in back:
        f.write("    {" + ", ".join("%.9ef" % x for x in r) + "},\n")
    f.write("};\n")
