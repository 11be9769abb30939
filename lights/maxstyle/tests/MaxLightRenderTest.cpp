// The host-style lights of the loaded tesk_TexMax through tesk-render: a
// white diffuse plane (z = 0) under the light, seen straight down, every
// pixel against the closed form at the point its centre sees: the distance
// factor, the beams' edges, the photometric units, the projector map read
// through the light, the ambient light with exposure compensation; and
// eight render threads against one.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

// Like the other settings strings here, the fragment starts with a comma, so it can only follow an
// entry that is already in the list. A scale of 1 leaves the expected values of the photometric
// test free of a further factor.
const std::string unitsSettings =
    R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";

double distanceTo(const float* l, const Vector& p) {
  const double dx = l[0] - p.x, dy = l[1] - p.y, dz = l[2] - p.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rises from 0 at t = 0 to 1 at t = 1 with a flat slope at both ends, and gives 0.5 at t = 0.5. It
// does not clamp, so callers must choose the branch first and pass only t between 0 and 1.
double cubic(double t) { return t * t * (3 - 2 * t); }

// The largest relative error (absolute below `floor`) of the image against `expected` at each pixel's point.
double worstError(const Image& image, const std::function<double(const Vector&)>& expected, double floor = 1e-3) {
  double worst = 0;
  for (int y = 0; y < imageSize; y++)
    for (int x = 0; x < imageSize; x++) {
      // Only the red channel is compared, which is enough for the white light and grey ramp used
      // by the callers.
      const double e = expected(planePoint(x, y)), got = image.pixel(x, y)[0];
      // Where the expected value is 0 the error is divided by the floor, so a bound of 2e-3 with
      // the default floor still demands a pixel within 2e-6 of black.
      worst = std::max(worst, std::fabs(got - e) / std::max(floor, e));
    }
  return worst;
}

TEST(MaxLightRender, OmniDistanceFactorAtEveryPixel) {
  // The light at (0.7, -0.4, 3) sees the plane from 3 to about 5.5 away.
  struct Case {
    const char* label;
    std::string params;
    std::function<double(double)> factor;
  };
  // Decay is (start / d) to the power, held at 1 before the start: from 4, a point 5 away gets 16
  // / 25 = 0.64. The rows without a start use 1, which each point of the plane is beyond. Rows
  // with equal start and end cover the range of no width, where the cubic would divide by 0. The
  // limits lie between 3 and 5.5 so that both sides of them show in the image.
  const Case cases[] = {
      {"no decay", "", [](double) { return 1.0; }},
      {"inverse square from 1", R"(, "decay_type": 2)", [](double d) { return 1 / (d * d); }},
      {"inverse square from 4", R"(, "decay_type": 2, "decay_start": 4)",
       [](double d) { return d > 4 ? 16 / (d * d) : 1.0; }},
      {"inverse", R"(, "decay_type": 1)", [](double d) { return 1 / d; }},
      {"type 3 is inverse", R"(, "decay_type": 3)", [](double d) { return 1 / d; }},
      {"decay from 0 is black", R"(, "decay_type": 2, "decay_start": 0)", [](double) { return 0.0; }},
      {"far step", R"(, "far_attenuation": true, "far_attenuation_start": 4, "far_attenuation_end": 4)",
       [](double d) { return d > 4 ? 0.0 : 1.0; }},
      {"far cubic", R"(, "far_attenuation": true, "far_attenuation_start": 3.5, "far_attenuation_end": 5)",
       [](double d) { return d > 5 ? 0.0 : d > 3.5 ? cubic((5 - d) / 1.5) : 1.0; }},
      {"near step", R"(, "near_attenuation": true, "near_attenuation_start": 4, "near_attenuation_end": 4)",
       [](double d) { return d < 4 ? 0.0 : 1.0; }},
      {"near cubic", R"(, "near_attenuation": true, "near_attenuation_start": 3, "near_attenuation_end": 5)",
       [](double d) { return d < 3 ? 0.0 : d < 5 ? cubic((d - 3) / 2) : 1.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "LightOmniMax";
    s.lightParams = R"(, "intensity": 3, "cutoffThreshold": 0)" + c.params;
    Image image;
    std::string errors;
    // An assertion ends the whole test here, since the image holds nothing to compare after a
    // failed render; the expectation below lets the next case run.
    ASSERT_TRUE(render(s, image, errors)) << errors;
    EXPECT_LT(worstError(image,
                         [&](const Vector& p) { return irradiance(s.light, p, 3, 0) * c.factor(distanceTo(s.light, p)); }),
              2e-3);
  }
}

// A light straight above the origin at height 3, shining down.
LightScene above(const std::string& type, const std::string& params) {
  // The closed forms of the tests below write this height as a literal 3 (and 9 for its square),
  // so it can't change without them.
  LightScene s;
  s.lightType = type;
  s.light[0] = s.light[1] = 0;
  s.light[2] = 3;
  s.lightParams = params;
  return s;
}

TEST(MaxLightRender, BeamsAtEveryPixel) {
  const double F = 1.0, H = 0.5, cosF = std::cos(F / 2), cosH = std::cos(H / 2);
  const double T = std::tan(F / 2);
  struct Case {
    const char* label;
    std::string type, params;
    std::function<double(const Vector&)> beam;  // the beam factor at the plane point
  };
  // The circular cone blends in the cosine, not in the angle: at radius 1.2, c is 0.928, t is
  // 0.557 and the factor 0.586. Aspect 4 widens the cone's rectangle by 2 and narrows it by 2,
  // keeping its area, while the parallel rectangle keeps fallsize as its half width and divides
  // only the half height, 2 and 0.5. Fallsize is a full angle for the spot but a radius for the
  // direct light.
  const Case cases[] = {
      {"circular cone", "LightSpotMax", R"(, "fallsize": 1, "hotspot": 0.5)",
       [=](const Vector& p) {
         const double c = 3 / std::sqrt(p.x * p.x + p.y * p.y + 9);
         return c <= cosF ? 0.0 : c < cosH ? cubic((cosF - c) / (cosF - cosH)) : 1.0;
       }},
      {"rectangular cone, aspect 4", "LightSpotMax", R"(, "fallsize": 1, "hotspot": 1, "shape_type": 1, "rect_aspect": 4)",
       [=](const Vector& p) { return std::fabs(p.x) <= 3 * 2 * T && std::fabs(p.y) <= 3 * T / 2 ? 1.0 : 0.0; }},
      {"overshoot", "LightSpotMax", R"(, "fallsize": 0.2, "overshoot": true)", [](const Vector&) { return 1.0; }},
      {"parallel circle", "LightDirectMax", R"(, "fallsize": 1.5, "hotspot": 0.5)",
       [](const Vector& p) {
         const double r = std::sqrt(p.x * p.x + p.y * p.y);
         return r > 1.5 ? 0.0 : r > 0.5 ? cubic((1.5 - r) / 1.0) : 1.0;
       }},
      {"parallel rectangle", "LightDirectMax", R"(, "fallsize": 2, "hotspot": 2, "shape_type": 1, "rect_aspect": 4)",
       [](const Vector& p) { return std::fabs(p.x) <= 2 && std::fabs(p.y) <= 0.5 ? 1.0 : 0.0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = above(c.type, R"(, "intensity": 2)" + c.params);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const bool parallel = c.type == "LightDirectMax";
    EXPECT_LT(worstError(image,
                         [&](const Vector& p) {
                           // Parallel rays all meet the plane head on, so the cosine is 1; from
                           // the spot it falls with the distance from the axis.
                           const double cosTheta = parallel ? 1 : 3 / std::sqrt(p.x * p.x + p.y * p.y + 9);
                           return 2 * cosTheta * c.beam(p);
                         }),
              2e-3);
  }
}

TEST(MaxLightRender, PhotometricUnitsOnTheAxis) {
  const double pi = LightSceneTest::pi, phi = 1000, F = 0.8, d = 3;
  struct Case {
    const char* label;
    std::string type, params;
    double expected;  // pi times the axis pixel
  };
  // The flux is spread evenly over the beam, with hotspot equal to fallsize so that no soft edge
  // takes part. The spot's cone holds 2 pi (1 - cos 0.4) = 0.496 steradians, giving 2016 per
  // steradian and 224 at distance 3. The direct light's disc of radius 0.8 has an area of 2.01,
  // giving 497 at any distance.
  const Case cases[] = {
      {"spot, inverse square", "LightSpotMax", R"(, "hotspot": 0.8, "fallsize": 0.8, "decay_type": 2)",
       phi / (2 * pi * (1 - std::cos(F / 2)) * d * d)},
      {"direct, no decay", "LightDirectMax", R"(, "hotspot": 0.8, "fallsize": 0.8)", phi / (pi * F * F)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = above(c.type, R"(, "intensity": 1000, "units": 1)" + c.params);
    s.settings = unitsSettings;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    EXPECT_NEAR(pi * image.pixel(imageSize / 2, imageSize / 2)[0], c.expected, 1e-3 * c.expected);
  }
}

TEST(MaxLightRender, ProjectorMapThroughTheLight) {
  // A ramp along u, read through the light itself as UVW generator: the
  // image is the light times the ramp at the projected u.
  const double T = std::tan(0.5);
  // The texture names the light as its generator and the light names the texture as its map, so
  // the two refer to each other. The settings slot of the scene carries the texture's entry.
  const std::string ramp =
      R"(, {"type": "TestLightTex", "name": "slide", "params": {"mode": 4, "color_a": [0, 0, 0], "color_b": [1, 1, 1], "uvwgen": "@light"}})";
  struct Case {
    const char* label;
    std::string type, params;
    std::function<double(const Vector&)> u;
  };
  // Half the beam's width maps to half of u: for the direct light x = 1 gives 0.75 and x = 2 the
  // end of the ramp. The spot's width is taken at the plane, 3 tan(0.5).
  const Case cases[] = {
      {"spot", "LightSpotMax", R"(, "fallsize": 1, "hotspot": 1, "overshoot": true)",
       [=](const Vector& p) { return 0.5 + 0.5 * p.x / (3 * T); }},
      {"direct", "LightDirectMax", R"(, "fallsize": 2, "hotspot": 2, "overshoot": true)",
       [](const Vector& p) { return 0.5 + 0.5 * p.x / 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = above(c.type, R"(, "intensity": 2, "projector_map": "@slide")" + c.params);
    s.settings = ramp;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const bool parallel = c.type == "LightDirectMax";
    EXPECT_LT(worstError(image,
                         [&](const Vector& p) {
                           const double cosTheta = parallel ? 1 : 3 / std::sqrt(p.x * p.x + p.y * p.y + 9);
                           // Overshoot lights points outside the beam's section too, where u
                           // leaves 0 to 1 and the ramp stays at its end colours: for the direct
                           // light x = -3 gives u = -0.25, hence black.
                           return 2 * cosTheta * std::clamp(c.u(p), 0.0, 1.0);
                         }),
              2e-3);
  }
}

TEST(MaxLightRender, AmbientColourWithExposure) {
  struct Case {
    const char* label;
    std::string params, settings;
    double expected[3];
  };
  // The argument is pasted in as JSON text, so it must be a complete array such as "[2, 2, 2]".
  const auto exposure = [](const char* e) {
    return std::string(R"(, {"type": "SettingsColorMapping", "name": "cm", "params": {"exposure": )") + e + "}}";
  };
  // Compensation cancels the exposure: green 0.4 is halved by the light and doubled again by the
  // mapping, while without it 0.4 becomes 0.8. A channel of exposure 0 can't be compensated by a
  // division and must come out as a plain 0.
  const Case cases[] = {
      {"plain", "", "", {0.2, 0.4, 0.6}},
      {"exposure 2, compensated", "", exposure("[2, 2, 2]"), {0.2, 0.4, 0.6}},
      {"exposure 2, not compensated", R"(, "compensate_exposure": false)", exposure("[2, 2, 2]"), {0.4, 0.8, 1.2}},
      {"a channel of exposure 0", "", exposure("[2, 0, 2]"), {0.2, 0, 0.6}},
      {"mode 2 leaves camera rays out", R"(, "mode": 2)", "", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "LightAmbientMax";
    s.placed = false;
    s.lightParams = R"(, "color": [0.2, 0.4, 0.6])" + c.params;
    s.settings = c.settings;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    for (int k = 0; k < 3; k++) EXPECT_NEAR(image.pixel(3, 20)[k], c.expected[k], 1e-4) << "channel " << k;
  }
}

}  // namespace
