// The mesh light through tesk-render over a white diffuse plane (z = 0),
// black environment, read back from the EXR: a 2 x 2 quad beside the
// LightRectangle it stands for (each switch of the sampling), the unit
// sphere of scenes/sphere.obj against L (r/d)^2, the cutoff's bound on what
// it leaves out, the cached and the live texture, the visible surface, and
// scenes with unusable geometry that render on. A point's value is the mean
// over the pixels within 0.6 of it, as in the rectangle's render tests.
#include "lights/framework/tests/LightScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace TUtils;
using namespace TUtils::LightSceneTest;

namespace {

// The quad (-1..1)^2 at z = 0 facing down (placed by the light's transform).
const char* quadMesh =
    R"({"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-1, -1, 0], [-1, 1, 0], [1, 1, 0], [1, -1, 0]], "faces": [0, 1, 2, 0, 2, 3]}})";

LightScene meshScene(const std::string& extra, int samples = 64) {
  LightScene s;
  s.lightType = "LightMesh";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 1;
  s.lightParams = ", \"geometry\": \"@quad\", \"invisible\": true" + extra;
  s.samples = samples;
  return s;
}

LightScene rectScene(const std::string& extra, int samples = 64) {
  LightScene s = meshScene(extra, samples);
  s.lightType = "LightRectangle";
  s.lightParams = ", \"invisible\": true" + extra;
  return s;
}

bool renderMesh(const LightScene& s, Image& image, std::string& errors, const std::string& mesh = quadMesh,
                int threads = 0) {
  return renderText(withPluginsBeforeLight(s, mesh), image, errors, threads);
}

// The mean pixel value within `radius` of the plane point.
double meanAt(const Image& image, const Vector& at, double radius = patchRadius) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const Vector p = planePoint(x, y);
      if (std::hypot(p.x - at.x, p.y - at.y) > radius) continue;
      sum += image.pixel(x, y)[0];
      n++;
    }
  EXPECT_GT(n, 8);
  return n ? sum / n : 0;
}

TEST(LightMeshRender, AQuadRendersLikeTheRectangleItStandsFor) {
  // The rectangle with a constant white texture takes its samples uniformly
  // by area, as the mesh light does, so the two estimate the same sums. (The
  // untextured rectangle samples by solid angle: the same mean with other
  // noise, too much for a 1% bound on an image this small; and noDecay,
  // which drops the distance factor of each sample, makes the image follow
  // the sampling itself.)
  const std::string up = "[[1, 0, 0], [0, -1, 0], [0, 0, -1]]";
  const std::string white = ", \"rect_tex\": \"@white1\", \"use_rect_tex\": true, \"tex_resolution\": 8";
  const std::string whiteTex = R"({"type": "TestLightTex", "name": "white1", "params": {}})";
  const struct {
    const char* label;
    const char* params;
    bool flipped;  // the light turned up: the plane sees its back
  } cases[] = {{"the defaults", "", false},
               {"ignoreLightNormals off", ", \"ignoreLightNormals\": false", false},
               {"noDecay", ", \"noDecay\": true", false},
               {"double-sided, from behind", ", \"doubleSided\": true", true}};
  const std::vector<Vector> points = {Vector(0, 0, 0), Vector(1, 1, 0), Vector(-2, 0.5f, 0)};
  // Each point seen alone (patchView), both lights through the same pixels;
  // the points as the frames of one run for each light.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene m = meshScene(c.params, 32), r = rectScene(std::string(c.params) + white, 32);
    if (c.flipped) m.lightMatrix = r.lightMatrix = up;
    std::vector<Image> mesh, rect;
    std::string errors;
    ASSERT_TRUE(renderPatchFrames(withPluginsBeforeLight(patchView(m), quadMesh), points, mesh, errors)) << errors;
    ASSERT_TRUE(renderPatchFrames(withPluginsBeforeLight(patchView(r), whiteTex), points, rect, errors)) << errors;
    for (size_t i = 0; i < points.size(); i++) {
      SCOPED_TRACE(testing::Message() << "at " << points[i].x << ", " << points[i].y);
      const double a = patchMeanValue(mesh[i]), b = patchMeanValue(rect[i]);
      ASSERT_GT(b, 0.01);
      EXPECT_NEAR(a / b, 1, 0.01);
    }
  }
}

