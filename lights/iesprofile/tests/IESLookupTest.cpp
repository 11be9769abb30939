// The lookups: the symmetry marks against mirrored directions, the modes
// against values worked out by hand from the fixture tables.
#include "lights/iesprofile/tests/IESFixture.h"

#include <numbers>

namespace TUtils {
namespace {

constexpr float piSingle = std::numbers::pi_v<float>;

// Distinct values everywhere, so that a wrong cell shows.
float ramp(float h, float v) { return 100 + 3 * h + 2 * v; }

IESFixture typeC(std::vector<float> horizontal) {
  IESFixture f;
  f.vertical = {0, 30, 60, 90, 120, 150, 180};
  f.horizontal = std::move(horizontal);
  f.fill(ramp);
  return f;
}

// Type A: horizontal angle h about the y axis from the nadir, vertical v
// towards +y; type B: the same with x and y swapped.
Vector typeADirection(double hDegrees, double vDegrees) {
  const double h = hDegrees * M_PI / 180, v = vDegrees * M_PI / 180;
  return Vector(float(std::cos(v) * std::sin(h)), float(std::sin(v)), float(-std::cos(v) * std::cos(h)));
}
Vector typeBDirection(double hDegrees, double vDegrees) {
  const Vector a = typeADirection(hDegrees, vDegrees);
  return Vector(a.y, a.x, a.z);
}

TEST(IESLookupTest, SymmetryMarksMirrorTheMissingDirections) {
  IESFixture typeA;
  typeA.type = 3;
  typeA.vertical = {-90, -45, 0, 45, 90};
  typeA.horizontal = {0, 30, 60, 90};
  typeA.fill(ramp);
  IESFixture typeB = typeA;
  typeB.type = 2;
  struct Case {
    const char* label;
    IESFixture fixture;
    Vector measured, mirrored;
  } cases[] = {
      {"type C 0..90: 290 degrees is 70", typeC({0, 30, 60, 90}), typeCDirection(70, 50), typeCDirection(290, 50)},
      {"type C 0..90: 200 degrees is 20", typeC({0, 30, 60, 90}), typeCDirection(20, 100), typeCDirection(200, 100)},
      {"type C 0..180: 260 degrees is 100", typeC({0, 45, 90, 135, 180}), typeCDirection(100, 40),
       typeCDirection(260, 40)},
      {"type C 0..180: 330 degrees is 30", typeC({0, 45, 90, 135, 180}), typeCDirection(30, 70),
       typeCDirection(330, 70)},
      {"type C 90..270: 30 degrees is 150", typeC({90, 135, 180, 225, 270}), typeCDirection(150, 40),
       typeCDirection(30, 40)},
      {"type C single angle: every azimuth alike", typeC({0}), typeCDirection(0, 40), typeCDirection(123, 40)},
      {"type A 0..90: -40 degrees is 40", typeA, typeADirection(40, 20), typeADirection(-40, 20)},
      {"type B 0..90: -40 degrees is 40", typeB, typeBDirection(40, 20), typeBDirection(-40, 20)},
  };
  // Directions off the table's angles, so that rounding cannot pick another cell.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESProfile profile;
    loadFixture(profile, c.fixture);
    for (int mode : {iesLowerSample, iesBilinear, iesSmooth}) {
      SCOPED_TRACE(mode);
      const float a = profile.getIntensity(c.measured, mode, false);
      EXPECT_GT(a, 0);
      EXPECT_NEAR(profile.getIntensity(c.mirrored, mode, false), a, 1e-4f * a);
    }
  }
}

TEST(IESLookupTest, ModesGiveTheHandValues) {
  // A full type C profile ending at 350 degrees: 355 lies halfway between
  // the 350 column and the 0 column it wraps to.
  IESFixture full;
  full.vertical = {0, 45, 90, 135, 180};
  for (int h = 0; h < 360; h += 10) full.horizontal.push_back(float(h));
  full.fill([](float h, float) { return h == 0 ? 100.0f : (h == 350 ? 300.0f : 1000.0f); });
  // One column whose vertical angles are 10 degrees apart over a linear ramp.
  IESFixture linear;
  linear.vertical = {};
  for (int v = 0; v <= 180; v += 10) linear.vertical.push_back(float(v));
  linear.horizontal = {0};
  linear.fill([](float, float v) { return 50 + 4 * v; });
  // Six columns 0..50 degrees with a ramp in h: smooth in both directions.
  IESFixture grid;
  grid.vertical = {0, 20, 40, 60, 80, 100};
  grid.horizontal = {0, 20, 40, 60, 80, 90};
  grid.fill([](float h, float v) { return 10 + h + 2 * v; });

  struct Case {
    const char* label;
    IESFixture fixture;
    Vector direction;
    int mode;
    bool lowerHemisphereOnly;
    float candela;  // before the division by pi
  } cases[] = {
      {"bilinear: 355 blends 350 and 0 half and half", full, typeCDirection(355, 45), iesBilinear, false, 200},
      {"lower sample: 355 takes the 350 column", full, typeCDirection(355, 45), iesLowerSample, false, 300},
      {"lower sample: 5 takes the 0 column", full, typeCDirection(5, 45), iesLowerSample, false, 100},
      {"bilinear: between two vertical angles", linear, typeCDirection(0, 25), iesBilinear, false, 150},
      {"smooth: even samples of a line stay on it", linear, typeCDirection(0, 33), iesSmooth, false, 182},
      {"smooth: near the nadir", linear, typeCDirection(0, 4), iesSmooth, false, 66},
      {"smooth in both directions on a plane", grid, typeCDirection(30, 50), iesSmooth, false, 140},
      {"bilinear on the same plane", grid, typeCDirection(30, 50), iesBilinear, false, 140},
      {"lower hemisphere only: type C above the horizon is dark", linear, typeCDirection(0, 150), iesSmooth, true, 0},
      {"lower hemisphere only: below the horizon it is lit", linear, typeCDirection(0, 60), iesBilinear, true, 290},
      {"an unknown mode answers 0", linear, typeCDirection(0, 60), 7, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESProfile profile;
    loadFixture(profile, c.fixture);
    EXPECT_NEAR(profile.getIntensity(c.direction, c.mode, c.lowerHemisphereOnly) * piSingle, c.candela,
                2e-3f * c.candela + 1e-3f);
  }
}

TEST(IESLookupTest, TypesAAndBIgnoreTheLowerHemisphereFlag) {
  for (int type : {2, 3}) {
    SCOPED_TRACE(type);
    IESFixture f;
    f.type = type;
    f.vertical = {-90, 0, 90};
    f.horizontal = {-180, 0, 180};
    f.fill([](float, float) { return 100.0f; });
    IESProfile profile;
    loadFixture(profile, f);
    EXPECT_NEAR(profile.getIntensity(Vector(0.0f, 0.6f, 0.8f), iesBilinear, true) * piSingle, 100, 1e-3f);
  }
}

TEST(IESLookupTest, EmptyProfileAnswersOneEverywhere) {
  IESProfile profile;
  for (const Vector& d : {Vector(0, 0, -1), Vector(0, 0, 1), Vector(0.6f, 0, 0.8f)})
    for (int mode : {iesLowerSample, iesBilinear, iesSmooth}) {
      EXPECT_EQ(profile.getIntensity(d, mode, false), 1.0f);
      EXPECT_EQ(profile.getIntensity(d, mode, true), 1.0f);
    }
  EXPECT_EQ(profile.getTotalFlux(), 0.0f);
}

}  // namespace
}  // namespace TUtils
