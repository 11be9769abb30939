// The sphere light through tesk-render: a white diffuse plane (z = 0) under
// a LightSphere of radius r centred at height h, black environment, read
// back from the EXR. A white Lambert surface under a sphere of radiance L
// that stands wholly above its horizon shows L (r / d)^2 cos(theta), d the
// distance to the centre and theta the angle of the centre off the normal
// (the sphere's irradiance pi L (r/d)^2 cos(theta), divided by pi); the
// cases below compare every pixel within 50 degrees with that. Then the
// units against a LightOmni of the same lumens, noDecay, what camera rays
// and a mirror see of the sphere, the samples' count and the sampler path,
// and the shadow the sphere casts for another light.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

// The closed form at plane point p under a sphere of radius r at height h
// over the origin: L (r/d)^2 cos(theta).
double sphereOnPlane(const Vector& p, double r, double h, double L) {
  const double d2 = double(p.x) * p.x + double(p.y) * p.y + h * h;
  return L * r * r / d2 * (h / std::sqrt(d2));
}

// A scene of an invisible sphere (camera rays pass it) over the plane. What
// a BRDF's ray finds is the tessellated sphere, which falls short of the
// true one by the sliver between them (some 0.5 % of the light at d/r 1.5
// with the default 20 segments): 40 segments keep that well below the
// tolerance.
LightScene sphereScene(double r, double h, const std::string& extra, int samples = 4) {
  LightScene s;
  s.lightType = "LightSphere";
  s.light[0] = s.light[1] = 0;
  s.light[2] = float(h);
  s.lightParams = ", \"radius\": " + num(r) + ", \"invisible\": true, \"sphere_segments\": 40" + extra;
  s.samples = samples;
  return s;
}

// Rings of plane points by the angle theta of the centre off their normal.
constexpr double ringEdges[] = {0, 25, 40, 50};
constexpr int rings = 3;

// A render against the closed form: per ring the mean of value / expected
// - 1 (the pixels' noise averages out, a bias stays), and the root mean
// square of that over every pixel (the noise).
struct Errors {
  double ringBias[rings] = {0, 0, 0};
  double ringSpread[rings] = {0, 0, 0};  // the standard error of each ring's mean
  int ringPixels[rings] = {0, 0, 0};
  double rms = 0;
};

Errors compare(const Image& image, double r, double h, double L) {
  Errors e;
  int pixels = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const Vector p = planePoint(x, y);
      const double theta = std::atan2(std::hypot(p.x, p.y), h) * 180 / pi;
      int ring = -1;
      for (int k = 0; k < rings; k++)
        if (theta >= ringEdges[k] && theta < ringEdges[k + 1]) ring = k;
      if (ring < 0) continue;
      const double rel = double(image.pixel(x, y)[0]) / sphereOnPlane(p, r, h, L) - 1;
      e.ringBias[ring] += rel;
      e.ringSpread[ring] += rel * rel;
      e.ringPixels[ring]++;
      e.rms += rel * rel;
      pixels++;
    }
  for (int k = 0; k < rings; k++)
    if (const int n = e.ringPixels[k]; n > 1) {
      e.ringBias[k] /= n;
      const double variance = std::max(0.0, (e.ringSpread[k] / n - e.ringBias[k] * e.ringBias[k]) * n / (n - 1));
      e.ringSpread[k] = std::sqrt(variance / n);
    }
  if (pixels) e.rms = std::sqrt(e.rms / pixels);
  return e;
}

void expectUnbiased(const Errors& e, double tolerance) {
  for (int k = 0; k < rings; k++) {
    SCOPED_TRACE("theta " + num(ringEdges[k]) + " to " + num(ringEdges[k + 1]) + " degrees");
    EXPECT_GT(e.ringPixels[k], 20);
    EXPECT_LT(std::fabs(e.ringBias[k]), tolerance) << "rms " << e.rms;
  }
}

