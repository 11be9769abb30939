// The reader's header rules (TILT, flux, units, shapes, symmetry marks) on
// small fixtures, and the emitter points of every shape.
#include "lights/iesprofile/tests/IESFixture.h"

#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>

namespace TUtils {
namespace {

// The expected numbers follow from the fixture's defaults. Its candelas are a constant 100, so the
// integrated flux is 4 pi x 100 = 1256.6 lumens, and a multiplier of 2.5 with a ballast factor of
// 0.8 gives 100 x 2.5 x 0.8 = 200. A case that replaces the horizontal angles calls fill
// afterwards, so that the candelas are made from the new angles.
TEST(IESReadTest, HeaderRulesGiveTheFieldsByHand) {
  struct Case {
    const char* label;
    std::function<void(IESFixture&)> change;
    std::function<void(const IESProfile&)> check;
  } cases[] = {
      {"two lamps of 1000 lumens: flux 2000 whatever the candelas",
       [](IESFixture& f) { f.lamps = "2"; },
       [](const IESProfile& p) { EXPECT_FLOAT_EQ(p.getTotalFlux(), 2000); }},
      {"lumens -1: the flux is integrated, 4 pi x 100 cd",
       [](IESFixture& f) { f.lumens = "-1"; },
       [](const IESProfile& p) { EXPECT_NEAR(p.getTotalFlux(), 400 * std::numbers::pi, 0.05); }},
      {"no lamps: integrated as well",
       [](IESFixture& f) { f.lamps = "0"; },
       [](const IESProfile& p) { EXPECT_NEAR(p.getTotalFlux(), 400 * std::numbers::pi, 0.05); }},
      {"candela multiplier and ballast factor multiply every value",
       [](IESFixture& f) { f.multiplier = "2.5"; f.ballastLine = "0.8 1 50"; },
       [](const IESProfile& p) { EXPECT_FLOAT_EQ(p.candela(0, 1), 200); }},
      {"integers take a base prefix: 0x3 vertical angles, 01 horizontal",
       [](IESFixture& f) { f.keywords += "\n"; f.tilt = "TILT=NONE\n1 1000 1 0x3 01 1 2 0 0 0\n1 1 50\n0 90 180 0 1 2 3\n"; },
       [](const IESProfile& p) { EXPECT_EQ(p.nV, 3); EXPECT_EQ(p.nH, 1); EXPECT_FLOAT_EQ(p.candela(0, 2), 3); }},
      {"a lower-case TILT line is found; its INCLUDE skips nothing",
       [](IESFixture& f) { f.tilt = "tilt=INCLUDE\n"; },
       [](const IESProfile& p) { EXPECT_TRUE(p.hasCandelas()); EXPECT_EQ(p.nV, 3); }},
      {"TILT=INCLUDE skips exactly the four tilt lines",
       [](IESFixture& f) { f.tilt = "TILT=INCLUDE\n1\n3\n0 45 90\n1 0.9 0.8\n"; },
       [](const IESProfile& p) { EXPECT_TRUE(p.hasCandelas()); EXPECT_FLOAT_EQ(p.candela(0, 0), 100); }},
      {"TILT= with a file name skips nothing",
       [](IESFixture& f) { f.tilt = "TILT=lamp.tlt\n"; },
       [](const IESProfile& p) { EXPECT_TRUE(p.hasCandelas()); }},
      {"a line longer than 511 characters is read as several",
       [](IESFixture& f) { f.keywords = "[LONG]" + std::string(505, 'x'); },
       [](const IESProfile& p) { EXPECT_TRUE(p.hasCandelas()); }},
      {"units type 1 is feet, anything else metres",
       [](IESFixture& f) { f.units = 1; },
       [](const IESProfile& p) { EXPECT_EQ(p.units, 1); }},
      {"units type 3 counts as metres",
       [](IESFixture& f) { f.units = 3; },
       [](const IESProfile& p) { EXPECT_EQ(p.units, 2); }},
      {"width 0, height 0, length negative: the length moves into the width",
       [](IESFixture& f) { f.length = -0.3f; },
       [](const IESProfile& p) { EXPECT_FLOAT_EQ(p.width, -0.3f); EXPECT_EQ(p.length, 0); EXPECT_EQ(p.shape, 2); }},
      {"LM-63's circular opening (width and length negative) is a point",
       [](IESFixture& f) { f.width = -0.3f; f.length = -0.3f; },
       [](const IESProfile& p) { EXPECT_EQ(p.shape, 0); }},
      {"type C ending at 90: quadrant marks",
       [](IESFixture& f) { f.horizontal = {0, 45, 90}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) { EXPECT_EQ(p.mirrorHalf, 1); EXPECT_EQ(p.mirrorQuarter, 1); }},
      {"type C ending at 180: bilateral mark",
       [](IESFixture& f) { f.horizontal = {0, 90, 180}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) { EXPECT_EQ(p.mirrorHalf, 1); EXPECT_EQ(p.mirrorQuarter, 0); }},
      {"type C 90..270: quarter mark and offset 90",
       [](IESFixture& f) { f.horizontal = {90, 180, 270}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) {
         // The quarter mark stands without the half mark here, unlike 0..90, where both are set.
         // The offset equals the first horizontal angle.
         EXPECT_EQ(p.mirrorHalf, 0); EXPECT_EQ(p.mirrorQuarter, 1); EXPECT_EQ(p.horizontalOffset, 90); }},
      {"type C 0..360: no marks",
       [](IESFixture& f) { f.horizontal = {0, 180, 360}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) { EXPECT_EQ(p.mirrorHalf, 0); EXPECT_EQ(p.mirrorQuarter, 0); }},
      {"type B 0..90: half mark",
       [](IESFixture& f) { f.type = 2; f.horizontal = {0, 45, 90}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) { EXPECT_EQ(p.mirrorHalf, 1); EXPECT_EQ(p.mirrorQuarter, 0); }},
      {"type A -90..90: no marks",
       [](IESFixture& f) { f.type = 3; f.horizontal = {-90, 0, 90}; f.fill([](float, float) { return 1.0f; }); },
       [](const IESProfile& p) { EXPECT_EQ(p.mirrorHalf, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESFixture f;
    c.change(f);
    IESProfile p;
    loadFixture(p, f);
    c.check(p);
  }
}

// The table goes by sign, with -1, 0 and 1 as the dimensions. With a negative width and a length
// of 0 the height decides: 0 gives the disc (2), negative the sphere (3), positive the vertical
// cylinder (4). With width and length of opposite signs, a negative height turns the ellipse (7 or
// 8) into the ellipsoid (9 or 10).
TEST(IESReadTest, ShapeFollowsTheSignsOfTheDimensions) {
  struct Case {
    float w, l, h;
    int shape;
  } cases[] = {
      {0, 0, 0, 0},     {0, 0, 1, 1},    {0, 0, -1, 0},  {0, -1, 1, 0},  {0, -1, -1, 0}, {0, 1, -1, 5},
      {0, 1, 0, 1},     {0, 1, 1, 1},    {-1, 0, 0, 2},  {-1, 0, -1, 3}, {-1, 0, 1, 4},  {-1, -1, 1, 0},
      {-1, 1, -1, 9},   {-1, 1, 0, 7},   {-1, 1, 1, 7},  {1, 0, -1, 6},  {1, 0, 0, 1},   {1, 1, 1, 1},
      {1, 1, -1, 0},    {1, -1, -1, 10}, {1, -1, 0, 8},  {1, -1, 1, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " " << c.l << " " << c.h);
    EXPECT_EQ(IESProfile::deduceShape(c.w, c.l, c.h), c.shape);
  }
}

// The emitter in metres: a file in feet converts both ways, a file in
// metres keeps its numbers, and writing dimensions classifies them again.
TEST(IESReadTest, ShapeInMetresBothWays) {
  // A case holds the file's units and dimensions, then the same emitter as getShape must state it.
  // For units 1 the factor is 0.3048, so 2 ft become 0.6096 m; signs pass through unchanged, since
  // they carry the shape.
  struct Case {
    const char* label;
    int units;
    float w, l, h;           // in the file
    float mw, ml, mh;        // getShape in metres
    int shape;
  } cases[] = {
      {"1 ft x 2 ft rectangle", 1, 1, 2, 0, 0.3048f, 0.6096f, 0, 1},
      {"metres stay as they are", 2, 0.21f, 0.16f, 0, 0.21f, 0.16f, 0, 1},
      {"both negative, as some files state circles: a point", 2, -1, -1, 0, -1, -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESFixture f;
    f.units = c.units, f.width = c.w, f.length = c.l, f.height = c.h;
    IESProfile p;
    loadFixture(p, f);
    // None of the cases expects a 9, so a dimension that getShape leaves unwritten fails the
    // checks below.
    float w = 9, l = 9, h = 9;
    EXPECT_EQ(p.getShape(w, l, h), c.shape);
    EXPECT_NEAR(w, c.mw, 1e-6f);
    EXPECT_NEAR(l, c.ml, 1e-6f);
    EXPECT_NEAR(h, c.mh, 1e-6f);
    // Writing back what getShape gave stores the file's numbers again.
    p.setShape(w, l, h);
    // The feet case goes from 1 ft to 0.3048 m and back to 1 ft. Two roundings in float need not
    // end on the same bits, hence the tolerance.
    EXPECT_NEAR(p.width, c.w, 1e-6f);
    EXPECT_NEAR(p.length, c.l, 1e-6f);
    EXPECT_NEAR(p.height, c.h, 1e-6f);
    EXPECT_EQ(p.shape, c.shape);
  }
  // setShape classifies what it is given: a vertical cylinder of diameter 10 and height 20.
  IESProfile p;
  p.setShape(-10, 0, 20);
  EXPECT_EQ(p.shape, 4);
  float w, l, h;
  EXPECT_EQ(p.getShape(w, l, h), 4);
  EXPECT_EQ(w, -10);
  EXPECT_EQ(h, 20);
}

TEST(IESReadTest, EmitterPointsLieOnTheirShapes) {
  // Each shape's points, in metres (metersScale 1), against the surface the
  // shape describes; the override dimensions are w 0.4, l 0.6, h 0.2, d 0.5.
  struct Case {
    int shape;
    const char* label;
    // Flat shapes are filled, so their points may lie anywhere inside the outline and are checked
    // with an upper bound and z = 0. The others give points of their surface, so the distance from
    // the centre or the axis must equal the radius; for the cylinders that is the side, without
    // the end caps. The limits are half the override sizes: d 0.5 gives the radius 0.25.
    std::function<void(const Vector&)> onShape;
  } cases[] = {
      {0, "point", [](const Vector& p) { EXPECT_EQ(p, Vector(0, 0, 0)); }},
      {1, "rectangle w x l",
       [](const Vector& p) { EXPECT_LE(std::fabs(p.x), 0.2f); EXPECT_LE(std::fabs(p.y), 0.3f); EXPECT_EQ(p.z, 0); }},
      {2, "disc of diameter d",
       [](const Vector& p) { EXPECT_LE(std::hypot(p.x, p.y), 0.25f + 1e-6f); EXPECT_EQ(p.z, 0); }},
      {3, "sphere of diameter d", [](const Vector& p) { EXPECT_NEAR(p.length(), 0.25f, 1e-5f); }},
      {4, "vertical cylinder: diameter d, height h",
       [](const Vector& p) { EXPECT_NEAR(std::hypot(p.x, p.y), 0.25f, 1e-5f); EXPECT_LE(std::fabs(p.z), 0.1f); }},
      {5, "cylinder along y: length l, diameter d",
       [](const Vector& p) { EXPECT_NEAR(std::hypot(p.x, p.z), 0.25f, 1e-5f); EXPECT_LE(std::fabs(p.y), 0.3f); }},
      {6, "cylinder along x: length w, diameter d",
       [](const Vector& p) { EXPECT_NEAR(std::hypot(p.y, p.z), 0.25f, 1e-5f); EXPECT_LE(std::fabs(p.x), 0.2f); }},
      {7, "ellipse w by l",
       [](const Vector& p) { EXPECT_LE(std::hypot(p.x / 0.2f, p.y / 0.3f), 1 + 1e-5f); EXPECT_EQ(p.z, 0); }},
      {8, "ellipse w by l, the other form",
       [](const Vector& p) { EXPECT_LE(std::hypot(p.x / 0.2f, p.y / 0.3f), 1 + 1e-5f); EXPECT_EQ(p.z, 0); }},
      {9, "ellipsoid w, l, h",
       [](const Vector& p) {
         EXPECT_NEAR(std::sqrt(std::pow(p.x / 0.2f, 2) + std::pow(p.y / 0.3f, 2) + std::pow(p.z / 0.1f, 2)), 1, 1e-4); }},
      {10, "ellipsoid w, l, h, the other form",
       [](const Vector& p) {
         EXPECT_NEAR(std::sqrt(std::pow(p.x / 0.2f, 2) + std::pow(p.y / 0.3f, 2) + std::pow(p.z / 0.1f, 2)), 1, 1e-4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESProfile p;
    p.setShapeOverride(c.shape, 0.4f, 0.6f, 0.2f, 0.5f);
    loadFixture(p, IESFixture());
    EXPECT_EQ(p.shape, c.shape);
    for (float u : {0.0f, 0.3f, 0.99f})
      for (float v : {0.0f, 0.5f, 0.8f}) c.onShape(p.sampleShapePoint(u, v, 1));
  }
}

TEST(IESReadTest, FeetOverridesAndSceneUnits) {
  IESFixture feet;
  feet.units = 1;
  IESProfile p;
  p.setShapeOverride(3, 0, 0, 0, 0.2f);
  loadFixture(p, feet);
  // The override is in metres; a file in feet stores it in feet.
  EXPECT_FLOAT_EQ(p.width, -0.2f / 0.3048f);
  // Width and height both negative with a length of 0 are how a sphere is stored, the signs that
  // deduceShape reads as 3. The diameter becomes 0.2 / 0.3048 = 0.656 ft.
  EXPECT_FLOAT_EQ(p.height, -0.2f / 0.3048f);
  // Sampling takes the stored feet back to metres: half of 0.2 is the radius 0.1. In the next
  // check a scene unit of 0.01 m divides that by 0.01, which gives 10.
  EXPECT_NEAR(p.sampleShapePoint(0.3f, 0.6f, 1).length(), 0.1f, 1e-6f);
  // Centimetre scene units: 100 times larger.
  EXPECT_NEAR(p.sampleShapePoint(0.3f, 0.6f, 0.01f).length(), 10.0f, 1e-4f);

  // Without an override the file's own dimensions, converted from feet.
  IESFixture disc;
  disc.units = 1;
  disc.width = -1;
  IESProfile q;
  loadFixture(q, disc);
  EXPECT_EQ(q.shape, 2);
  // With u close to 1 the point lies next to the rim, so its distance from the centre is the
  // radius within the tolerance: 0.5 x 0.3048 = 0.1524 m.
  EXPECT_NEAR(q.sampleShapePoint(0.9999f, 0.1f, 1).length(), 0.5f * 0.3048f, 1e-4f);

  // An override code outside 0..10 is none.
  IESProfile r;
  r.setShapeOverride(11, 1, 1, 1, 1);
  EXPECT_EQ(r.overrideShape, -1);
}

// A numeric locale whose decimal mark is a comma, built with localedef into
// a folder of the test's own (the machine need have none installed), made
// the process's LC_NUMERIC for the life of the object; ok() false when it
// cannot be made.
class CommaLocale {
public:
  // Builds the locale, points LOCPATH at its folder and only then switches to it, because
  // setlocale looks for the name under LOCPATH.
  CommaLocale() {
    dir.write("comma.src", "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\nEND LC_NUMERIC\n");
    // Exit status 1 is the warnings of the categories left out.
    const std::string command = "localedef -c -i " + dir.file("comma.src") + " -f ANSI_X3.4-1968 " +
                                dir.file("comma") + " >/dev/null 2>&1";
    // system gives a wait status, not an exit code. A result of -1, an end by signal or an exit
    // code above 1 leaves ok() false.
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) return;
    if (const char* p = std::getenv("LOCPATH")) oldLocPath = p;
    // Kept apart from the text, since a variable that is set but empty is not the same as an unset
    // one.
    hadLocPath = std::getenv("LOCPATH") != nullptr;
    setenv("LOCPATH", dir.path.c_str(), 1);
    // A null name only asks for the current locale. The answer is copied, as the next setlocale
    // call may overwrite the string.
    oldNumeric = setlocale(LC_NUMERIC, nullptr);
    // A successful switch is not enough: the decimal mark is read back, so that ok() stands for a
    // comma in effect.
    made = setlocale(LC_NUMERIC, "comma") != nullptr && std::string(localeconv()->decimal_point) == ",";
  }
  // The body runs before the members are destroyed, so the process has left the comma locale and
  // LOCPATH no longer names the folder by the time dir goes.
  ~CommaLocale() {
    setlocale(LC_NUMERIC, oldNumeric.c_str());
    if (hadLocPath) setenv("LOCPATH", oldLocPath.c_str(), 1);
    else unsetenv("LOCPATH");
  }
  bool ok() const { return made; }

private:
  TempFolder dir;
  std::string oldNumeric = "C", oldLocPath;
  bool hadLocPath = false, made = false;
};

TEST(IESReadTest, NumbersDoNotDependOnTheProcessLocale) {
  // Render threads may be running while a profile loads: the reader neither
  // follows the process's decimal mark nor switches it.
  CommaLocale comma;
  if (!comma.ok()) GTEST_SKIP() << "no comma locale could be made (localedef)";
  // Shows that the comma locale is in force: strtod stops at the point and returns 0 for 0.8.
  // Otherwise the checks below would also pass for a reader that follows the locale.
  ASSERT_EQ(std::strtod("0.8", nullptr), 0) << "the locale's own reader stops at the point";
  IESFixture f;
  f.multiplier = "2.5";
  f.ballastLine = "0.8 1 50";
  f.vertical = {0, 22.5f, 90};
  f.candelas = {100.25f, 60.5f, 0.75f};
  IESProfile p;
  loadFixture(p, f);
  ASSERT_TRUE(p.hasCandelas());
  EXPECT_FLOAT_EQ(p.verticalAngles[1], 22.5f);
  // The factors make 2.5 x 0.8 = 2, so the three candelas become 200.5, 121 and 1.5.
  EXPECT_FLOAT_EQ(p.candela(0, 0), 100.25f * 2.5f * 0.8f);
  EXPECT_FLOAT_EQ(p.candela(0, 1), 60.5f * 2.5f * 0.8f);
  EXPECT_FLOAT_EQ(p.candela(0, 2), 0.75f * 2.5f * 0.8f);
  EXPECT_EQ(std::string(setlocale(LC_NUMERIC, nullptr)), "comma") << "the process's locale is left alone";
}

}  // namespace
}  // namespace TUtils
