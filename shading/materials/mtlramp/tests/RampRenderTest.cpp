// MtlMayaRamp through tesk-render: a white ramp material without highlight
// in a white furnace, and the diffuse falloff under one point light along
// the middle row of a plane (the hit points from the depth pass), against
// the ramp's diffuse term cos * mean(light) * light, light = I / d^2.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

// White at every light angle; no specular ramps, so no highlight.
const char* whiteRamp =
    R"({"color_positions": [0, 1], "color_colors": [[1, 1, 1], [1, 1, 1]], "color_interpolations": [1, 1]})";

// The material has no diffuse child: the core lights it with one sample of
// the environment per shading, uniform over the sphere, whose light colour
// is 4 Le. The ramp's term is quadratic in the light, 16 cos for Le = 1, and
// shade clamps it at 1: half the samples are below the horizon, and cos is
// uniform on [0, 1] over the upper half, so the mean is
// (1/2)(1 - 1/32) = 0.484375, not 1 as for an energy-conserving BRDF.
TEST(RampRenderTest, WhiteFurnace) {
  const FurnaceScene s = closeSphereFurnace("MtlMayaRamp", whiteRamp, 64);
  const FurnaceRender r = renderFurnaceMean(s, "furnace");
  ASSERT_TRUE(r.ok) << r.errors;
  EXPECT_EQ(r.errors, "");
  const Mean& m = r.mean;
  ASSERT_GT(m.pixels, r.image.width * r.image.height / 4);
  const double expected = 0.5 * (1 - 1.0 / 32);
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], expected, 0.02 * expected) << "channel " << ch;
}

TEST(RampRenderTest, PointLightFalloffAlongARow) {
  // A plane z = 0 seen from (0, 0, c); a point light at height h above the
  // origin; the environment black.
  const float c = 4, h = 1.5f, intensity = 1.2f;
  FurnaceScene s;
  s.materialType = "MtlMayaRamp";
  s.mtlParams = whiteRamp;
  s.meshParams = R"({"vertices": [[-4, -4, 0], [4, -4, 0], [4, 4, 0], [-4, 4, 0]], "faces": [0, 1, 2, 0, 2, 3]})";
  s.env = 0;
  s.width = 65;
  s.height = 5;
  s.samples = 16;
  s.position[2] = c;
  s.fov = 60;
  s.extraPlugins = R"({"type": "LightOmni", "name": "light", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, )" +
                   std::to_string(h) + R"(]}, "intensity": )" + std::to_string(intensity) + R"(, "shadowRadius": 0}})";
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "falloff", s, image, depth, errors)) << errors;
  EXPECT_EQ(errors, "");
  const int y = image.height / 2, x0 = image.width / 2;
  // The term at the hit radius r: cos * mean(light) * light with light = I / d^2.
  auto term = [&](double r) {
    const double d2 = r * r + h * h, light = intensity / d2;
    return (h / std::sqrt(d2)) * light * light;
  };
  auto radius = [&](int x) {
    const double t = depth.pixel(x, y)[0];
    return std::sqrt(std::max(0.0, t * t - double(c) * c));
  };
  ASSERT_LT(term(0), 1) << "below the clamp of shade";
  double worst = 0;
  int worstAt = 0;
  for (int x = 0; x < image.width; x++) {
    ASSERT_GT(depth.pixel(x, y)[3], 0) << "pixel " << x << " sees the plane";
    const double err = std::fabs(image.pixel(x, y)[0] - term(radius(x)));
    if (err > worst) {
      worst = err;
      worstAt = x;
    }
  }
  std::printf("  largest difference %.2e at pixel %d (centre %.4f)\n", worst, worstAt, image.pixel(x0, y)[0]);
  EXPECT_LT(worst, 1e-3);
}

}  // namespace
