// The Maya-style directional light through tesk-render: a white diffuse
// plane (z = 0) lit from the light's +z axis, black environment, read back
// from the EXR: intensity x colour x cosine at every pixel, the soft shadow
// of a disc against the share of the light's cone it hides, and a checker
// texture projected along the light with its cells where the light's x and
// y axes put them.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

double middle(const Image& image) { return image.pixel(image.width / 2, image.height / 2)[0]; }

TEST(MayaLightDirectRender, IntensityTimesColourTimesCosine) {
  for (double angle : {0.0, 0.6}) {
    SCOPED_TRACE(angle);
    LightScene s;
    s.lightType = "MayaLightDirect";
    s.lightParams = R"(, "intensity": 3, "color": [1, 0.5, 0.25])";
    const double c = std::cos(angle), sn = std::sin(angle);
    s.lightMatrix = "[[" + num(c) + ", 0, " + num(-sn) + "], [0, 1, 0], [" + num(sn) + ", 0, " + num(c) + "]]";
    s.samples = 1;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    for (int y = 0; y < imageSize; y++)
      for (int x = 0; x < imageSize; x++) {
        const float* p = image.pixel(x, y);
        ASSERT_NEAR(p[0], 3 * c, 1e-5 * 3) << x << " " << y;
        ASSERT_NEAR(p[2], 0.75 * c, 1e-5 * 3) << x << " " << y;
      }
  }
}

TEST(MayaLightDirectRender, DiscShadowKeepsTheUncoveredShareOfTheCone) {
  // Directions spread uniformly over a disc of radius rho (the tangent of
  // the cone's half angle); an opaque disc of radius a at height h hides
  // the share (a / (h rho))^2 of them from the point under it.
  const double rho = 0.2, a = 0.1, h = 1;
  const double share = (a / (h * rho)) * (a / (h * rho));
  struct Case {
    const char* label;
    std::string params;
    double fraction, tolerance;
  };
  const Case cases[] = {
      {"soft, radius in radians", R"(, "shadowRadius": 0.2, "shadowSubdivs": 8)", 1 - share, 0.02},
      {"soft, radius in degrees", R"(, "shadowRadius": )" + num(std::atan(rho) * 180 / pi) +
                                      R"(, "shadowRadiusMode": 1, "shadowSubdivs": 8)",
       1 - share, 0.02},
      {"hard: black", "", 0, 1e-6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "MayaLightDirect";
    s.lightParams = R"(, "intensity": 2)" + c.params;
    s.occluder = discParams(a, h);
    s.samples = 16;
    s.camera[0] = 4;
    s.camera[2] = 2;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    EXPECT_NEAR(middle(image) / 2, c.fraction, c.tolerance);
  }
}

TEST(MayaLightDirectRender, CheckerIsProjectedAlongTheLight) {
  // The light turned by 0.5 rad about z and moved to (0.3, 0.2, 3): a plane
  // point p has the light-frame coordinates x, y of R^-1 (p - offset); the
  // checker's cells of 1 are white where floor(x) + floor(y) is even.
  const double turn = 0.5, ox = 0.3, oy = 0.2;
  LightScene s;
  s.lightType = "MayaLightDirect";
  s.lightParams = R"(, "color_tex": "@checker")";
  s.settings = R"(, {"type": "TestLightTex", "name": "checker", "params": {"mode": 2, "cell_size": 1, "color_a": [1, 1, 1], "color_b": [0.25, 0.25, 0.25]}})";
  const double c = std::cos(turn), sn = std::sin(turn);
  s.lightMatrix = "[[" + num(c) + ", " + num(sn) + ", 0], [" + num(-sn) + ", " + num(c) + ", 0], [0, 0, 1]]";
  s.light[0] = float(ox);
  s.light[1] = float(oy);
  s.light[2] = 3;
  s.samples = 1;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  int white = 0, grey = 0;
  for (int py = 0; py < imageSize; py++)
    for (int px = 0; px < imageSize; px++) {
      const Vector p = planePoint(px, py);
      const double dx = p.x - ox, dy = p.y - oy;
      const double x = c * dx + sn * dy, y = -sn * dx + c * dy;
      const double fx = x - std::floor(x), fy = y - std::floor(y);
      if (fx < 0.05 || fx > 0.95 || fy < 0.05 || fy > 0.95) continue;  // near a border
      const bool even = (long(std::floor(x)) + long(std::floor(y))) % 2 == 0;
      SCOPED_TRACE(testing::Message() << "pixel " << px << " " << py);
      ASSERT_NEAR(image.pixel(px, py)[1], even ? 1.0 : 0.25, 1e-5);
      (even ? white : grey)++;
    }
  EXPECT_GT(white, 50);
  EXPECT_GT(grey, 50);
}

}  // namespace
