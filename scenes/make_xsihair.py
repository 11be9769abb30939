#!/usr/bin/env python3
"""Writes xsihair.json: the Softimage-style hair, particle and per-material
nodes of tesk_TexXSI, every colour shown as emitted (TestBSDFMtl's light).

Top row, three fans of explicit strands (GeomMayaHair, hair.json's kind):
on the left each strand in its own root colour from TexHairRootSampler (a
hue wheel), in the middle each strand a grey level of its own from
TexScalarHairRootSampler through TexFloatToColor, on the right
texRenderHair from dark roots to orange tips.

Bottom row: on the left a row of GeomParticleSystem sprites coloured by
TexBillboardParticle (its constant dark red); in the middle a white quad
whose left faces have material ID 1 and right faces ID 2, seen through a
volumeXSIMulti of two EnvironmentFogs in the environment (red fog in front
of faces 1, blue in front of faces 2; every other segment is clear); on the
right a quad whose faces (IDs 3 and 4) show TexXSIMulti's value by face ID
as grey through TexFloatToColor: 0.25 on the left, 0.75 on the right.

Usage (from scenes/): python3 make_xsihair.py [output.json]"""
import colorsys
import json
import sys

out = sys.argv[1] if len(sys.argv) > 1 else "xsihair.json"
strands, m = 10, 8


def fan(cx):
    """Strands rising from y = 0.1, spread along x, bending outwards."""
    counts, verts, widths = [], [], []
    for s in range(strands):
        x0 = cx + 1.0 * (s / (strands - 1) - 0.5)
        lean = 0.35 * (s / (strands - 1) - 0.5)
        counts.append(m)
        for k in range(m):
            t = k / (m - 1)
            verts.append([round(x0 + lean * t * t, 4), round(0.1 + 1.3 * t, 4), 0.0])
            widths.append(round(0.05 * (1 - 0.5 * t), 5))
    return {"num_hair_vertices": counts, "hair_vertices": verts, "widths": widths, "opacity": 1.0}


roots = [[round(c, 3) for c in colorsys.hsv_to_rgb(s / strands, 0.8, 1.0)] for s in range(strands)]
greys = [round(0.2 + 0.8 * s / (strands - 1), 3) for s in range(strands)]


def quad(x0, x1, y0, y1, ids):
    """Two squares side by side, two triangles each, with face material IDs."""
    xm = 0.5 * (x0 + x1)
    v = [[x0, y0, 0], [xm, y0, 0], [x1, y0, 0], [x0, y1, 0], [xm, y1, 0], [x1, y1, 0]]
    return {"vertices": v, "faces": [0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4],
            "face_mtlIDs": [ids[0], ids[0], ids[1], ids[1]]}


def light(name, colour):
    return {"type": "TestBSDFMtl", "name": name, "params": {"bsdf": "light", "color": colour}}


sprite = {"vertices": [[-1, -1, 0], [1, -1, 0], [1, 1, 0], [-1, 1, 0]], "faces": [0, 1, 2, 0, 2, 3],
          "map_channels": [[1, [[0, 0, 0], [1, 0, 0], [1, 1, 0], [0, 1, 0]], [0, 1, 2, 0, 2, 3]]]}
render = {"width": 240, "height": 160, "samples": 4, "seed": 1, "output": "out/xsihair.png",
          "camera": {"position": [0, 0.1, 6], "target": [0, 0.1, 0], "up": [0, 1, 0], "fov": 50}}
