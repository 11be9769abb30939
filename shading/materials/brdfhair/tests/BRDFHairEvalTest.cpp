// The evaluation of both hair BSDFs at a test hit: light below the normal,
// the flags and the no-specular ray flag, what passes to the layers below,
// BRDFHair's cone against the nearest of its mirror directions found by
// brute force, traceForward, and finite results for strand directions that
// are unnormalised, zero or along a direction, and for 10^5 random
// directions.
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"
#include "shading/materials/framework/tests/SetUpChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// The strand lies along x, so T.L and T.D in the tests are plain x components. With transparency
// 0.5 the front side passes (0.5 + 1) / 2 = 0.75, the factor FlagsSidesAndLightBelow expects on
// the lights.
MayaHairBSDF coneHair(float power) {
  MayaHairBSDF b;
  b.diffuse = Color(0.2f, 0.3f, 0.4f);
  b.specular = Color(0.5f, 0.6f, 0.7f);
  b.specularPower = power;
  b.transparency = Color(0.5f);
  b.strandDir = Vector(1, 0, 0);
  return b;
}

// Shares coneHair's diffuse colour and transparency, so one table of cases and one pass factor
// serve both BSDFs. The absorption makes the paths through the fibre lose light, unlike in
// whiteFibre.
MayaHairBSDF2 lobeHair() {
  MayaHairBSDF2 b = whiteFibre();
  b.diffuse = Color(0.2f, 0.3f, 0.4f);
  b.transparency = Color(0.5f);
  b.absorption = Color(0.2f);
  return b;
}

bool finite(const Color& c) { return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b); }

// The direction the camera ray travels, down onto the surface. specularLobes wants the direction
// back to the viewer, hence -view and -rc.rayDir below.
const Vector view = normalize(Vector(0.3f, -0.2f, -1));

