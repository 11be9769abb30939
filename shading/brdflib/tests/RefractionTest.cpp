#include "shading/brdflib/Refraction.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

constexpr double pi = 3.14159265358979323846;

void expectNear(const Vector& a, const Vector& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// A unit direction at angle theta to -n (entering) or to n (leaving), in the
// xz plane.
Vector incoming(double theta, bool entering) {
  const float s = float(std::sin(theta)), c = float(std::cos(theta));
  return entering ? Vector(s, 0, -c) : Vector(s, 0, c);
}

struct Refracted {
  Vector R, dRx, dRy;
  int tir = -1;
};

Refracted refract(const Vector& D, const Vector& N, float ior, const Vector& dDx = Vector(),
                  const Vector& dDy = Vector()) {
  Refracted r;
  getRefractDirDerivs(D, N, ior, r.R, r.tir, dDx, dDy, r.dRx, r.dRy);
  return r;
}

}  // namespace

// Head-on the ray passes unbent; the Fresnel reflectance from the incident
// and refracted cosines is then the familiar 4% of glass.
TEST(Refraction, HeadOnPassesUnbent) {
  const Vector N(0, 0, 1), D(0, 0, -1);
  const Refracted r = refract(D, N, 1.5f);
  EXPECT_EQ(r.tir, 0);
  expectNear(r.R, D, 1e-6);
  const double ci = -dotd(D, N), ct = -dotd(r.R, N), n = 1.5;
  const double rs = (ci - n * ct) / (ci + n * ct), rp = (n * ci - ct) / (n * ci + ct);
  EXPECT_NEAR(0.5 * (rs * rs + rp * rp), 0.04, 1e-6);
}

// Snell's law on both sides of the surface, and total reflection (mirror
// direction, flag set) past the critical angle of a leaving ray.
TEST(Refraction, SnellAndTotalReflection) {
  struct Case {
    double thetaDeg;
    bool entering;
    float ior;
    bool tir;
  };
  const Case cases[] = {
      {30, true, 1.5f, false},  {60, true, 1.5f, false},  {89, true, 1.5f, false},
      {30, false, 1.5f, false}, {41, false, 1.5f, false},  // critical angle 41.81°
      {45, false, 1.5f, true},  {80, false, 1.5f, true},   {70, true, 0.8f, true},
      {30, true, 0.8f, false},
  };
  const Vector N(0, 0, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.thetaDeg << "deg entering " << c.entering << " ior " << c.ior);
    const double theta = c.thetaDeg * pi / 180;
    const Vector D = incoming(theta, c.entering);
    const Refracted r = refract(D, N, c.ior);
    ASSERT_EQ(r.tir, c.tir ? 1 : 0);
    if (c.tir) {
      expectNear(r.R, Vector(D.x, D.y, -D.z), 1e-6);
      continue;
    }
    EXPECT_NEAR(r.R.length(), 1, 1e-5);
    // Continues through the surface, in the plane of incidence.
    EXPECT_GT(dotd(r.R, N) * dotd(D, N), 0);
    EXPECT_NEAR(r.R.y, 0, 1e-7);
    const double outsideIn = c.entering ? 1.0 : c.ior, insideIn = c.entering ? c.ior : 1.0;
    EXPECT_NEAR(outsideIn * std::sin(theta), insideIn * std::fabs(r.R.x), 1e-5);
  }
}

// The refracted differentials are the derivatives of the refracted
// direction along the ray differentials, refracted and totally reflected.
TEST(Refraction, DifferentialsMatchFiniteDifferences) {
  const Vector N = normalize(Vector(0.1f, -0.2f, 1));
  const Vector dDx(0.01f, 0.003f, 0.002f), dDy(-0.002f, 0.008f, 0.001f);
  struct Case {
    Vector D;
    float ior;
  };
  const Case cases[] = {{normalize(Vector(0.4f, 0.2f, -1)), 1.5f},
                        {normalize(Vector(0.3f, -0.1f, 1)), 1.5f},
                        {normalize(Vector(1.2f, 0.3f, 1)), 1.5f}};  // totally reflected
  for (const Case& c : cases) {
    const Refracted r = refract(c.D, N, c.ior, dDx, dDy);
    const double h = 1e-2;
    for (int axis = 0; axis < 2; axis++) {
      const Vector& dD = axis ? dDy : dDx;
      const Refracted plus = refract(c.D + dD * float(h), N, c.ior);
      const Refracted minus = refract(c.D - dD * float(h), N, c.ior);
      ASSERT_EQ(plus.tir, r.tir);
      const Vector fd = (plus.R - minus.R) * float(0.5 / h);
      expectNear(axis ? r.dRy : r.dRx, fd, 2e-4);
    }
  }
}

// A ray through a parallel slab leaves parallel to how it came, shifted
// sideways by d·sin(θ − θ')/cos θ'.
TEST(Refraction, ParallelSlabShiftsRaySideways) {
  const double d = 2.0;
  const float ior = 1.5f;
  for (double deg : {10.0, 35.0, 60.0, 80.0}) {
    SCOPED_TRACE(deg);
    const double theta = deg * pi / 180;
    const Vector D = incoming(theta, true);
    // The top face at z = 0 (normal +z), the bottom at z = -d (normal -z).
    const Refracted in = refract(D, Vector(0, 0, 1), ior);
    ASSERT_EQ(in.tir, 0);
    const double t = d / -in.R.z;
    const double exitX = t * in.R.x, exitY = t * in.R.y;
    const Refracted out = refract(normalize(in.R), Vector(0, 0, -1), ior);
    ASSERT_EQ(out.tir, 0);
    expectNear(out.R, D, 1e-5);
    // Distance of the exit point from the entry ray's line, across the ray.
    const double px = exitX, pz = -d;
    const double along = px * D.x + pz * D.z;
    const double shift = std::sqrt(std::max(0.0, px * px + exitY * exitY + pz * pz - along * along));
    const double thetaT = std::asin(std::sin(theta) / ior);
    EXPECT_NEAR(shift, d * std::sin(theta - thetaT) / std::cos(thetaT), 1e-5);
  }
}

// About an unperturbed normal the sampling step refracts as the shared
// function does; a leaving ray past the critical angle is not traced, an
// entering ray that would be totally reflected still passes, with the
// cosine of a sine of 0.95 along the normal.
TEST(Refraction, RefractAboutNormal) {
  const Vector P(0, 0, 1);
  for (bool entering : {true, false}) {
    for (double deg : {0.0, 20.0, 40.0}) {
      const Vector D = incoming(deg * pi / 180, entering);
      Vector R;
      ASSERT_TRUE(refractAboutNormal(D, P, 1.5f, R));
      expectNear(R, refract(D, P, 1.5f).R, 1e-5);
    }
  }
  Vector R(7, 7, 7);
  EXPECT_FALSE(refractAboutNormal(incoming(50 * pi / 180, false), P, 1.5f, R));
  ASSERT_TRUE(refractAboutNormal(incoming(70 * pi / 180, true), P, 0.8f, R));
  EXPECT_NEAR(R.length(), 1, 1e-5);
  EXPECT_LT(R.z, 0);
  const double perp = std::sin(70 * pi / 180) / 0.8, along = std::sqrt(1 - 0.95 * 0.95);
  EXPECT_NEAR(R.x, perp / std::hypot(perp, along), 1e-5);
}
