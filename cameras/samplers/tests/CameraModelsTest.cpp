// The camera models against the closed forms of their projections, over
// random pixels of frames set up by the samplers: image positions of points
// on a pixel's ray, the thin lens's circle of confusion (round and bladed),
// the angles of the spherical, cylindrical and fish-eye projections, the box
// camera's cross, each model's derivatives against central differences and
// the bundle form against single rays.
#include "cameras/samplers/tests/CameraTestSupport.h"
#include "framework/base/MathConstants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

using namespace TUtils;

namespace cameratest {
namespace {

constexpr int W = 320, H = 240;
const Vector eye(1, 2, 3), view(0.3f, -0.2f, -1), upDir(0, 1, 0);
constexpr double piD = std::numbers::pi;

class CameraModelsTest : public ::testing::Test {
protected:
  void SetUp() override { setView(renderer.getFrameData(), eye, view, upDir, W, H, 1.0f); }
  TeskFrameData& frame() { return renderer.getFrameData(); }
  TeskSequenceData& sequence() { return renderer.getSequenceData(); }
  double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); }

  TeskRenderer renderer;
  std::mt19937 rng{46};
};

// The point at distance F along V from the camera on a ray.
Vector onPlane(const TraceRay& ray, const Camera& c, float F) {
  const double o = (ray.p.x - c.position.x) * c.direction.x + (ray.p.y - c.position.y) * c.direction.y +
                   (ray.p.z - c.position.z) * c.direction.z;
  const double s = (F - o) / dotd(ray.dir, c.direction);
  return Vector(float(ray.p.x + s * ray.dir.x), float(ray.p.y + s * ray.dir.y), float(ray.p.z + s * ray.dir.z));
}

TEST_F(CameraModelsTest, PinholeAndOrthographicImagesOfPointsOnAPixelsRayAreThePixel) {
  sequence().dof.on = 1;
  frame().aperture = 0.3f;
  frame().focalDist = 7;
  for (int ortho = 0; ortho < 2; ortho++) {
    SCOPED_TRACE(ortho ? "orthographic" : "pinhole");
    auto s = makeSampler(renderer, 0, ortho);
    Camera& c = *s->camera;
    double worst = 0;
    for (int i = 0; i < 10000; i++) {
      const double x = uniform(0, W), y = uniform(0, H);
      const float lu = float(uniform(0, 1)), lv = float(uniform(0, 1));
      TraceRay ray;
      ASSERT_TRUE(c.getRay(x, y, lu, lv, ray, nullptr));
      // Through the lens point on the focus plane; through the centre at any depth.
      const Vector focus = onPlane(ray, c, 7);
      float ix, iy;
      c.worldToImage(focus, ix, iy, lu, lv);
      worst = std::max({worst, std::fabs(ix - x), std::fabs(iy - y)});
      ASSERT_TRUE(c.getRay(x, y, 0, 0, ray, nullptr));
      c.worldToImage(onPlane(ray, c, float(uniform(0.5, 50))), ix, iy, 0, 0);
      worst = std::max({worst, std::fabs(ix - x), std::fabs(iy - y)});
    }
    EXPECT_LT(worst, 1e-3) << "pixels";
  }
}