TEST(LightSphereRender, IrradianceOnAPlaneMatchesTheClosedForm) {
  struct Case {
    const char* label;
    double r, h, L;
    std::string extra;
    double colourScale;
  } cases[] = {
      {"d/r 1.5", 1.0, 1.5, 1.0, "", 1},
      {"d/r 4", 0.5, 2.0, 2.0, "", 1},
      {"d/r 20", 0.1, 2.0, 50.0, "", 1},
      {"d/r 10, coloured", 0.25, 2.5, 1.0, R"(, "color": [3, 3, 3])", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Image image;
    std::string errors;
    const std::string intensity = ", \"intensity\": " + num(c.L);
    ASSERT_TRUE(render(sphereScene(c.r, c.h, intensity + c.extra, 32), image, errors)) << errors;
    const Errors e = compare(image, c.r, c.h, c.L * c.colourScale);
    expectUnbiased(e, 0.01);
    EXPECT_LT(e.rms, 0.1);
  }
}

TEST(LightSphereRender, OneOrSixtyFourLightSamplesAgreeAndMoreAreSmoother) {
  Errors e[2];
  const int subdivs[2] = {1, 8};
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE("subdivs " + std::to_string(subdivs[i]));
    Image image;
    std::string errors;
    const std::string extra = ", \"subdivs\": " + std::to_string(subdivs[i]);
    ASSERT_TRUE(render(sphereScene(1.0, 1.5, extra, 64), image, errors)) << errors;
    e[i] = compare(image, 1.0, 1.5, 1.0);
    expectUnbiased(e[i], 0.01);
  }
  EXPECT_LT(e[1].rms, 0.8 * e[0].rms);
}

TEST(LightSphereRender, IlluminateAndTheSamplerPathAgreeWithinTheNoise) {
  // The close sphere (d/r 1.5) through illuminate (64 light samples per
  // camera sample) and through its sampler (one): both against the closed
  // form, and the two ring means within four standard errors of each other.
  Errors e[2];
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i ? "samplers" : "illuminate");
    LightScene s = sphereScene(1.0, 1.5, "", 64);
    s.samplers = i == 1;
    Image image;
    std::string errors;
    ASSERT_TRUE(render(s, image, errors)) << errors;
    e[i] = compare(image, 1.0, 1.5, 1.0);
    expectUnbiased(e[i], 0.01);
  }
  for (int k = 0; k < rings; k++) {
    SCOPED_TRACE("theta " + num(ringEdges[k]) + " to " + num(ringEdges[k + 1]) + " degrees");
    const double spread = std::hypot(e[0].ringSpread[k], e[1].ringSpread[k]);
    EXPECT_GT(spread, 0) << "the sampler path is noisy";
    EXPECT_LT(std::fabs(e[0].ringBias[k] - e[1].ringBias[k]), 4 * spread + 1e-3) << "standard error " << spread;
  }
}

TEST(LightSphereRender, LumensGiveWhatAnOmniOfTheSameLumensGives) {
  const double lumens = 600;
  for (double r : {0.2, 0.6}) {
    SCOPED_TRACE("radius " + num(r));
    const std::string units = R"(, "units": 1, "intensity": )" + num(lumens);
    Image sphere, omni;
    std::string errors;
    ASSERT_TRUE(render(sphereScene(r, 2.5, units), sphere, errors)) << errors;
    LightScene o = sphereScene(r, 2.5, "");
    o.lightType = "LightOmni";
    o.lightParams = units;
    ASSERT_TRUE(render(o, omni, errors)) << errors;
    // The omni of lumens Phi gives Phi / (4 pi^2) cos / d^2 (its power
    // divisor 4 pi^2); the sphere the same, L = Phi / (4 pi^2 r^2).
    double worst = 0;
    for (int y = 0; y < sphere.height; y += 4)
      for (int x = 0; x < sphere.width; x += 4)
        worst = std::max(worst, std::fabs(double(sphere.pixel(x, y)[1]) / omni.pixel(x, y)[1] - 1));
    EXPECT_LT(worst, 0.03);
  }
}

TEST(LightSphereRender, NoDecayShowsTheRadianceAtEveryDistance) {
  for (double h : {2.0, 4.0}) {
    SCOPED_TRACE("height " + num(h));
    Image image;
    std::string errors;
    ASSERT_TRUE(render(sphereScene(0.05, h, R"(, "intensity": 2, "noDecay": true)"), image, errors)) << errors;
    EXPECT_NEAR(image.pixel(16, 16)[0], 2.0, 0.02);
  }
}

