# bench_render's peer: renders a tesk-render scene file with Blender's Cycles
# on the CPU, set up to compute what tesk-render computes, and writes the
# image as linear float OpenEXR and the render's seconds into a file.
#
#   blender -b --factory-startup --python cycles_scene.py -- SCENE OUT.exr THREADS SECONDS_FILE
#
# The scenes it takes are those of the core's default material alone: meshes
# (inline or from OBJ files without normals, so shaded flat, as tesk-render
# shades them) in nodes without transforms or materials, a uniform
# environment, the scene's camera block. Anything else ends it with exit
# code 3 and a line saying what, rather than a render of another scene.
#
# What tesk-render does and Cycles is set to match:
# - the default material: a Lambert diffuse of albedo 0.6;
# - SettingsEnvironment's bg_color: camera rays and bounces alike see it,
#   Cycles' world background of that colour and strength 1;
# - giDepth 3: a path spawns diffuse rays at its first three hits, the
#   fourth hit takes only the environment's light samples (Cycles' max and
#   diffuse bounces 3: no bounce past the fourth hit, which takes its direct
#   light);
# - the pinhole camera's fov is horizontal (sensor fit horizontal);
# - without a filter plug-in a pixel is the mean of its samples (a box of
#   one pixel);
# - nothing clamps, denoises or stops early (no adaptive sampling, no light
#   threshold).
# The seconds are those of the render call alone (scene sync, BVH build,
# path tracing), not Blender's start-up, the scene's set-up or the file.
import json
import math
import os
import sys
import time

import bpy
from mathutils import Matrix, Vector


def refuse(what):
    print("cycles_scene.py: the scene has " + what + ", which this script does not translate", file=sys.stderr)
    sys.exit(3)


def read_obj(path):
    vertices, faces = [], []
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words:
                continue
            if words[0] == "v":
                vertices.append(tuple(float(w) for w in words[1:4]))
            elif words[0] == "vn":
                refuse("an OBJ with normals (" + path + ")")
            elif words[0] == "f":
                corners = [int(w.split("/")[0]) for w in words[1:]]
                faces.append(tuple(c - 1 if c > 0 else len(vertices) + c for c in corners))
    return vertices, faces


def mesh_of(plugin, folder):
    params = plugin.get("params", {})
    if set(params) - {"vertices", "faces"}:
        refuse("mesh parameters " + ", ".join(sorted(set(params) - {"vertices", "faces"})))
    if "obj" in plugin:
        return read_obj(os.path.join(folder, plugin["obj"]))
    flat = params["faces"]
    return [tuple(v) for v in params["vertices"]], [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]


def diffuse_material(albedo):
    material = bpy.data.materials.new("default")
    material.use_nodes = True
    nodes = material.node_tree.nodes
    for node in list(nodes):
        nodes.remove(node)
    bsdf = nodes.new("ShaderNodeBsdfDiffuse")
    bsdf.inputs["Color"].default_value = (albedo, albedo, albedo, 1)
    bsdf.inputs["Roughness"].default_value = 0
    output = nodes.new("ShaderNodeOutputMaterial")
    material.node_tree.links.new(bsdf.outputs["BSDF"], output.inputs["Surface"])
    return material


def set_world(scene, color):
    world = bpy.data.worlds.new("environment")
    world.use_nodes = True
    background = world.node_tree.nodes["Background"]
    background.inputs["Color"].default_value = (color[0], color[1], color[2], 1)
    background.inputs["Strength"].default_value = 1
    scene.world = world


