// The omni and ambient lights through tesk-render: a white diffuse plane
// (z = 0) under a light, black environment, seen straight down; each pixel
// of the EXR against the analytic irradiance I cos(theta) / r^2 of the point
// its centre sees, and shadows of a disc between the light and the plane
// against the uncovered share of the light's disc.
#include "platform/render/PinholeCamera.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int imageSize = 33;        // odd: the middle pixel looks straight down the axis
constexpr float cameraHeight = 6.0f;
constexpr float cameraFov = 60.0f;

std::string num(double v) {
  std::ostringstream s;
  s.precision(9);
  s << v;
  return s.str();
}

struct LightScene {
  std::string lightType = "LightOmni";
  std::string lightParams;   // extra JSON members of the light's params (leading comma)
  float light[3] = {0.7f, -0.4f, 3.0f};
  std::string settings;      // extra plug-ins (leading comma)
  std::string occluder;      // the "params" of a disc's mesh, or empty
  std::string occluderMtl = R"({"bsdf": "diffuse", "color": [1, 1, 1]})";
  bool samplers = false;
  int samples = 4;
};

// A disc of radius a at height h as a fan of triangles.
std::string discParams(double a, double h, int segments = 96) {
  std::string v = "[0, 0, " + num(h) + "]", f;
  for (int i = 0; i < segments; i++) {
    const double t = 2 * pi * i / segments;
    v += ", [" + num(a * std::cos(t)) + ", " + num(a * std::sin(t)) + ", " + num(h) + "]";
    f += (f.empty() ? "" : ", ") + std::string("0, ") + std::to_string(1 + i) + ", " +
         std::to_string(1 + (i + 1) % segments);
  }
  return "{\"vertices\": [" + v + "], \"faces\": [" + f + "]}";
}

std::string sceneText(const LightScene& s) {
  std::string plugins = R"(
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": [[-50, -50, 0], [50, -50, 0], [50, 50, 0], [-50, 50, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@white"}},
      {"type": ")" + s.lightType + R"(", "name": "light", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" +
                        num(s.light[0]) + ", " + num(s.light[1]) + ", " + num(s.light[2]) + "]}" + s.lightParams + "}}";
  if (!s.occluder.empty())
    plugins += R"(,
      {"type": "TestBSDFMtl", "name": "occluderMtl", "params": )" + s.occluderMtl + R"(},
      {"type": "GeomStaticMesh", "name": "disc", "params": )" + s.occluder + R"(},
      {"type": "Node", "name": "occluder", "params": {"geometry": "@disc", "material": "@occluderMtl"}})";
  plugins += s.settings;
  return R"({"render": {"width": )" + std::to_string(imageSize) + R"(, "height": )" + std::to_string(imageSize) +
         R"(, "samples": )" + std::to_string(s.samples) + R"(, "seed": 3, "jitter": false, "light_evaluation": ")" +
         (s.samplers ? "samplers" : "illuminate") + R"(",
      "camera": {"position": [0, 0, )" + num(cameraHeight) + R"(], "target": [0, 0, 0], "up": [0, 1, 0], "fov": )" +
         num(cameraFov) + R"(}},
    "plugins": [)" + plugins + "]}";
}

bool render(const LightScene& s, Image& image, std::string& errors) {
  MtlTempFolder dir;
  const std::string path = dir.write("scene.json", sceneText(s));
  const std::string out = dir.file("out.exr");
  const ProgramRun r = runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + out + " " + path);
  errors = r.errors;
  if (r.exitCode != 0) return false;
  std::string e;
  if (!readEXR(out, image, e)) {
    errors += e;
    return false;
  }
  return true;
}

// The plane point the centre of pixel (x, y) sees.
Vector planePoint(int x, int y) {
  const float fov = float(cameraFov * pi / 180);
  const PinholeCamera cam(Vector(0, 0, cameraHeight), Vector(0, 0, 0), Vector(0, 1, 0), fov, imageSize, imageSize);
  const Vector d = cam.direction(x, y);
  return Vector(0, 0, cameraHeight) + d * (cameraHeight / -d.z);
}

// I cos(theta) / r^decay at the plane point p for a light at l.
double irradiance(const float* l, const Vector& p, double I, double decay) {
  const double dx = l[0] - p.x, dy = l[1] - p.y, dz = l[2] - p.z;
  const double r2 = dx * dx + dy * dy + dz * dz;
  return I * (dz / std::sqrt(r2)) / std::pow(r2, decay / 2);
}

