// TexXSINormalMap through the loaded library at shading points of a given
// normal, its inputs constant colours: the listing; the flat map gives the
// unit normal with alpha 0; dir_tex red 0 flips the tangent axes; unbiased
// tangents; no tangent (or one along the normal) still a unit direction;
// the bounds; and, independent of the code, random unit tangent-space
// normals with tangents perpendicular to the normal: a unit result whose
// dot with the normal is the map's z.
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <cmath>
#include <random>

using namespace textest;

namespace {

TEST(TexXSINormalMapTest, ParamdumpListsTheMappedBlockThenItsFour) {
  expectParamdumpListing("TexXSINormalMap", mapped({"xsi_color: acolor texture, Color or Texture",
                                                    "tangents: acolor texture, Vertex color map",
                                                    "dir_tex: acolor texture, Direction texture of type (r, 0, 0)",
                                                    "TangentsAreUnbiased: integer = 0, Unbiased Tangents"}));
}

// The colour of a biased encoding of the direction d.
TeskParamValue encoded(const Vector& d) { return AC(d.x * 0.5f + 0.5f, d.y * 0.5f + 0.5f, d.z * 0.5f + 0.5f, 1); }

// The argument must not have length zero, because the components are divided by the length without
// a test. The zero tangent case below therefore builds its colour directly.
Vector normalised(const Vector& v) {
  const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vector(v.x / l, v.y / l, v.z / l);
}

// Makes the texture, begins and shades in a single call, so a rig of this type serves for one
// evaluation. Its at() hides the base class's, hence the qualified call inside.
struct NormalRig : StandaloneRig {
  AColor at(const Params& params, const Vector& n) {
    texture(xsiLibrary(), "TexXSINormalMap", params);
    begin();
    TeskContext& c = StandaloneRig::at(0.5f, 0.5f, 0, 0, n);
    return self->color()->getTexColor(c);
  }
};

TEST(TexXSINormalMapTest, CasesOfTheFrame) {
  const Vector n = normalised(Vector(0.2f, -0.3f, 0.9f));
  // The dot product with n before scaling is 0.9 * 0.2 - 0.2 * 0.3 = 0.12, so a texture that
  // straightened the tangent against the normal would miss the expected values.
  const Vector t = normalised(Vector(0.9f, 0.2f, 0));  // not perpendicular to n: used as it is
  const Vector tu = normalised(t);
  // The order is n x T; swapping the factors would reverse the sign. It needs normalising because
  // the cross product of unit vectors that are not perpendicular is shorter than 1.
  const Vector side = normalised(Vector(n.y * t.z - n.z * t.y, n.z * t.x - n.x * t.z, n.x * t.y - n.y * t.x));
  struct Case {
    const char* label;
    Params params;
    Vector expected;
  };
  // A biased channel c decodes as 2c - 1, so 0.5 means 0 and 1 means 1: (1, 0.5, 0.5) picks out
  // the tangent alone, (0.5, 1, 0.5) the bitangent and (0.5, 0.5, 1) the normal. With
  // TangentsAreUnbiased set the same directions are written as plain 0 and 1, for the map and the
  // tangent alike.
  const Case cases[] = {
      {"flat (0.5, 0.5, 1): the unit normal", {{"xsi_color", AC(0.5f, 0.5f, 1, 1)}, {"tangents", encoded(t)}}, n},
      {"(1, 0.5, 0.5): the tangent", {{"xsi_color", AC(1, 0.5f, 0.5f, 1)}, {"tangents", encoded(t)}}, tu},
      {"(0.5, 1, 0.5): n x T", {{"xsi_color", AC(0.5f, 1, 0.5f, 1)}, {"tangents", encoded(t)}}, side},
      {"dir_tex red 0: the tangent flipped",
       {{"xsi_color", AC(1, 0.5f, 0.5f, 1)}, {"tangents", encoded(t)}, {"dir_tex", AC(0, 0, 0, 1)}},
       Vector(-tu.x, -tu.y, -tu.z)},
      {"dir_tex red 0: the bitangent flipped",
       {{"xsi_color", AC(0.5f, 1, 0.5f, 1)}, {"tangents", encoded(t)}, {"dir_tex", AC(0, 0, 0, 1)}},
       Vector(-side.x, -side.y, -side.z)},
      {"dir_tex red 0: the normal kept",
       {{"xsi_color", AC(0.5f, 0.5f, 1, 1)}, {"tangents", encoded(t)}, {"dir_tex", AC(0, 0, 0, 1)}}, n},
      {"unbiased: values as they are",
       {{"xsi_color", AC(0, 0, 1, 1)}, {"tangents", AC(t.x, t.y, t.z, 1)}, {"TangentsAreUnbiased", I(1)}}, n},
      {"unbiased: a negative tangent from the input",
       {{"xsi_color", AC(1, 0, 0, 1)}, {"tangents", AC(-t.x, -t.y, -t.z, 1)}, {"TangentsAreUnbiased", I(1)}},
       Vector(-tu.x, -tu.y, -tu.z)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NormalRig rig;
    const AColor r = rig.at(c.params, n);
    EXPECT_NEAR(r.color.r, c.expected.x, 1e-5f);
    EXPECT_NEAR(r.color.g, c.expected.y, 1e-5f);
    EXPECT_NEAR(r.color.b, c.expected.z, 1e-5f);
    // Alpha is exactly 0 even though the colours fed in have alpha 1.
    EXPECT_EQ(r.alpha, 0.0f);
  }
}

TEST(TexXSINormalMapTest, WithoutAGeneratorTheMapIsReadAllTheSame) {
  StandaloneRig rig;
  // The tangent colour decodes to (1, 0, 0), perpendicular to the normal (0, 1, 0), and the flat
  // map must give that normal back.
  TextureRig::Texture& t = rig.make(xsiLibrary(), "TexXSINormalMap",
                                    {{"xsi_color", AC(0.5f, 0.5f, 1, 1)}, {"tangents", AC(1, 0.5f, 0.5f, 1)}});
  rig.begin();
  TeskContext& c = rig.at(0.3f, 0.4f, 0, 0, Vector(0, 1, 0));
  expectColor(t.color()->getTexColor(c), AColor(0, 1, 0, 0), 1e-6f);
}

TEST(TexXSINormalMapTest, WithoutAUsableTangentStillAUnitDirection) {
  const Vector n = normalised(Vector(0.1f, 0.95f, 0.3f));
  // There is no expected direction in this table. A tangent along n has a zero cross product with
  // it, and dividing by that length would give NaN, so the test asks for finite values of length 1
  // and leaves the choice of replacement axes open.
  struct Case {
    const char* label;
    Params params;
  } cases[] = {
      {"tangents unconnected", {{"xsi_color", encoded(normalised(Vector(0.3f, -0.4f, 0.8f)))}}},
      {"a tangent along the normal", {{"xsi_color", encoded(normalised(Vector(0.3f, -0.4f, 0.8f)))}, {"tangents", encoded(n)}}},
      {"a zero tangent, unbiased",
       {{"xsi_color", AC(0.6f, 0, 0.8f, 1)}, {"tangents", AC(0, 0, 0, 1)}, {"TangentsAreUnbiased", I(1)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NormalRig rig;
    const AColor r = rig.at(c.params, n);
    const float len = std::sqrt(r.color.r * r.color.r + r.color.g * r.color.g + r.color.b * r.color.b);
    EXPECT_NEAR(len, 1.0f, 1e-5f);
    EXPECT_TRUE(std::isfinite(r.color.r) && std::isfinite(r.color.g) && std::isfinite(r.color.b));
  }
}

TEST(TexXSINormalMapTest, UnitMapsAndPerpendicularTangentsGiveUnitResultsOfTheMapsHeight) {
  // The fixed seed makes a run repeatable, so the index in the trace is enough to find a failing
  // triple again.
  std::mt19937 rng(33);
  // Normalising three independent normal values gives directions spread evenly over the sphere,
  // with no bias towards the corners of a cube.
  std::normal_distribution<float> g;
  for (int i = 0; i < 300; i++) {
    const Vector n = normalised(Vector(g(rng), g(rng), g(rng)));
    const Vector r = normalised(Vector(g(rng), g(rng), g(rng)));
    // A tangent perpendicular to n: r less its part along n.
    const float rn = r.x * n.x + r.y * n.y + r.z * n.z;
    // For n = (0, 0, 1) and r = (0.6, 0, 0.8) the part along n is 0.8, which leaves (0.6, 0, 0)
    // and, normalised, (1, 0, 0).
    const Vector t = normalised(Vector(r.x - rn * n.x, r.y - rn * n.y, r.z - rn * n.z));
    const Vector m = normalised(Vector(g(rng), g(rng), g(rng)));
    SCOPED_TRACE(i);
    NormalRig rig;
    // The unbiased mode lets negative components go through as they are, without the rounding of
    // an encode and decode.
    const AColor c = rig.at({{"xsi_color", AC(m.x, m.y, m.z, 1)}, {"tangents", AC(t.x, t.y, t.z, 1)},
                             {"TangentsAreUnbiased", I(1)}},
                            n);
    const float len = std::sqrt(c.color.r * c.color.r + c.color.g * c.color.g + c.color.b * c.color.b);
    // T, n x T and n are orthonormal here, so the result keeps the length of m, which is 1, and
    // its part along n is m.z. Asserting stops at the first failing triple instead of reporting up
    // to 300.
    ASSERT_NEAR(len, 1.0f, 1e-5f);
    ASSERT_NEAR(c.color.r * n.x + c.color.g * n.y + c.color.b * n.z, m.z, 1e-5f);
  }
}

TEST(TexXSINormalMapTest, Bounds) {
  struct Case {
    const char* label;
    Params params;
    // Per component, alpha included, these are the lower and the higher of the two inputs' bounds,
    // an unconnected input counting as 0 to 1. With (2, 0.5, 1, 1) and (-1, 0.2, 0.3, 0.5) red
    // runs from -1 to 2 and alpha from 0.5 to 1.
    AColor lo, hi;
  } cases[] = {
      {"nothing connected: 0 to 1", {}, AColor(0, 0, 0, 0), AColor(1, 1, 1, 1)},
      {"a constant map and no tangents: with the tangents' 0 to 1", {{"xsi_color", AC(0.5f, 0.5f, 1, 1)}},
       AColor(0, 0, 0, 0), AColor(1, 1, 1, 1)},
      {"both constant", {{"xsi_color", AC(2, 0.5f, 1, 1)}, {"tangents", AC(-1, 0.2f, 0.3f, 0.5f)}},
       AColor(-1, 0.2f, 0.3f, 0.5f), AColor(2, 0.5f, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NormalRig rig;
    rig.texture(xsiLibrary(), "TexXSINormalMap", c.params);
    rig.begin();
    AColor lo, hi;
    rig.bounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
  }
}

}  // namespace