// A point on the axis at depth d, seen through the lens rim, images at
// A |1/F - 1/d| / sx pixels from the centre, on the lens's outline: a circle,
// or the polygon of the blades.
TEST_F(CameraModelsTest, ThinLensCircleOfConfusion) {
  const struct {
    const char* label;
    int blades, count;
    float rotation;
  } rows[] = {{"round", 0, 5, 0}, {"five blades", 1, 5, 0.3f}, {"six blades", 1, 6, -1.0f}};
  const float A = 0.3f, F = 7;
  for (const auto& r : rows)
    for (float d : {2.0f, 20.0f}) {
      SCOPED_TRACE(std::string(r.label) + ", depth " + std::to_string(d));
      sequence().dof.on = 1;
      sequence().dof.sidesOn = r.blades;
      sequence().dof.numSides = r.count;
      frame().rotation = r.rotation;
      frame().aperture = A;
      frame().focalDist = F;
      auto s = makeSampler(renderer, 0);
      auto& c = static_cast<PinholeCamera&>(*s->camera);
      const Vector P(float(c.position.x), float(c.position.y), float(c.position.z));
      const Vector X = P + c.direction * d;
      const double blur = 1.0 / F - 1.0 / d;
      const float lu = 0.999999f;
      for (int i = 0; i < 200; i++) {
        const float lv = float(uniform(0, 1));
        float x, y;
        c.worldToImage(X, x, y, lu, lv);
        TraceRay ray;
        ASSERT_TRUE(c.getRay(x, y, lu, lv, ray, nullptr));
        EXPECT_LT(distanceToRay(ray, X), 1e-4 * d) << "lv " << lv;
        // The lens point the image position stands for.
        const double lx = (x - W / 2.0) * c.sx / blur, ly = (y - H / 2.0) * c.sy / blur;
        if (!r.blades) {
          EXPECT_NEAR(std::hypot(x - W / 2.0, y - H / 2.0), A * std::sqrt(lu) * std::fabs(blur) / c.sx, 1e-3);
        } else {
          // On the polygon: the largest projection on an edge normal is the inradius.
          double support = -1;
          for (int k = 0; k < r.count; k++) {
            const double a = r.rotation + (k + 0.5) * 2 * piD / r.count;
            support = std::max(support, lx * std::cos(a) + ly * std::sin(a));
          }
          EXPECT_NEAR(support, A * std::sqrt(lu) * std::cos(piD / r.count), 2e-4) << "lv " << lv;
        }
      }
    }
}

TEST_F(CameraModelsTest, SphericalCamerasAngles) {
  const struct {
    float fov, aspect;
  } rows[] = {{4, 1}, {4, 0.8f}, {2, 1}, {6.2f, 1.25f}};
  for (const auto& r : rows) {
    SCOPED_TRACE("fov " + std::to_string(r.fov) + ", aspect " + std::to_string(r.aspect));
    frame().fov = r.fov;
    frame().output.pixelAspect = r.aspect;
    auto sphere = makeSampler(renderer, 1), warped = makeSampler(renderer, 6);
    const Camera& c = *sphere->camera;
    const double extent = std::min(r.fov * (piD / 2) * H / (W * r.aspect), piD);
    for (int i = 0; i < 10000; i++) {
      const double x = uniform(0, W), y = uniform(0.05 * H, 0.95 * H);
      const double azimuth = (x - W / 2.0) * r.fov / W, elevation = (H / 2.0 - y) * extent / H;
      TraceRay ray;
      ASSERT_TRUE(sphere->camera->getRay(x, y, 0.3f, 0.7f, ray, nullptr));
      const double dr = dotd(ray.dir, c.right), dv = dotd(ray.dir, c.direction), du = dotd(ray.dir, c.up);
      double az = std::atan2(dr, dv) - azimuth;
      az = std::remainder(az, 2 * piD);
      ASSERT_NEAR(az, 0, 1e-4) << x << "," << y;
      ASSERT_NEAR(std::asin(std::clamp(du, -1.0, 1.0)), elevation, 2e-3) << x << "," << y;
      // The warped camera: the same longitude, the row's height taken as the height along U.
      ASSERT_TRUE(warped->camera->getRay(x, y, 0.3f, 0.7f, ray, nullptr));
      az = std::remainder(std::atan2(dotd(ray.dir, c.right), dotd(ray.dir, c.direction)) - azimuth, 2 * piD);
      ASSERT_NEAR(az, 0, 1e-4) << x << "," << y;
      ASSERT_NEAR(dotd(ray.dir, c.up), elevation / (piD / 2), 1e-5) << x << "," << y;
      ASSERT_NEAR(ray.dir.length(), 1, 1e-6);
    }
  }
}

