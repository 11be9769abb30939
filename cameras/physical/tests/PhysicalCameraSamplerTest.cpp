// The physical camera sampler's geometry against the thin lens's closed
// forms: rays through the lens centre back onto their pixels, the field of
// view, the circle of confusion and the blade polygon, vignetting's cos^4
// law, the cubic focus surface's reach, packets against single rays, and
// the time samples.
#include "cameras/physical/PhysicalCameraSampler.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace TUtils {
namespace {

// A camera whose lens is one record, with the thin lens's image distance
// and aperture recomputed for a focal-length override.
class FixedLensCamera : public PhysicalCameraSampler {
public:
  // Lengths are in metres: film 36 mm wide, a 50 mm lens at f/2, focused at 4 m. focalLength and
  // focalLengthMm hold the same length in two units.
  FixedLensCamera() {
    lens.filmWidth = 0.036f;
    lens.focalLength = 0.05f;
    lens.focalLengthMm = 50;
    lens.focusDistance = 4;
    lens.fNumber = 2;
    lens.zoom = 1;
    lens.exposureGain = Color(1, 1, 1);
    update();
  }
  // The thin lens from the focal length, focus distance and f-number.
  void update() {
    // Solves 1/f = 1/focus + 1/image for the image distance: 0.05 * 4 / 3.95 = 0.05063. The focus
    // distance has to exceed the focal length, or the result is infinite or negative.
    lens.imageDistance = lens.focalLength * lens.focusDistance / (lens.focusDistance - lens.focalLength);
    lens.aperture = lens.focalLength / lens.fNumber;
  }
  // Recomputes the image distance and aperture on each call, so a test may change
  // lens.focalLength, focusDistance or fNumber without calling update(). A nonzero override
  // replaces the focal length including its drift over time; 0 means no override.
  void evalLensParams(double time, LensParams& params, TeskRenderer*, float focalOverride) override {
    evaluations++;
    params = lens;
    params.focalLength += float(time) * focalPerTime;
    if (focalOverride != 0) params.focalLength = focalOverride;
    params.imageDistance = params.focalLength * params.focusDistance / (params.focusDistance - params.focalLength);
    params.aperture = params.focalLength / params.fNumber;
  }
  int getShutterType() override { return shutterStill; }
  int getClipMode() override { return 2; }
  float getNearClip(double) override { return 0; }
  float getFarClip(double) override { return 0; }
  float getTicksPerFrame() override { return 1; }
  float getMetersPerUnit() override { return 1; }
  float getSecondsPerTick() override { return 1; }

  LensParams lens;
  float focalPerTime = 0;
  int evaluations = 0;
};

// A renderer whose frame looks from (1, 2, 3) along a tilted view.
struct Rig {
  Rig(int width = 320, int height = 240) {
    TeskFrameData& f = renderer.getFrameData();
    f.output.imgWidth = width;
    f.output.imgHeight = height;
    f.output.pixelAspect = 1;
    // Turns about y by a, then tilts by b. The y axis and back0 are both perpendicular to right,
    // so up, a mix of them, is too, and the cross product completes the frame. The camera looks
    // along minus back.
    const float a = 0.3f, b = -0.2f;
    const Vector right(std::cos(a), 0, -std::sin(a));
    const Vector back0(std::sin(a), 0, std::cos(a));
    const Vector up = normalize(Vector(0, std::cos(b), 0) + back0 * std::sin(b));
    const Vector back = crossf(right, up);
    // The columns are orthonormal, so the transpose is the inverse; the inverse offset is then
    // minus inv * pos, which takes the camera position to the origin.
    const Matrix m(right, up, back), inv = m.transposed();
    const Vector pos(1, 2, 3), ip = inv * pos;
    f.camToWorld = TraceTransform(m, TracePoint(pos));
    f.worldToCam = TraceTransform(inv, TracePoint(-ip.x, -ip.y, -ip.z));
  }
  // Call this after changing the lens or the frame data: frameBegin() is what evaluates the lens
  // into lensParams and sets the frame's view and time interval.
  void begin() { camera.frameBegin(&renderer); }
  TeskFrameData& frame() { return renderer.getFrameData(); }
  // The point at distance t along a ray.
  static Vector along(const TraceRay& r, double t) {
    return Vector(float(r.p.x + r.dir.x * t), float(r.p.y + r.dir.y * t), float(r.p.z + r.dir.z * t));
  }
  // World to camera space.
  Vector toCamera(const Vector& p) {
    const TraceTransform& w = frame().worldToCam;
    return w.m * p + Vector(float(w.offs.x), float(w.offs.y), float(w.offs.z));
  }