TEST(BRDFHairEval, FlagsSidesAndLightBelow) {
  const Color light(2, 3, 4), pass(0.75f);  // transparency 0.5 from the front
  struct Case {
    const char* what;
    Vector L;
    int flags;
    unsigned rayFlags;
    bool below;  // black, lights unchanged
    // The terms that must appear in the result once the flags and the ray flag have both been
    // applied.
    bool diffuse, specular;
  };
  const Vector above = normalize(Vector(-0.3f, 0.2f, 1));
  const Case cases[] = {
      {"light below the normal", normalize(Vector(0.2f, 0, -1)), 3, 0, true, false, false},
      {"flags 0: black, the lights still pass", above, 0, 0, false, false, false},
      {"diffuse only", above, evalFlagDiffuse, 0, false, true, false},
      {"both", above, evalFlagDiffuse | evalFlagSpecular, 0, false, true, true},
      {"no-specular ray: diffuse only", above, evalFlagDiffuse | evalFlagSpecular, rayFlagNoSpecular, false, true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadingTestContext rc;
    rc.lookAlong(view);
    rc.rayFlags = c.rayFlags;
    MayaHairBSDF b = coneHair(3);
    MayaHairBSDF2 b2 = lobeHair();
    // getBRDF selects the side, and with it the share eval lets pass, so it has to run before
    // eval.
    b.getBRDF(bsdfSideFront);
    b2.getBRDF(bsdfSideFront);
    // eval scales both light arguments in place, so each BSDF gets its own copies; a shared pair
    // would reach the second one already dimmed.
    Color l = light, o = light, l2 = light, o2 = light;
    const Color r = b.eval(rc, c.L, l, o, 1, c.flags), r2 = b2.eval(rc, c.L, l2, o2, 1, c.flags);
    // Light from below leaves (2, 3, 4) as it was. In the other cases, flags 0 included, it
    // becomes (1.5, 2.25, 3).
    const Color after = c.below ? light : light * pass;
    for (const Color* x : {&l, &o, &l2, &o2}) expectColor(*x, after, "light colours");
    // BRDFHair weighs the light as given, BRDFHair2 the light after what passes.
    const Color specular2 = c.specular ? b2.specularLobes(c.L, -rc.rayDir) : Color(0.0f);
    // With the strand along x, L.x is the sine of the light's angle to the strand's normal plane,
    // so this is the cosine of that angle. BRDFHair2's diffuse carries it, BRDFHair's does not.
    const float cosI = std::sqrt(1 - c.L.x * c.L.x);
    Color want = c.diffuse ? b.diffuse : Color(0.0f), want2 = c.diffuse ? b2.diffuse * cosI : Color(0.0f);
    if (c.specular) {
      const float a = c.L.x, d = rc.rayDir.x;
      // The cosine between the viewer and the nearest mirror direction on the cone, in closed
      // form. Here a = -0.2822 and d = 0.2822, so s = -0.0796 + 0.9204 = 0.8407, and the power 3
      // gives 0.594.
      const float s = a * d + std::sqrt(1 - a * a) * std::sqrt(1 - d * d);
      want += b.specular * (s * s * s);
    }
    expectColor(r, want * light, "BRDFHair");
    expectColor(r2, (want2 + specular2) * after, "BRDFHair2");
    // specular2 comes from the code under test, so a black result would satisfy the comparison
    // above; this demands a positive value. The added 1 lets the cases without a specular term
    // through.
    EXPECT_GT(specular2.r + (c.specular ? 0 : 1), 0.0f) << "the lobes give light";
  }
}

// BRDFHair's cone: the cosine between the view direction and the nearest of
// the mirror directions R of L about the strand (T.R = -T.L), found by
// walking the cone, for random directions; power 1.
TEST(BRDFHairEval, SpecularConeAgainstItsMirrorDirections) {
  std::mt19937 random(5);
  std::normal_distribution<float> g;
  for (int k = 0; k < 50; k++) {
    // Three independent normal deviates, normalised, are spread evenly over the sphere.
    const Vector T = normalize(Vector(g(random), g(random), g(random)));
    // Folding z with fabs and adding 0.1 keeps the light above the surface and, in D, the camera
    // ray heading down, so eval never takes its black branch for light from below.
    Vector L = normalize(Vector(g(random), g(random), std::fabs(g(random)) + 0.1f));
    const Vector D = normalize(Vector(g(random), g(random), -std::fabs(g(random)) - 0.1f));
    // The cone about T through the mirror directions of L.
    const float h = -dotf(T, L);
    // Crossing with x would give nearly zero for a strand close to the x axis, and normalising
    // that would be unstable, so y takes over from |T.x| = 0.9.
    const Vector u = normalize(std::fabs(T.x) < 0.9f ? crossf(T, Vector(1, 0, 0)) : crossf(T, Vector(0, 1, 0)));
    const Vector v = crossf(T, u);
    // T, u and v are orthonormal and h^2 + r^2 = 1, so each R below has unit length. The max
    // catches an h that rounding has pushed past 1.
    const float r = std::sqrt(std::max(0.0f, 1 - h * h));
    double best = -1;
    // Steps of 2 pi / 4000 = 0.00157 miss the nearest direction by at most 0.00079 radians, which
    // costs about 3e-7 in the cosine, far less than the 1e-4 allowed.
    for (int i = 0; i < 4000; i++) {
      const double a = 2 * std::numbers::pi * i / 4000;
      const Vector R = T * h + u * float(r * std::cos(a)) + v * float(r * std::sin(a));
      best = std::max(best, -dotd(R, D));
    }
    MayaHairBSDF b = coneHair(1);
    b.strandDir = T;
    b.diffuse = Color(0.0f);
    b.getBRDF(bsdfSideFront);
    ShadingTestContext rc;
    rc.lookAlong(D);
    Color l(1.0f), o(1.0f);
    const Color got = b.eval(rc, L, l, o, 1, evalFlagSpecular);
    // A best cosine below zero means that the whole cone points away from the viewer; the expected
    // colour is then black, not negative.
    EXPECT_NEAR(got.r, b.specular.r * std::max(0.0, best), 1e-4) << "case " << k;
  }
}

// No getBRDF call comes first: traceForward reports the whole transparency, not one side's share.
// The colour is diffuse times the core's light, 0.2 * 2 = 0.4 in red.
TEST(BRDFHairEval, TraceForwardGivesTheDiffuseUnderTheCoresLight) {
  ShadingTestContext rc;
  rc.diffuseLighting = Color(2.0f);
  MayaHairBSDF b = coneHair(1);
  MayaHairBSDF2 b2 = lobeHair();
  // The 1.5 in blue shows that transparency is handed on unclamped while alpha, 1 - t, stops at 0.
  b.transparency = b2.transparency = Color(0.25f, 0.5f, 1.5f);
  for (BRDFSampler* s : {static_cast<BRDFSampler*>(&b), static_cast<BRDFSampler*>(&b2)}) {
    // Both samplers write to the same rc, so the second one's run with 0 must overwrite the colour
    // that the first one's run with 1 left behind.
    for (int doDiffuse : {0, 1}) {
      SCOPED_TRACE(doDiffuse);
      s->traceForward(rc, doDiffuse);
      expectColor(rc.mtlresult.color, doDiffuse ? Color(0.4f, 0.6f, 0.8f) : Color(0.0f), "colour");
      expectColor(rc.mtlresult.transparency, Color(0.25f, 0.5f, 1.5f), "transparency");
      expectColor(rc.mtlresult.alpha, Color(0.75f, 0.5f, 0), "alpha");
      expectColor(rc.mtlresult.alphaTransparency, Color(0.25f, 0.5f, 1.5f), "alpha transparency");
    }
  }
}

TEST(BRDFHairEval, DegenerateStrandsAndLobesStayFinite) {
  struct Case {
    const char* what;
    Vector strand;
    Vector L;
    // A factor on BRDFHair2's four widths; BRDFHair has no use for it.
    float widths;
  };
  const Vector L = normalize(Vector(0.3f, 0.2f, 1));
  const Case cases[] = {
      {"unnormalised strand", Vector(3, 0, 0), L, 1},
      {"zero strand", Vector(0, 0, 0), L, 1},
      {"strand along the light", L, L, 1},
      {"strand along the view", -view, L, 1},
      {"zero widths", Vector(1, 0, 0), L, 0},
      {"light grazing along the strand's opposite", Vector(0, 0.6f, 0.8f), Vector(0, -0.6f, 0.8f), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShadingTestContext rc;
    rc.lookAlong(view);
    // A fractional power of a negative cosine would be NaN, so this exponent exposes a cone that
    // is not cut off at zero first.
    MayaHairBSDF b = coneHair(0.5f);
    MayaHairBSDF2 b2 = lobeHair();
    b.strandDir = b2.strandDir = c.strand;
    b2.rWidth *= c.widths;
    b2.ttWidth *= c.widths;
    b2.trtWidth *= c.widths;
    b2.azimuthalWidth *= c.widths;
    b.getBRDF(bsdfSideBack);
    b2.getBRDF(bsdfSideBack);
    Color l(1.0f), o(1.0f), l2(1.0f), o2(1.0f);
    EXPECT_TRUE(finite(b.eval(rc, c.L, l, o, 1, 3)));
    const Color r2 = b2.eval(rc, c.L, l2, o2, 1, 3);
    EXPECT_TRUE(finite(r2)) << r2.r << " " << r2.g << " " << r2.b;
    // Being finite is not enough here: lobes of zero width have to come out black.
    if (c.widths == 0) expectColor(b2.specularLobes(c.L, -view), Color(0.0f), "no lobes without width");
  }
}

// Calls specularLobes directly, so eval's test for light below the surface does not filter
// anything: light and viewer cover the whole sphere, inside the hit's plane and behind it
// included.
TEST(BRDFHairEval, RandomDirectionsGiveNoNaN) {
  std::mt19937 random(9);
  std::normal_distribution<float> g;
  MayaHairBSDF2 b = lobeHair();
  int bad = 0;
  for (int i = 0; i < 100000; i++) {
    const Vector T = normalize(Vector(g(random), g(random), g(random)));
    const Vector L = normalize(Vector(g(random), g(random), g(random)));
    const Vector V = normalize(Vector(g(random), g(random), g(random)));
    b.strandDir = T;
    const Color s = b.specularLobes(L, V);
    // A NaN compares false with everything, so the sign test alone would let it through. Counting
    // instead of expecting inside the loop limits a failure to one message.
    if (!finite(s) || s.r < 0) bad++;
  }
  EXPECT_EQ(bad, 0);
}

}  // namespace
