// The rectangle light through tesk-render: a white diffuse plane (z = 0)
// under the light 1 unit above, black environment, read back from the EXR.
// A white Lambert surface shows L times the form factor of the rectangle
// (the closed form of a parallel rectangle). The render's own diffuse
// bounces make single pixels noisy, so a point's value is the mean of
// value / expected over the pixels within 0.6 of it (about 25 pixels of
// the default view; a test that reads a few such patches renders a view of
// each, patchView).
// Then the sides, the units, a half texture with and without adaptivity,
// and a closed box lit through an opening in its roof, with and without a
// portal in it.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

double cornerFactor(double a, double b, double h) {
  const double A = a / h, B = b / h;
  return (A / std::sqrt(1 + A * A) * std::atan(B / std::sqrt(1 + A * A)) +
          B / std::sqrt(1 + B * B) * std::atan(A / std::sqrt(1 + B * B))) /
         (2 * pi);
}

// The form factor at plane point p of the rectangle [x0, x1] x [y0, y1] at height h.
double rectFactor(const Vector& p, double x0, double x1, double y0, double y1, double h) {
  auto f = [&](double x, double y) {
    return (x < 0 ? -1 : 1) * (y < 0 ? -1 : 1) * cornerFactor(std::fabs(x), std::fabs(y), h);
  };
  x0 -= p.x, x1 -= p.x, y0 -= p.y, y1 -= p.y;
  return f(x1, y1) - f(x0, y1) - f(x1, y0) + f(x0, y0);
}

double squareFactor(const Vector& p) { return rectFactor(p, -1, 1, -1, 1, 1); }
double leftHalfFactor(const Vector& p) { return rectFactor(p, -1, 0, -1, 1, 1); }

LightScene rectScene(const std::string& extra, int samples = 64) {
  LightScene s;
  s.lightType = "LightRectangle";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 1;
  s.lightParams = ", \"invisible\": true" + extra;
  s.samples = samples;
  return s;
}

// The mean of value / (scale expected(p)) over the pixels within `radius`
// of `at`, and the root mean square of value / (scale expected) - 1 there,
// in a square image of `fovDegrees`.
template <class F>
double relativeMean(const Image& image, const Vector& at, F expected, double scale, double* rms = nullptr,
                    double radius = patchRadius, float fovDegrees = cameraFov) {
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const Vector p = planePoint(x, y, image.width, fovDegrees);
      if (std::hypot(p.x - at.x, p.y - at.y) > radius) continue;
      const double rel = image.pixel(x, y)[0] / (scale * expected(p));
      sum += rel;
      sum2 += (rel - 1) * (rel - 1);
      n++;
    }
  EXPECT_GT(n, 8);
  if (rms) *rms = std::sqrt(sum2 / n);
  return sum / n;
}

TEST(LightRectangleRender, TheDefaultLightFollowsTheClosedForm) {
  ASSERT_NEAR(squareFactor(Vector(0, 0, 0)), 0.5541, 1e-4);
  ASSERT_NEAR(squareFactor(Vector(1, 1, 0)), 0.2078, 1e-4);
  const struct {
    const char* label;
    Vector at;
  } points[] = {{"under the centre", Vector(0, 0, 0)}, {"under a corner", Vector(1, 1, 0)},
                {"aside", Vector(-2, 0.5f, 0)}};
  // Each point seen alone (patchView): the mean over its patch.
  for (const auto& p : points) {
    SCOPED_TRACE(p.label);
    Image image;
    std::string errors;
    ASSERT_TRUE(render(patchView(rectScene(""), p.at.x, p.at.y), image, errors)) << errors;
    const auto shifted = [&](const Vector& q) { return squareFactor(q + Vector(p.at.x, p.at.y, 0)); };
    EXPECT_NEAR(relativeMean(image, Vector(0, 0, 0), shifted, 1, nullptr, patchRadius, patchFov), 1, 0.01);
  }
}