TEST_F(CameraModelsTest, CylindricalCamerasAngles) {
  for (float aspect : {1.0f, 0.8f}) {
    SCOPED_TRACE("aspect " + std::to_string(aspect));
    frame().fov = 3;
    frame().output.pixelAspect = aspect;
    frame().camera.height = 5;
    auto point = makeSampler(renderer, 2), ortho = makeSampler(renderer, 3);
    const Camera& c = *point->camera;
    // The vertical field of view as the set-up rounds it (near pi, tan magnifies the rounding).
    const float f = std::min(3 / aspect, 3.139847f);
    const double k = double(H) / W * 2 * std::tan(double(f / 2));
    for (int i = 0; i < 10000; i++) {
      const double x = uniform(0, W), y = uniform(0, H);
      const double azimuth = (x / W - 0.5) * 3;
      TraceRay ray;
      ASSERT_TRUE(point->camera->getRay(x, y, 0.5f, 0.5f, ray, nullptr));
      double dr = dotd(ray.dir, c.right), dv = dotd(ray.dir, c.direction), du = dotd(ray.dir, c.up);
      // A steep ray keeps few bits of its horizontal part.
      ASSERT_NEAR(std::atan2(dr, dv), azimuth, 2e-6 * (1 + std::fabs(du) / std::hypot(dr, dv)));
      const double v = (0.5 - y / H) * k;
      // The row position in single precision, times k, and the steep ray's few horizontal bits.
      ASSERT_NEAR(du / std::hypot(dr, dv), v, 5e-6 * (1 + std::fabs(v)) + 1e-7 * k + 2e-7 * (1 + v * v));
      ASSERT_EQ(ray.p.x, c.position.x);
      ASSERT_TRUE(ortho->camera->getRay(x, y, 0.5f, 0.5f, ray, nullptr));
      dr = dotd(ray.dir, c.right), dv = dotd(ray.dir, c.direction), du = dotd(ray.dir, c.up);
      ASSERT_NEAR(std::atan2(dr, dv), azimuth, 1e-5);
      ASSERT_NEAR(du, 0, 1e-6);
      const Vector o(float(ray.p.x - c.position.x), float(ray.p.y - c.position.y), float(ray.p.z - c.position.z));
      ASSERT_NEAR(dotd(o, c.up), (0.5 - y / H) * 5, 1e-4);
      ASSERT_NEAR(dotd(o, c.right), 0, 1e-4);
    }
  }
}

TEST_F(CameraModelsTest, BoxFacesAndTheCrossCorners) {
  auto s = makeSampler(renderer, 4);
  const Camera& c = *s->camera;
  const float cw = W / 3.0f, ch = H / 4.0f;  // a cell in pixels
  const struct {
    const char* face;
    float column, row;  // the cell
    Vector expected;
  } faces[] = {{"top", 1, 0, c.up},        {"left", 0, 1, -c.right},  {"front", 1, 1, c.direction},
               {"right", 2, 1, c.right},   {"bottom", 1, 2, -c.up},   {"back", 1, 3, -c.direction}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.face);
    TraceRay ray;
    ASSERT_TRUE(s->camera->getRay((f.column + 0.5) * cw, (f.row + 0.5) * ch, 0, 0, ray, nullptr));
    EXPECT_LT(angleBetween(ray.dir, f.expected), 1e-5) << ray.dir.x << " " << ray.dir.y << " " << ray.dir.z << " / "
                                                       << f.expected.x << " " << f.expected.y << " " << f.expected.z;
  }
  for (int i = 0; i < 10000; i++) {
    const double x = uniform(0, W), y = uniform(0, H);
    const int col = int(x / cw), row = int(y / ch);
    const bool inCross = col == 1 || row == 1;
    TraceRay ray;
    ASSERT_EQ(s->camera->getRay(x, y, 0, 0, ray, nullptr), inCross) << x << "," << y;
    if (!inCross) continue;
    // The ray meets the cube's face of its cell: its largest component is 1/2 of the cube.
    const double a = dotd(ray.dir, c.right), b = dotd(ray.dir, c.direction), u = dotd(ray.dir, c.up);
    const double m = std::max({std::fabs(a), std::fabs(b), std::fabs(u)});
    const double fx = a / m, fv = b / m, fu = u / m;  // on the unit cube
    const Vector want = faces[row == 0 ? 0 : row == 2 ? 4 : row == 3 ? 5 : col == 0 ? 1 : col == 1 ? 2 : 3].expected;
    ASSERT_NEAR(fx * dotd(want, c.right) + fv * dotd(want, c.direction) + fu * dotd(want, c.up), 1, 1e-5)
        << x << "," << y;
  }
}

