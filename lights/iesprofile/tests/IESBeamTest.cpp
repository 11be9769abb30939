// The beam analysis against profiles whose cone is known, and the
// generator that makes it repeatable.
#include "lights/iesprofile/ProfileRandom.h"
#include "lights/iesprofile/tests/IESFixture.h"

#include <numbers>

namespace TUtils {
namespace {

// 1000 cd up to 30 degrees from the nadir, dark from 40 degrees on.
IESFixture spotFixture() {
  IESFixture f;
  f.vertical = {0, 10, 20, 30, 40, 50, 90, 180};
  f.horizontal = {0};
  f.fill([](float, float v) { return v <= 30 ? 1000.0f : 0.0f; });
  return f;
}

TEST(IESBeamTest, ASpotAnalysesToItsCone) {
  IESProfile p;
  loadFixture(p, spotFixture());
  float ratio = 0, floor = 0;
  const float cone = p.analyseBeam(0.002f, ratio, floor);
  EXPECT_GE(cone, 1.05f);
  EXPECT_LE(cone, 1.40f);
  EXPECT_GT(floor, 0);
  EXPECT_GE(ratio, 1.0f);
  // The same on every run.
  float ratio2 = 0, floor2 = 0;
  EXPECT_EQ(p.analyseBeam(0.002f, ratio2, floor2), cone);
  EXPECT_EQ(ratio2, ratio);
  EXPECT_EQ(floor2, floor);

  // (I - floor) x ratio inside the cone carries the whole energy: integrate
  // both over the sphere on a fine grid (an independent quadrature).
  const double cosHalf = std::cos(cone / 2);
  double full = 0, kept = 0;
  const int n = 2000;
  for (int i = 0; i < n; i++) {
    const double z = -1 + (i + 0.5) * 2.0 / n;
    const float d = float(std::sqrt(1 - z * z));
    for (int k = 0; k < 8; k++) {
      const double phi = (k + 0.5) * 2 * std::numbers::pi / 8;
      const Vector dir(float(std::cos(phi)) * d, float(std::sin(phi)) * d, float(z));
      const float intensity = p.getIntensity(dir, iesSmooth, false);
      full += intensity;
      if (-z > cosHalf) kept += std::max(0.0f, intensity - floor) * ratio;
    }
  }
  EXPECT_NEAR(kept, full, 0.03 * full);
}

TEST(IESBeamTest, NothingAboveTheFloorKeepsTheWholeSphere) {
  IESFixture uniform;
  IESFixture dark;
  dark.fill([](float, float) { return 0.0f; });
  for (const IESFixture* f : {&uniform, &dark}) {
    IESProfile p;
    loadFixture(p, *f);
    float ratio = 0, floor = -1;
    EXPECT_FLOAT_EQ(p.analyseBeam(0.002f, ratio, floor), 2 * std::numbers::pi_v<float>);
    EXPECT_EQ(ratio, 1.0f);
    EXPECT_EQ(floor, 0.0f);
  }
  IESProfile empty;
  float ratio = 0, floor = -1;
  EXPECT_FLOAT_EQ(empty.analyseBeam(0.002f, ratio, floor), 2 * std::numbers::pi_v<float>);
}

TEST(IESBeamTest, TheGeneratorIsRepeatableAndUniform) {
  ProfileRandom a, b;
  a.seed(42);
  b.seed(42);
  // Chi-square of 100000 numbers over 20 equal bins (19 degrees of freedom:
  // 43.8 is the 0.1% point).
  const int bins = 20, count = 100000;
  int histogram[bins] = {};
  for (int k = 0; k < count; k++) {
    const float x = a.next();
    ASSERT_EQ(x, b.next());
    ASSERT_GE(x, 0.0f);
    ASSERT_LE(x, 1.0f);
    histogram[std::min(bins - 1, int(x * bins))]++;
  }
  double chi2 = 0;
  for (int h : histogram) chi2 += std::pow(h - count / double(bins), 2) / (count / double(bins));
  EXPECT_LT(chi2, 43.8);
  ProfileRandom c;
  c.seed(43);
  a.seed(42);
  EXPECT_NE(a.next(), c.next());
}

}  // namespace
}  // namespace TUtils
