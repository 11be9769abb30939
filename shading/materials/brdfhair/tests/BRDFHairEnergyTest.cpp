// Both hair BSDFs integrated by brute force over the sphere of light
// directions: the lobes with every colour white reflect at most what
// arrives, for a thousand view directions, and the diffuse terms integrate
// to their closed forms.
#include "shading/materials/brdfhair/MayaHairBSDF.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

using std::numbers::pi;

// The three lobes of a white fibre without absorption, for 40 x 25 view
// directions up to 44 degrees from the strand's normal plane, all round the
// upper side. (Towards the strand the lobes' 1 / cos^2 of the half
// difference angle grows without bound: at 85 degrees they exceed 2.)
TEST(BRDFHairEnergy, WhiteLobesReflectAtMostWhatArrives) {
  MayaHairBSDF2 b = whiteFibre();
  double worst = 0, least = 1;
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 25; j++) {
      const double theta = (-44 + 88 * (i + 0.5) / 40) * pi / 180, psi = -pi / 2 + pi * (j + 0.5) / 25;
      const double a = reflectance(b, viewAt(theta, psi), evalFlagSpecular, 32);
      worst = std::max(worst, a);
      least = std::min(least, a);
    }
  EXPECT_LE(worst, 1.0);
  EXPECT_GT(least, 0.05) << "the lobes reflect something from every view";
}

// The diffuse terms against their closed forms over the upper hemisphere:
// BRDFHair's constant (no cosine) integrates to 2 C; BRDFHair2's C cos(theta_i)
// for a strand across the normal to (1 / pi) (pi^2 / 2) C = (pi / 2) C, times
// diffuse_mult.
TEST(BRDFHairEnergy, DiffuseTermsIntegrateToTheirClosedForms) {
  MayaHairBSDF h;
  h.diffuse = Color(0.5f);
  MayaHairBSDF2 h2 = whiteFibre();
  h2.diffuse = Color(0.5f);
  h2.diffuseMult = 0.8f;
  for (const Vector& v : {viewAt(0, 0), viewAt(0.7, 0.4), viewAt(-1.2, -1)}) {
    SCOPED_TRACE(testing::Message() << "view " << v.x << " " << v.y << " " << v.z);
    EXPECT_NEAR(reflectance(h, v, evalFlagDiffuse, 64), 2 * 0.5, 2e-3);
    EXPECT_NEAR(reflectance(h2, v, evalFlagDiffuse, 64), pi / 2 * 0.5 * 0.8, 2e-3);
  }
}

}  // namespace
