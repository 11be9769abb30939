// The scenes of the light render tests: a white diffuse plane (z = 0) under
// a light, black environment, seen straight down through pixel centres, an
// optional disc between them; rendered with the built tesk-render, read back
// from the EXR; and the analytic irradiance of the point a pixel sees.
#pragma once
#include "platform/testing/PinholeReference.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils::LightSceneTest {

constexpr double pi = 3.14159265358979323846;
constexpr int imageSize = 33;        // odd: the middle pixel looks straight down the axis
constexpr float cameraHeight = 6.0f;
constexpr float cameraFov = 60.0f;

inline std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

struct LightScene {
  std::string lightType = "LightOmni";
  std::string lightParams;   // extra JSON members of the light's params (leading comma)
  std::string lightMatrix = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]";  // the light's rotation (columns)
  float light[3] = {0.7f, -0.4f, 3.0f};
  std::string settings;      // extra plug-ins (leading comma)
  std::string occluder;      // the "params" of a disc's mesh, or empty
  // Black: the disc's underside, lit by the plane, would light the plane
  // back, and the closed forms count the light alone.
  std::string occluderMtl = R"({"bsdf": "diffuse", "color": [0, 0, 0]})";
  bool samplers = false;
  int samples = 4;
  float camera[3] = {0, 0, cameraHeight};  // looking at the target
  float target[3] = {0, 0, 0};
  float fov = cameraFov;                   // degrees, across the image
  int size = imageSize;                    // odd, so that the middle pixel looks at the origin
  bool placed = true;                      // the light has a transform (lights without one: false)
};

// A disc of radius a at height h as a fan of triangles.
inline std::string discParams(double a, double h, int segments = 96) {
  std::string v = "[0, 0, " + num(h) + "]", f;
  for (int i = 0; i < segments; i++) {
    const double t = 2 * pi * i / segments;
    v += ", [" + num(a * std::cos(t)) + ", " + num(a * std::sin(t)) + ", " + num(h) + "]";
    f += (f.empty() ? "" : ", ") + std::string("0, ") + std::to_string(1 + i) + ", " +
         std::to_string(1 + (i + 1) % segments);
  }
  return "{\"vertices\": [" + v + "], \"faces\": [" + f + "]}";
}

inline std::string sceneText(const LightScene& s) {
  std::string plugins = R"(
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": [[-50, -50, 0], [50, -50, 0], [50, 50, 0], [-50, 50, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@white"}},
      {"type": ")" + s.lightType + R"(", "name": "light", "params": {)" +
                        (s.placed ? R"("transform": {"matrix": )" + s.lightMatrix + R"(, "offset": [)" + num(s.light[0]) +
                                        ", " + num(s.light[1]) + ", " + num(s.light[2]) + "]}"
                                  : std::string(R"("enabled": true)")) +
                        s.lightParams + "}}";
  if (!s.occluder.empty())
    plugins += R"(,
      {"type": "TestBSDFMtl", "name": "occluderMtl", "params": )" + s.occluderMtl + R"(},
      {"type": "GeomStaticMesh", "name": "disc", "params": )" + s.occluder + R"(},
      {"type": "Node", "name": "occluder", "params": {"geometry": "@disc", "material": "@occluderMtl"}})";
  plugins += s.settings;
  return R"({"render": {"width": )" + std::to_string(s.size) + R"(, "height": )" + std::to_string(s.size) +
         R"(, "samples": )" + std::to_string(s.samples) + R"(, "seed": 3, "jitter": false, "light_evaluation": ")" +
         (s.samplers ? "samplers" : "illuminate") + R"(",
      "camera": {"position": [)" + num(s.camera[0]) + ", " + num(s.camera[1]) + ", " + num(s.camera[2]) +
         R"(], "target": [)" + num(s.target[0]) + ", " + num(s.target[1]) + ", " + num(s.target[2]) +
         R"(], "up": [0, 1, 0], "fov": )" +
         num(s.fov) + R"(}},
    "plugins": [)" + plugins + "]}";
}

// The scene text with `plugins` (one or more entries, a leading comma
// allowed) put before the light, whose frame start reads them.
inline std::string withPluginsBeforeLight(const LightScene& s, const std::string& plugins) {
  std::string text = sceneText(s);
  const size_t at = text.find("{\"type\": \"" + s.lightType + "\"");
  return text.substr(0, at) + plugins.substr(plugins.find('{')) + ",\n      " + text.substr(at);
}

