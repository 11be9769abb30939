// The camera samplers' rules as tables: the factory's types, clipping
// intervals, depth of field and blades, the small field-of-view warning,
// the spherical rows that wrap, the box margin from the image filter, the
// fish-eye's auto fit, and the base camera's lifecycle, field of view and
// colour.
#include "cameras/filters/BoxFilter.h"
#include "cameras/samplers/tests/CameraTestSupport.h"
#include "platform/core/RecordingProgress.h"
#include "platform/testing/StubCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <typeinfo>

using namespace TUtils;

namespace cameratest {
namespace {

constexpr int imageW = 200, imageH = 100;
constexpr double piDouble = std::numbers::pi;

// GoogleTest builds a new fixture for each TEST_F, so changes to the records do not reach the next
// test. Set-up values such as fov go in before makeSampler, which runs frameBegin at once.
class CameraSamplersTest : public ::testing::Test {
protected:
  // Eye at the origin, view -z and up +y give right = +x, up = +y and backward = +z, so expected
  // positions are plain coordinates. The field of view is 1 radian.
  void SetUp() override { setView(renderer.getFrameData(), Vector(0, 0, 0), Vector(0, 0, -1), Vector(0, 1, 0), imageW, imageH, 1); }
  TeskFrameData& frame() { return renderer.getFrameData(); }
  TeskSequenceData& sequence() { return renderer.getSequenceData(); }
  TeskRenderer renderer;
};

// A base camera that records its lifecycle, rewrites the field of view and has a colour.
class BaseCamera : public StubCamera {
public:
  void renderBegin(TeskRenderer*) override { calls += "renderBegin "; }
  void renderEnd(TeskRenderer*) override { calls += "renderEnd "; }
  void frameBegin(TeskRenderer* r) override {
    calls += "frameBegin ";
    // Overwrites the 1 set by the lifecycle test, which can then tell whether the sampler puts the
    // frame's own value back.
    r->getFrameData().fov = 3;
  }
  void frameEnd(TeskRenderer*) override { calls += "frameEnd "; }
  Color getColorMultiplier() override { return Color(0.5f, 0.25f, 2); }
  std::string calls;
};

TEST_F(CameraSamplersTest, FactoryTypes) {
  BaseCamera base;
  const struct {
    int type, ortho;
    const std::type_info& made;
    // Whether the sampler holds the base passed in. Without ortho, types -1, 0 and 9 make a
    // pinhole that drops it, while type 8 makes the same class and keeps it. In the ortho rows the
    // type no longer matters and the base is kept.
    bool keepsBase;
  } rows[] = {{-1, 0, typeid(PinholeCameraSampler), false},
              {0, 0, typeid(PinholeCameraSampler), false},
              {1, 0, typeid(SphericalCameraSampler), true},
              {2, 0, typeid(CylindricalCameraSampler), true},
              {3, 0, typeid(CylindricalOrthoCameraSampler), true},
              {4, 0, typeid(BoxCameraSampler), true},
              {5, 0, typeid(FishEyeCameraSampler), true},
              {6, 0, typeid(WarpedSphericalCameraSampler), true},
              {7, 0, typeid(OrthoCameraSampler), true},
              {8, 0, typeid(PinholeCameraSampler), true},
              {9, 0, typeid(PinholeCameraSampler), false},
              {-1, 1, typeid(OrthoCameraSampler), true},
              {0, 1, typeid(OrthoCameraSampler), true},
              {1, 1, typeid(OrthoCameraSampler), true},
              {5, 1, typeid(OrthoCameraSampler), true},
              {9, 1, typeid(OrthoCameraSampler), true}};
  for (const auto& r : rows) {
    SCOPED_TRACE("type " + std::to_string(r.type) + (r.ortho ? ", orthographic" : ""));
    std::unique_ptr<CameraSampler> s(createCameraSampler(r.type, r.ortho, &base));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(typeid(*s), r.made);
    EXPECT_EQ(s->base, r.keepsBase ? &base : nullptr);
    EXPECT_EQ(s->isPerspective(), r.made == typeid(PinholeCameraSampler) ? 1 : 0);
  }
}

TEST_F(CameraSamplersTest, ClippingIntervals) {
  frame().fov = 2.5f;
  frame().cameraView.clipping = 1;
  frame().cameraView.clipNear = 1;
  frame().cameraView.clipFar = 10;
  // The column whose longitude is exactly a quarter turn from the view.
  const double sphereSu = static_cast<const SphereCamera&>(*makeSampler(renderer, 1)->camera).su;
  // Width of one pixel on the plane at distance 1: 2 * 3.0096 / 200 = 0.0301. Sixty degrees off
  // the view is then 1.732 / 0.0301 = 57.6 pixels right of the centre, still inside the image at
  // this wide field of view.
  const double sx = 2 * std::tan(1.25) / imageW;
  const struct {
    const char* label;
    int type;
    double x, y;
    // Distances along the ray, not along the view: a plane at depth z is met at z / cos(angle), so
    // 60 degrees turns 1 and 10 into 2 and 20. Perpendicular to the view the cosine is 0 and no
    // such distance exists, so that row expects the unclipped interval.
    double minT, maxT;
  } rows[] = {{"pinhole along the view", 0, imageW / 2.0, imageH / 2.0, 1, 10},
              {"pinhole at 60 degrees", 0, imageW / 2.0 + std::tan(piDouble / 3) / sx, imageH / 2.0, 2, 20},
              {"spherical perpendicular to the view", 1, imageW / 2.0 + 0.25 / sphereSu, imageH / 2.0, 0, 1e18}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    auto s = makeSampler(renderer, r.type);
    TraceRay ray;
    double minT = -1, maxT = -1;
    ASSERT_TRUE(s->getScreenRay(r.x, r.y, 0, 0.5f, 0.5f, ray, minT, maxT, nullptr, nullptr));
    // The tolerance is relative, so the row with minT 0 allows no error and needs exactly 0.
    EXPECT_NEAR(minT, r.minT, 1e-4 * r.minT);
    EXPECT_NEAR(maxT, r.maxT, 1e-4 * r.maxT);
  }
  frame().cameraView.clipping = 0;
  auto unclipped = makeSampler(renderer, 0);
  TraceRay ray;
  double minT, maxT;
  ASSERT_TRUE(unclipped->getScreenRay(10, 10, 0, 0.5f, 0.5f, ray, minT, maxT, nullptr, nullptr));
  EXPECT_EQ(minT, 0);
  EXPECT_EQ(maxT, 1e18);
}

TEST_F(CameraSamplersTest, DepthOfFieldAndBlades) {
  frame().aperture = 0.5f;
  frame().focalDist = 4;
  struct Row {
    const char* label;
    int dof;
    float aperture;
    bool lensMatters;
  } rows[] = {{"without depth of field the lens is ignored", 0, 0.5f, false},
              {"aperture 0 starts every ray at the camera", 1, 0, false},
              {"with depth of field", 1, 0.5f, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    sequence().dof.on = r.dof;
    frame().aperture = r.aperture;
    auto s = makeSampler(renderer, 0);
    TraceRay a, b;
    double minT, maxT;
    ASSERT_TRUE(s->getScreenRay(30, 70, 0, 0.1f, 0.2f, a, minT, maxT, nullptr, nullptr));
    ASSERT_TRUE(s->getScreenRay(30, 70, 0, 0.9f, 0.7f, b, minT, maxT, nullptr, nullptr));
    // Both rays use the same pixel and differ in the lens sample alone. The camera looks along -z,
    // so a lens offset shows in the origin's x and y. The check works both ways: the lens row must
    // differ, the other two must match exactly.
    EXPECT_EQ(a.dir == b.dir && a.p.x == b.p.x && a.p.y == b.p.y, !r.lensMatters);
    if (!r.lensMatters) {
      EXPECT_TRUE(a.p.x == 0 && a.p.y == 0 && a.p.z == 0);
    }
  }
  // With blades, lv close to 1 lies on the edge from the last corner back to corner 0.
  sequence().dof.on = 1;
  sequence().dof.sidesOn = 1;
  sequence().dof.numSides = 5;
  frame().aperture = 1;
  frame().rotation = 0.4f;
  auto s = makeSampler(renderer, 0);
  const auto& c = static_cast<const PinholeCamera&>(*s->camera);
  float lx, ly;
  c.lensPoint(1, 0.9999f, lx, ly);
  const double a0 = 0.4, a4 = 0.4 + 4 * 2 * piDouble / 5;
  // Cross product of the edge from corner 4 to corner 0 with the vector from corner 4 to the lens
  // point; zero puts the point on that line. The next two checks place it at corner 0's end,
  // within 2e-3 per axis on an edge 2 sin(pi/5) = 1.18 long.
  const double cross = (std::cos(a0) - std::cos(a4)) * (ly - std::sin(a4)) - (std::sin(a0) - std::sin(a4)) * (lx - std::cos(a4));
  EXPECT_NEAR(cross, 0, 1e-5);
  EXPECT_NEAR(lx, std::cos(a0), 2e-3);
  EXPECT_NEAR(ly, std::sin(a0), 2e-3);
}

TEST_F(CameraSamplersTest, PinholeImagePositionsBehindTheFocusPlaneAreZero) {
  sequence().dof.on = 1;
  frame().aperture = 0.2f;
  const struct {
    const char* label;
    float focal;
    Vector point;
    // Zero in both coordinates stands for no image position. The visible point of the first row
    // lands near the centre (100, 50), so the two cannot be confused.
    bool zero;
  } rows[] = {{"in front", 3, Vector(0.1f, 0.2f, -5), false},
              {"negative focal distance", -3, Vector(0.1f, 0.2f, -5), true},
              {"a point in the lens plane", 3, Vector(1, 0, 0), true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    frame().focalDist = r.focal;
    auto s = makeSampler(renderer, 0);
    float x = -1, y = -1;
    s->camera->worldToImage(r.point, x, y, 0.5f, 0.5f);
    EXPECT_EQ(x == 0 && y == 0, r.zero) << x << "," << y;
  }
}

TEST_F(CameraSamplersTest, SmallFieldOfViewIsReported) {
  for (float fov : {0.005f, 0.02f}) {
    SCOPED_TRACE("fov " + std::to_string(fov));
    RecordingProgress progress;
    sequence().progress = &progress;
    frame().fov = fov;
    auto s = makeSampler(renderer, 0);
    int warnings = 0;
    for (const RecordingProgress::Entry& e : progress.entries())
      warnings += e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning &&
                  e.text == "Camera FOV is too small, possible round-off errors.\n";
    // 0.005 is under the 0.01 limit and must warn, 0.02 must not. Comparing a count also catches a
    // warning repeated within the single frameBegin.
    EXPECT_EQ(warnings, fov < 0.01f ? 1 : 0);
    // The recorder lives for one loop pass, so the sequence record drops its pointer before the
    // object is destroyed.
    sequence().progress = nullptr;
    TraceRay ray;
    double minT, maxT;
    EXPECT_TRUE(s->getScreenRay(1, 1, 0, 0, 0, ray, minT, maxT, nullptr, nullptr));  // accepted all the same
  }
}

TEST_F(CameraSamplersTest, SphericalRowsWrapAndWarpedPolesHaveNoVerticalDerivative) {
  frame().fov = 2 * float(piDouble);
  auto s = makeSampler(renderer, 1);
  const auto& c = static_cast<const SphereCamera&>(*s->camera);
  // Inverts t = (imageH / 2 - y) * 2 * sv: t is 0 in the middle row and +1 and -1 at the poles.
  // The rows for -1.2 and 0.8 lie 1 / sv apart, one whole wrap, and must give the same direction.
  auto rowOf = [&](double t) { return imageH / 2.0 - t / (2 * c.sv); };
  TraceRay a, b;
  ASSERT_TRUE(s->camera->getRay(50, rowOf(-1.2), 0, 0, a, nullptr));
  ASSERT_TRUE(s->camera->getRay(50, rowOf(0.8), 0, 0, b, nullptr));
  EXPECT_LT(angleBetween(a.dir, b.dir), 1e-4);
  auto w = makeSampler(renderer, 6);
  for (double t : {1.0, -1.0}) {
    SCOPED_TRACE("t " + std::to_string(t));
    TraceRay ray;
    RayDerivatives d;
    ASSERT_TRUE(w->camera->getRay(70, rowOf(t), 0, 0, ray, &d));
    // t = 1 must look along up and t = -1 along down. rowOf uses the spherical camera's sv, so
    // this also relies on the warped camera having the same vertical scale.
    EXPECT_LT(angleBetween(ray.dir, c.up * float(t)), 1e-3);
    EXPECT_EQ(d.dDdy, Vector(0, 0, 0));
  }
}

TEST_F(CameraSamplersTest, BoxMarginAndBorders) {
  BoxFilter wide;
  wide.radius = 1.5f;
  const struct {
    const char* label;
    bool filter;
    int mode;
    // Expected margin in pixels: radius 1.5 gives the whole number 2, and mode 0 gives none even
    // with a filter set.
    float margin;
  } rows[] = {{"no image filter", false, 1, 0}, {"a filter of radius 1.5", true, 1, 2}, {"filtering off", true, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    sequence().imageFilter = r.filter ? &wide : nullptr;
    sequence().imageSampler.perPixelFilteringMode = r.mode;
    auto s = makeSampler(renderer, 4);
    const auto& c = static_cast<const BoxCamera&>(*s->camera);
    EXPECT_EQ(c.margin, r.margin);
    // Just outside the left face, above it: a ray only within the margin.
    TraceRay ray;
    const double y = imageH / 4.0 - 1;  // one pixel above the middle row
    // The layout is a grid of 3 by 4 cells, each 66.7 by 25 pixels. x = 33.3 is the middle of the
    // left column and y = 24 is one pixel above its face, which starts at 25. Margin 2 reaches
    // that pixel; margin 0 leaves it empty and getRay returns false.
    EXPECT_EQ(s->camera->getRay(imageW / 6.0, y, 0, 0, ray, nullptr), r.margin >= 1);
  }
  sequence().imageFilter = nullptr;
  auto s = makeSampler(renderer, 4);
  const Camera& c = *s->camera;
  TraceRay ray;
  // gx = 1 exactly, in the middle row: the left face, first in the test order.
  ASSERT_TRUE(s->camera->getRay(imageW / 3.0, imageH * 1.5 / 4, 0, 0, ray, nullptr));
  EXPECT_LT(dotd(ray.dir, c.right), -0.5);
  // (5, 5) is in column 0, row 0 and (195, 95) in column 2, row 3 of the grid. Neither cell
  // carries a face, so there is no ray.
  EXPECT_FALSE(s->camera->getRay(5, 5, 0, 0, ray, nullptr));           // top-left corner
  EXPECT_FALSE(s->camera->getRay(imageW - 5, imageH - 5, 0, 0, ray, nullptr));   // bottom-right corner
}

TEST_F(CameraSamplersTest, FishEyeAutoFitAndOutline) {
  frame().camera.autoFit = 1;
  const struct {
    float fov;
    // Expected distance of the centre. Both values equal 1 / sin(fov): sin(pi/2) = 1 gives 1, and
    // sin(pi/6) = 0.5 gives 2.
    float d;
  } rows[] = {{float(piDouble / 2), 1}, {float(piDouble / 6), 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE("fov " + std::to_string(r.fov));
    frame().fov = r.fov;
    auto s = makeSampler(renderer, 5);
    const auto& c = static_cast<const FishEyeCamera&>(*s->camera);
    EXPECT_NEAR(c.centre.y, r.d, 1e-5);
    TraceRay ray;
    EXPECT_TRUE(s->camera->getRay(imageW / 2.0 + 0.3, imageH / 2.0 + 0.2, 0, 0, ray, nullptr));  // d = 1 still has rays
  }
  // With autoFit off the distance is the given 3 and no longer follows from fov. A pixel that
  // misses is reported by getRay returning false.
  frame().camera.autoFit = 0;
  frame().camera.dist = 3;
  frame().fov = 0.5f;
  auto s = makeSampler(renderer, 5);
  TraceRay ray;
  EXPECT_FALSE(s->camera->getRay(0, 0, 0, 0, ray, nullptr));  // beyond the outline
}

TEST_F(CameraSamplersTest, OrthographicIgnoresTheLens) {
  frame().focalDist = 3;
  auto s = makeSampler(renderer, 7);
  TraceRay a, b;
  double minT, maxT;
  ASSERT_TRUE(s->getScreenRay(20, 30, 0, 0.1f, 0.9f, a, minT, maxT, nullptr, nullptr));
  ASSERT_TRUE(s->getScreenRay(20, 30, 0, 0.8f, 0.2f, b, minT, maxT, nullptr, nullptr));
  EXPECT_TRUE(a.p.x == b.p.x && a.p.y == b.p.y && a.p.z == b.p.z && a.dir == b.dir);
  // The view is 2 F tan(fov/2) wide.
  const double wv = 2 * 3 * std::tan(0.5);
  // wv = 6 * tan(0.5) = 3.278, and column 20 is a tenth of the way across, so x = (0.1 - 0.5) *
  // 3.278 = -1.311.
  EXPECT_NEAR(a.p.x, (20.0 / imageW - 0.5) * wv, 1e-5);
}

// A geometry manager answering a fixed scene box.
class BoxManager : public GeometryManager {
public:
  explicit BoxManager(const float (&b)[6]) {
    for (int i = 0; i < 6; i++) box[i] = b[i];
  }
  void getSceneBox(float out[6]) override {
    for (int i = 0; i < 6; i++) out[i] = box[i];
  }
  float box[6];
};

// With the frame asking orthographic rays to start outside the scene, the
// origin moves back along the camera's backward axis by the diagonal of the
// scene box grown to hold the camera; the direction stays.
TEST_F(CameraSamplersTest, OrthographicRaysStartOutsideTheSceneBox) {
  struct Case {
    const char* label;
    float camZ;
    bool manager;
    // With the camera inside, the sides are 2, 4 and 6 and the diagonal is sqrt(56) = 7.48. At z =
    // 10 the z range grows to -3..10, side 13, giving sqrt(189) = 13.75. Without a manager the box
    // is a point at the origin, where the camera also is, so nothing moves.
    double back;  // expected move of the origin along +z
  } cases[] = {{"camera inside the box", 0, true, std::sqrt(2.0 * 2 + 4 * 4 + 6 * 6)},
               {"camera outside: the box grows to hold it", 10, true, std::sqrt(2.0 * 2 + 4 * 4 + 13 * 13)},
               {"no geometry manager: an empty box at the origin", 0, false, 0}};
  const float box[6] = {-1, -2, -3, 1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case has its own renderer, so the flag switched on late in one case is not already on
    // for the next case's plain ray.
    TeskRenderer r;
    setView(r.getFrameData(), Vector(0, 0, c.camZ), Vector(0, 0, -1), Vector(0, 1, 0), imageW, imageH, 1);
    r.getFrameData().focalDist = 3;
    BoxManager manager(box);
    r.getSequenceData().geometryManager = c.manager ? &manager : nullptr;
    TraceRay plain, outside;
    double minT, maxT;
    auto s = makeSampler(r, 7);
    ASSERT_TRUE(s->getScreenRay(20, 30, 0, 0.5f, 0.5f, plain, minT, maxT, nullptr, nullptr));
    // Set after frameBegin has run, yet the same sampler must obey it: the flag has to be read
    // when a ray is made, not kept from set-up.
    r.getFrameData().orthoRaysStartOutside = 1;
    ASSERT_TRUE(s->getScreenRay(20, 30, 0, 0.5f, 0.5f, outside, minT, maxT, nullptr, nullptr));
    EXPECT_NEAR(outside.p.z - plain.p.z, c.back, 1e-4);
    EXPECT_DOUBLE_EQ(outside.p.x, plain.p.x);
    EXPECT_DOUBLE_EQ(outside.p.y, plain.p.y);
    EXPECT_TRUE(outside.dir == plain.dir);
  }
}

TEST_F(CameraSamplersTest, BaseCameraLifecycleFieldOfViewAndColour) {
  BaseCamera base;
  std::unique_ptr<CameraSampler> s(createCameraSampler(8, 0, &base));
  frame().fov = 1;
  s->renderBegin(&renderer);
  s->frameBegin(&renderer);
  s->frameEnd(&renderer);
  s->renderEnd(&renderer);
  EXPECT_EQ(base.calls, "renderBegin frameBegin frameEnd renderEnd ");
  EXPECT_EQ(frame().fov, 1);  // restored after the base
  // Restoring the record is not enough: the camera itself must be built from the frame's 1 and not
  // from the base's 3.
  EXPECT_EQ(static_cast<const PinholeCamera&>(*s->camera).fov, 1);
  const Color c = s->getColorMultiplier();
  EXPECT_TRUE(c.r == 0.5f && c.g == 0.25f && c.b == 2);
  // Type 0 does not keep the base it is given, so the multiplier is neutral white instead of the
  // base's colour.
  std::unique_ptr<CameraSampler> alone(createCameraSampler(0, 0, &base));
  const Color one = alone->getColorMultiplier();
  EXPECT_TRUE(one.r == 1 && one.g == 1 && one.b == 1);
}

TEST_F(CameraSamplersTest, PointsBehindTheCameraMapToZero) {
  auto s = makeSampler(renderer, 0);
  // The view is along -z, so z = 2 is behind the eye. The (0, 0) returned is also a corner of the
  // image, so this result alone cannot tell a caller that the point was hidden; mapHitToScreen
  // also returns false.
  const ScreenPoint behind = s->mapPointToScreen(Vector(0.1f, 0.1f, 2));
  EXPECT_TRUE(behind.x == 0 && behind.y == 0);
  const ScreenPoint centre = s->mapPointToScreen(Vector(0, 0, -5));
  EXPECT_NEAR(centre.x, imageW / 2.0, 1e-4);
  EXPECT_NEAR(centre.y, imageH / 2.0, 1e-4);
  TeskContext context;
  context.rayresult.hitPoint = TracePoint(0, 0, 3);
  float xy[2] = {-1, -1}, weight = 0;
  EXPECT_FALSE(s->mapHitToScreen(context, xy, &weight));
  EXPECT_TRUE(xy[0] == 0 && xy[1] == 0);
  context.rayresult.hitPoint = TracePoint(0, 0, -3);
  EXPECT_TRUE(s->mapHitToScreen(context, xy, &weight));
  EXPECT_NEAR(xy[0], imageW / 2.0, 1e-4);
  EXPECT_EQ(weight, 1);
}

}  // namespace
}  // namespace cameratest
