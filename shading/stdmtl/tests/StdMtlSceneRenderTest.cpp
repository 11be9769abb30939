// The standard material in small scenes through tesk-render, against values
// worked out without the renderer: a flat Fresnel mirror under a white sky
// (every pixel the textbook dielectric reflectance at its angle), a mirror
// ball with an environment override, a glass pane's shadow with and without
// refract_affect_shadows, and a diffuse ball on a ground beside the test
// material's diffuse ball (the same light, no more noise).
#include "platform/testing/PinholeReference.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// A ground quad of 2000 x 2000 at y = 0 facing up, with the material `mtl`.
std::string ground(const std::string& mtl) {
  return R"({"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-1000, 0, -1000],
      [1000, 0, -1000], [1000, 0, 1000], [-1000, 0, 1000]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@)" +
         mtl + R"("}})";
}

TEST(StdMtlSceneRenderTest, FresnelMirrorUnderAWhiteSky) {
  const int W = 32, H = 24;
  const Vector position(0, 2, 2), target(0, 0, 0), up(0, 1, 0);
  const float fovDegrees = 40;
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, R"({"render": {"width": 32, "height": 24, "samples": 4, "jitter": false,
      "camera": {"position": [0, 2, 2], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
      {"type": "BRDFTeskMtl", "name": "mirror", "params": {"diffuse": [0, 0, 0], "reflect": [1, 1, 1],
        "refract": [0, 0, 0], "fresnel": true, "refract_ior": 1.5}},
      )" + ground("mirror") + "]}",
                         image, errors))
      << errors;
  const PinholeReference camera(position, target, up, fovDegrees * float(pi / 180), W, H);
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const Vector d = camera.direction(x, y);
      ASSERT_LT(d.y, 0);
      const double expected = textbookFresnel(std::acos(-d.y) * 180 / pi, 1.5);
      for (int c = 0; c < 3; c++)
        ASSERT_NEAR(image.pixel(x, y)[c], expected, 0.005 * expected) << "pixel " << x << "," << y << " channel " << c;
      ASSERT_EQ(image.pixel(x, y)[3], 1.0f);
    }
}

TEST(StdMtlSceneRenderTest, MirrorBallWithAnEnvironmentOverride) {
  MtlTempFolder dir;
  Image image;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, R"({"render": {"width": 24, "height": 24, "samples": 4, "jitter": false,
      "camera": {"position": [0, 0, 4], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0.2, 0.4, 0.8], "gi_color": [0.7, 0.7, 0.7]}},
      {"type": "TestLightTex", "name": "orange", "params": {"mode": 0, "color_a": [1, 0.5, 0]}},
      {"type": "BRDFTeskMtl", "name": "chrome", "params": {"diffuse": [0, 0, 0], "reflect": [1, 1, 1],
        "environment_override": "@orange"}},
      {"type": "GeomStaticMesh", "name": "ball", "params": )" + facetedSphereParams(16, 32) + R"(},
      {"type": "Node", "name": "mirrorBall", "params": {"geometry": "@ball", "material": "@chrome"}}]})",
                         image, errors))
      << errors;
  // The ball's centre reflects the override; the camera sees the sky beside it.
  const float* centre = image.pixel(12, 12);
  EXPECT_NEAR(centre[0], 1, 1e-4);
  EXPECT_NEAR(centre[1], 0.5, 1e-4);
  EXPECT_NEAR(centre[2], 0, 1e-4);
  const float* corner = image.pixel(0, 0);
  EXPECT_NEAR(corner[0], 0.2, 1e-6);
  EXPECT_NEAR(corner[1], 0.4, 1e-6);
  EXPECT_NEAR(corner[2], 0.8, 1e-6);
  // Alpha: the ball opaque, the sky transparent.
  EXPECT_EQ(centre[3], 1.0f);
  EXPECT_EQ(corner[3], 0.0f);
}

// The mean of the pixels in the rectangle [x0, x1) x [y0, y1).
double patchMean(const Image& image, int x0, int y0, int x1, int y1) {
  double sum = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) sum += image.pixel(x, y)[1];
  return sum / ((x1 - x0) * (y1 - y0));
}

