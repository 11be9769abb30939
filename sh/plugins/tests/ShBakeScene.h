// The bake tests' scene: a white sky, a white diffuse material "white", the
// exporter "bake" with the given parameter text, then the meshes' plug-ins
// (each text starting with a comma); a 4 x 4 picture that no bake writes.
#pragma once
#include <string>

inline std::string shBakeScene(const std::string& bake, const std::string& meshes) {
  return R"({"render": {"width": 4, "height": 4, "samples": 1, "output": "unused.exr",
    "camera": {"position": [0, 5, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [1, 1, 1]}},
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "SphericalHarmonicsExporter", "name": "bake", "params": {)" + bake + "}}" + meshes + "]}";
}
