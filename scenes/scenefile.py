"""What the make_*.py scripts share: a scene file written as the demo's scenes
are, its render block on one line, then one plug-in a line."""
import json


def dump(scene):
    return ('{\n  "render": ' + json.dumps(scene["render"]) + ',\n  "plugins": [\n    ' +
            ",\n    ".join(json.dumps(p) for p in scene["plugins"]) + "\n  ]\n}\n")


def write(path, scene):
    with open(path, "w") as f:
        f.write(dump(scene))