TEST(LightRectangleRender, SidesSeenFromBehind) {
  const std::string up = "[[1, 0, 0], [0, -1, 0], [0, 0, -1]]";
  const struct {
    const char* label;
    const char* params;
    double scale;
  } cases[] = {{"double-sided", ", \"doubleSided\": true", 1}, {"one-sided", "", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = patchView(rectScene(c.params));
    s.lightMatrix = up;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    EXPECT_NEAR(relativeMean(image, Vector(0, 0, 0), squareFactor, 1, nullptr, patchRadius, patchFov), c.scale, 0.01);
  }
}

TEST(LightRectangleRender, LumensOverFourPi) {
  const double phi = 800;
  LightScene s = patchView(rectScene(", \"units\": 1, \"intensity\": " + num(phi)));
  s.settings = R"(,
      {"type": "SettingsUnitsInfo", "name": "units", "params": {"photometric_scale": 1, "meters_scale": 1}})";
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  EXPECT_NEAR(relativeMean(image, Vector(0, 0, 0), squareFactor, phi / (4 * pi), nullptr, patchRadius, patchFov), 1, 0.01);
}

TEST(LightRectangleRender, AHalfTextureGivesHalfTheLightWithLessNoiseWhenAdaptive) {
  // Black where the texture's u < 0.5, that is where the light's x > 0.
  const std::string tex = R"(,
      {"type": "TestLightTex", "name": "half", "params": {"mode": 1, "color_a": [0, 0, 0], "color_b": [1, 1, 1]}})";
  // The view of the disc of radius 2 it reads (2 atan(2 / 6) = 36.9
  // degrees): 29 and 325 of its 21 x 21 pixels see the two discs, where 25
  // and 293 of the default view's 33 x 33 did.
  constexpr float discFov = 38;
  constexpr int discSize = 21;
  double rms[2];
  const char* adaptivity[2] = {"1", "0"};
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(adaptivity[k]);
    LightScene s = rectScene(std::string(", \"rect_tex\": \"@half\", \"use_rect_tex\": true") +
                             ", \"tex_resolution\": 64, \"tex_adaptive\": " + adaptivity[k]);
    s.fov = discFov;
    s.size = discSize;
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(withPluginsBeforeLight(s, tex), image, errors)) << errors;
    // Under the centre half the square's light, from its left half.
    EXPECT_NEAR(relativeMean(image, Vector(0, 0, 0), squareFactor, 0.5, nullptr, patchRadius, discFov), 1, 0.01);
    EXPECT_NEAR(relativeMean(image, Vector(0, 0, 0), leftHalfFactor, 1, &rms[k], 2.0, discFov), 1, 0.01);
  }
  EXPECT_LT(rms[0], rms[1]);
}

}  // namespace


// A window portal -----------------------------------------------------------