// Renders a scene text; false with tesk-render's errors.
inline bool renderText(const std::string& text, Image& image, std::string& errors, int threads = 0) {
  MtlTempFolder dir;
  return renderSceneText(dir, text, image, errors, threads > 0 ? "-threads " + std::to_string(threads) : "");
}

inline bool render(const LightScene& s, Image& image, std::string& errors, int threads = 0) {
  return renderText(sceneText(s), image, errors, threads);
}

// The number of colour values in which two images of imageSize^2 differ.
inline int differingValues(const Image& a, const Image& b) {
  int differing = 0;
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++)
      for (int k = 0; k < 3; k++) differing += a.pixel(x, y)[k] != b.pixel(x, y)[k];
  return differing;
}

// The plane point the centre of pixel (x, y) sees, in a view of `size`
// pixels across and `fovDegrees` from the camera's default place.
inline Vector planePoint(int x, int y, int size = imageSize, float fovDegrees = cameraFov) {
  const float fov = float(fovDegrees * pi / 180);
  const PinholeReference cam(Vector(0, 0, cameraHeight), Vector(0, 0, 0), Vector(0, 1, 0), fov, size, size);
  const Vector d = cam.direction(x, y);
  return Vector(0, 0, cameraHeight) + d * (cameraHeight / -d.z);
}

// A view from straight above (x, y) of the plane within patchRadius of it
// alone (2 atan(0.6 / 6) = 11.4 degrees), for a test that reads only there:
// 37 of its 7 x 7 pixels see that patch, where 25 of the default view's
// 33 x 33 did, so that no pixel is rendered in vain.
constexpr double patchRadius = 0.6;
constexpr float patchFov = 12;
constexpr int patchSize = 7;

inline LightScene patchView(LightScene s, float x = 0, float y = 0) {
  s.camera[0] = s.target[0] = x;
  s.camera[1] = s.target[1] = y;
  s.camera[2] = cameraHeight;
  s.target[2] = 0;
  s.fov = patchFov;
  s.size = patchSize;
  return s;
}

// The patchView images of `points`, rendered as the frames of one run of
// `text` (a patchView scene's text): a view keyed at the frame times looks
// straight down at each point in turn (frame k at time k). Each frame draws
// the pixel streams a render of it alone draws (they follow the seed, the
// pixel and the sample only), so each image is that render's. False with
// tesk-render's errors.
inline bool renderPatchFrames(std::string text, const std::vector<Vector>& points, std::vector<Image>& images,
                              std::string& errors) {
  std::string keys;
  for (size_t k = 0; k < points.size(); k++)
    keys += (k ? ", [" : "[") + std::to_string(k) + R"(, {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" +
            num(points[k].x) + ", " + num(points[k].y) + ", " + num(cameraHeight) + "]}]";
  const size_t at = text.find("\"plugins\": [");
  if (at == std::string::npos || points.empty()) return false;
  text.insert(at + 12, R"(
      {"type": "RenderView", "name": "patchViews", "params": {"use_scene_offset": false, "fov": )" + num(float(patchFov * pi / 180)) +
                           R"(, "transform": {"keys": [)" + keys + "]}}},");
  MtlTempFolder dir;
  const std::string path = dir.write("scene.json", text), out = dir.file("out.exr");
  const ProgramRun r = runProgram("tesk-render", "-q -frames 0-" + std::to_string(points.size() - 1) +
                                                     " -plugindir " + pluginDirs() + " -o " + out + " " + path);
  errors = r.errors;
  if (r.exitCode != 0) return false;
  images.assign(points.size(), Image());
  for (size_t k = 0; k < points.size(); k++) {
    char name[16];
    std::snprintf(name, sizeof name, "out%04d.exr", int(k));
    std::string e;
    if (!readEXR(dir.file(name), images[k], e)) {
      errors += e;
      return false;
    }
  }
  return true;
}

// The mean pixel value of a patchView image over its patch.
inline double patchMeanValue(const Image& image) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const Vector p = planePoint(x, y, image.width, patchFov);
      if (std::hypot(p.x, p.y) > patchRadius) continue;
      sum += image.pixel(x, y)[0];
      n++;
    }
  return n ? sum / n : 0;
}

// I cos(theta) / r^decay at the plane point p for a light at l.
inline double irradiance(const float* l, const Vector& p, double I, double decay) {
  const double dx = l[0] - p.x, dy = l[1] - p.y, dz = l[2] - p.z;
  const double r2 = dx * dx + dy * dy + dz * dz;
  return I * (dz / std::sqrt(r2)) / std::pow(r2, decay / 2);
}


}  // namespace TUtils::LightSceneTest