TEST(LightMeshRender, AOneSidedQuadSeenFromBehindGivesNothing) {
  LightScene m = meshScene("");
  m.lightMatrix = "[[1, 0, 0], [0, -1, 0], [0, 0, -1]]";
  Image image;
  std::string errors;
  ASSERT_TRUE(renderMesh(m, image, errors)) << errors;
  EXPECT_EQ(meanAt(image, Vector(0, 0, 0)), 0);
}

TEST(LightMeshRender, ASphereOfRadianceLGivesLTimesRadiusOverDistanceSquared) {
  // The unit sphere scaled to r = 0.5, its centre 2 above the plane: a plane
  // point at distance D from the centre and height h below it gets L r^2 h / D^3.
  const double r = 0.5, h = 2, L = 3;
  const std::string sphere = R"({"type": "GeomStaticMesh", "name": "quad", "obj": ")" + std::string(TESK_SOURCE_DIR) +
                             R"(/scenes/sphere.obj"})";
  LightScene s = meshScene(", \"color\": [" + num(L) + ", " + num(L) + ", " + num(L) + "]");
  s.light[2] = float(h);
  s.lightMatrix = "[[0.5, 0, 0], [0, 0.5, 0], [0, 0, 0.5]]";
  Image image;
  std::string errors;
  ASSERT_TRUE(renderMesh(s, image, errors, sphere)) << errors;
  const Vector points[] = {Vector(0, 0, 0), Vector(1, 0.5f, 0), Vector(-1.5f, -1, 0)};
  for (const Vector& p : points) {
    SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
    double expected = 0;
    int n = 0;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) {
        const Vector q = planePoint(x, y);
        if (std::hypot(q.x - p.x, q.y - p.y) > patchRadius) continue;
        const double D = std::sqrt(q.x * q.x + q.y * q.y + h * h);
        expected += L * r * r * h / (D * D * D);
        n++;
      }
    expected /= n;
    EXPECT_NEAR(meanAt(image, p) / expected, 1, 0.02);
  }
}

TEST(LightMeshRender, TheCutoffLeavesOutOnlyWhatIsBelowItsThreshold) {
  // A 0.4 x 0.4 quad: its reach at threshold 0.01 is about 2.3, inside the view.
  const std::string small =
      R"({"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-0.2, -0.2, 0], [-0.2, 0.2, 0], [0.2, 0.2, 0], [0.2, -0.2, 0]], "faces": [0, 1, 2, 0, 2, 3]}})";
  Image off, on;
  std::string errors;
  ASSERT_TRUE(renderMesh(meshScene(", \"cutoffThreshold\": 0", 16), off, errors, small)) << errors;
  ASSERT_TRUE(renderMesh(meshScene(", \"cutoffThreshold\": 0.01", 16), on, errors, small)) << errors;
  int skipped = 0;
  for (int y = 0; y < off.height; y++)
    for (int x = 0; x < off.width; x++) {
      const float a = off.pixel(x, y)[0], b = on.pixel(x, y)[0];
      ASSERT_LT(std::fabs(a - b), 0.01f) << x << ", " << y;
      if (a > 0.01f) EXPECT_EQ(a, b) << x << ", " << y;
      if (a != b) skipped++;
    }
  EXPECT_GT(skipped, 0) << "the far corners are left out";
}

// The quad with map channel 0 = its (x, y) mapped to [0, 1]^2, textured with a u ramp.
std::string rampPlugins() {
  return R"({"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-1, -1, 0], [-1, 1, 0], [1, 1, 0], [1, -1, 0]], "faces": [0, 1, 2, 0, 2, 3],
        "map_channels": [[0, [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]], [0, 1, 2, 0, 2, 3]]]}},
      {"type": "TestLightTex", "name": "ramp", "params": {"mode": 4, "color_a": [0, 0, 0], "color_b": [2, 2, 2]}})";
}

