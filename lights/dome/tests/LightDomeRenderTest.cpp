// The dome light through tesk-render, read back from the EXR: a white
// diffuse plane under an untextured dome shows L times the share of the
// sky the dome covers, a white diffuse sphere inside a uniform spherical
// dome shows the dome's radiance (light samples, diffuse rays that reach the
// dome and their bounces add up to it), a cap texture gives L sin^2 of its
// half angle; and what camera and mirror rays see of the dome against the
// environment behind it.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

LightScene domeScene(const std::string& params, const std::string& matrix = "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]",
                     int samples = 16) {
  LightScene s;
  s.lightType = "LightDome";
  s.light[0] = s.light[1] = s.light[2] = 0;
  s.lightMatrix = matrix;
  s.lightParams = params;
  s.samples = samples;
  return s;
}

// The mean over all pixels of value / expected, and the root mean square
// of value / expected - 1.
double meanOver(const Image& image, double expected, double* rms = nullptr) {
  double sum = 0, sum2 = 0;
  const int n = image.width * image.height;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const double rel = image.pixel(x, y)[0] / expected;
      sum += rel;
      sum2 += (rel - 1) * (rel - 1);
    }
  if (rms) *rms = std::sqrt(sum2 / n);
  return sum / n;
}

TEST(LightDomeRender, AnUntexturedDomeLightsThePlaneByItsShareOfTheSky) {
  const double L = 0.8;
  const std::string colour = ", \"color\": [0.8, 0.8, 0.8]";
  // The pole turned to +x: the plane sees the quarter of the sky a vertical
  // plane under an upright dome sees.
  const std::string sideways = "[[0, 0, -1], [0, 1, 0], [1, 0, 0]]";
  // Without the power heuristic the plane's light samples count the dome
  // fully and its diffuse rays that meet the dome add nothing.
  const struct {
    const char* label;
    std::string params, matrix;
    double expected;
    bool powerHeuristic = true;
  } cases[] = {{"hemisphere over the plane", colour, "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]", L},
               {"hemisphere on its side", colour, sideways, L / 2},
               {"sphere", colour + ", \"dome_spherical\": true", sideways, L},
               {"hemisphere, no power heuristic", colour, "[[1, 0, 0], [0, 1, 0], [0, 0, 1]]", L, false}};
  const std::string white = R"({"bsdf": "diffuse", "color": [1, 1, 1]})";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = sceneText(domeScene(c.params, c.matrix));
    if (!c.powerHeuristic) {
      const size_t at = text.find(white);
      ASSERT_NE(at, std::string::npos);
      text.replace(at, white.size(), R"({"bsdf": "diffuse", "color": [1, 1, 1], "power_heuristic": false})");
    }
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(text, image, errors)) << errors;
    EXPECT_NEAR(meanOver(image, c.expected), 1, 0.01);
  }
}

// A unit sphere at the origin as a mesh of `rings` x 2 `rings` quads.
std::string sphereMesh(int rings) {
  std::string v, f;
  const int segs = 2 * rings;
  for (int i = 0; i <= rings; i++)
    for (int j = 0; j < segs; j++) {
      const double t = pi * i / rings, p = 2 * pi * j / segs;
      v += (v.empty() ? "[" : ", [") + num(std::sin(t) * std::cos(p)) + ", " + num(std::sin(t) * std::sin(p)) + ", " +
           num(std::cos(t)) + "]";
    }
  auto at = [&](int i, int j) { return std::to_string(i * segs + (j % segs)); };
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < segs; j++) {
      if (i > 0) f += (f.empty() ? "" : ", ") + at(i, j) + ", " + at(i + 1, j) + ", " + at(i, j + 1);
      if (i + 1 < rings) f += (f.empty() ? "" : ", ") + at(i, j + 1) + ", " + at(i + 1, j) + ", " + at(i + 1, j + 1);
    }
  return "{\"vertices\": [" + v + "], \"faces\": [" + f + "]}";
}

TEST(LightDomeRender, AWhiteSphereInsideAUniformDomeShowsItsRadiance) {
  const std::string text = R"({"render": {"width": 25, "height": 25, "samples": 16, "seed": 5, "jitter": false,
      "camera": {"position": [0, 0, 6], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 30}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "ball", "params": )" + sphereMesh(24) + R"(},
      {"type": "Node", "name": "balln", "params": {"geometry": "@ball", "material": "@white"}},
      {"type": "LightDome", "name": "sky", "params": {"dome_spherical": true}}]})";
  Image image;
  std::string errors;
  ASSERT_TRUE(renderText(text, image, errors)) << errors;
  const PinholeReference cam(Vector(0, 0, 6), Vector(0, 0, 0), Vector(0, 1, 0), float(30 * pi / 180), 25, 25);
  double sphere = 0, sky = 0;
  int ns = 0, nk = 0;
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 25; x++) {
      // The distance of the pixel's ray from the centre.
      const Vector d = cam.direction(x, y);
      const Vector o(0, 0, 6);
      const float miss = (o - d * dotf(o, d)).length();
      // Well inside or outside, so that no sample of the pixel crosses the rim.
      if (miss < 0.8f) sphere += image.pixel(x, y)[0], ns++;
      else if (miss > 1.25f) sky += image.pixel(x, y)[0], nk++;
    }
  ASSERT_GT(ns, 40);
  ASSERT_GT(nk, 50);
  EXPECT_NEAR(sphere / ns, 1, 0.01) << "the sphere";
  EXPECT_NEAR(sky / nk, 1, 1e-5) << "the background seen by camera rays";
}