double brightest(const Image& image) {
  double m = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) m = std::max(m, double(image.pixel(x, y)[1]));
  return m;
}

TEST(LightSphereRender, CameraRaysAndAMirrorSeeTheRadiance) {
  // The camera looks down at a plane; the sphere stands off to the side,
  // where the camera sees it directly unless it is invisible, and where the
  // plane, a white mirror, shows it unless it does not affect reflections.
  // The light linker drops the light from the nodes it names: the mirror
  // named shows no sphere, another node named leaves the mirror as it is.
  auto ignoredFor = [](const char* node) {
    return std::string(R"(, {"type": "SettingsLightLinker", "name": "linker", "params": {"ignored_lights": [["@light", "@)") +
           node + R"("]]}})";
  };
  // A triangle far below the plane, out of every ray's way.
  const std::string elsewhere = R"(,
      {"type": "GeomStaticMesh", "name": "speck", "params": {"vertices": [[0, 0, -90], [0.1, 0, -90], [0, 0.1, -90]], "faces": [0, 1, 2]}},
      {"type": "Node", "name": "elsewhere", "params": {"geometry": "@speck", "material": "@white"}})";
  struct Case {
    const char* label;
    std::string params;
    const char* plane;
    double seen;  // the brightest pixel, in units of L
    std::string settings;
  } cases[] = {
      {"camera rays", "", "diffuse", 1, ""},
      {"invisible to camera rays", R"(, "invisible": true)", "diffuse", 0, ""},
      {"invisible, in a mirror", R"(, "invisible": true)", "mirror", 1, ""},
      {"not in reflections", R"(, "invisible": true, "affectReflections": false)", "mirror", 0, ""},
      {"the mirror's node ignores the light", R"(, "invisible": true)", "mirror", 0, ignoredFor("ground")},
      {"another node ignores the light", R"(, "invisible": true)", "mirror", 1, elsewhere + ignoredFor("elsewhere")},
  };
  const double L = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s;
    s.lightType = "LightSphere";
    s.light[0] = 2;
    s.light[1] = 0;
    s.light[2] = 3;
    s.lightParams = R"(, "radius": 0.5, "intensity": )" + num(L) + c.params;
    s.samples = 1;
    s.settings = c.settings;
    std::string text = sceneText(s);
    if (std::string(c.plane) == "mirror") {
      // The plane's white diffuse material made a white mirror.
      const std::string from = R"("bsdf": "diffuse", "color": [1, 1, 1])";
      text.replace(text.find(from), from.size(), R"("bsdf": "mirror", "color": [1, 1, 1])");
    }
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(text, image, errors)) << errors;
    if (c.seen > 0) EXPECT_NEAR(brightest(image), c.seen * L, 0.005 * L);
    else EXPECT_LT(brightest(image), 0.2 * L) << "the plane's own light only";
  }
}

TEST(LightSphereRender, TheSphereBlocksAnotherLightsShadowRays) {
  // An omni light above a dark sphere (intensity 0) above the plane: the
  // sphere's shadow reaches out to 1.03 from the axis, the camera sees the
  // plane from 0.76 on; between, the plane is dark, further out lit.
  LightScene s;
  s.lightType = "LightOmni";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 4;
  s.lightParams = R"(, "intensity": 10)";
  s.settings = R"(, {"type": "LightSphere", "name": "ball", "params": {"radius": 0.5, "intensity": 0,
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 2]}}})";
  Image image;
  std::string errors;
  ASSERT_TRUE(render(s, image, errors)) << errors;
  for (int x = 0; x < image.width; x++) {
    const Vector p = planePoint(x, 16);
    const double a = std::fabs(p.x);
    if (a > 0.8 && a < 1.0) {
      EXPECT_LT(image.pixel(x, 16)[0], 1e-3) << "pixel " << x << " in the shadow";
    }
    if (a > 1.2 && a < 3) {
      EXPECT_NEAR(image.pixel(x, 16)[0], irradiance(s.light, p, 10, 2), 0.01 * irradiance(s.light, p, 10, 2))
          << "pixel " << x << " in the light";
    }
  }
}

}  // namespace