def set_camera(scene, block):
    position = Vector(block.get("position", [0, 0, 5]))
    target = Vector(block.get("target", [0, 0, 0]))
    up = Vector(block.get("up", [0, 1, 0]))
    forward = (target - position).normalized()
    right = forward.cross(up).normalized()
    true_up = right.cross(forward)
    # As tesk-render's view: the camera looks down its -z axis, y up.
    m = Matrix.Identity(4)
    for row in range(3):
        m[row][0], m[row][1], m[row][2], m[row][3] = right[row], true_up[row], -forward[row], position[row]
    camera = bpy.data.cameras.new("camera")
    camera.sensor_fit = "HORIZONTAL"
    camera.lens_unit = "FOV"
    camera.angle = math.radians(block.get("fov", 45.0))
    camera.clip_start = 1e-5
    camera.clip_end = 1e6
    obj = bpy.data.objects.new("camera", camera)
    obj.matrix_world = m
    scene.collection.objects.link(obj)
    scene.camera = obj


def set_cycles(scene, render, threads):
    scene.render.engine = "CYCLES"
    c = scene.cycles
    c.device = "CPU"
    c.samples = render.get("samples", 16)
    c.use_adaptive_sampling = False
    c.use_denoising = False
    c.max_bounces = 3
    c.diffuse_bounces = 3
    c.glossy_bounces = 0
    c.transmission_bounces = 0
    c.volume_bounces = 0
    c.transparent_max_bounces = 0
    c.sample_clamp_direct = 0
    c.sample_clamp_indirect = 0
    c.light_sampling_threshold = 0
    c.blur_glossy = 0
    c.caustics_reflective = False
    c.caustics_refractive = False
    c.pixel_filter_type = "BOX"
    c.filter_width = 1.0
    c.seed = render.get("seed", 1)
    c.film_exposure = 1.0
    r = scene.render
    r.resolution_x = render.get("width", 320)
    r.resolution_y = render.get("height", 240)
    r.resolution_percentage = 100
    r.pixel_aspect_x = r.pixel_aspect_y = 1
    r.film_transparent = False
    r.threads_mode = "FIXED"
    r.threads = threads
    v = scene.view_settings
    v.view_transform = "Standard"
    v.look = "None"
    v.exposure = 0
    v.gamma = 1
    i = r.image_settings
    i.file_format = "OPEN_EXR"
    i.color_depth = "32"
    i.color_mode = "RGBA"
    i.exr_codec = "ZIP"


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    scene_path, out, threads, seconds_file = args[0], args[1], int(args[2]), args[3]
    with open(scene_path) as f:
        description = json.load(f)
    folder = os.path.dirname(os.path.abspath(scene_path))
    render = description["render"]
    scene = bpy.context.scene
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    set_cycles(scene, render, threads)
    set_camera(scene, render.get("camera", {}))

    plugins = description.get("plugins", [])
    by_name = {p.get("name"): p for p in plugins}
    material = diffuse_material(0.6)
    environment = None
    for plugin in plugins:
        kind = plugin.get("type")
        params = plugin.get("params", {})
        if kind == "SettingsEnvironment":
            if set(params) - {"bg_color"}:
                refuse("environment parameters " + ", ".join(sorted(set(params) - {"bg_color"})))
            environment = params.get("bg_color", [0, 0, 0])
        elif kind == "Node":
            if set(params) != {"geometry"}:
                refuse("node parameters " + ", ".join(sorted(set(params) - {"geometry"})))
            geometry = by_name.get(params["geometry"].lstrip("@"))
            if not geometry or geometry.get("type") != "GeomStaticMesh":
                refuse("a node whose geometry is no GeomStaticMesh")
            vertices, faces = mesh_of(geometry, folder)
            mesh = bpy.data.meshes.new(plugin.get("name", "node"))
            mesh.from_pydata(vertices, [], faces)
            mesh.update()
            mesh.materials.append(material)
            obj = bpy.data.objects.new(mesh.name, mesh)
            scene.collection.objects.link(obj)
        elif kind != "GeomStaticMesh":
            refuse("a " + str(kind))
    set_world(scene, environment or [0, 0, 0])

    start = time.perf_counter()
    bpy.ops.render.render()
    seconds = time.perf_counter() - start
    bpy.data.images["Render Result"].save_render(filepath=out)
    with open(seconds_file, "w") as f:
        f.write("%.6f\n" % seconds)


main()