TEST(LightDomeRender, ACapTextureGivesLSinSquaredWithLessNoiseWhenAdaptive) {
  // 60 degrees about the pole: the cap ends on a cell edge of the 64 x 64 table.
  const double L = 2, theta = pi / 3, expected = L * std::sin(theta) * std::sin(theta);
  const std::string tex = R"(,
      {"type": "TestLightTex", "name": "cap", "params": {"mode": 3, "cap_dir": [0, 0, 1], "cap_angle": )" +
                          num(theta) + R"(, "color_a": [2, 2, 2], "color_b": [0, 0, 0]}})";
  double rms[2];
  const char* adaptivity[2] = {"1", "0"};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(adaptivity[k]);
    LightScene s = domeScene(std::string(", \"dome_tex\": \"@cap\", \"use_dome_tex\": true, \"tex_resolution\": 64") +
                             ", \"tex_adaptive\": " + adaptivity[k]);
    std::string text = sceneText(s);
    const std::string light = R"({"type": "LightDome")";
    const size_t at = text.find(light);
    text = text.substr(0, at) + tex.substr(tex.find('{')) + ",\n      " + text.substr(at);
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(text, image, errors)) << errors;
    EXPECT_NEAR(meanOver(image, expected, &rms[k]), 1, 0.01);
  }
  EXPECT_LT(rms[0], rms[1]);
}

// Looking straight up at the sky from the origin: a dome of radiance 0.5
// in front of an environment of 0.25, with a mirror floor below.
std::string skyScene(const std::string& dome, const std::string& settings, bool up = true) {
  return R"({"render": {"width": 5, "height": 5, "samples": 1, "seed": 1, "jitter": false,
      "camera": {"position": [0, 0, 1], "target": [0, 0, )" + std::string(up ? "2" : "0") + R"(], "up": [0, 1, 0], "fov": 20}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": [0.25, 0.25, 0.25], "gi_color": [0.25, 0.25, 0.25],
        "reflect_color": [0.25, 0.25, 0.25], "refract_color": [0.25, 0.25, 0.25]}},
      {"type": "TestBSDFMtl", "name": "mirror", "params": {"bsdf": "mirror", "color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "floor", "params": {"vertices": [[-50, -50, 0], [50, -50, 0], [50, 50, 0], [-50, 50, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "floorn", "params": {"geometry": "@floor", "material": "@mirror"}},
      {"type": "LightDome", "name": "sky", "params": {"color": [0.5, 0.5, 0.5])" + dome + "}}" + settings + "]}";
}

TEST(LightDomeRender, WhatCameraAndMirrorRaysSeeOfTheDome) {
  const std::string down = R"(, "transform": {"matrix": [[1, 0, 0], [0, -1, 0], [0, 0, -1]], "offset": [0, 0, 0]})";
  const std::string onlyGI = R"(,
      {"type": "SettingsOptions", "name": "options", "params": {"light_onlyGI": true}})";
  const struct {
    const char* label;
    std::string dome, settings;
    bool up;
    double expected;
  } cases[] = {{"the dome", "", "", true, 0.5},
               {"an invisible dome: the environment", ", \"invisible\": true", "", true, 0.25},
               {"lights for GI only: the environment", "", onlyGI, true, 0.25},
               {"above a dome turned down: the environment", down, "", true, 0.25},
               {"a sphere turned down", down + ", \"dome_spherical\": true", "", true, 0.5},
               {"in the mirror", "", "", false, 0.5},
               {"an invisible dome in the mirror", ", \"invisible\": true", "", false, 0.5},
               {"in the mirror without reflections", ", \"affectReflections\": false", "", false, 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(skyScene(c.dome, c.settings, c.up), image, errors)) << errors;
    EXPECT_NEAR(image.pixel(2, 2)[0], c.expected, 1e-4);
    EXPECT_NEAR(image.pixel(0, 4)[1], c.expected, 1e-4);
  }
}

// The depth pass marks no pixel where the dome is seen (it lies at
// infinity, as the environment behind it), and the floor's distance where
// the floor is.
TEST(LightDomeRender, TheDepthPassSeesTheDomeAsBackground) {
  const struct {
    const char* label;
    std::string dome;
    bool up;
  } cases[] = {{"the dome", "", true}, {"an invisible dome", ", \"invisible\": true", true}, {"the floor", "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, skyScene(c.dome, "", c.up), image, errors, "-depth " + dir.file("depth.exr")))
        << errors;
    Image depth;
    ASSERT_TRUE(readEXR(dir.file("depth.exr"), depth, errors)) << errors;
    ASSERT_EQ(depth.width, 5);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 5; x++) {
        const float* d = depth.pixel(x, y);
        EXPECT_EQ(d[3], c.up ? 0.0f : 1.0f) << "pixel " << x << ", " << y;
        if (c.up) EXPECT_EQ(d[0], 0.0f) << "pixel " << x << ", " << y;
        else EXPECT_NEAR(d[0], 1.0f, 0.02f) << "pixel " << x << ", " << y;
      }
  }
}

}  // namespace
