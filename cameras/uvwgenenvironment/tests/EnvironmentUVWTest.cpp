// UVWGenEnvironment through the built library: the direction mappings at
// their edge cases and against their closed forms (EnvironmentRig.h),
// wrap and crop of the result, the unknown keyword, the footprints across
// the spherical seams, and the screen mapping's uvw, footprint and
// transform.
#include "cameras/uvwgenenvironment/tests/EnvironmentRig.h"
#include "platform/core/TeskFrameData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace envtest;

namespace {

TeskParamValue S(const char* s) { return TeskParamValue::ofText(s); }

Matrix rotation(double ax, double ay, double az) {
  const auto rx = [](double a) {
    return Matrix(Vector(1, 0, 0), Vector(0, float(std::cos(a)), float(std::sin(a))),
                  Vector(0, float(-std::sin(a)), float(std::cos(a))));
  };
  const auto ry = [](double a) {
    return Matrix(Vector(float(std::cos(a)), 0, float(-std::sin(a))), Vector(0, 1, 0),
                  Vector(float(std::sin(a)), 0, float(std::cos(a))));
  };
  const auto rz = [](double a) {
    return Matrix(Vector(float(std::cos(a)), float(std::sin(a)), 0), Vector(float(-std::sin(a)), float(std::cos(a)), 0),
                  Vector(0, 0, 1));
  };
  return rz(az) * ry(ay) * rx(ax);
}

TEST(EnvironmentUVW, EdgeDirectionsOfEveryMapping) {
  const float h = float(std::sqrt(0.5));
  struct Case {
    const char* mapping;
    Vector dir;
    float u, v;
  } cases[] = {
      {"angular", Vector(0, 1, 0), 0.5f, 0.5f},
      {"angular", Vector(0, -1, 0), 0.5f, 0.5f},
      {"angular", Vector(1, 0, 0), 0.75f, 0.5f},
      {"angular", Vector(0, 0, 1), 0.5f, 0.75f},
      {"spherical", Vector(1, 0, 0), 1, 0.5f},
      {"spherical", Vector(0, 1, 0), 0.75f, 0.5f},
      {"spherical", Vector(-1, 0, 0), 0.5f, 0.5f},
      {"spherical", Vector(0, 0, 1), 1, 1},
      {"spherical", Vector(0, 0, -1), 1, 0},
      {"mirror_ball", Vector(0, 1, 0), 0.5f, 0.5f},
      {"mirror_ball", Vector(1, 0, 0), 0.5f - 0.5f * h, 0.5f},
      {"max_spherical", Vector(1, 0, 0), 0.75f, 0.5f},
      {"max_spherical", Vector(0, -1, 0), 0.5f, 0.5f},
      {"max_spherical", Vector(0, 0, 1), 0.5f, 1},
      {"spherical_tesk", Vector(1, 0, 0), 0.5f, 0.5f},
      {"spherical_tesk", Vector(0, 1, 0), 0.75f, 0.5f},
      {"spherical_tesk", Vector(0, 0, -1), 0.5f, 0},
      {"max_cylindrical", Vector(0, 0, 1), 0.5f, 1},
      {"max_cylindrical", Vector(0, 0, -1), 0.5f, 0},
      {"max_cylindrical", Vector(0, -1, 0), 0.5f, 0.5f},
      {"max_cylindrical", Vector(0, -0.8660254f, 0.5f), 0.5f, 0.5f + float(std::tan(3.14159265358979 / 6)) / 4},
      {"max_shrink_wrap", Vector(0, 0, 1), 0.5f, 0.5f},
      {"max_shrink_wrap", Vector(0, 0, -1), 1, 0.5f},
      {"max_shrink_wrap", Vector(0, -1, 0), 0.75f, 0.5f},
      {"max_shrink_wrap", Vector(1, 0, 0), 0.5f, 0.75f},
      {"cubic", Vector(1, 0, 0), 5.0f / 6, 0.625f},
      {"cubic", Vector(-1, 0, 0), 1.0f / 6, 0.625f},
      {"cubic", Vector(0, 1, 0), 0.5f, 0.625f},
      {"cubic", Vector(0, -1, 0), 0.5f, 0.125f},
      {"cubic", Vector(0, 0, 1), 0.5f, 0.875f},
      {"cubic", Vector(0, 0, -1), 0.5f, 0.375f},
      {"cubic: |x| = |y| > |z| takes the x face", Vector(h, h, 0), 2.0f / 3, 0.625f},
      {"cubic: |x| = |z| > |y| takes the x face", Vector(h, 0, h), 5.0f / 6, 0.75f},
  };
  for (const Case& c : cases) {
    std::string mapping = c.mapping;
    mapping = mapping.substr(0, mapping.find(':'));
    SCOPED_TRACE(std::string(c.mapping) + " (" + std::to_string(c.dir.x) + ", " + std::to_string(c.dir.y) + ", " +
                 std::to_string(c.dir.z) + ")");
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", S(mapping.c_str())}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = false;
    const Vector uvw = rig.along(gen, c.dir, valid);
    EXPECT_TRUE(valid);
    EXPECT_NEAR(uvw.x, c.u, 1e-6f);
    EXPECT_NEAR(uvw.y, c.v, 1e-6f);
    EXPECT_EQ(uvw.z, 0);
    EXPECT_TRUE(rig.warnings().empty());
  }
}

// Straight down the mirror ball's bisector (0, -1, 0) the formula divides
// by zero; the generator answers a point of the ball's rim.
TEST(EnvironmentUVW, MirrorBallStraightDownIsFinite) {
  EnvRig rig;
  UVWGenInterface* gen = rig.make({{"mapping_type", S("mirror_ball")}});
  ASSERT_NE(gen, nullptr);
  rig.begin();
  bool valid = false;
  const Vector uvw = rig.along(gen, Vector(0, -1, 0), valid);
  EXPECT_TRUE(std::isfinite(uvw.x) && std::isfinite(uvw.y));
  // On the rim: distance 0.5 from the centre.
  EXPECT_NEAR(std::hypot(uvw.x - 0.5f, uvw.y - 0.5f), 0.5f, 1e-6f);
}

// Random directions, turned by a rotated direction matrix, against the
// closed forms of the turned direction.
TEST(EnvironmentUVW, RandomDirectionsFollowTheClosedForms) {
  const Matrix turn = rotation(0.3, -0.7, 1.1);
  std::mt19937 random(47);
  std::normal_distribution<double> gauss;
  for (const char* mapping : allMappings) {
    SCOPED_TRACE(mapping);
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", S(mapping)}, {"uvw_matrix", TeskParamValue::ofMatrix(turn)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    int checked = 0;
    for (int i = 0; i < 1000; i++) {
      Vector d(float(gauss(random)), float(gauss(random)), float(gauss(random)));
      d = d / d.length();
      const Vector e = turn * d;
      // Directions within a rounding of a cube face's diagonal may land on
      // either face.
      if (std::string(mapping) == "cubic") {
        const float ax = std::fabs(e.x), ay = std::fabs(e.y), az = std::fabs(e.z);
        if (std::fabs(ax - ay) < 1e-4f || std::fabs(ax - az) < 1e-4f || std::fabs(ay - az) < 1e-4f) continue;
      }
      // Within a rounding of the seam of the azimuth u may be either end.
      double u, v;
      closedForm(mapping, e.x, e.y, e.z, u, v);
      bool valid = false;
      const Vector uvw = rig.along(gen, d, valid);
      double du = std::fabs(uvw.x - u);
      if (std::string(mapping) != "angular" && std::string(mapping) != "cubic" &&
          std::string(mapping) != "mirror_ball" && std::string(mapping) != "max_shrink_wrap")
        du = std::fmin(du, std::fabs(du - 1));
      ASSERT_LT(du, 1e-5) << "direction " << i;
      ASSERT_NEAR(uvw.y, v, 1e-5) << "direction " << i;
      checked++;
    }
    EXPECT_GT(checked, 900);
  }
}

// Wrap and crop act on the transformed uvw: spherical_tesk maps (1, 0, 0)
// to u = 0.5, moved by the transform's offset.
TEST(EnvironmentUVW, WrapAndCropOfTheResult) {
  struct Case {
    const char* label;
    float offset;
    int wrap, crop;
    float u;
    bool valid;
  } cases[] = {
      {"mirror tile 0.25", -0.25f, 2, 0, 0.5f, true},
      {"mirror tile 0.75", 0.25f, 2, 0, 0.5f, true},
      {"mirror tile 1.25", 0.75f, 2, 0, 0.5f, true},
      {"wrap 1.25", 0.75f, 1, 0, 0.25f, true},
      {"no wrap 1.25", 0.75f, 0, 0, 1.25f, true},
      {"crop 1.5 wrapped", 1.0f, 1, 1, 0.5f, false},
      {"crop 1.5 mirrored", 1.0f, 2, 1, 1.0f, false},
      {"crop -0.25", -0.75f, 0, 1, -0.25f, false},
      {"crop 0.75 keeps it", 0.25f, 0, 1, 0.75f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnvRig rig;
    UVWGenInterface* gen =
        rig.make({{"mapping_type", S("spherical_tesk")},
                  {"uvw_transform", XF(Transform(Matrix::identity(), Vector(c.offset, 0, 0)))},
                  {"wrap_u", I(c.wrap)},
                  {"crop_u", I(c.crop)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = true;
    const Vector uvw = rig.along(gen, Vector(1, 0, 0), valid);
    EXPECT_NEAR(uvw.x, c.u, 1e-6f);
    EXPECT_EQ(valid, c.valid);
    EXPECT_NEAR(uvw.y, 0.5f, 1e-6f);
  }
}

TEST(EnvironmentUVW, UnknownKeywordWarnsOncePerFrameAndMapsToZeroOne) {
  for (const char* keyword : {"Spherical", "cylindrical", "", "spherical "}) {
    SCOPED_TRACE(std::string("\"") + keyword + "\"");
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", S(keyword)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    for (int i = 0; i < 3; i++) {
      bool valid = false;
      const Vector uvw = rig.along(gen, Vector(0.3f, 0.4f, 0.866f), valid);
      EXPECT_TRUE(valid);
      EXPECT_EQ(uvw.x, 0);
      EXPECT_EQ(uvw.y, 1);
      EXPECT_EQ(gen->getUVWFootprint(rig.rc, &valid), Vector(0, 0, 0));
      const Transform t = gen->getUVWTransform(rig.rc, &valid);
      EXPECT_EQ(t.m, Matrix::identity());
    }
    const std::string line = std::string("[UVWGenEnvironment] Unknown mapping type \"") + keyword + "\"\n";
    ASSERT_EQ(rig.warnings().size(), 1u);
    EXPECT_EQ(rig.warnings()[0], line);
    rig.frame();
    EXPECT_EQ(rig.warnings().size(), 2u);
  }
}

// A pixel's direction differentials across each spherical mapping's seam:
// the footprint is the small step of the azimuth, not a whole turn.
TEST(EnvironmentUVW, FootprintsAcrossTheSeamsAreSmall) {
  const float step = 0.01f;
  struct Case {
    const char* mapping;
    Vector dir, dy;
  } cases[] = {
      {"spherical", Vector(1, 0, 0), Vector(0, step, 0)},
      {"max_spherical", Vector(0, 1, 0), Vector(step, 0, 0)},
      {"spherical_tesk", Vector(-1, 0, 0), Vector(0, step, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mapping);
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", S(c.mapping)}, {"duvw_scale", F(2)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.rayDir = c.dir;
    rc.rayDirDx = Vector(0, 0, step);
    rc.rayDirDy = c.dy;
    bool valid = false;
    const Vector fp = gen->getUVWFootprint(rc, &valid);
    EXPECT_TRUE(valid);
    // Across the pixel the azimuth turns by 2 step (plus and minus): u
    // moves by that over 2 pi, v by 2 step over pi; twice with duvw_scale.
    const double pi = 3.14159265358979;
    EXPECT_NEAR(fp.x, 2 * (2 * step / (2 * pi)), 1e-5);
    EXPECT_NEAR(fp.y, 2 * (2 * step / pi), 1e-5);
    EXPECT_EQ(fp.z, 0);
  }
}

// The screen mapping: the sample's image position, its footprint one pixel,
// and its transform, whose matrix times a world offset must match the uvw
// change of moving the sample on the image by the matching amount.
TEST(EnvironmentUVW, ScreenMappingFollowsTheImagePosition) {
  EnvRig rig;
  rig.renderer.getFrameData().output.imgWidth = 200;
  rig.renderer.getFrameData().output.imgHeight = 100;
  const Matrix turn = rotation(0.2, 0.4, -0.3);
  UVWGenInterface* gen = rig.make({{"mapping_type", S("screen")},
                                   {"uvw_transform", XF(Transform(turn, Vector(0.1f, 0.2f, 0.3f)))},
                                   {"duvw_scale", F(1.5)}});
  ASSERT_NE(gen, nullptr);
  rig.begin();
  TeskContext& rc = rig.next();
  rc.imageX = 50.5;
  rc.imageY = 20.25;
  rc.rayresult.dPdx = Vector(0.02f, 0.001f, -0.003f);
  rc.rayresult.dPdy = Vector(-0.002f, -0.03f, 0.004f);
  rc.rayresult.normal = Vector(0.1f, -0.2f, 0.97f) / Vector(0.1f, -0.2f, 0.97f).length();
  bool valid = false;
  const Vector uvw = gen->getUVW(rc, &valid);
  EXPECT_TRUE(valid);
  const Vector expected = turn * Vector(50.5f / 200, 1 - 20.25f / 100, 0) + Vector(0.1f, 0.2f, 0.3f);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(uvw[k], expected[k], 1e-6f);

  const Vector fp = gen->getUVWFootprint(rc, &valid);
  const Vector a = turn * Vector(1.0f / 200, 0, 0), b = turn * Vector(0, 1.0f / 100, 0);
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(fp[k], (std::fmax(0.0f, std::fmax(a[k], b[k])) - std::fmin(0.0f, std::fmin(a[k], b[k]))) * 1.5f, 1e-6f);

  const Transform t = gen->getUVWTransform(rc, &valid);
  for (int k = 0; k < 3; k++) EXPECT_NEAR(t.offs[k], uvw[k], 1e-6f);
  // Finite differences of the uvw along the image, one pixel each way.
  const auto at = [&](double x, double y) {
    rc.imageX = x;
    rc.imageY = y;
    bool ok;
    return gen->getUVW(rc, &ok);
  };
  const Vector dudx = (at(51.5, 20.25) - at(49.5, 20.25)) / 2, dudy = (at(50.5, 21.25) - at(50.5, 19.25)) / 2;
  const Vector mx = t.m * rc.rayresult.dPdx, my = t.m * rc.rayresult.dPdy, mn = t.m * rc.rayresult.normal;
  for (int k = 0; k < 3; k++) {
    // dP/dx moves the sample one pixel right; dP/dy one pixel down (y grows
    // downwards on the image, the transform's second column is -dP/dy).
    EXPECT_NEAR(mx[k], 1.5f * dudx[k], 1e-4f);
    EXPECT_NEAR(my[k], 1.5f * dudy[k], 1e-4f);
    // The normal keeps the transform's own third axis.
    EXPECT_NEAR(mn[k], 1.5f * turn[2][k], 1e-4f);
  }
}

TEST(EnvironmentUVW, ScreenTransformOfAFlatFootprintIsZero) {
  EnvRig rig;
  UVWGenInterface* gen = rig.make({{"mapping_type", S("screen")}});
  ASSERT_NE(gen, nullptr);
  rig.begin();
  TeskContext& rc = rig.next();
  rc.rayresult.dPdx = Vector(1, 0, 0);
  rc.rayresult.dPdy = Vector(2, 0, 0);
  rc.rayresult.normal = Vector(0, 0, 1);
  bool valid = false;
  const Transform t = gen->getUVWTransform(rc, &valid);
  EXPECT_TRUE(valid);
  for (int c = 0; c < 3; c++) EXPECT_EQ(t.m[c], Vector(0, 0, 0));
}

}  // namespace