  TeskRenderer renderer;
  FixedLensCamera camera;
};

// Casts a ray through a random pixel, takes a point at a random distance along it and maps that
// point back. With u = 0 the lens radius is 0, so the ray passes the lens centre and the pixel
// must not depend on the distance; the v of 0.3 has no effect.
TEST(PhysicalCameraSampler, LensCentreRaysProjectBackOntoTheirPixels) {
  struct Case {
    const char* label;
    int type;
    float k, hShift, vShift, hOffset, vOffset, zoom, aspect;
  };
  const Case cases[] = {
      {"plain", lensQuadratic, 0, 0, 0, 0, 0, 1, 1},
      {"quadratic barrel", lensQuadratic, 0.8f, 0, 0, 0, 0, 1, 1},
      {"quadratic pincushion, shifted", lensQuadratic, -0.5f, 0.2f, -0.3f, 0, 0, 1, 1},
      {"cubic, offsets", lensCubic, 0.3f, 0, 0, 0.1f, -0.05f, 1, 1},
      {"cubic negative, shifts, offsets, zoom", lensCubic, -0.4f, -0.15f, 0.25f, -0.08f, 0.12f, 1.7f, 1},
      {"pixel aspect 1.25", lensQuadratic, 0.2f, 0.1f, 0.1f, 0.03f, 0.02f, 1, 1.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    LensParams& l = rig.camera.lens;
    l.distortionType = c.type;
    l.distortion = c.k;
    l.horizontalShift = c.hShift;
    l.verticalShift = c.vShift;
    l.horizontalOffset = c.hOffset;
    l.verticalOffset = c.vOffset;
    l.zoom = c.zoom;
    rig.frame().output.pixelAspect = c.aspect;
    rig.begin();
    std::mt19937 random(7);
    std::uniform_real_distribution<double> px(0, 320), py(0, 240), depth(0.5, 30);
    double worst = 0;
    int rays = 0;
    for (int i = 0; i < 10000; i++) {
      const double x = px(random), y = py(random);
      TraceRay ray;
      double minT, maxT;
      RayDerivatives d;
      if (!rig.camera.getScreenRay(x, y, 0, 0, 0.3f, ray, minT, maxT, &d, nullptr)) {
        ASSERT_NE(c.type, lensQuadratic) << x << ", " << y;  // these bends reach every pixel
        continue;
      }
      rays++;
      ASSERT_NEAR(ray.dir.length(), 1, 1e-5);
      const ScreenPoint s = rig.camera.mapPointToScreen(Rig::along(ray, depth(random)));
      worst = std::max(worst, std::hypot(s.x - x, s.y - y));
    }
    EXPECT_GT(rays, 4000);  // the cubic bends leave the corners without rays
    EXPECT_LT(worst, 1e-3);
  }
}

TEST(PhysicalCameraSampler, FieldOfViewIsTwiceTheAtanOfHalfTheVisibleFilmOverTheImageDistance) {
  for (float zoom : {1.0f, 2.5f}) {
    for (float focal : {0.02f, 0.05f, 0.2f}) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", focal " << focal);
      Rig rig;
      rig.camera.lens.zoom = zoom;
      rig.camera.lens.focalLength = focal;
      rig.begin();
      // Taken from the evaluated record: lens.imageDistance still belongs to the constructor's
      // focal length, as only evalLensParams() recomputed it.
      const LensParams& p = rig.camera.lensParams[0];
      const double expected = 2 * std::atan(p.filmWidth / (2 * p.imageDistance * zoom));
      EXPECT_NEAR(rig.frame().fov, expected, 1e-5);
      // The angle between the rays through the image's left and right edges.
      TraceRay l, r;
      double a, b;
      ASSERT_TRUE(rig.camera.getScreenRay(0, 120, 0, 0, 0, l, a, b, nullptr, nullptr));
      ASSERT_TRUE(rig.camera.getScreenRay(320, 120, 0, 0, 0, r, a, b, nullptr, nullptr));
      // Rounding can put the dot product of two unit vectors just above 1, where acos gives NaN,
      // hence the clamp.
      EXPECT_NEAR(std::acos(std::clamp(dotf(l.dir, r.dir), -1.0f, 1.0f)), expected, 2e-4);
    }
  }
}

