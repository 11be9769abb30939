// TexGranite through the built library: its descriptors and paramdump's
// listing; the colour at random points against the Part's spots computed
// here from the kit's nearest two points, over a table of mix ratios,
// thresholds (0.5, the step ramp, exactly 1), creases and jitters; the
// cases with a closed answer (mix 0: colour 1 only; mix 1: never colour 2;
// a tiny density: the filler; no jitter at a cell centre); the bump by
// differences; the bounds; numbers that are not finite.
#include "textures/standalone/cellnoise/CellNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace textest;

namespace {

// Colours that tell which one a point took: red, green and blue, on a
// filler of alpha 0.
const AColor c1(1, 0, 0, 1), c2(0, 1, 0, 1), c3(0, 0, 1, 1), filler(0, 0, 0, 0);

struct Settings {
  float cellSize = 0.15f, density = 1, mix = 0.5f, spottyness = 0.3f, randomness = 1, threshold = 0.5f;
  bool creases = true;
};

Params paramsOf(const Settings& s) {
  return {{"cell_size", F(s.cellSize)},   {"density", F(s.density)},     {"mix_ratio", F(s.mix)},
          {"spottyness", F(s.spottyness)}, {"randomness", F(s.randomness)}, {"threshold", F(s.threshold)},
          {"creases", B(s.creases)},       {"color1_tex", colorValue(c1)}, {"color2_tex", colorValue(c2)},
          {"color3_tex", colorValue(c3)},  {"filler_color_tex", colorValue(filler)}};
}

// The granite's colour at p, from the Part.
AColor expected(const Settings& s, const Vector& p) {
  const float size = std::max(1e-9f, 0.2f * s.cellSize), D = std::max(1e-9f, s.density);
  const TUtils::NearestTwo n = TUtils::cellularNearestTwo(Vector(p.x / size, p.y / size, p.z / size), s.randomness);
  const float q1 = TUtils::cellFourthUniform(n.id1), q2 = TUtils::cellFourthUniform(n.id2);
  const float m = s.mix;
  const float selA = m < 0.5f ? 1 - 0.5f * m : 0.75f, selB = m < 0.5f ? 1 - 0.25f * m : 0.875f + 0.25f * (m - 0.5f);
  auto pick = [&](float q) { return q < selA ? c1 : q < selB ? c3 : c2; };
  auto spot = [&](float q, float F) { return ((q - 0.75f) * 2 * s.spottyness + 1) * (1 - std::sqrt(2 * F / D)); };
  float J = 0, I = 0;
  if (D > 2 * n.f1) {
    J = spot(q1, n.f1);
    if (D > 2 * n.f2) {
      I = spot(q2, n.f2);
      if (s.creases) J = std::fabs(I - J), I = 0;
    }
  }
  const float t = s.threshold;
  auto R = [&](float x) -> float {
    if (t <= 0.5f) return (0.5f - 2 * t * t) + (0.5f + 2 * t * t) * x;
    const float hi = t * t;
    if (hi > x) return 0;
    return hi == 1 ? 1 : (x - hi) / (1 - hi);
  };
  const float N = std::clamp(1 - R(1 - J), 0.0f, 1.0f), O = std::clamp(1 - R(1 - I), 0.0f, 1.0f);
  const AColor k1 = pick(q1), k2 = pick(q2);
  const float f = 1 - N - O;
  return AColor(k1.color * N + k2.color * O + filler.color * f, k1.alpha * N + k2.alpha * O + filler.alpha * f);
}

TEST(TexGraniteLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexGranite", "Granite texture plugin for Tesk", 200712140);
  expectParamdumpListing("TexGranite",
                         mapped3dListing({"color1_tex: acolor texture", "color2_tex: acolor texture",
                                          "color3_tex: acolor texture", "filler_color_tex: acolor texture",
                                          "cell_size: float = 0.15", "density: float = 1", "mix_ratio: float = 0.5",
                                          "spottyness: float = 0.3", "randomness: float = 1",
                                          "threshold: float = 0.5", "creases: bool = true"}));
}

TEST(TexGraniteTest, ColourAgainstTheSpots) {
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
      {"mix 0", with([](Settings& s) { s.mix = 0; })},
      {"mix 0.3", with([](Settings& s) { s.mix = 0.3f; })},
      {"mix 1", with([](Settings& s) { s.mix = 1; })},
      {"threshold 0.3", with([](Settings& s) { s.threshold = 0.3f; })},
      {"threshold 0.8: the step ramp", with([](Settings& s) { s.threshold = 0.8f; })},
      {"threshold exactly 1", with([](Settings& s) { s.threshold = 1; })},
      {"no creases", with([](Settings& s) { s.creases = false; })},
      {"no jitter, dense spots", with([](Settings& s) { s.randomness = 0, s.density = 2.5f; })},
      {"spotty", with([](Settings& s) { s.spottyness = 2, s.cellSize = 0.4f; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexGranite", paramsOf(c.s));
    rig.begin();
    std::mt19937 rng(132);
    std::uniform_real_distribution<float> at(-1, 1);
    for (int i = 0; i < 500; i++) {
      const Vector p(at(rng), at(rng), at(rng));
      const AColor got = rig.colorAtPoint(p);
      SCOPED_TRACE(i);
      expectColor(got, expected(c.s, p), 1e-6f);
      for (float x : {got.color.r, got.color.g, got.color.b, got.alpha}) ASSERT_TRUE(std::isfinite(x));
    }
  }
}

// Closed answers: which colours a sweep may show.
TEST(TexGraniteTest, CasesWithAClosedAnswer) {
  struct Case {
    const char* label;
    Settings s;
    bool red, green, blue;  // whether each colour may appear
    bool spots;             // whether any spot shows (alpha above 0)
  };
  Settings mix0, mix1, tiny;
  mix0.mix = 0;
  mix1.mix = 1;
  tiny.density = 1e-12f;
  const Case cases[] = {{"mix 0: colour 1 only", mix0, true, false, false, true},
                        {"mix 1: never colour 2", mix1, true, false, true, true},
                        {"a tiny density: the filler only", tiny, false, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexGranite", paramsOf(c.s));
    rig.begin();
    bool seen[3] = {}, spot = false;
    for (int i = 0; i < 3000; i++) {
      const AColor got = rig.colorAtPoint(Vector(0.0123f * float(i), 0.0071f * float(i), 0.0031f * float(i)));
      seen[0] |= got.color.r > 0, seen[1] |= got.color.g > 0, seen[2] |= got.color.b > 0;
      spot |= got.alpha > 0;
    }
    EXPECT_EQ(seen[0], c.red);
    EXPECT_EQ(seen[1], c.green);
    EXPECT_EQ(seen[2], c.blue);
    EXPECT_EQ(spot, c.spots);
  }
}

// Without jitter a cell's centre is its feature point: F1 = 0 there, and
// threshold 0.5 gives N = J = the spot's full value.
TEST(TexGraniteTest, NoJitterAtACellCentre) {
  Settings s;
  s.randomness = 0, s.density = 1.5f, s.creases = false;
  StandaloneRig rig;
  rig.texture("TexGranite", paramsOf(s));
  rig.begin();
  const float size = 0.2f * s.cellSize;
  const Vector centre(0.5f * size, 0.5f * size, 0.5f * size);
  const float q = TUtils::cellFourthUniform(TUtils::cellFeaturePoint(0, 0, 0, 0).id);
  const float J = (q - 0.75f) * 2 * s.spottyness + 1;
  const AColor got = rig.colorAtPoint(centre);
  EXPECT_NEAR(got.color.r + got.color.g + got.color.b, std::clamp(J, 0.0f, 1.0f), 1e-5f);
}

// The bump: the forward differences of the intensity over the footprint's
// steps, neither negated nor scaled (the 3D difference bump).
TEST(TexGraniteTest, BumpFromDifferences) {
  StandaloneRig rig;
  rig.texture("TexGranite", {{"use_3d_mapping", B(false)}});
  rig.begin();
  const float du = 0.004f, dv = 0.003f;
  int nonZero = 0;
  for (int i = 0; i < 50; i++) {
    const float u = 0.0131f * float(i), v = 0.0077f * float(i);
    auto intensity = [&](float x, float y) { return rig.intensity(x, y); };
    const float i0 = intensity(u, v);
    const Vector bump = rig.self->color()->getTexBump(rig.at(u, v, du, dv));
    SCOPED_TRACE(i);
    EXPECT_NEAR(bump.x, (intensity(u + du, v) - i0) / du, 2e-3f);
    EXPECT_NEAR(bump.y, (intensity(u, v + dv) - i0) / dv, 2e-3f);
    nonZero += bump.x != 0;
  }
  EXPECT_GT(nonZero, 5);
}

TEST(TexGraniteTest, Bounds) {
  StandaloneRig rig;
  rig.texture("TexGranite", {{"color2_tex", AC(0.1f, 2, 0.3f, 0.5f)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0.5f));
  expectColor(hi, AColor(0.627f, 2, 0.823f, 1));
}

TEST(TexGraniteTest, NumbersThatAreNotFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* param;
    const char* warning;
  };
  const Case cases[] = {{"cell_size", "TexGranite \"probe\": cell_size is not a finite number; 0.15 is used\n"},
                        {"threshold", "TexGranite \"probe\": threshold is not a finite number; 0.5 is used\n"},
                        {"randomness", "TexGranite \"probe\": randomness is not a finite number; 1 is used\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    StandaloneRig rig, plain;
    rig.texture("TexGranite", {{c.param, F(nan)}});
    plain.texture("TexGranite");
    rig.begin();
    plain.begin();
    for (int i = 0; i < 20; i++) {
      const Vector p(0.11f * float(i), 0.05f * float(i), 0.3f);
      expectColor(rig.colorAtPoint(p), plain.colorAtPoint(p));
    }
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
  }
}

}  // namespace
