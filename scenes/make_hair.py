#!/usr/bin/env python3
"""Writes hair.json: a tuft of 120 coloured explicit strands (GeomMayaHair,
8 vertices each, thinning towards the tips, warm at the roots and cooler at
the tips) rising from a ground plane and leaning outwards. The strands show
their own colours through TestHairMtl.

Usage (from scenes/): python3 make_hair.py [output.json]"""
import json
import math
import random
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "hair.json"
random.seed(7)
counts, verts, widths, colors = [], [], [], []
strands, m = 120, 8
for s in range(strands):
    a = random.uniform(0, 2 * math.pi)
    r = 0.25 * math.sqrt(random.random())
    x0, z0 = r * math.cos(a), r * math.sin(a)
    lean = random.uniform(0.2, 0.6)
    hue = s / strands
    counts.append(m)
    for k in range(m):
        t = k / (m - 1)
        verts.append([round(x0 + math.cos(a) * lean * t * t, 4), round(1.2 * t, 4),
                      round(z0 + math.sin(a) * lean * t * t, 4)])
        widths.append(round(0.012 * (1 - 0.8 * t), 5))
        colors.append([round(0.9 * (1 - t) + 0.2 * t, 3), round(0.3 + 0.5 * t * hue, 3),
                       round(0.2 + 0.7 * t * (1 - hue), 3)])

render = {"width": 160, "height": 120, "samples": 8, "seed": 1, "output": "out/hair.png",
          "camera": {"position": [2.2, 1.6, 2.6], "target": [0, 0.6, 0], "up": [0, 1, 0], "fov": 40}}
plugins = [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1.0, 1.0, 1.0]}},
    {"type": "BRDFTeskMtl", "name": "grey", "params": {"diffuse": [0.6, 0.6, 0.6]}},
    {"type": "TestHairMtl", "name": "hairColor", "params": {"show": 0}},
    {"type": "Node", "name": "hair", "params": {"geometry": "@tuft", "material": "@hairColor"}},
    {"type": "GeomStaticMesh", "name": "groundMesh",
     "params": {"vertices": [[-4, 0, -4], [4, 0, -4], [4, 0, 4], [-4, 0, 4]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@grey"}},
]
hair = {"num_hair_vertices": counts, "hair_vertices": verts, "widths": widths, "colors": colors, "opacity": 1.0}
lines = ["    " + json.dumps(p) for p in plugins]
params = ",\n".join('       "%s": %s' % (k, json.dumps(v)) for k, v in hair.items())
lines.insert(2, '    {"type": "GeomMayaHair", "name": "tuft", "params": {\n%s}}' % params)
with open(out, "w") as f:
    f.write('{\n  "render": %s,\n  "plugins": [\n%s\n  ]\n}\n' % (json.dumps(render), ",\n".join(lines)))
