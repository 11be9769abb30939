// TexLeather through the built library: its descriptors and paramdump's
// listing; the colour at random points against the Part's cells and
// creases computed here from the kit's nearest two points (thresholds of
// both ramps and exactly 1, creases on and off); the weighted colours
// (multipliers of 0 evaluate no texture, the texture sees the ray weight
// times its multiplier and the weight comes back, an alpha outside [0, 1]
// is clamped); pure crease colour far from every point; the bounds;
// numbers that are not finite.
#include "platform/testing/TestTexture.h"
#include "textures/standalone/cellnoise/CellNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace textest;
using TUtils::Testing::TestTexture;

namespace {

const Color cellBase(0.9f, 0.8f, 0.6f), creaseBase(0.1f, 0.05f, 0.2f);

struct Settings {
  float size = 0.5f, density = 1, spottyness = 0.1f, randomness = 0.5f, threshold = 0.83f;
  bool creases = true;
};

Params paramsOf(const Settings& s) {
  return {{"size", F(s.size)},
          {"density", F(s.density)},
          {"spottyness", F(s.spottyness)},
          {"randomness", F(s.randomness)},
          {"threshold", F(s.threshold)},
          {"creases", B(s.creases)},
          {"cell_color", C(cellBase.r, cellBase.g, cellBase.b)},
          {"crease_color", C(creaseBase.r, creaseBase.g, creaseBase.b)}};
}

// G, the crease weight at uvw p, from the Part.
float creaseWeight(const Settings& s, const Vector& p) {
  const float size = std::max(1e-9f, 0.2f * s.size), D = std::max(1e-9f, s.density);
  const TUtils::NearestTwo n = TUtils::cellularNearestTwo(Vector(p.x / size, p.y / size, p.z / size), s.randomness);
  auto spot = [&](uint32_t id, float F) {
    return ((TUtils::cellFourthUniform(id) - 0.75f) * 2 * s.spottyness + 1) * (1 - std::sqrt(2 * F / D));
  };
  float x = 1;
  if (D > 2 * n.f1) {
    const float J = spot(n.id1, n.f1);
    x = 1 - J;
    if (D > 2 * n.f2) {
      const float H = spot(n.id2, n.f2);
      x = s.creases ? 1 - std::fabs(H - J) : 1 - J - H;
    }
  }
  const float t = s.threshold;
  float K;
  if (t <= 0.5f) {
    K = (0.5f - 2 * t * t) + (2 * t * t + 0.5f) * x;
  } else {
    const float hi = t * t * t;
    K = x < hi ? 0 : hi == 1 ? 1 : (x - hi) / (1 - hi);
  }
  return std::clamp(K, 0.0f, 1.0f);
}

AColor expected(const Color& cell, const Color& crease, float G) {
  return AColor(cell + (crease - cell) * G, 1 - G);
}

TEST(TexLeatherLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexLeather", "Leather Texture plugin for Tesk", 2006072901);
  expectParamdumpListing(
      "TexLeather",
      mappedListing(false, true,
                    {"cell_color_tex: acolor texture", "crease_color_tex: acolor texture",
                     "cell_color: color = Color(1, 1, 1)", "crease_color: color = Color(0, 0, 0)",
                     "cell_color_tex_mult: float = 1", "crease_color_tex_mult: float = 1", "size: float = 0.5",
                     "density: float = 1", "spottyness: float = 0.1", "randomness: float = 0.5",
                     "threshold: float = 0.83", "creases: bool = true"}));
}

TEST(TexLeatherTest, ColourAgainstTheCreases) {
  struct Case {
    const char* label;
    Settings s;
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"defaults", Settings()},
      {"threshold 0.4: the linear ramp", with([](Settings& s) { s.threshold = 0.4f; })},
      {"threshold exactly 1", with([](Settings& s) { s.threshold = 1; })},
      {"no creases", with([](Settings& s) { s.creases = false; })},
      {"dense, spotty, jittered", with([](Settings& s) { s.density = 3, s.spottyness = 1.5f, s.randomness = 1; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexLeather", paramsOf(c.s));
    rig.begin();
    std::mt19937 rng(133);
    std::uniform_real_distribution<float> at(-1, 1);
    int cells = 0;
    for (int i = 0; i < 500; i++) {
      const float u = at(rng), v = at(rng);
      const float G = creaseWeight(c.s, Vector(u, v, 0));
      SCOPED_TRACE(i);
      expectColor(rig.color(u, v), expected(cellBase, creaseBase, G), 1e-6f);
      cells += G < 0.99f;
    }
    EXPECT_GT(cells, 10) << "some points off the creases";
  }
}

// Far from every feature point (density below 2 F1 everywhere): x = 1, so
// the default threshold's step ramp gives pure crease colour, alpha 0.
TEST(TexLeatherTest, FarFromEveryPointIsCrease) {
  Settings s;
  s.density = 1e-6f;
  StandaloneRig rig;
  rig.texture("TexLeather", paramsOf(s));
  rig.begin();
  for (int i = 0; i < 50; i++) {
    SCOPED_TRACE(i);
    expectColor(rig.color(0.071f * float(i), 0.033f * float(i)), AColor(creaseBase, 0));
  }
}

// The weighted colours: both multipliers 0 evaluate neither texture; a
// texture sees the ray weight times its multiplier and the context gets
// its weight back; the texture's alpha, held in [0, 1], times k covers
// the base.
TEST(TexLeatherTest, WeightedColours) {
  struct Case {
    const char* label;
    AColor tex;
    float cellMult, creaseMult;
    int evaluations;         // of each texture, per look-up
    Color cell, crease;      // the weighted colours expected
  };
  const AColor t(0.2f, 0.4f, 0.6f, 0.5f);
  const Case cases[] = {
      {"both multipliers 0", t, 0, 0, 0, cellBase, creaseBase},
      {"k = 1, alpha 0.5", t, 1, 1, 1, t.color + cellBase * 0.5f, t.color + creaseBase * 0.5f},
      {"k = 0.5", t, 0.5f, 0.25f, 1, t.color * 0.5f + cellBase * 0.75f, t.color * 0.25f + creaseBase * 0.875f},
      {"alpha 2 covers the base whole", AColor(t.color, 2), 1, 1, 1, t.color, t.color},
      {"alpha -1 covers nothing", AColor(t.color, -1), 1, 1, 1, t.color + cellBase, t.color + creaseBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestTexture cellTex(c.tex), creaseTex(c.tex);
    StandaloneRig rig;
    Params params = paramsOf(Settings());
    params.push_back({"cell_color_tex", P(&cellTex)});
    params.push_back({"crease_color_tex", P(&creaseTex)});
    params.push_back({"cell_color_tex_mult", F(c.cellMult)});
    params.push_back({"crease_color_tex_mult", F(c.creaseMult)});
    rig.texture("TexLeather", params);
    rig.begin();
    for (int i = 0; i < 20; i++) {
      const float u = 0.093f * float(i), v = 0.041f * float(i);
      const int before = cellTex.evaluations;
      TeskContext& rc = rig.at(u, v);
      rc.rayWeight = Color(0.5f, 1, 2);
      const AColor got = rig.self->color()->getTexColor(rc);
      SCOPED_TRACE(i);
      EXPECT_EQ(cellTex.evaluations - before, c.evaluations);
      EXPECT_TRUE(rc.rayWeight == Color(0.5f, 1, 2)) << "the weight comes back";
      if (c.evaluations) {
        EXPECT_TRUE(cellTex.weightSeen == Color(0.5f, 1, 2) * c.cellMult);
        EXPECT_TRUE(creaseTex.weightSeen == Color(0.5f, 1, 2) * c.creaseMult);
      }
      expectColor(got, expected(c.cell, c.crease, creaseWeight(Settings(), Vector(u, v, 0))), 1e-6f);
    }
    EXPECT_EQ(creaseTex.evaluations, cellTex.evaluations);
  }
}

TEST(TexLeatherTest, Bounds) {
  struct Case {
    const char* label;
    bool textured;
    AColor lo, hi;
  };
  const Case cases[] = {
      {"base colours", false, AColor(creaseBase.r, creaseBase.g, creaseBase.b, 1), AColor(cellBase, 1)},
      // A constant texture's bounds times each multiplier (2 and 0.5).
      {"textures", true, AColor(0.1f, 0.2f, 0.3f, 0.25f), AColor(0.4f, 0.8f, 1.2f, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Params params = paramsOf(Settings());
    if (c.textured) {
      params.push_back({"cell_color_tex", AC(0.2f, 0.4f, 0.6f, 0.5f)});
      params.push_back({"crease_color_tex", AC(0.2f, 0.4f, 0.6f, 0.5f)});
      params.push_back({"cell_color_tex_mult", F(2)});
      params.push_back({"crease_color_tex_mult", F(0.5)});
    }
    StandaloneRig rig;
    rig.texture("TexLeather", params);
    rig.begin();
    AColor lo, hi;
    rig.bounds(lo, hi);
    expectColor(lo, c.lo);
    expectColor(hi, c.hi);
  }
}

TEST(TexLeatherTest, NumbersThatAreNotFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* param;
    const char* warning;
  };
  const Case cases[] = {{"size", "TexLeather \"probe\": size is not a finite number; 0.5 is used\n"},
                        {"density", "TexLeather \"probe\": density is not a finite number; 1 is used\n"},
                        {"cell_color_tex_mult",
                         "TexLeather \"probe\": cell_color_tex_mult is not a finite number; 1 is used\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    StandaloneRig rig, plain;
    rig.texture("TexLeather", {{c.param, F(nan)}});
    plain.texture("TexLeather");
    rig.begin();
    plain.begin();
    for (int i = 0; i < 20; i++) expectColor(rig.color(0.11f * float(i), 0.05f), plain.color(0.11f * float(i), 0.05f));
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
  }
}

}  // namespace
