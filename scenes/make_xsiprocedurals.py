#!/usr/bin/env python3
"""Writes xsiprocedurals.json: the Softimage-style procedurals of tesk_TexXSI,
each through xsiUVWGenChannel on map channel 1, shown through the test
material's light BSDF (the texture's colour as it is). Top left a quad of
TexXSIWood: brown rings round a centre below the quad, dark grain streaks
(coarser than the default's). Top right TexXSIRock: black and white
granules. Bottom left TexXSIFabric: white threads of a plain weave on a
black gap (less jitter and wave than the defaults'). Bottom right a sphere
of TexXSISnow: white snow on its top over its surface colour below (the
sphere's uv runs round it and up it).

Usage (from scenes/): python3 make_xsiprocedurals.py [output.json]"""
import json
import math
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "xsiprocedurals.json"


def quad(x0, y0, size):
    return {"vertices": [[x0, y0, 0], [x0 + size, y0, 0], [x0 + size, y0 + size, 0], [x0, y0 + size, 0]],
            "faces": [0, 1, 2, 0, 2, 3],
            "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}


def sphere(centre, radius, around=32, up=16):
    verts, normals, uvs, faces = [], [], [], []
    for j in range(up + 1):
        theta = math.pi * j / up
        for i in range(around + 1):
            phi = 2 * math.pi * i / around
            n = [math.sin(theta) * math.cos(phi), math.cos(theta), math.sin(theta) * math.sin(phi)]
            normals.append([round(c, 5) for c in n])
            verts.append([round(centre[k] + radius * n[k], 5) for k in range(3)])
            uvs.append([round(i / around, 5), round(1 - j / up, 5), 0])
    for j in range(up):
        for i in range(around):
            a, b = j * (around + 1) + i, (j + 1) * (around + 1) + i
            faces += [a, a + 1, b + 1, a, b + 1, b]
    return {"vertices": verts, "faces": faces, "normals": normals, "faceNormals": faces,
            "map_channels": [[1, uvs, faces]]}


render = {"width": 300, "height": 300, "samples": 4, "seed": 1, "output": "out/xsiprocedurals.png",
          "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 60}}
textures = [
    ("wood", "TexXSIWood", {"grain_size": 2}, quad(-2.4, 0.2, 2.2)),
    ("rock", "TexXSIRock", {"grain_size": 0.02, "diffusion": 0.1}, quad(0.2, 0.2, 2.2)),
    ("fabric", "TexXSIFabric", {"uthread_color": [1, 1, 1, 1], "vthread_color": [0.85, 0.85, 0.85, 1],
                                "gap_color": [0, 0, 0, 1], "randomness": 0.05, "u_wave": 0.05, "v_wave": 0.05,
                                "width_variation": 0.3}, quad(-2.4, -2.4, 2.2)),
    ("snow", "TexXSISnow", {"snow_col": [1, 1, 1, 1], "surface_col": [0.35, 0.22, 0.12, 1], "thickness": 1},
     sphere([1.3, -1.3, 0], 1.05)),
]
plugins = [{"type": "xsiUVWGenChannel", "name": "channel", "params": {"uvw_channel": 1}}]
meshes = []
for name, kind, params, mesh in textures:
    params = dict(params, uvwgen="@channel")
    plugins += [{"type": kind, "name": name + "Tex", "params": params},
                {"type": "TestBSDFMtl", "name": name + "Mtl", "params": {"bsdf": "light", "color": "@%sTex" % name}},
                {"type": "Node", "name": name, "params": {"geometry": "@%sMesh" % name, "material": "@%sMtl" % name}}]
    meshes.append({"type": "GeomStaticMesh", "name": name + "Mesh", "params": mesh})
lines = ["    " + json.dumps(p) for p in plugins + meshes]
with open(out, "w") as f:
    f.write('{\n  "render": %s,\n  "plugins": [\n%s\n  ]\n}\n' % (json.dumps(render), ",\n".join(lines)))
