#!/usr/bin/env python3
"""Writes the hair BRDF scenes:
- hairbrdfs.json: three wavy locks of explicit hair (GeomMayaHair) under one
  direct light, shaded with BRDFHair (left: diffuse and a specular cone),
  BRDFHair2 (middle: R, TT and TRT lobes with absorption) and BRDFHair3
  (right: diffuse, two highlights and transmission);
- hairmotion.json: a lock swinging sideways while the shutter is open
  (keyed hair_vertices, SettingsMotionBlur with three geometry samples),
  shaded with BRDFHair2.

Usage (from scenes/): python3 make_hairbrdfs.py"""
import json
import math
import random


def lock(x0, strands, m, seed, swing=0.0):
    """A lock of `strands` strands of `m` vertices hanging from y = 1.2 around
    x0, waving in z; `swing` moves the tips sideways (the roots stay)."""
    rnd = random.Random(seed)
    counts, verts, widths, colors = [], [], [], []
    for s in range(strands):
        x = x0 + rnd.uniform(-0.18, 0.18)
        z = rnd.uniform(-0.05, 0.05)
        phase = rnd.uniform(0, 2 * math.pi)
        shade = rnd.uniform(0.8, 1.1)
        counts.append(m)
        for k in range(m):
            t = k / (m - 1)
            verts.append([round(x + swing * t * t, 4), round(1.2 - 1.3 * t, 4),
                          round(z + 0.06 * math.sin(6 * t + phase), 4)])
            widths.append(round(0.006 * (1 - 0.6 * t), 5))
            colors.append([round(min(1, 0.45 * shade), 3), round(min(1, 0.28 * shade), 3),
                           round(min(1, 0.15 * shade), 3)])
    return counts, verts, widths, colors


def hair(name, data, keyed=None):
    counts, verts, widths, colors = data
    v = verts if keyed is None else {"keys": [[0, verts], [1, keyed[1]]]}
    return {"type": "GeomMayaHair", "name": name,
            "params": {"num_hair_vertices": counts, "hair_vertices": v, "widths": widths, "colors": colors}}


def write(out, render, plugins):
    lines = ",\n".join("    " + json.dumps(p) for p in plugins)
    with open(out, "w") as f:
        f.write('{\n  "render": %s,\n  "plugins": [\n%s\n  ]\n}\n' % (json.dumps(render), lines))


light = {"type": "LightDirect", "name": "key",
         "params": {"transform": {"matrix": [[0.8, 0, -0.6], [-0.25, 0.9, -0.33], [0.54, 0.42, 0.72]],
                                  "offset": [0, 3, 3]}, "intensity": 2.0, "color": [1.0, 0.97, 0.92]}}
sky = {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0]}}
camera = {"position": [0, 0.55, 2.6], "target": [0, 0.55, 0], "up": [0, 1, 0], "fov": 40}
hair2 = {"type": "BRDFHair2", "name": "lobes", "params": {"absorption": [0.25, 0.45, 0.8, 1]}}

# BRDFHair3's defaults (the plug-in's values count only where the scene gives them).
hair3 = {"type": "BRDFHair3", "name": "fourLobes",
         "params": {"overall_color": [0.9, 0.9, 0.9, 1], "diffuse_amount": 1,
                    "primary_specular": [0.2, 0.2, 0.2, 1], "primary_specular_amount": 1,
                    "primary_glossiness": 0.8, "secondary_glossiness": 0.5,
                    "transmission": [0.2, 0.2, 0.2, 1], "transmission_amount": 1,
                    "transmission_glossiness_length": 0.8, "transmission_glossiness_width": 0.8}}

write("hairbrdfs.json",
      {"width": 300, "height": 160, "samples": 8, "seed": 1, "output": "out/hairbrdfs.png", "camera": camera},
      [sky, light,
       {"type": "BRDFHair", "name": "cone",
        "params": {"specular_color_tex": [0.5, 0.45, 0.4, 1], "specular_power": 40}},
       hair2, hair3,
       hair("left", lock(-0.6, 100, 8, 3)),
       {"type": "Node", "name": "leftLock", "params": {"geometry": "@left", "material": "@cone"}},
       hair("middle", lock(0, 100, 8, 4)),
       {"type": "Node", "name": "middleLock", "params": {"geometry": "@middle", "material": "@lobes"}},
       hair("right", lock(0.6, 100, 8, 6)),
       {"type": "Node", "name": "rightLock", "params": {"geometry": "@right", "material": "@fourLobes"}}])

still, swung = lock(0, 100, 8, 5), lock(0, 100, 8, 5, swing=0.5)
write("hairmotion.json",
      {"width": 200, "height": 160, "samples": 12, "seed": 1, "output": "out/hairmotion.png", "camera": camera},
      [sky, light,
       {"type": "SettingsMotionBlur", "name": "blur", "params": {"on": True, "geom_samples": 3, "duration": 1}},
       hair2,
       hair("lock", still, keyed=swung),
       {"type": "Node", "name": "swinging", "params": {"geometry": "@lock", "material": "@lobes"}}])