TEST(LightMeshRender, TheCachedAndTheLiveTextureRenderTheSame) {
  const std::string tex = ", \"tex\": \"@ramp\", \"use_tex\": true, \"tex_resolution\": 128";
  // Each point seen alone (patchView), with the cached and the live texture:
  // the points as the frames of one run each.
  const std::vector<Vector> points = {Vector(0.8f, 0, 0), Vector(-0.8f, 0, 0), Vector(0, 0, 0), Vector(-0.8f, 0.5f, 0),
                                      Vector(2, -1, 0)};
  std::vector<Image> a, b;
  std::string errors;
  ASSERT_TRUE(renderPatchFrames(withPluginsBeforeLight(patchView(meshScene(tex)), rampPlugins()), points, a, errors))
      << errors;
  ASSERT_TRUE(renderPatchFrames(withPluginsBeforeLight(patchView(meshScene(tex + ", \"cache_tex\": false")),
                                                       rampPlugins()),
                                points, b, errors))
      << errors;
  std::vector<double> cached, live;
  for (size_t i = 0; i < points.size(); i++) {
    const Vector& p = points[i];
    SCOPED_TRACE(testing::Message() << "at " << p.x << ", " << p.y);
    cached.push_back(patchMeanValue(a[i]));
    live.push_back(patchMeanValue(b[i]));
    EXPECT_NEAR(cached[i] / live[i], 1, 0.02);
  }
  // The ramp's side x > 0 is brighter.
  EXPECT_GT(cached[0], 1.5 * cached[1]);
}

TEST(LightMeshRender, CameraRaysSeeTheMeshAtItsRadianceUnlessInvisible) {
  // The quad faces the camera (turned up), so the plane below gets nothing.
  const struct {
    const char* label;
    const char* params;
    float centre;
  } cases[] = {{"visible", ", \"invisible\": false", 2.5f}, {"invisible", ", \"invisible\": true", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = meshScene(std::string(", \"color\": [2.5, 2.5, 2.5]") + c.params, 4);
    s.lightParams = ", \"geometry\": \"@quad\", \"color\": [2.5, 2.5, 2.5]" + std::string(c.params);
    s.lightMatrix = "[[1, 0, 0], [0, -1, 0], [0, 0, -1]]";
    Image image;
    std::string errors;
    ASSERT_TRUE(renderMesh(s, image, errors)) << errors;
    EXPECT_NEAR(image.pixel(image.width / 2, image.height / 2)[0], c.centre, 1e-4f);
  }
}

TEST(LightMeshRender, UnusableGeometryIsReportedAndTheSceneRendersOn) {
  const struct {
    const char* label;
    std::string params;
    std::string message;
  } cases[] = {{"no geometry", "", "\"geometry\" parameter missing for mesh light \"light\" !"},
               {"no mesh information", ", \"geometry\": \"@ramp\"", "Invalid geometry source for mesh light \"light\" !"},
               {"degenerate faces only", ", \"geometry\": \"@flat\"",
                "Mesh light \"light\" has no faces with area; it gives no light"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    LightScene s = meshScene("");
    s.lightParams = c.params;
    const std::string plugins =
        R"({"type": "TestLightTex", "name": "ramp", "params": {}},
      {"type": "GeomStaticMesh", "name": "flat", "params": {"vertices": [[0, 0, 0], [1, 0, 0], [2, 0, 0]], "faces": [0, 1, 2]}})";
    Image image;
    std::string errors;
    ASSERT_TRUE(renderText(withPluginsBeforeLight(s, plugins), image, errors)) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) ASSERT_EQ(image.pixel(x, y)[0], 0) << "no light, no NaN";
  }
}

}  // namespace
