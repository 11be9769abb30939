#!/usr/bin/env python3
"""Writes filter-<name>.json, one scene per image filter: the same small
picture of a fan of thin bright bars and a ball's edge on black, where the
kernels part most: the box and the area disc leave steps along the slanted
bars, the triangle and the Gaussian soften them, Cook's kernel softer still,
Lanczos, sinc and Catmull-Rom keep them sharp with a dark ring beside each
bar, Mitchell-Netravali between. The pictures are small (96x64) so that the
gallery shows them enlarged, pixel by pixel.

Usage (from scenes/): python3 make_filters.py"""
import math

from scenefile import write

FILTERS = [("area", "FilterArea", 1.5), ("box", "FilterBox", 1.5), ("triangle", "FilterTriangle", 2.0),
           ("gaussian", "FilterGaussian", 2.0), ("cookvariable", "FilterCookVariable", 3.0),
           ("lanczos", "FilterLanczos", 3.0), ("sinc", "FilterSinc", 4.0), ("catmullrom", "FilterCatmullRom", None),
           ("mitnet", "FilterMitNet", 4.0)]



for short, cls, size in FILTERS:
    plugins = [
        {"type": "SettingsEnvironment", "name": "night", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
        {"type": cls, "name": "aa", "params": {} if size is None else {"size": size}},
        {"type": "BRDFDiffuse", "name": "white", "params": {"color": [0.95, 0.95, 0.95]}},
        {"type": "GeomBox", "name": "bar", "params": {"size_x": 0.025, "size_y": 2.4, "size_z": 0.025}},
        {"type": "GeomStaticMesh", "name": "ballMesh", "obj": "sphere.obj"},
        {"type": "Node", "name": "ball", "params": {"geometry": "@ballMesh", "material": "@white",
                                                   "transform": {"matrix": [[0.45, 0, 0], [0, 0.45, 0], [0, 0, 0.45]], "offset": [0.95, -0.35, 0]}}},
        {"type": "LightDirect", "name": "front", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 5]},
                                                            "intensity": 1.1}},
    ]
    for i in range(7):
        a = math.radians(8 + 12 * i)
        c, s = round(math.cos(a), 5), round(math.sin(a), 5)
        plugins.append({"type": "Node", "name": f"bar{i}", "params": {
            "geometry": "@bar", "material": "@white",
            "transform": {"matrix": [[c, s, 0], [-s, c, 0], [0, 0, 1]], "offset": [-1.0 + 0.22 * i, 0, -0.2]}}})
    scene = {"render": {"width": 96, "height": 64, "samples": 16, "seed": 1, "output": f"out/filter-{short}.png",
                        "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 36}},
             "plugins": plugins}
    write(f"filter-{short}.json", scene)