// Far from the ball (d = 1000) a pixel at fraction rho of the outline sees the
// ball at normal angle asin(rho): mirrored 2 asin(rho) from the view, along
// the normal asin(rho) with curve 0. The eye rays' own spread is the tolerance.
TEST_F(CameraModelsTest, FishEyeLooksTwiceTheNormalAngle) {
  for (float curve : {1.0f, 0.0f}) {
    SCOPED_TRACE("curve " + std::to_string(curve));
    frame().camera.autoFit = 0;
    frame().camera.dist = 1000;
    frame().camera.curve = curve;
    frame().fov = 0.002f;
    auto s = makeSampler(renderer, 5);
    const auto& c = static_cast<const FishEyeCamera&>(*s->camera);
    const Vector view = -c.direction;  // the model keeps the negated frame
    const double outline = std::tan(std::asin(1.0 / 1000)) / c.sx;  // pixels
    for (int i = 0; i < 2000; i++) {
      const double rho = uniform(0, 0.99), psi = uniform(0, 2 * piD);
      const double x = W / 2.0 + rho * outline * std::cos(psi), y = H / 2.0 + rho * outline * std::sin(psi);
      TraceRay ray;
      ASSERT_TRUE(s->camera->getRay(x, y, 0, 0, ray, nullptr)) << rho;
      const double expected = curve == 1 ? 2 * std::asin(rho) : std::asin(rho);
      ASSERT_NEAR(angleBetween(ray.dir, view), expected, 2e-3) << rho;
    }
    TraceRay ray;
    EXPECT_FALSE(s->camera->getRay(W / 2.0 + 1.01 * outline, H / 2.0, 0, 0, ray, nullptr));
  }
}

// Each model's pixel derivatives against central differences of its rays.
TEST_F(CameraModelsTest, DerivativesMatchCentralDifferences) {
  const struct {
    const char* label;
    int type, ortho;
  } rows[] = {{"pinhole", 0, 0},        {"orthographic", 0, 1}, {"spherical", 1, 0},
              {"cylindrical", 2, 0},    {"cylindrical ortho", 3, 0}, {"box", 4, 0},
              {"fish-eye", 5, 0},       {"warped spherical", 6, 0}};
  sequence().dof.on = 1;
  frame().aperture = 0.2f;
  frame().focalDist = 5;
  frame().fov = 2;
  frame().camera.autoFit = 1;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    auto s = makeSampler(renderer, r.type, r.ortho);
    Camera& c = *s->camera;
    const double h = 0.5;
    int checked = 0;
    for (int i = 0; i < 2000; i++) {
      const double x = uniform(0.1 * W, 0.9 * W), y = uniform(0.1 * H, 0.9 * H);
      if (r.type == 4) {  // stay inside one cell of the cross
        const double gx = x * 3 / W, gy = y * 4 / H;
        if (std::fabs(gx - std::round(gx)) < 0.05 || std::fabs(gy - std::round(gy)) < 0.05) continue;
      }
      if (r.type == 5 && std::hypot(x - W / 2.0, y - H / 2.0) > 0.3 * H) continue;  // well inside the outline
      const float lu = 0.4f, lv = 0.3f;
      TraceRay ray, xp, xm, yp, ym;
      RayDerivatives d;
      if (!c.getRay(x, y, lu, lv, ray, &d)) continue;
      ASSERT_TRUE(c.getRay(x + h, y, lu, lv, xp, nullptr) && c.getRay(x - h, y, lu, lv, xm, nullptr) &&
                  c.getRay(x, y + h, lu, lv, yp, nullptr) && c.getRay(x, y - h, lu, lv, ym, nullptr));
      auto diff = [&](const TraceRay& a, const TraceRay& b, bool origin) {
        return origin ? Vector(float((a.p.x - b.p.x) / (2 * h)), float((a.p.y - b.p.y) / (2 * h)),
                               float((a.p.z - b.p.z) / (2 * h)))
                      : (a.dir - b.dir) / float(2 * h);
      };
      const Vector numeric[4] = {diff(xp, xm, true), diff(yp, ym, true), diff(xp, xm, false), diff(yp, ym, false)};
      const Vector analytic[4] = {d.dPdx, d.dPdy, d.dDdx, d.dDdy};
      for (int k = 0; k < 4; k++) {
        const float scale = std::max(analytic[k].length(), numeric[k].length());
        ASSERT_LE((numeric[k] - analytic[k]).length(), 1e-3f * scale + 1e-7f)
            << "derivative " << k << " at " << x << "," << y;
      }
      checked++;
    }
    EXPECT_GT(checked, 500);
  }
}

