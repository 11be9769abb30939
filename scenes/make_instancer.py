#!/usr/bin/env python3
"""Writes instancer.json: a 7 x 7 field of teapots placed by one Instancer,
each turned and scaled its own way and tinted by its per-particle colour."""
import colorsys
import json
import math

copies, colors = [0.0], [[0, 0, 0]]
still = {"matrix": [[0, 0, 0], [0, 0, 0], [0, 0, 0]], "offset": [0, 0, 0]}
n = 7
for j in range(n):
    for i in range(n):
        k = j * n + i
        s = 0.05 + 0.02 * ((k * 5) % 7) / 6
        a = 2 * math.pi * ((k * 3) % 11) / 11
        c, sn = s * math.cos(a), s * math.sin(a)
        x, z = (i - (n - 1) / 2) * 0.42, (j - (n - 1) / 2) * 0.42
        # Columns: the images of x, y and z; the teapot stands on y = 0.
        copies.append([k + 1, {"matrix": [[round(c, 4), 0, round(-sn, 4)], [0, s, 0], [round(sn, 4), 0, round(c, 4)]],
                               "offset": [round(x, 4), 0, round(z, 4)]}, still, "@teapot"])
        colors.append([round(v, 4) for v in colorsys.hsv_to_rgb(k / (n * n), 0.6, 0.9)])

scene = {
    "render": {"width": 320, "height": 200, "samples": 8, "seed": 1, "output": "out/instancer.png",
               "camera": {"position": [0, 2.0, 3.4], "target": [0, 0.1, 0], "up": [0, 1, 0], "fov": 45}},
    "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.9, 0.9, 0.95]}},
        {"type": "GeomStaticMesh", "name": "teapotMesh", "obj": "../../shared/data/meshes/teapot.obj"},
        {"type": "TestParticleChannel", "name": "tint", "params": {"color_channel": 1}},
        {"type": "TestBSDFMtl", "name": "tinted", "params": {"bsdf": "diffuse", "color": "@tint"}},
        {"type": "Node", "name": "teapot", "params": {"geometry": "@teapotMesh", "material": "@tinted", "visible": False}},
        {"type": "Instancer", "name": "field", "params": {"instances": copies, "colors": colors}},
        {"type": "GeomStaticMesh", "name": "groundMesh",
         "params": {"vertices": [[-3, 0, -3], [3, 0, -3], [3, 0, 3], [-3, 0, 3]], "faces": [0, 2, 1, 0, 3, 2]}},
        {"type": "TestBSDFMtl", "name": "floor", "params": {"bsdf": "diffuse", "color": [0.6, 0.6, 0.6, 1]}},
        {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@floor"}},
    ],
}
with open("instancer.json", "w") as f:
    f.write(json.dumps(scene, separators=(", ", ": ")) + "\n")
