// The omni and ambient lights through tesk-render: a white diffuse plane
// (z = 0) under a light, black environment, seen straight down; each pixel
// of the EXR against the analytic irradiance I cos(theta) / r^2 of the point
// its centre sees, and shadows of a disc between the light and the plane
// against the uncovered share of the light's disc.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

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

// The middle pixel of the image (it looks at the origin).
double middle(const Image& image) { return image.pixel(image.width / 2, image.height / 2)[0]; }

// The shadow scene: a light of intensity 9 over the origin, an opaque disc
// on the axis between it and the plane, seen from aside past the disc, so
// that the middle pixel sees the point under it.
constexpr double lightHeight = 3, discRadius = 0.2, discHeight = 1.5;

LightScene discShadowScene(const std::string& lightParams) {
  LightScene s;
  s.light[0] = s.light[1] = 0;
  s.light[2] = float(lightHeight);
  s.lightParams = R"(, "intensity": 9)" + lightParams;
  s.occluder = discParams(discRadius, discHeight);
  s.camera[0] = 4;
  s.camera[2] = 2;
  return s;
}

TEST(LightRender, Shadows) {
  // Light at height H with radius R; the disc of radius a at height h0
  // hides the share (a H / (h0 R))^2 of the light's disc from the point
  // under it.
  const double H = lightHeight, R = 0.6, a = discRadius, h0 = discHeight;
  const double share = (a * H / (h0 * R)) * (a * H / (h0 * R));
  struct Case {
    const char* label;
    std::string lightParams;
    std::string settings;
    std::string occluderMtl;
    double expectedFraction;
    double tolerance;
  };
  const std::string opaque = R"({"bsdf": "diffuse", "color": [0, 0, 0]})";
  const std::string half = R"({"bsdf": "diffuse", "color": [0, 0, 0], "transparency": [0.5, 0.5, 0.5]})";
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
    LightScene s = discShadowScene(c.lightParams);
    s.settings = c.settings;
    s.occluderMtl = c.occluderMtl;
    s.samples = 16;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const double unshadowed = irradiance(s.light, Vector(0, 0, 0), 9, 2);
    EXPECT_NEAR(middle(image) / unshadowed, c.expectedFraction, c.tolerance);
  }
}

TEST(LightRender, DoLightsAndTheLinkersLists) {
  // The disc's hard shadow: the middle pixel sees the point under the disc,
  // around it the lit ground (at most I / H^2 = 1) and the
  // disc's lit top (about 4). light_doLights drops every light; the linker's
  // ignored_lights drops the light for the nodes it names only, its
  // ignored_shadow_lights the shadow the named nodes cast from it, whatever
  // node is shaded.
  struct Case {
    const char* label;
    std::string settings;
    bool samplers;
    double middleFraction;  // of the unshadowed light, at the point under the disc
    bool groundLit, discLit;
  };
  auto linker = [](const char* list, const char* node) {
    return std::string(R"(, {"type": "SettingsLightLinker", "name": "linker", "params": {")") + list +
           R"(": [["@light", "@)" + node + R"("]]}})";
  };
  const std::string noLights =
      R"(, {"type": "SettingsOptions", "name": "options", "params": {"light_doLights": false}})";
  const Case cases[] = {
      {"no settings: a black shadow, lit ground and disc", "", false, 0, true, true},
      {"light_doLights off: no light at all", noLights, false, 0, false, false},
      {"light_doLights off, samplers", noLights, true, 0, false, false},
      {"the light ignored for the ground", linker("ignored_lights", "ground"), false, 0, false, true},
      {"the light ignored for the ground, samplers", linker("ignored_lights", "ground"), true, 0, false, true},
      {"the light ignored for the disc", linker("ignored_lights", "occluder"), false, 0, true, false},
      {"the disc casts no shadow from the light", linker("ignored_shadow_lights", "occluder"), false, 1, true, true},
      {"the disc casts no shadow, samplers", linker("ignored_shadow_lights", "occluder"), true, 1, true, true},
      {"the ground casts no shadow: the disc still does", linker("ignored_shadow_lights", "ground"), false, 0, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = discShadowScene("");
    s.settings = c.settings;
    s.samplers = c.samplers;
    s.occluderMtl = R"({"bsdf": "diffuse", "color": [1, 1, 1]})";  // its top lit, as the ground
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const double unshadowed = irradiance(s.light, Vector(0, 0, 0), 9, 2);
    // The white disc's underside, lit by the ground, adds under 2% there.
    EXPECT_NEAR(middle(image) / unshadowed, c.middleFraction, 0.02);
    // Below 2 the ground, above it the disc.
    double ground = 0, disc = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) {
        const double v = image.pixel(x, y)[0];
        double& brightest = v < 2 ? ground : disc;
        brightest = std::max(brightest, v);
      }
    EXPECT_EQ(ground > 0.5, c.groundLit) << "the brightest ground pixel " << ground;
    EXPECT_EQ(disc > 3, c.discLit) << "the brightest pixel of the disc " << disc;
  }
}

TEST(LightRender, BothPathsRenderTheSameSoftShadow) {
  // The point under the disc through illuminate (16 shadow samples per
  // camera sample) and through the sampler (one): the same share of the
  // light, within four standard deviations of the sampler's binomial noise.
  LightScene s = discShadowScene(R"(, "shadowRadius": 0.6, "shadowSubdivs": 4)");
  s.size = 3;
  s.samples = 256;
  Image a, b;
  std::string errors;
  ASSERT_TRUE(render(s, a, errors)) << errors;
  s.samplers = true;
  s.samples = 4096;
  ASSERT_TRUE(render(s, b, errors)) << errors;
  const double unshadowed = irradiance(s.light, Vector(0, 0, 0), 9, 2);
  const double p = middle(a) / unshadowed;
  const double sigma = std::sqrt(p * (1 - p) / s.samples);
  EXPECT_NEAR(middle(b) / unshadowed, p, 4 * sigma) << "sigma " << sigma;
}