TEST_F(CameraModelsTest, BundlesEqualSingleRays) {
  sequence().dof.on = 1;
  frame().aperture = 0.2f;
  frame().focalDist = 5;
  frame().fov = 2;
  frame().cameraView.clipping = 1;
  frame().cameraView.clipNear = 1;
  frame().cameraView.clipFar = 10;
  for (int type = 0; type < 8; type++) {
    SCOPED_TRACE("type " + std::to_string(type));
    auto s = makeSampler(renderer, type);
    CameraRayBundle bundle;
    bundle.count = CameraRayBundle::maxRays;
    double xs[64], ys[64];
    float lus[64], lvs[64];
    bool ok[64];
    for (int i = 0; i < 64; i++) {
      xs[i] = uniform(0, W), ys[i] = uniform(0, H);
      lus[i] = float(uniform(0, 1)), lvs[i] = float(uniform(0, 1));
    }
    const bool all = s->getScreenRays(bundle, xs, ys, lus, lvs, ok, true);
    EXPECT_EQ(bundle.fromCamera, 1);
    bool allSingle = true;
    for (int i = 0; i < 64; i++) {
      TraceRay ray;
      double minT, maxT;
      RayDerivatives d;
      const bool single = s->getScreenRay(xs[i], ys[i], 0, lus[i], lvs[i], ray, minT, maxT, &d, nullptr);
      allSingle = allSingle && single;
      ASSERT_EQ(ok[i], single) << i;
      if (!single) {
        if (!all) {
          EXPECT_EQ(bundle.minT[i], -1e18);
        }
        EXPECT_EQ(bundle.weight[0][i], all ? 1.0f : 0.0f);
        continue;
      }
      EXPECT_EQ(bundle.origin[0][i], float(ray.p.x));
      EXPECT_EQ(bundle.origin[2][i], float(ray.p.z));
      EXPECT_EQ(bundle.direction[1][i], ray.dir.y);
      EXPECT_EQ(bundle.derivatives[i].dDdx, d.dDdx);
      EXPECT_EQ(bundle.derivatives[i].dPdy, d.dPdy);
      EXPECT_NEAR(bundle.minT[i], minT, 1e-5 * (1 + minT));
      EXPECT_NEAR(bundle.maxT[i], maxT, 1e-5 * (1 + std::fabs(maxT)));
      EXPECT_EQ(bundle.weight[2][i], 1.0f);
    }
    EXPECT_EQ(all, allSingle);
  }
}

}  // namespace
}  // namespace cameratest
