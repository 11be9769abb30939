#!/usr/bin/env python3
"""Writes camera-fisheye.json, camera-ortho.json, camera-cylindrical.json and
camera-box.json: the built-in camera types of SettingsCamera (5, 7, 3, 4) on
one yard: a grey floor, a ring of eight coloured posts around the camera
and a ball in front of it, under a sun and a blue sky. The ring shows how each
type bends the view: the fish-eye's mirror ball, the orthographic view's
parallel rays (the posts keep their size with distance), the cylinder's (orthographic rows) full
turn across the image and the box camera's six faces in a cross.

Usage (from scenes/): python3 make_cameras.py"""
import math

from scenefile import write

COLOURS = [[0.85, 0.2, 0.15], [0.9, 0.55, 0.1], [0.85, 0.8, 0.15], [0.3, 0.7, 0.2],
           [0.15, 0.6, 0.65], [0.2, 0.35, 0.85], [0.5, 0.25, 0.75], [0.8, 0.3, 0.55]]


def sun_matrix(towards):
    """Columns of a frame whose z axis points at the sun (the light travels along -z)."""
    z = [v / math.sqrt(sum(c * c for c in towards)) for v in towards]
    x = [z[2], 0.0, -z[0]]
    n = math.sqrt(sum(c * c for c in x))
    x = [c / n for c in x]
    y = [z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]]
    return [[round(c, 5) for c in v] for v in (x, y, z)]


def yard(name, width, height, camera, render_camera):
    plugins = [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.45, 0.6, 0.9], "gi_color": [0.35, 0.45, 0.6]}},
        {"type": "SettingsCamera", "name": "camera", "params": camera},
        {"type": "GeomStaticMesh", "name": "floorMesh",
         "params": {"vertices": [[-12, 0, -12], [12, 0, -12], [12, 0, 12], [-12, 0, 12]], "faces": [0, 2, 1, 0, 3, 2]}},
        {"type": "BRDFDiffuse", "name": "floorMtl", "params": {"color": [0.42, 0.42, 0.4]}},
        {"type": "Node", "name": "floor", "params": {"geometry": "@floorMesh", "material": "@floorMtl"}},
        {"type": "GeomBox", "name": "post", "params": {"size_x": 0.5, "size_y": 2.0, "size_z": 0.5}},
        {"type": "GeomStaticMesh", "name": "ballMesh", "obj": "sphere.obj"},
        {"type": "BRDFDiffuse", "name": "ballMtl", "params": {"color": [0.9, 0.9, 0.9]}},
        {"type": "Node", "name": "ball", "params": {"geometry": "@ballMesh", "material": "@ballMtl",
                                                   "transform": {"matrix": [[0.6, 0, 0], [0, 0.6, 0], [0, 0, 0.6]], "offset": [0, 0.6, -2.2]}}},
        {"type": "LightDirect", "name": "sun", "params": {"transform": {"matrix": sun_matrix([0.6, 1.0, 0.45]), "offset": [0, 5, 0]},
                                                          "intensity": 1.1, "color": [1.0, 0.93, 0.82]}},
    ]
    for i, colour in enumerate(COLOURS):
        a = 2 * math.pi * i / len(COLOURS)
        plugins.append({"type": "BRDFDiffuse", "name": f"paint{i}", "params": {"color": colour}})
        plugins.append({"type": "Node", "name": f"post{i}", "params": {
            "geometry": "@post", "material": f"@paint{i}",
            "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]],
                          "offset": [round(4 * math.sin(a), 4), 1.0, round(-4 * math.cos(a), 4)]}}})
    scene = {"render": {"width": width, "height": height, "samples": 8, "seed": 1, "output": f"out/{name}.png",
                        "camera": render_camera},
             "plugins": plugins}
    write(f"{name}.json", scene)



eye = {"position": [0, 1.2, 0], "target": [0, 1.0, -1], "up": [0, 1, 0], "fov": 60}
yard("camera-fisheye", 200, 200, {"type": 5, "fov": 1.2, "curve": 1.0}, eye)
yard("camera-cylindrical", 360, 120, {"type": 3, "fov": 6.2831853, "height": 2.6}, eye)
yard("camera-box", 180, 240, {"type": 4}, eye)
yard("camera-ortho", 240, 160, {"type": 7, "fov": 0.08},
     {"position": [7, 7, 7], "target": [0, 0.5, 0], "up": [0, 1, 0], "fov": 60})