namespace {

// The floor within 0.1 of the origin seen from just under the roof: the
// middle 5 x 5 pixels of a 15 x 15 view of 30 degrees, as a view of its own
// (the same 25 pixel centres), so that no pixel is rendered in vain.
constexpr int windowViewSize = 5;
const double windowViewFov = 2 * std::atan(std::tan(15 * pi / 180) * windowViewSize / 15) * 180 / pi;

// A closed box [-4, 4]^2 x [0, 1]: black walls and roof, a white floor, a
// 2 x 2 opening in the roof over the origin, under an environment of
// radiance Le; seen from just under the roof straight down (the window
// view). `window` is the light in the opening (empty: none).
std::string boxScene(double Le, const std::string& window, int samples) {
  auto quad = [](const char* name, double x0, double x1, double y0, double y1, double z) {
    return std::string(R"(,
      {"type": "GeomStaticMesh", "name": ")") + name + R"(", "params": {"vertices": [[)" + num(x0) + ", " + num(y0) +
           ", " + num(z) + "], [" + num(x1) + ", " + num(y0) + ", " + num(z) + "], [" + num(x1) + ", " + num(y1) + ", " +
           num(z) + "], [" + num(x0) + ", " + num(y1) + ", " + num(z) + R"(]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": ")" + name + R"(n", "params": {"geometry": "@)" + name + R"(", "material": "@black"}})";
  };
  std::string walls = R"(,
      {"type": "GeomStaticMesh", "name": "walls", "params": {"vertices": [[-4, -4, 0], [4, -4, 0], [4, 4, 0], [-4, 4, 0], [-4, -4, 1], [4, -4, 1], [4, 4, 1], [-4, 4, 1]],
        "faces": [0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7]}},
      {"type": "Node", "name": "wallsn", "params": {"geometry": "@walls", "material": "@black"}})";
  walls += quad("roof1", -4, -1, -4, 4, 1) + quad("roof2", 1, 4, -4, 4, 1) + quad("roof3", -1, 1, -4, -1, 1) +
           quad("roof4", -1, 1, 1, 4, 1);
  const std::string sky = "[" + num(Le) + ", " + num(Le) + ", " + num(Le) + "]";
  const std::string size = std::to_string(windowViewSize);
  return R"({"render": {"width": )" + size + R"(, "height": )" + size + R"(, "samples": )" + std::to_string(samples) +
         R"(, "seed": 3, "jitter": false,
      "camera": {"position": [0, 0, 0.95], "target": [0, 0, 0], "up": [0, 1, 0], "fov": )" + num(windowViewFov) + R"(}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "env", "params": {"bg_color": )" + sky + R"(, "gi_color": )" + sky + R"(}},
      {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
      {"type": "TestBSDFMtl", "name": "black", "params": {"bsdf": "diffuse", "color": [0, 0, 0]}},
      {"type": "GeomStaticMesh", "name": "floor", "params": {"vertices": [[-4, -4, 0], [4, -4, 0], [4, 4, 0], [-4, 4, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
      {"type": "Node", "name": "floorn", "params": {"geometry": "@floor", "material": "@white"}})" +
         walls + window + "]}";
}

std::string windowLight(int portal) {
  return R"(,
      {"type": "LightRectangle", "name": "window", "params": {"transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 1]}, "lightPortal": )" +
         std::to_string(portal) + "}}";
}

// The mean and spread of the window view's pixels (the floor within 0.1 of
// the origin), each over the closed form there.
void floorUnderTheWindow(const Image& image, double Le, double& mean, double& rms) {
  const PinholeReference cam(Vector(0, 0, 0.95f), Vector(0, 0, 0), Vector(0, 1, 0), float(windowViewFov * pi / 180),
                             windowViewSize, windowViewSize);
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int y = 0; y < windowViewSize; y++)
    for (int x = 0; x < windowViewSize; x++) {
      const Vector d = cam.direction(x, y);
      const Vector p = Vector(0, 0, 0.95f) + d * (0.95f / -d.z);
      const double rel = image.pixel(x, y)[0] / (Le * squareFactor(p));
      sum += rel;
      sum2 += (rel - 1) * (rel - 1);
      n++;
    }
  mean = sum / n;
  rms = std::sqrt(sum2 / n);
}

}  // namespace

TEST(LightRectangleRender, APortalBringsTheSameSkyInWithLessNoise) {
  const double Le = 2;
  const struct {
    const char* label;
    int portal;  // -1: no light in the opening
  } cases[] = {{"the opening alone", -1}, {"a portal", 1}, {"a simple portal", 2}};
  double rms[3];
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(cases[k].label);
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(boxScene(Le, cases[k].portal < 0 ? "" : windowLight(cases[k].portal), 64), image, errors))
        << errors;
    double mean;
    floorUnderTheWindow(image, Le, mean, rms[k]);
    // Within four standard errors of the 25 pixels' mean (the opening alone
    // is noisy: its mean moves by a few percent from seed to seed).
    EXPECT_NEAR(mean, 1, std::max(0.01, 4 * rms[k] / 5));
  }
  EXPECT_LT(rms[1], rms[0]);
  EXPECT_LT(rms[2], rms[0]);
}

namespace {

// The form factor of the square [-1, 1]^2 at height 1 to the plane point p,
// by the midpoint rule over the light's area: cos cos' / (pi r^2) dA.
double integratedSquareFactor(const Vector& p, int n = 200) {
  double sum = 0;
  const double d = 2.0 / n;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      const double x = -1 + (i + 0.5) * d - p.x, y = -1 + (j + 0.5) * d - p.y;
      const double r2 = x * x + y * y + 1;
      sum += 1 / (r2 * r2);
    }
  return sum * d * d / pi;
}

// The mean of value / analytic over the pixels of an image of `size` and
// field of view `fovDegrees` that see the plane within `radius` of the
// origin, its standard error and the number of those pixels.
double patchMean(const Image& image, int size, float fovDegrees, double radius, double& stdError, int& pixels) {
  const float fov = float(fovDegrees * pi / 180);
  const PinholeReference cam(Vector(0, 0, cameraHeight), Vector(0, 0, 0), Vector(0, 1, 0), fov, size, size);
  double sum = 0, sum2 = 0;
  int n = 0;
  for (int y = 0; y < size; y++)
    for (int x = 0; x < size; x++) {
      const Vector d = cam.direction(x, y);
      const Vector p = Vector(0, 0, cameraHeight) + d * (cameraHeight / -d.z);
      if (std::hypot(p.x, p.y) > radius) continue;
      const double rel = image.pixel(x, y)[0] / integratedSquareFactor(p, 100);
      sum += rel;
      sum2 += rel * rel;
      n++;
    }
  const double mean = sum / n;
  stdError = std::sqrt(std::max(0.0, sum2 / n - mean * mean) / n);
  pixels = n;
  return mean;
}

}  // namespace

// The mean under the light is the light's irradiance whatever the pixel
// samples and the light's subdivs: the light samples and the surface's own
// diffuse rays that find the light share each direction by weights that add
// up to one for any counts. The surface takes one diffuse ray per pixel
// sample, so the noise of the patch mean falls with the pixel samples only;
// each case's patch holds enough pixels for a standard error well below the
// tolerance (at 1 to 4 pixel samples a 33-pixel patch moves by 2-5% from
// that noise alone). The camera sees the patch alone (patchFov), each image
// with more patch pixels (437, 121, 37) than the default views of 129, 65
// and 33 pixels across had (385, 97, 25); every pixel's random stream is its
// own, so pixels closer together on the plane are no less independent.
TEST(LightRectangleRender, TheMeanDoesNotMoveWithTheSampleCounts) {
  ASSERT_NEAR(integratedSquareFactor(Vector(0, 0, 0), 400), squareFactor(Vector(0, 0, 0)), 1e-4);
  ASSERT_NEAR(integratedSquareFactor(Vector(1, 1, 0), 400), squareFactor(Vector(1, 1, 0)), 1e-4);
  const struct {
    const char* label;
    int samples, subdivs, size, leastPixels;
  } cases[] = {
      {"16 samples, subdivs 16", 16, 16, 25, 385}, {"16 samples, subdivs 8", 16, 8, 25, 385},
      {"64 samples, subdivs 4", 64, 4, 13, 97},    {"64 samples, subdivs 1", 64, 1, 13, 97},
      {"256 samples, subdivs 2", 256, 2, 7, 25},   {"256 samples, subdivs 1", 256, 1, 7, 25},
  };
  for (const char* evaluation : {"illuminate", "samplers"})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(evaluation) + ", " + c.label);
      LightScene s = rectScene(", \"subdivs\": " + std::to_string(c.subdivs), c.samples);
      s.samplers = std::string(evaluation) == "samplers";
      s.size = c.size;
      s.fov = patchFov;
      Image image;
      std::string errors;
      ASSERT_TRUE(render(s, image, errors)) << errors;
      double se = 0;
      int n = 0;
      const double mean = patchMean(image, c.size, patchFov, patchRadius, se, n);
      std::printf("%-10s %-24s mean / analytic %.4f, standard error %.4f, %d pixels\n", evaluation, c.label, mean, se,
                  n);
      EXPECT_GE(n, c.leastPixels);
      EXPECT_LT(se, 0.0035);
      EXPECT_NEAR(mean, 1, 0.01);
    }
}