TEST(LightRender, HardShadowsAgreePixelForPixel) {
  // With a hard shadow nothing is sampled: the omni through its sampler and
  // the ambient light at ambient_shade 1 must give the omni's own image.
  struct Case {
    const char* label;
    const char* type;
    std::string params;
    bool samplers;
    double tolerance;  // relative, per pixel
  };
  const Case cases[] = {
      {"omni through its sampler", "LightOmni", "", true, 1e-4},
      {"ambient at ambient_shade 1", "LightAmbient", R"(, "ambient_shade": 1)", false, 0},
  };
  auto scene = [](const char* type, const std::string& params, bool samplers) {
    LightScene s;
    s.lightType = type;
    s.lightParams = R"(, "intensity": 9)" + params;
    s.occluder = discParams(0.2, 1.5);
    s.samplers = samplers;
    return s;
  };
  Image omni;
  std::string errors;
  ASSERT_TRUE(render(scene("LightOmni", "", false), omni, errors)) << errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image image;
    ASSERT_TRUE(render(scene(c.type, c.params, c.samplers), image, errors)) << errors;
    ASSERT_EQ(image.width, omni.width);
    int shadowed = 0;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++) {
        const double want = omni.pixel(x, y)[0], got = image.pixel(x, y)[0];
        if (want == 0) shadowed++;
        EXPECT_LE(std::fabs(got - want), c.tolerance * want) << "pixel " << x << ", " << y;
      }
    EXPECT_GT(shadowed, 0) << "the disc's shadow is in the picture";
  }
}

// Rendered relative to a view 1000 units out (the view's scene offset on),
// a still light lights the plane as it does at the origin, and as the same
// light does when it is sampled for motion blur.
TEST(LightRender, AStillLightLandsWithTheSceneOffset) {
  auto text = [](double x, bool blur) {
    auto at = [x](double dx, double z) {
      return R"({"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [)" + num(x + dx) + ", -0.4, " + num(z) + "]}";
    };
    return R"({"render": {"width": 17, "height": 17, "samples": 1, "seed": 3, "jitter": false},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},)" +
           std::string(blur ? R"({"type": "SettingsMotionBlur", "name": "blur", "params": {"on": true}},)" : "") + R"(
        {"type": "RenderView", "name": "view", "params": {"fov": 1.0, "use_scene_offset": true, "transform": )" +
           at(0, 6) + R"(}},
        {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
        {"type": "GeomStaticMesh", "name": "plane", "params": {"vertices": [[-50, -50, 0], [50, -50, 0], [50, 50, 0],
          [-50, 50, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "ground", "params": {"geometry": "@plane", "material": "@white",
          "transform": )" + at(0, 0) + R"(}},
        {"type": "LightOmni", "name": "light", "params": {"intensity": 7, "nsamples": 2, "transform": )" +
           at(0.7, 3) + "}}]}";
  };
  Image reference;
  std::string errors;
  ASSERT_TRUE(renderText(text(0, false), reference, errors)) << errors;
  ASSERT_GT(middle(reference), 0.1);
  const struct {
    const char* label;
    double x;
    bool blur;
  } rows[] = {{"still, 1000 out", 1000, false}, {"sampled for motion blur, 1000 out", 1000, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    Image image;
    ASSERT_TRUE(renderText(text(r.x, r.blur), image, errors)) << errors;
    ASSERT_EQ(image.width, reference.width);
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++)
        ASSERT_NEAR(image.pixel(x, y)[0], reference.pixel(x, y)[0], 1e-3 * reference.pixel(x, y)[0] + 1e-5)
            << "pixel " << x << ", " << y;
  }
}

TEST(LightRender, BadValuesRenderNoNaN) {
  struct Case {
    const char* label;
    std::string params;
    float height;  // of the light above the plane
    std::string matrix = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]";
    bool off = false;  // the light is off for the frame: a black image, and one warning naming it
  };
  const std::string units = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";
  const Case cases[] = {
      {"black colour in lumens", R"(, "units": 1, "color": [0, 0, 0])", 3},
      {"the light in the plane", "", 0},
      {"nsamples -3", R"(, "nsamples": -3)", 3},
      {"the light scaled to zero", "", 3, "[[0, 0, 0], [0, 0, 0], [0, 0, 0]]", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.light[2] = c.height;
    s.lightMatrix = c.matrix;
    s.lightParams = R"(, "intensity": 9)" + c.params;
    s.settings = units;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    int bad = 0, lit = 0;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++)
        for (int k = 0; k < 3; k++) {
          bad += !std::isfinite(image.pixel(x, y)[k]);
          lit += image.pixel(x, y)[k] != 0;
        }
    EXPECT_EQ(bad, 0) << "pixel values that are not finite";
    if (c.off) {
      EXPECT_EQ(lit, 0) << "pixel values of a light that is off";
      size_t said = 0;
      for (size_t at = errors.find("Light \"light\""); at != std::string::npos; at = errors.find("Light \"light\"", at + 1))
        said++;
      EXPECT_EQ(said, 1u) << errors;
    }
  }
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