plugins = [
    {"type": "EnvironmentFog", "name": "redFog", "params": {"emission": [0.7, 0.05, 0.05], "distance": 3}},
    {"type": "EnvironmentFog", "name": "blueFog", "params": {"emission": [0.05, 0.1, 0.7], "distance": 3}},
    {"type": "volumeXSIMulti", "name": "perMaterialFog", "params": {"volumes": ["@redFog", "@blueFog"],
                                                                    "ids_list": [1, 2]}},
    {"type": "SettingsEnvironment", "name": "sky",
     "params": {"bg_color": [0.05, 0.05, 0.08], "environment_volume": ["@perMaterialFog"]}},
    # The hair fans.
    {"type": "TexHairRootSampler", "name": "rootColours", "params": {"root_values": roots}},
    light("rootColourMtl", "@rootColours"),
    {"type": "Node", "name": "colourFan", "params": {"geometry": "@colourHair", "material": "@rootColourMtl"}},
    {"type": "TexScalarHairRootSampler", "name": "rootScalars", "params": {"root_values": greys}},
    {"type": "TexFloatToColor", "name": "rootGreys", "params": {"input": "@rootScalars"}},
    light("rootGreyMtl", "@rootGreys"),
    {"type": "Node", "name": "greyFan", "params": {"geometry": "@greyHair", "material": "@rootGreyMtl"}},
    {"type": "xsiUVWGenChannel", "name": "strandUVW", "params": {}},
    {"type": "texRenderHair", "name": "rootToTip",
     "params": {"uvwgen": "@strandUVW", "root_color_tex": [0.12, 0.05, 0.02, 1], "a_color_tex": [1.0, 0.45, 0.05, 1],
                "b_color_tex": [1.0, 0.55, 0.1, 1], "root_crossover_tex": 0.3}},
    light("rootToTipMtl", "@rootToTip"),
    {"type": "Node", "name": "tipFan", "params": {"geometry": "@tipHair", "material": "@rootToTipMtl"}},
    # The sprites.
    {"type": "xsiUVWGenChannel", "name": "spriteUVW", "params": {"uvw_channel": 1}},
    {"type": "TexBillboardParticle", "name": "billboard", "params": {"uvwgen": "@spriteUVW", "clr_txt": [0, 1, 0, 1],
                                                                      "UseShading": 1, "Shape": 2}},
    light("billboardMtl", "@billboard"),
    {"type": "GeomStaticMesh", "name": "sprite", "params": sprite},
    {"type": "GeomParticleSystem", "name": "sprites",
     "params": {"render_type": 8, "mesh": "@sprite", "sprite_orientation": 1, "sprite_size_x": 0.32,
                "sprite_size_y": 0.32,
                # Element 0 of a particle list belongs to no particle.
                "positions": [[0, 0, 0]] + [[-2.4 + 0.4 * i, -0.9, 0] for i in range(4)]}},
    {"type": "Node", "name": "spriteNode", "params": {"geometry": "@sprites", "material": "@billboardMtl"}},
    # The fogged quad.
    light("white", [0.9, 0.9, 0.9]),
    {"type": "GeomStaticMesh", "name": "fogQuad", "params": quad(-0.7, 0.7, -1.5, -0.3, [1, 2])},
    {"type": "Node", "name": "fogQuadNode", "params": {"geometry": "@fogQuad", "material": "@white"}},
    # The ID switch.
    {"type": "TexFloat", "name": "quarter", "params": {"input": 0.25}},
    {"type": "TexFloat", "name": "threeQuarters", "params": {"input": 0.75}},
    {"type": "TexXSIMulti", "name": "byFaceID", "params": {"textures": ["@quarter", "@threeQuarters"],
                                                           "ids_list": [3, 4]}},
    {"type": "TexFloatToColor", "name": "byFaceIDGrey", "params": {"input": "@byFaceID"}},
    light("byFaceIDMtl", "@byFaceIDGrey"),
    {"type": "GeomStaticMesh", "name": "idQuad", "params": quad(1.1, 2.5, -1.5, -0.3, [3, 4])},
    {"type": "Node", "name": "idQuadNode", "params": {"geometry": "@idQuad", "material": "@byFaceIDMtl"}},
]
lines = ["    " + json.dumps(p) for p in plugins]
for name, cx in (("colourHair", -1.8), ("greyHair", 0.0), ("tipHair", 1.8)):
    params = ",\n".join('       "%s": %s' % (k, json.dumps(v)) for k, v in fan(cx).items())
    lines.append('    {"type": "GeomMayaHair", "name": "%s", "params": {\n%s}}' % (name, params))
with open(out, "w") as f:
    f.write('{\n  "render": %s,\n  "plugins": [\n%s\n  ]\n}\n' % (json.dumps(render), ",\n".join(lines)))
