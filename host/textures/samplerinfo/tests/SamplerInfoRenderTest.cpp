// scenes/hostsamplerinfo.json through tesk-render, one sample at each pixel
// centre: every pixel's ray is cast again here against the scene's two
// spheres, its floor and its veil, and the element layers are compared
// with what the hit gives: the position layer with the ray-sphere
// intersection, the normal layer with the sphere's normal, the UVW layer
// with the floor's interpolated coordinates, the half-transparent veil's
// position with half its hit point; the bumped-normal layers with the
// renderer's own channel 131 on the bump-mapped floor and with the zero
// vector (0.5 grey unsigned) where nothing stored one; the map-coloured
// sphere's colour with its unsigned normal.
#include "platform/testing/PinholeReference.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using TUtils::Image;
using TUtils::PinholeReference;
using TUtils::RunResult;
using TUtils::TempFolder;
using TUtils::Vector;

namespace {

const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -q ";
const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";

// The scene's objects as the test sees them.
struct Sphere {
  Vector centre;
  float radius;
};
const Sphere ball{Vector(-1.1f, 0.1f, 0), 0.8f}, glowBall{Vector(1.1f, 0.2f, 0), 0.6f};
constexpr float kFloorY = -0.7f, kFloorHalf = 2.6f;
constexpr float kVeilZ = 0.5f, kVeilX = 0.5f, kVeilY = 1.55f, kVeilHalfY = 0.3f;

enum class Hit { none, ball, glowBall, floor, veil };

// The distance along the unit ray o + t d to the sphere, or -1.
double sphereHit(const Vector& o, const Vector& d, const Sphere& s) {
  const double ox = double(o.x) - s.centre.x, oy = double(o.y) - s.centre.y, oz = double(o.z) - s.centre.z;
  const double b = ox * d.x + oy * d.y + oz * d.z, c = ox * ox + oy * oy + oz * oz - double(s.radius) * s.radius;
  const double disc = b * b - c;
  if (disc < 0) return -1;
  const double t = -b - std::sqrt(disc);
  return t > 0 ? t : -1;
}

struct Nearest {
  Hit what = Hit::none;
  double t = 1e30;
  Vector p;
};

Nearest castRay(const Vector& o, const Vector& d) {
  Nearest n;
  auto take = [&](Hit what, double t) {
    if (t > 0 && t < n.t) n.what = what, n.t = t;
  };
  take(Hit::ball, sphereHit(o, d, ball));
  take(Hit::glowBall, sphereHit(o, d, glowBall));
  if (d.y != 0) {
    const double t = (double(kFloorY) - o.y) / d.y;
    const double x = o.x + t * d.x, z = o.z + t * d.z;
    if (std::fabs(x) <= kFloorHalf && std::fabs(z) <= kFloorHalf) take(Hit::floor, t);
  }
  if (d.z != 0) {
    const double t = (double(kVeilZ) - o.z) / d.z;
    const double x = o.x + t * d.x, y = o.y + t * d.y;
    if (std::fabs(x) <= kVeilX && std::fabs(y - kVeilY) <= kVeilHalfY) take(Hit::veil, t);
  }
  n.p = Vector(float(o.x + n.t * d.x), float(o.y + n.t * d.y), float(o.z + n.t * d.z));
  return n;
}

// Whether a ray a fraction of a pixel away meets the same object: pixels
// on an outline are left out, where the renderer's float ray and the
// test's may part.
bool inside(const PinholeReference& view, int x, int y, Hit what) {
  for (double sx : {0.3, 0.7})
    for (double sy : {0.3, 0.7})
      if (castRay(view.position, view.direction(x, y, sx, sy)).what != what) return false;
  return true;
}

void expectPixel(const Image& image, int x, int y, const Vector& v, float tolerance, const char* layer) {
  const float* p = image.pixel(x, y);
  EXPECT_NEAR(p[0], v.x, tolerance) << layer << " at " << x << "," << y;
  EXPECT_NEAR(p[1], v.y, tolerance) << layer << " at " << x << "," << y;
  EXPECT_NEAR(p[2], v.z, tolerance) << layer << " at " << x << "," << y;
}

TEST(SamplerInfoRender, LayersMatchTheHitsTheTestCasts) {
  TempFolder dir;
  const std::string scene = dir.write(
      "info.json", TUtils::editedText(scenes + "hostsamplerinfo.json",
                                      {{"out/hostsamplerinfo.png", dir.file("info.exr")},
                                       {"normal_map=vdnormals.exr", "normal_map=" + scenes + "vdnormals.exr"},
                                       {"\"vdplane.obj\"", "\"" + scenes + "vdplane.obj\""},
                                       {"\"quad4.obj\"", "\"" + scenes + "quad4.obj\""}}));
  const RunResult run = TUtils::runRender(plugins + "-threads 2 " + scene);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  const Image colour = TUtils::readImage(dir.file("info.exr"));
  const Image position = TUtils::readImage(dir.file("info.position.exr"));
  const Image normal = TUtils::readImage(dir.file("info.normal.exr"));
  const Image uvw = TUtils::readImage(dir.file("info.uvw.exr"));
  const Image bumped = TUtils::readImage(dir.file("info.bumped.exr"));
  const Image bumpedColour = TUtils::readImage(dir.file("info.bumpedColour.exr"));
  const Image stored = TUtils::readImage(dir.file("info.131.exr"));
  for (const Image* i : {&colour, &position, &normal, &uvw, &bumped, &bumpedColour, &stored})
    ASSERT_EQ(i->width, 64);

  const PinholeReference view(Vector(0, 1.5f, 6), Vector(0, 0, 0), Vector(0, 1, 0), 45 * 3.14159265f / 180, 64, 48);
  int balls = 0, glows = 0, floors = 0, veils = 0, bumpedFloor = 0;
  const Vector grey(0.5f, 0.5f, 0.5f);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      const Nearest hit = castRay(view.position, view.direction(x, y));
      if (hit.what == Hit::none || !inside(view, x, y, hit.what)) continue;
      const Vector& p = hit.p;
      switch (hit.what) {
        case Hit::ball:
        case Hit::glowBall: {
          const Sphere& s = hit.what == Hit::ball ? ball : glowBall;
          const Vector n = (p - s.centre) * (1.0f / s.radius);
          expectPixel(position, x, y, p, 1e-4f * s.radius, "position");
          expectPixel(normal, x, y, n, 1e-4f, "normal");
          // Nothing stores a bumped normal on the spheres: the zero vector.
          expectPixel(bumpedColour, x, y, grey, 1e-6f, "bumpedColour");
          expectPixel(bumped, x, y, Vector(0, 0, 0), 1e-6f, "bumped");
          if (hit.what == Hit::glowBall) {
            expectPixel(colour, x, y, n * 0.5f + grey, 1e-3f, "colour");
            glows++;
          } else {
            balls++;
          }
          break;
        }
        case Hit::floor: {
          // The plane's object point (x, y) is (X / 2.6, -Z / 2.6); its coordinates ((x + 1) / 2, (y + 1) / 2).
          const Vector expected((p.x / kFloorHalf + 1) / 2, (-p.z / kFloorHalf + 1) / 2, 0);
          expectPixel(uvw, x, y, expected, 1e-4f, "uvw");
          expectPixel(position, x, y, p, 1e-4f, "position");
          const float* s = stored.pixel(x, y);
          const Vector n(s[0], s[1], s[2]);
          expectPixel(bumped, x, y, n, 1e-5f, "bumped");
          expectPixel(bumpedColour, x, y, n * 0.5f + grey, 1e-5f, "bumpedColour");
          if (std::fabs(n.y - 1) > 1e-3f) bumpedFloor++;
          floors++;
          break;
        }
        case Hit::veil:
          // Half transparent over nothing: half the value.
          expectPixel(position, x, y, p * 0.5f, 1e-4f, "position");
          veils++;
          break;
        case Hit::none: break;
      }
    }
  // Each kind of pixel is in the picture, and the floor's bump shows.
  EXPECT_GT(balls, 50);
  EXPECT_GT(glows, 30);
  EXPECT_GT(floors, 200);
  EXPECT_GT(veils, 10);
  EXPECT_GT(bumpedFloor, floors / 4);
}

TEST(SamplerInfoRender, AnUnknownParameterIsOneLineAndExitOne) {
  TempFolder dir;
  const std::string scene = dir.write("bad.json", R"({"render": {"width": 8, "height": 8, "samples": 1,
      "output": ")" + dir.file("bad.png") + R"(", "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 40}},
    "plugins": [{"type": "HostRenderElement", "name": "info", "params": {"library": "tesksamplerinfo2011.so",
      "class": "TeskSamplerInfo", "set": ["elementName=info", "no_such_param=1"]}}]})");
  const RunResult run = TUtils::runRender(plugins + scene);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
  EXPECT_NE(run.errors.find("bad.json"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("\"info\""), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("no_such_param"), std::string::npos) << run.errors;
}

}  // namespace