// A context at a hit point whose sampler values are chosen lens samples.
class LensSampleContext : public TeskContext {
public:
  float getDMCParam(int dimension) override { return dimension == 0 ? u : v; }
  float u = 0, v = 0;
};

TEST(PhysicalCameraSampler, APointOffTheFocusPlaneSpreadsOverTheCircleOfConfusion) {
  struct Case {
    const char* label;
    float focus, depth, fNumber;
  };
  const Case cases[] = {{"behind the focus", 4, 9, 2}, {"in front", 4, 1.5f, 1.4f}, {"far behind", 2, 40, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.camera.lens.focusDistance = c.focus;
    rig.camera.lens.fNumber = c.fNumber;
    rig.renderer.getSequenceData().dof.on = 1;
    rig.begin();
    const LensParams& p = rig.camera.lensParams[0];
    const double f = p.focalLength, A = f / c.fNumber, D = c.depth, F = c.focus;
    // Blur diameter on the film, scaled to pixels by 320 / filmWidth. For focus 4, depth 9 and
    // f/2: 0.025 * 0.05 * 5 / (9 * 3.95) = 0.0001758, times 8889 gives 1.56 pixels.
    const double expectedPixels = A * f * std::fabs(D - F) / (D * (F - f)) * p.zoom * 320 / p.filmWidth;
    // The point on the view axis at depth D.
    TraceRay axis;
    double a, b;
    ASSERT_TRUE(rig.camera.getScreenRay(160, 120, 0, 0, 0, axis, a, b, nullptr, nullptr));
    const Vector point = Rig::along(axis, D);
    LensSampleContext ctx;
    ctx.renderer = &rig.renderer;
    ctx.rayFlags = rayFlagPhotonDensities;
    ctx.rayresult.hitPoint = TracePoint(point);
    double widest = 0;
    for (int i = 0; i < 64; i++) {
      // Just under 1 puts the sample practically on the rim, as the radius is sqrt(u); v then goes
      // once round in 64 steps.
      ctx.u = 0.999999f;
      ctx.v = i / 64.0f;
      float xy[2];
      ASSERT_TRUE(rig.camera.mapHitToScreen(ctx, xy, nullptr));
      widest = std::max(widest, 2 * std::hypot(xy[0] - 160.0, xy[1] - 120.0));
      // The camera's own ray from that pixel with that lens sample passes through the point.
      TraceRay ray;
      ASSERT_TRUE(rig.camera.getScreenRay(xy[0], xy[1], 0, ctx.u, ctx.v, ray, a, b, nullptr, nullptr));
      const Vector to(float(point.x - ray.p.x), float(point.y - ray.p.y), float(point.z - ray.p.z));
      // With a unit direction the cross product's length is the distance from the point to the
      // ray; the tolerance grows with depth.
      EXPECT_LT(crossf(to, ray.dir).length(), 2e-4 * D);
    }
    EXPECT_NEAR(widest, expectedPixels, 0.02 * expectedPixels);
  }
}

// u = 1 places the sample on the polygon's outline and v runs along it, spending 1/5 of its range
// on each edge.
TEST(PhysicalCameraSampler, BladesPutTheLensPointsOnTheirPolygon) {
  Rig rig;
  rig.camera.lens.bladeCount = 5;
  rig.camera.lens.bladeRotation = 0.3f;
  rig.begin();
  const double R = rig.camera.lens.aperture / 2;
  // Returns the ray's origin in camera space, where the lens lies in the plane z = 0. The fatal
  // ASSERT macros return void and would not compile in a lambda that returns a value.
  auto lensPoint = [&](float u, float v) {
    TraceRay ray;
    double a, b;
    EXPECT_TRUE(rig.camera.getScreenRay(100, 80, 0, u, v, ray, a, b, nullptr, nullptr));
    const Vector c = rig.toCamera(Vector(float(ray.p.x), float(ray.p.y), float(ray.p.z)));
    EXPECT_NEAR(c.z, 0, 1e-6);
    return c;
  };
  auto corner = [&](int j) {
    const double a = 2 * std::numbers::pi * j / 5 + 0.3;
    return Vector(float(R * std::cos(a)), float(R * std::sin(a)), 0);
  };
  const Vector first = lensPoint(1, 0);
  EXPECT_NEAR((first - corner(0)).length(), 0, 1e-6);
  // 0.1 * 5 = 0.5: edge 0, halfway along, which is the midpoint of its two corners.
  const Vector half = lensPoint(1, 0.1f);
  EXPECT_NEAR((half - (corner(0) + corner(1)) * 0.5f).length(), 0, 1e-6);
  std::mt19937 random(3);
  std::uniform_real_distribution<float> v(0, 1);
  for (int i = 0; i < 200; i++) {
    const float lv = v(random);
    const int edge = int(std::floor(lv * 5));
    const Vector p = lensPoint(1, lv), a = corner(edge), b = corner(edge + 1);
    // Cross product over edge length: the signed distance of p from the edge's line. A round rim
    // midway between two corners lies 1 - cos(36 degrees) = 0.19 radii outside that line.
    EXPECT_NEAR(crossf(b - a, p - a).z / (b - a).length(), 0, 1e-6) << lv;  // on the edge's line (a round rim: 0.19 R off)
    EXPECT_LE(dotf(p - a, b - a), dotf(b - a, b - a) * 1.000001f);
  }
}

// The sample is at radius sqrt(u^e) and angle 2 pi v, so v = 0.25 points along y and 0.5 along
// minus x. Bias 1 gives e = 0.5 and bias -1 gives e = 2: for u = 0.25 the radii are 0.707 and
// 0.25. An anisotropy of 0.5 divides x by 0.5, which takes 0.5 to 1.
TEST(PhysicalCameraSampler, CentreBiasAndAnisotropyShapeTheLensSamples) {
  struct Case {
    const char* label;
    float bias, anisotropy, u, v;
    double x, y;  // in aperture radii
  };
  const double s = std::sqrt(0.25);
  const Case cases[] = {
      {"no bias: r = sqrt(u)", 0, 0, 0.25f, 0, s, 0},
      {"bias 1: r = sqrt(u^0.5)", 1, 0, 0.25f, 0.25f, 0, std::sqrt(0.5)},
      {"bias -1: r = sqrt(u^2)", -1, 0, 0.25f, 0.5f, -0.25, 0},
      {"anisotropy 0.5 stretches x", 0, 0.5f, 0.25f, 0, s / 0.5, 0},
      {"anisotropy -0.5 stretches y", 0, -0.5f, 0.25f, 0.25f, 0, s / 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig rig;
    rig.camera.lens.centerBias = c.bias;
    rig.camera.lens.anisotropy = c.anisotropy;
    rig.begin();
    TraceRay ray;
    double a, b;
    ASSERT_TRUE(rig.camera.getScreenRay(100, 80, 0, c.u, c.v, ray, a, b, nullptr, nullptr));
    const Vector p = rig.toCamera(Vector(float(ray.p.x), float(ray.p.y), float(ray.p.z)));
    const double R = rig.camera.lens.aperture / 2;
    EXPECT_NEAR(p.x / R, c.x, 1e-5);
    EXPECT_NEAR(p.y / R, c.y, 1e-5);
  }
}

// At an image corner the film point is (0.018, 0.0135) from the centre and the image distance
// 0.05063, so cos^2 = 0.835 and the factor is 0.697.
TEST(PhysicalCameraSampler, VignettingFollowsTheCosineToTheFourth) {
  Rig rig;
  rig.camera.lens.vignetting = 1;
  rig.begin();
  const LensParams& p = rig.camera.lensParams[0];
  std::mt19937 random(11);
  std::uniform_real_distribution<double> px(0, 320), py(0, 240);
  for (int i = 0; i < 500; i++) {
    const double x = px(random), y = py(random);
    Color c(1, 1, 1);
    TraceRay ray;
    double a, b;
    ASSERT_TRUE(rig.camera.getScreenRay(x, y, 0, 0, 0, ray, a, b, nullptr, &c));
    // Both coordinates are divided by 320: pixels are square here, so the film height follows from
    // the width.
    const double fx = (x - 160) / 320 * p.filmWidth, fy = (y - 120) / 320 * p.filmWidth, d = p.imageDistance;
    const double cosine = d / std::sqrt(fx * fx + fy * fy + d * d);
    EXPECT_NEAR(c.r, std::pow(cosine, 4), 1e-5);
    EXPECT_EQ(c.r, c.g);
  }
  Color centre(1, 1, 1);
  TraceRay ray;
  double a, b;
  ASSERT_TRUE(rig.camera.getScreenRay(160, 120, 0, 0, 0, ray, a, b, nullptr, &centre));
  EXPECT_FLOAT_EQ(centre.r, 1);
  rig.camera.lens.vignetting = 0;
  rig.begin();
  // With vignetting off the colour must come back untouched; the component above 1 would reveal
  // clamping.
  Color none(0.5f, 0.25f, 2);
  ASSERT_TRUE(rig.camera.getScreenRay(5, 7, 0, 0, 0, ray, a, b, nullptr, &none));
  EXPECT_EQ(none.r, 0.5f);
  EXPECT_EQ(none.b, 2.0f);
}

TEST(PhysicalCameraSampler, DistortedFocusSurfacesEndInInvalidRaysNeverNaN) {
  // The cubic type reaches screen radius 2 / (3 sqrt(3k)) half image widths at most.
  const float k = 0.5f;
  // This is the peak of r - k r^3, at r = 1 / sqrt(3k). For k = 0.5 it is 0.544, or 87 pixels from
  // the centre.
  const double reach = 2 / (3 * std::sqrt(3.0 * k));  // half image widths
  Rig rig;
  rig.camera.lens.distortionType = lensCubic;
  rig.camera.lens.distortion = k;
  rig.begin();
  auto valid = [&](double radius) {
    TraceRay ray;
    double a, b;
    // Derivatives have to be finite wherever the ray is valid, even at 0.99 of the reach, where
    // the limit is only 0.87 pixel away.
    RayDerivatives d;
    const bool ok = rig.camera.getScreenRay(160 + radius * 160, 120, 0, 0, 0, ray, a, b, &d, nullptr);
    if (ok) {
      EXPECT_TRUE(std::isfinite(ray.dir.x) && std::isfinite(d.dDdx.x));
    }
    return ok;
  };
  for (double f : {0.1, 0.5, 0.9, 0.99}) EXPECT_TRUE(valid(f * reach)) << f;
  for (double f : {1.01, 1.2, 2.0}) EXPECT_FALSE(valid(f * reach)) << f;

  // A strong quadratic bend: the corners have no ray, the centre has.
  Rig strong;
  strong.camera.lens.distortion = 60;
  strong.camera.lens.focusDistance = 1;
  strong.begin();
  TraceRay ray;
  double a, b;
  EXPECT_TRUE(strong.camera.getScreenRay(160, 120, 0, 0, 0, ray, a, b, nullptr, nullptr));
  for (const auto& corner : {std::pair{0.0, 0.0}, {320.0, 240.0}, {0.0, 240.0}})
    EXPECT_FALSE(strong.camera.getScreenRay(corner.first, corner.second, 0, 0, 0, ray, a, b, nullptr, nullptr));
}

TEST(PhysicalCameraSampler, PacketsEqualSingleRaysAndMarkTheInvalidOnes) {
  Rig rig;
  rig.camera.lens.distortion = 60;  // invalid corners
  rig.camera.lens.focusDistance = 1;
  rig.camera.lens.vignetting = 0.7f;
  rig.begin();
  CameraRayBundle bundle;
  bundle.count = 64;
  double xs[64], ys[64];
  float us[64], vs[64];
  bool ok[64];
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 64; i++) {
    xs[i] = unit(random) * 320, ys[i] = unit(random) * 240;
    us[i] = float(unit(random)), vs[i] = float(unit(random));
    bundle.time[i] = 0;
  }
  const bool all = rig.camera.getScreenRays(bundle, xs, ys, us, vs, ok, true);
  EXPECT_EQ(bundle.fromCamera, 1);
  int invalid = 0;
  for (int i = 0; i < 64; i++) {
    SCOPED_TRACE(i);
    TraceRay ray;
    double minT, maxT;
    RayDerivatives d;
    Color c(1, 1, 1);
    const bool single = rig.camera.getScreenRay(xs[i], ys[i], 0, us[i], vs[i], ray, minT, maxT, &d, &c);
    ASSERT_EQ(ok[i], single);
    if (!single) {
      invalid++;
      // An invalid ray carries an interval without any positive distance, and zero weight.
      EXPECT_EQ(bundle.minT[i], -1e18f);
      EXPECT_EQ(bundle.maxT[i], -1e18f);
      EXPECT_EQ(bundle.weight[0][i], 0.0f);
      continue;
    }
    // Equality is exact, so packets and single rays have to arrive at the same bits; the origin is
    // compared after narrowing to float.
    EXPECT_EQ(bundle.origin[0][i], float(ray.p.x));
    EXPECT_EQ(bundle.direction[2][i], ray.dir.z);
    EXPECT_EQ(bundle.derivatives[i].dDdy.y, d.dDdy.y);
    EXPECT_EQ(bundle.weight[1][i], c.g);
    EXPECT_EQ(bundle.maxT[i], maxT);
  }
  EXPECT_GT(invalid, 0);
  EXPECT_EQ(all, invalid == 0);
  // An empty packet has no ray that could fail, so it counts as all valid.
  CameraRayBundle empty;
  empty.count = 0;
  EXPECT_TRUE(rig.camera.getScreenRays(empty, xs, ys, us, vs, ok, true));
}

// The neighbours lie half a pixel to each side, one pixel apart, so the difference of their
// directions is already the derivative per pixel. All three rays share one lens sample; another
// one would move the origin.
TEST(PhysicalCameraSampler, DerivativesAreCentralDifferencesOfNeighbouringRays) {
  Rig rig;
  rig.camera.lens.distortion = 0.3f;
  rig.begin();
  TraceRay c, xp, xm;
  double a, b;
  RayDerivatives d;
  ASSERT_TRUE(rig.camera.getScreenRay(50, 60, 0, 0.4f, 0.2f, c, a, b, &d, nullptr));
  ASSERT_TRUE(rig.camera.getScreenRay(50.5, 60, 0, 0.4f, 0.2f, xp, a, b, nullptr, nullptr));
  ASSERT_TRUE(rig.camera.getScreenRay(49.5, 60, 0, 0.4f, 0.2f, xm, a, b, nullptr, nullptr));
  const Vector byHand = xp.dir - xm.dir;
  EXPECT_NEAR(d.dDdx.x, byHand.x, 1e-4);
  EXPECT_NEAR(d.dDdx.y, byHand.y, 1e-4);
  EXPECT_NEAR(d.dDdx.z, byHand.z, 1e-4);
  EXPECT_NEAR(d.dPdx.length(), 0, 1e-6);  // one lens sample: the origin does not move
}

// Three samples lie at times 2, 2.25 and 2.5, with focal lengths 0.07, 0.0725 and 0.075. A
// fraction of 0.25 falls halfway between the first two and gives 0.07125.
TEST(PhysicalCameraSampler, TimeSamplesInterpolateAndExtrapolate) {
  Rig rig;
  rig.camera.focalPerTime = 0.01f;
  TeskSequenceData& s = rig.renderer.getSequenceData();
  s.motionBlur.on = 1;
  s.motionBlur.geomSamples = 3;
  rig.frame().t = 2;
  rig.camera.lens.shutterLength = 0.5f;
  rig.begin();
  // A still shutter: open at the frame time for shutterLength frames.
  EXPECT_DOUBLE_EQ(rig.frame().mbIntervalStart, 2);
  EXPECT_DOUBLE_EQ(rig.frame().mbIntervalEnd, 2.5);
  EXPECT_FLOAT_EQ(s.motionBlur.duration, 0.5f);
  EXPECT_FLOAT_EQ(s.motionBlur.intervalCenter, 0.25f);
  ASSERT_EQ(rig.camera.lensParams.count(), 3);
  struct Case {
    double t;
    double time;  // the renderer time whose focal length is expected
  };
  // The two ends behave differently: 1.7 stays at the last sample, time 2.5, while -0.5 continues
  // the line of the first pair back to 2 - 0.25 = 1.75.
  for (const Case& c : {Case{0, 2}, Case{0.25, 2.125}, Case{0.5, 2.25}, Case{0.8, 2.4}, Case{1, 2.5},
                        Case{1.7, 2.5}, Case{-0.5, 1.75}}) {
    SCOPED_TRACE(c.t);
    LensParams p;
    rig.camera.getLensParamsAt(c.t, p);
    EXPECT_NEAR(p.focalLength, 0.05 + 0.01 * c.time, 1e-6);
  }
  // One sample: every fraction gives it.
  s.motionBlur.on = 0;
  // geomSamples is still 3; switching motion blur off alone brings it down to one sample, at the
  // frame time 2.
  rig.begin();
  ASSERT_EQ(rig.camera.lensParams.count(), 1);
  for (double t : {-1.0, 0.0, 0.6, 3.0}) {
    LensParams p;
    rig.camera.getLensParamsAt(t, p);
    EXPECT_NEAR(p.focalLength, 0.05 + 0.02, 1e-6);
  }
}

// A 60 degree view on a 3.6 film needs an image distance of 1.8 / tan(30 degrees) = 3.118, which
// at focus 400 is a focal length of 3.094. The lens's own 0.05 plays no part once specifyFov is
// set.
TEST(PhysicalCameraSampler, FocalLengthSearchMeetsTheFieldOfViewOrRunsOut) {
  // 24 halvings of [0.0001, 500] resolve 3e-5 scene units of focal length:
  // in centimetres (a 3.6 film) that is a view within 1e-5 radian.
  Rig rig;
  rig.camera.lens.filmWidth = 3.6f;
  rig.camera.lens.focusDistance = 400;
  rig.camera.lens.specifyFov = 1;
  rig.camera.lens.fov = float(std::numbers::pi / 3);
  LensParams p;
  rig.camera.evaluations = 0;
  rig.camera.updateLensParams(0, p, &rig.renderer);
  EXPECT_NEAR(rig.camera.computeFov(0, p, &rig.renderer, 0), std::numbers::pi / 3, 1e-5);
  // The thin lens: the image distance of that focal length gives the view.
  EXPECT_NEAR(2 * std::atan(p.filmWidth / (2 * p.imageDistance)), std::numbers::pi / 3, 1e-5);
  // Fewer than the full 26 calls shows that the search stops once the view is close enough.
  EXPECT_LT(rig.camera.evaluations, 26);

  // An uncapped thin lens would reach 179 degrees at a focal length of about 0.0157. The computed
  // view is capped at maxPhysicalFov, which is smaller, so the search never meets its target and
  // keeps halving towards the lower bound.
  rig.camera.lens.fov = float(179 * std::numbers::pi / 180);
  rig.camera.evaluations = 0;
  rig.camera.updateLensParams(0, p, &rig.renderer);
  EXPECT_EQ(rig.camera.evaluations, 26);  // the plain one, the midpoint and all 24 steps
  EXPECT_LT(p.focalLength, 0.0002f);
  EXPECT_FLOAT_EQ(rig.camera.computeFov(0, p, &rig.renderer, 0), maxPhysicalFov);
}

// Each entry point reports a missing pixel in its own way: mapPointToScreen() gives (0, 0),
// projectToScreen() gives -1 and clears its flag, mapHitToScreen() returns false and zeroes the
// coordinates.
TEST(PhysicalCameraSampler, PointsBehindOrInTheImagePlaneHaveNoPixel) {
  Rig rig;
  rig.begin();
  const TeskFrameData& f = rig.frame();
  const Vector pos(1, 2, 3), right = f.camToWorld.m[0], back = f.camToWorld.m[2];
  const ScreenPoint inPlane = rig.camera.mapPointToScreen(pos + right * 2.0f);
  EXPECT_EQ(inPlane.x, 0.0f);
  EXPECT_EQ(inPlane.y, 0.0f);
  const ScreenPoint behind = rig.camera.mapPointToScreen(pos + back * 1.0f);
  EXPECT_EQ(behind.x, 0.0f);
  int valid = 1;
  const ScreenPoint projected = rig.camera.projectToScreen(pos + back * 1.0f, &valid);
  EXPECT_EQ(valid, 0);
  EXPECT_EQ(projected.x, -1.0f);
  LensSampleContext ctx;
  ctx.rayresult.hitPoint = TracePoint(pos + back * 2.0f);
  float xy[2] = {5, 5};
  EXPECT_FALSE(rig.camera.mapHitToScreen(ctx, xy, nullptr));
  EXPECT_EQ(xy[0], 0.0f);
}

TEST(PhysicalCameraSampler, ClippingFromTheFrameIsMeasuredAlongTheViewAxis) {
  Rig rig;
  rig.frame().cameraView.clipping = 1;
  rig.frame().cameraView.clipNear = 2;
  rig.frame().cameraView.clipFar = 10;
  rig.begin();
  for (const auto& px : {std::pair{160.0, 120.0}, {10.0, 230.0}}) {
    TraceRay ray;
    double minT, maxT;
    ASSERT_TRUE(rig.camera.getScreenRay(px.first, px.second, 0, 0, 0, ray, minT, maxT, nullptr, nullptr));
    // The cosine between the ray and the view axis, which turns a distance along the ray into a
    // depth. At pixel (10, 230) it is 0.924, so the near plane at depth 2 is met at a distance of
    // 2.16.
    const float depthPerLength = -dotf(ray.dir, rig.frame().camToWorld.m[2]);
    EXPECT_NEAR(minT * depthPerLength, 2, 1e-5);
    EXPECT_NEAR(maxT * depthPerLength, 10, 1e-4);
  }
}

// Calls computeLensRay() directly, without a renderer or frameBegin(), so the image distance and
// aperture it gets are those from update() and not from evalLensParams().
TEST(PhysicalCameraSampler, AutomaticVerticalShiftIsZeroForACameraLookingLevel) {
  FixedLensCamera camera;
  camera.lens.autoVerticalShift = 1;
  camera.update();
  TraceRay withShift, without;
  // Up along the world's z axis: the camera looks level.
  camera.computeLensRay(withShift, 0.2, -0.1, 0, 0, nullptr, camera.lens.imageDistance, camera.lens, nullptr,
                        Vector(0, 0, 1), Vector(0, -1, 0));
  camera.lens.autoVerticalShift = 0;
  camera.computeLensRay(without, 0.2, -0.1, 0, 0, nullptr, camera.lens.imageDistance, camera.lens, nullptr,
                        Vector(0, 0, 1), Vector(0, -1, 0));
  EXPECT_FLOAT_EQ(withShift.dir.y, without.dir.y);
  EXPECT_FLOAT_EQ(withShift.dir.z, without.dir.z);
}

}  // namespace
}  // namespace TUtils
