// The direct light through tesk-render: a white diffuse plane (z = 0) under
// a LightDirect, black environment, read back from the EXR. Each pixel
// against the parallel light's analytic value: the colour times the cosine
// between the beam and the plane's normal, inside the beam and in front of
// the light's plane, black elsewhere; the shadow of a sphere on the plane
// across the beam; the lumens of a beam.
#include "lights/framework/tests/LightScene.h"
#include "platform/testing/PinholeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

// A rotation by `angle` about the y axis, as a scene matrix (columns).
std::string rotationAboutY(double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return "[[" + num(c) + ", 0, " + num(-s) + "], [0, 1, 0], [" + num(s) + ", 0, " + num(c) + "]]";
}

LightScene directScene(const std::string& params, double angle = 0) {
  LightScene s;
  s.lightType = "LightDirect";
  s.lightParams = R"(, "intensity": 4)" + params;
  s.lightMatrix = rotationAboutY(angle);
  s.light[0] = s.light[1] = 0;
  s.samples = 1;
  return s;
}

TEST(LightDirectRender, ColourTimesCosineInsideTheBeam) {
  struct Case {
    const char* label;
    std::string params;
    double angle;   // of the beam off the vertical
    double height;  // of the light
    double beamRadius;  // 0: none
  };
  const Case cases[] = {
      {"no beam, straight down", "", 0, 3, 0},
      {"no beam, tilted, near", "", 0.6, 3, 0},
      {"no beam, tilted, 30 times farther", "", 0.6, 90, 0},
      {"a beam of 2, straight down", R"(, "beamRadius": 2)", 0, 3, 2},
      {"tilted across the light's plane", "", 0.6, 0.5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = directScene(c.params, c.angle);
    s.light[2] = float(c.height);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    // The light's frame: z = (sin a, 0, cos a), x = (cos a, 0, -sin a).
    const Vector z(float(std::sin(c.angle)), 0, float(std::cos(c.angle)));
    const Vector x(float(std::cos(c.angle)), 0, float(-std::sin(c.angle)));
    int lit = 0, dark = 0;
    for (int py = 0; py < imageSize; py++)
      for (int px = 0; px < imageSize; px++) {
        const Vector p = planePoint(px, py);
        const Vector d = p - Vector(0, 0, float(c.height));
        const double qz = dotf(d, z), qx = dotf(d, x), qy = d.y;
        const double fromAxis = std::hypot(qx, qy);
        // Pixels on an edge are left out.
        if (std::fabs(qz) < 0.15 || (c.beamRadius > 0 && std::fabs(fromAxis - c.beamRadius) < 0.3)) continue;
        const bool inside = qz < 0 && (c.beamRadius == 0 || fromAxis < c.beamRadius);
        const double expected = inside ? 4 * std::cos(c.angle) : 0;
        SCOPED_TRACE(testing::Message() << "pixel " << px << " " << py);
        ASSERT_NEAR(image.pixel(px, py)[0], expected, 1e-4 * expected + 1e-6);
        (inside ? lit : dark)++;
      }
    EXPECT_GT(lit, 0);
    if (c.beamRadius > 0 || c.height < 1) {
      EXPECT_GT(dark, 0);
    }
  }
}

TEST(LightDirectRender, SphereCastsADiscOfItsRadius) {
  // A sphere of radius a at height h in a vertical beam shadows the disc of
  // radius a under it, whatever h; seen from aside. The sphere is black, so
  // that no light bounces off it onto the plane.
  const double a = 0.5;
  for (double h : {1.0, 2.5}) {
    SCOPED_TRACE(h);
    LightScene s = directScene("");
    s.light[2] = 5;
    s.camera[0] = 4;
    s.camera[1] = 0;
    s.camera[2] = 4;
    s.settings = R"(,
      {"type": "GeomStaticMesh", "name": "sphereMesh", "obj": ")" + std::string(TESK_SOURCE_DIR) + R"(/scenes/sphere.obj"},
      {"type": "TestBSDFMtl", "name": "black", "params": {"bsdf": "diffuse", "color": [0, 0, 0]}},
      {"type": "Node", "name": "ball", "params": {"geometry": "@sphereMesh", "material": "@black",
        "transform": {"matrix": [[)" + num(a) + R"(, 0, 0], [0, )" + num(a) + R"(, 0], [0, 0, )" + num(a) +
                 R"(]], "offset": [0, 0, )" + num(h) + "]}}}";
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    const Vector eye(4, 0, 4), centre(0, 0, float(h));
    const PinholeReference cam(eye, Vector(0, 0, 0), Vector(0, 1, 0), float(cameraFov * pi / 180), imageSize,
                               imageSize);
    int inside = 0, outside = 0;
    for (int py = 0; py < imageSize; py++)
      for (int px = 0; px < imageSize; px++) {
        const Vector d = cam.direction(px, py);
        if (d.z >= 0) continue;
        // Pixels that see the sphere (with a margin for its facets) are left out.
        const Vector oc = eye - centre;
        const double b = dotf(oc, d), disc = b * b - (dotf(oc, oc) - 1.1 * a * a);
        if (disc > 0 && -b - std::sqrt(disc) > 0) continue;
        const Vector p = eye + d * (eye.z / -d.z);
        const double r = std::hypot(p.x, p.y);
        if (std::fabs(r - a) < 0.08) continue;
        SCOPED_TRACE(testing::Message() << "pixel " << px << " " << py << " at " << r);
        if (r < a) {
          EXPECT_NEAR(image.pixel(px, py)[0], 0, 1e-6);
          inside++;
        } else {
          EXPECT_NEAR(image.pixel(px, py)[0], 4, 1e-4);
          outside++;
        }
      }
    EXPECT_GT(inside, 3);
    EXPECT_GT(outside, 100);
  }
}

TEST(LightDirectRender, LumensOverTheBeamsArea) {
  // units 1, photometric_scale 1: pi x pixel = Phi / (pi R^2).
  const double phi = 1000, R = 2;
  LightScene s = directScene(R"(, "units": 1, "intensity": 1000, "beamRadius": 2)");
  s.lightParams = R"(, "units": 1, "intensity": 1000, "beamRadius": 2)";
  s.settings = R"(, {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1}})";
  s.light[2] = 3;
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  const double expected = phi / (pi * R * R);
  EXPECT_NEAR(pi * image.pixel(imageSize / 2, imageSize / 2)[0], expected, 0.005 * expected);
}

}  // namespace