TEST(StdMtlSceneRenderTest, GlassPaneShadowWithRefractionAffectingShadows) {
  // A point light above a glass pane over a grey ground, in a black sky; the
  // camera looks straight down on the ground under the pane. Without
  // refract_affect_shadows the pane casts a shadow (only light bounced off
  // the lit ground reaches it); with it, the light passes as it passes a
  // clear slab head-on: through two faces, each keeping 1 - F(0), F(0) =
  // ((n - 1) / (n + 1))^2.
  enum Pane { none, plain, affectingShadows };
  const auto scene = [](Pane pane) {
    std::string s = R"({"render": {"width": 16, "height": 16, "samples": 16,
      "camera": {"position": [0, 0.5, 0], "target": [0, 0, 0], "up": [0, 0, -1], "fov": 30}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "LightOmni", "name": "lamp", "params": {"intensity": 10,
        "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 3, 0]}}},
      {"type": "BRDFTeskMtl", "name": "floor", "params": {"diffuse": [0.5, 0.5, 0.5]}},
      )" + ground("floor");
    if (pane != none)
      s += std::string(R"(,
      {"type": "BRDFTeskMtl", "name": "glass", "params": {"diffuse": [0, 0, 0], "reflect": [1, 1, 1],
        "refract": [1, 1, 1], "fresnel": true, "refract_ior": 1.5, "refract_affect_shadows": )") +
           (pane == affectingShadows ? "true" : "false") + R"(}},
      {"type": "GeomStaticMesh", "name": "paneMesh", "params": {"vertices": [[-2, 1, -2], [2, 1, -2], [2, 1, 2],
        [-2, 1, 2], [-2, 1.02, -2], [2, 1.02, -2], [2, 1.02, 2], [-2, 1.02, 2]],
        "faces": [0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6]}},
      {"type": "Node", "name": "pane", "params": {"geometry": "@paneMesh", "material": "@glass"}})";
    return s + "]}";
  };
  MtlTempFolder dir;
  Image open, shadowed, passed;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene(none), open, errors)) << errors;
  ASSERT_TRUE(renderSceneText(dir, scene(plain), shadowed, errors)) << errors;
  ASSERT_TRUE(renderSceneText(dir, scene(affectingShadows), passed, errors)) << errors;
  const double lit = patchMean(open, 0, 0, 16, 16), dark = patchMean(shadowed, 0, 0, 16, 16),
               light = patchMean(passed, 0, 0, 16, 16);
  std::printf("  under the pane: %.4f open, %.4f without, %.4f with refract_affect_shadows\n", lit, dark, light);
  ASSERT_GT(lit, 0.05);
  EXPECT_LT(dark, 0.2 * lit);
  const double f0 = 0.04, slab = (1 - f0) * (1 - f0);
  EXPECT_NEAR(light / lit, slab, 0.02);
}

TEST(StdMtlSceneRenderTest, DiffuseBallOnAGroundAsTheTestMaterialsBall) {
  // A ball resting on a grey ground in a white sky sees part of its light
  // from the ground: the standard material's diffuse layer, lit by its light
  // samples and the core's own diffuse rays, receives what the test
  // material's Lambert ball receives, with no more noise.
  const auto scene = [](const std::string& mtl) {
    return R"({"render": {"width": 24, "height": 24, "samples": 16, "seed": 3,
      "camera": {"position": [0, 1, 3.2], "target": [0, 1, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
      {"type": "TestBSDFMtl", "name": "grey", "params": {"bsdf": "diffuse", "color": [0.5, 0.5, 0.5]}},
      )" + mtl + R"(,
      {"type": "GeomStaticMesh", "name": "ballMesh", "params": )" +
           facetedSphereParams(16, 32) + R"(},
      {"type": "Node", "name": "ball", "params": {"geometry": "@ballMesh", "material": "@ballMtl",
        "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 1, 0]}}},
      )" + ground("grey") + "]}";
  };
  struct Stats {
    double mean = 0, scatter = 0;
  };
  const auto stats = [](const Image& image) {
    // The ball's lower half, where the ground hides most of the sky.
    Stats s;
    int n = 0;
    double sq = 0;
    for (int y = 13; y < 20; y++)
      for (int x = 8; x < 16; x++) {
        const double v = image.pixel(x, y)[1];
        s.mean += v;
        sq += v * v;
        n++;
      }
    s.mean /= n;
    s.scatter = std::sqrt(std::max(0.0, sq / n - s.mean * s.mean));
    return s;
  };
  MtlTempFolder dir;
  Image standard, reference;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir,
                         scene(R"({"type": "BRDFTeskMtl", "name": "ballMtl", "params": {"diffuse": [0.8, 0.8, 0.8]}})"),
                         standard, errors))
      << errors;
  ASSERT_TRUE(renderSceneText(dir,
                         scene(R"({"type": "TestBSDFMtl", "name": "ballMtl", "params": {"bsdf": "diffuse",
                           "color": [0.8, 0.8, 0.8], "power_heuristic": true}})"),
                         reference, errors))
      << errors;
  const Stats a = stats(standard), b = stats(reference);
  std::printf("  lower half: standard %.4f (scatter %.4f), test material %.4f (scatter %.4f)\n", a.mean, a.scatter,
              b.mean, b.scatter);
  EXPECT_NEAR(a.mean, b.mean, 0.03 * b.mean);
  EXPECT_LT(a.scatter, 1.5 * b.scatter + 0.01);
}

}  // namespace
