#!/usr/bin/env python3
"""Writes xsitextures.json: the Softimage-style UVW generators of tesk_TexXSI
shown as colour (TestMappedTexture gives its uvw as (u, v, w) through the
test material's light BSDF). On the left a quad whose map channel runs
over two tiles each way through xsiUVWGenChannel with both alternate flags
on: a red-green ramp mirrored in the even tiles. On the right a tuft of
explicit strands (GeomMayaHair, hair.json's kind) through the same kind of
generator, which takes each strand's colour as its uvw. Behind them the
background through xsiUVWGenEnvironment's spherical mapping: a smooth
red-green sky.

Every strand colour satisfies r + b + 1.4 g = 1.52 (up to the rounding to
three decimals), and so does every colour between two of them: the render
test tells hair from sky by it.

Usage (from scenes/): python3 make_xsitextures.py [output.json]"""
import json
import math
import random
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "xsitextures.json"
random.seed(11)
counts, verts, widths, colors = [], [], [], []
strands, m = 60, 8
root = (1.0, -0.9, 0.0)
for s in range(strands):
    a = random.uniform(0, 2 * math.pi)
    r = 0.25 * math.sqrt(random.random())
    x0, z0 = root[0] + r * math.cos(a), root[2] + r * math.sin(a)
    lean = random.uniform(0.2, 0.6)
    hue = s / strands
    counts.append(m)
    for k in range(m):
        t = k / (m - 1)
        verts.append([round(x0 + math.cos(a) * lean * t * t, 4), round(root[1] + 1.2 * t, 4),
                      round(z0 + math.sin(a) * lean * t * t, 4)])
        widths.append(round(0.03 * (1 - 0.7 * t), 5))
        colors.append([round(0.9 * (1 - t) + 0.2 * t, 3), round(0.3 + 0.5 * t * hue, 3),
                       round(0.2 + 0.7 * t * (1 - hue), 3)])

render = {"width": 320, "height": 200, "samples": 4, "seed": 1, "output": "out/xsitextures.png",
          "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}}
quad = {"vertices": [[-1.7, -0.9, 0], [-0.2, -0.9, 0], [-0.2, 0.6, 0], [-1.7, 0.6, 0]],
        "faces": [0, 1, 2, 0, 2, 3],
        "map_channels": [[1, [[0, 0, 0], [2, 0, 0], [2, 2, 0], [0, 2, 0]], [0, 1, 2, 0, 2, 3]]]}
plugins = [
    {"type": "xsiUVWGenEnvironment", "name": "skyMapping", "params": {"mapping_type": 0}},
    {"type": "TestMappedTexture", "name": "skyTex", "params": {"use_3d_mapping": False, "uvwgen": "@skyMapping"}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_tex": "@skyTex"}},
    {"type": "xsiUVWGenChannel", "name": "quadChannel", "params": {"uvw_channel": 1, "u_alternate": 1,
                                                                  "v_alternate": 1}},
    {"type": "TestMappedTexture", "name": "quadTex", "params": {"use_3d_mapping": False, "uvwgen": "@quadChannel"}},
    {"type": "TestBSDFMtl", "name": "quadMtl", "params": {"bsdf": "light", "color": "@quadTex"}},
    {"type": "GeomStaticMesh", "name": "quadMesh", "params": quad},
    {"type": "Node", "name": "quad", "params": {"geometry": "@quadMesh", "material": "@quadMtl"}},
    {"type": "xsiUVWGenChannel", "name": "strandColours", "params": {}},
    {"type": "TestMappedTexture", "name": "hairTex", "params": {"use_3d_mapping": False,
                                                                "uvwgen": "@strandColours"}},
    {"type": "TestBSDFMtl", "name": "hairMtl", "params": {"bsdf": "light", "color": "@hairTex"}},
    {"type": "Node", "name": "hair", "params": {"geometry": "@tuft", "material": "@hairMtl"}},
]
hair = {"num_hair_vertices": counts, "hair_vertices": verts, "widths": widths, "colors": colors, "opacity": 1.0}
lines = ["    " + json.dumps(p) for p in plugins]
params = ",\n".join('       "%s": %s' % (k, json.dumps(v)) for k, v in hair.items())
lines.append('    {"type": "GeomMayaHair", "name": "tuft", "params": {\n%s}}' % params)
with open(out, "w") as f:
    f.write('{\n  "render": %s,\n  "plugins": [\n%s\n  ]\n}\n' % (json.dumps(render), ",\n".join(lines)))