TEST(LightRender, OmniIrradianceAtEveryPixel) {
  struct Case {
    const char* label;
    std::string params;
    double expectedIntensity;  // I after the unit conversion
    double decay;
    bool samplers;
  };
  const double lumens = 1000 / (4 * pi * pi);
  const std::string units = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";
  const Case cases[] = {
      {"decay 2", R"(, "intensity": 7)", 7, 2, false},
      {"decay 1", R"(, "intensity": 7, "decay": 1)", 7, 1, false},
      {"decay 0", R"(, "intensity": 0.5, "decay": 0)", 0.5, 0, false},
      {"lumens", R"(, "intensity": 1000, "units": 1)", lumens, 2, false},
      {"watts", R"(, "intensity": 1000, "units": 3)", 683 * lumens, 2, false},
      {"decay 2, samplers", R"(, "intensity": 7)", 7, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightParams = c.params;
    s.settings = units;
    s.samplers = c.samplers;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    double worst = 0;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++) {
        const double expected = irradiance(s.light, planePoint(x, y), c.expectedIntensity, c.decay);
        const double got = image.pixel(x, y)[0];
        worst = std::max(worst, std::fabs(got - expected) / expected);
      }
    EXPECT_LT(worst, 0.005) << "largest relative error over the image";
  }
}

// The middle pixel of the image (straight under the light on the axis).
double middle(const Image& image) { return image.pixel(imageSize / 2, imageSize / 2)[0]; }

TEST(LightRender, Shadows) {
  // Light at height H with radius R; an opaque disc of radius a at height h0
  // on the axis hides the share (a H / (h0 R))^2 of the light's disc from
  // the point under it.
  const double H = 3, R = 0.6, a = 0.2, h0 = 1.5;
  const double share = (a * H / (h0 * R)) * (a * H / (h0 * R));
  struct Case {
    const char* label;
    std::string lightParams;
    std::string settings;
    std::string occluderMtl;
    double expectedFraction;
    double tolerance;
  };
  const std::string opaque = R"({"bsdf": "diffuse", "color": [1, 1, 1]})";
  const std::string half = R"({"bsdf": "diffuse", "color": [1, 1, 1], "transparency": [0.5, 0.5, 0.5]})";
  const Case cases[] = {
      {"soft penumbra", R"(, "shadowRadius": 0.6, "shadowSubdivs": 8)", "", opaque, 1 - share, 0.02},
      {"hard shadow is black", "", "", opaque, 0, 1e-6},
      {"half transparent occluder", "", "", half, 0.5, 1e-3},
      {"white shadow colour", R"(, "shadowColor": [1, 1, 1])", "", opaque, 1, 1e-3},
      {"shadows off", R"(, "shadows": false)", "", opaque, 1, 1e-3},
      {"light_doShadows off", "",
       R"(, {"type": "SettingsOptions", "name": "options", "params": {"light_doShadows": false}})", opaque, 1, 1e-3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.light[0] = s.light[1] = 0;
    s.light[2] = float(H);
    s.lightParams = R"(, "intensity": 9)" + c.lightParams;
    s.settings = c.settings;
    s.occluder = discParams(a, h0);
    s.occluderMtl = c.occluderMtl;
    s.samples = 16;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const double unshadowed = irradiance(s.light, planePoint(imageSize / 2, imageSize / 2), 9, 2);
    EXPECT_NEAR(middle(image) / unshadowed, c.expectedFraction, c.tolerance);
  }
}

TEST(LightRender, BothPathsRenderTheSameSoftShadow) {
  LightScene s;
  s.light[0] = s.light[1] = 0;
  s.light[2] = 3;
  s.lightParams = R"(, "intensity": 9, "shadowRadius": 0.6, "shadowSubdivs": 4)";
  s.occluder = discParams(0.2, 1.5);
  s.samples = 64;
  Image a, b;
  std::string errors;
  ASSERT_TRUE(render(s, a, errors)) << errors;
  s.samplers = true;
  ASSERT_TRUE(render(s, b, errors)) << errors;
  const double unshadowed = irradiance(s.light, planePoint(imageSize / 2, imageSize / 2), 9, 2);
  EXPECT_NEAR(middle(a) / unshadowed, middle(b) / unshadowed, 0.03) << "within the noise of 64 samples";
}

TEST(LightRender, AmbientBlends) {
  struct Case {
    const char* label;
    float shade;
  };
  const Case cases[] = {{"all omni", 1}, {"plain colour", 0}, {"blend", 0.45f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "LightAmbient";
    s.lightParams = R"(, "intensity": 7, "ambient_shade": )" + num(c.shade);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    double worst = 0;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++) {
        // The plain term: the colour along the normal, undecayed.
        const double expected = c.shade * irradiance(s.light, planePoint(x, y), 7, 2) + (1 - c.shade) * 7;
        worst = std::max(worst, std::fabs(image.pixel(x, y)[0] - expected) / expected);
      }
    EXPECT_LT(worst, 0.005);
  }
}

}  // namespace
