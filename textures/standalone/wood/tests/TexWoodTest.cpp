// TexWood through the built library: its descriptors and paramdump's
// listing; the ring colour against the closed-form table of randomness 0
// (the default 200 rings, a radius beyond the last entry, a short table),
// with and without the displacement of the framework's Perlin noise (the
// default 4 octaves); the cases that switch the displacement off (ratio
// 0.99999, no octave); the grain dots against a brute-force nearest grain
// point, and no grain texture evaluated at a contrast of 1e-5; one pattern
// over frames and objects; layer sizes of no rings or too many, too many
// octaves and numbers that are not finite, each said once; the bounds.
#include "platform/testing/TestTexture.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/standalone/cellnoise/CellNoise.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace textest;
using TUtils::Testing::TestTexture;

namespace {

const AColor filler(0.9f, 0.7f, 0.5f, 1), vein(0.2f, 0.1f, 0.05f, 0.5f), grainColour(0, 0, 1, 1);

struct Settings {
  float layer = 0.05f, age = 20, spread = 0.25f, centerU = 0.5f, centerV = -0.5f;
  float amplitudeX = 0, amplitudeY = 0, ratio = 0.35f, depthMin = 0, depthMax = 8;
  Vector ripples{1, 1, 1};
};

Params paramsOf(const Settings& s) {
  return {{"layer_size", F(s.layer)},       {"randomness", F(0)},
          {"age", F(s.age)},                {"vein_spread", F(s.spread)},
          {"center_u", F(s.centerU)},       {"center_v", F(s.centerV)},
          {"amplitude_x", F(s.amplitudeX)}, {"amplitude_y", F(s.amplitudeY)},
          {"ratio", F(s.ratio)},            {"depth_min", F(s.depthMin)},
          {"depth_max", F(s.depthMax)},     {"ripples_x", F(s.ripples.x)},
          {"ripples_y", F(s.ripples.y)},    {"ripples_z", F(s.ripples.z)},
          {"grain_contr", F(0)},            {"filler_color_tex", colorValue(filler)},
          {"vein_color_tex", colorValue(vein)}};
}

// The table of randomness 0 in closed form.
std::vector<double> closedTable(const Settings& s) {
  const int n = int(std::floor(10.0f / s.layer));
  const double L = s.layer, a = L - 0.5 - 0.5 / (8.0 * s.age), b = L * L * (double(s.age) + 1);
  std::vector<double> t(static_cast<size_t>(n));
  for (int i = 0; i < n; i++) t[size_t(i)] = (i + 1) * a + b * i * (i + 1) / 2.0;
  return t;
}

// The displacement at (u, v) from the framework's noise: 4 octaves of
// doubling frequency and equal weight by default.
double displacementAt(const Settings& s, float u, float v) {
  if (!((s.amplitudeX > 1e-5f || s.amplitudeY > 1e-5f) && s.ratio < 0.99999f)) return 0;
  const int octaves = int(std::trunc((s.depthMin + s.depthMax) * 0.5));
  if (octaves <= 0) return 0;
  static const TUtils::PerlinNoise perlin;
  static const TUtils::NoiseParams unit(1);
  const float px = s.ripples.x * u, py = s.ripples.y * v, pz = s.ripples.z * 0;
  double sum = 0;
  for (int k = 0; k < octaves; k++) {
    const double g = std::ldexp(1.0, k);
    sum += perlin.noise(unit, float(g * px), float(g * py), float(g * pz));
  }
  return (1 - s.ratio) * 0.5 * (sum / octaves + 1);
}

// The ring colour at (u, v); false near a ring's border, where the table's
// rounding may pick either ring.
bool ringColour(const Settings& s, const std::vector<double>& t, float u, float v, AColor& out) {
  const double d = displacementAt(s, u, v);
  const double X = s.amplitudeX * d + u, Y = s.amplitudeY * d + v;
  const double fx = X - std::floor(X), fy = Y - std::floor(Y);
  const double r = std::hypot(s.centerU - fx, s.centerV - fy);
  const size_t n = t.size();
  double m = 1;
  for (double e : t)
    if (std::fabs(r - e) < 1e-4 * std::max(1.0, r)) return false;
  if (n >= 2) {
    const double E = t[n - 2];
    if (r >= E) {
      m = (r - E) / (t[n - 1] - E);
    } else {
      double prev = 0;
      for (size_t i = 0; i < n; i++) {
        if (r >= prev && t[i] > r) {
          m = (r - prev) / (t[i] - prev);
          break;
        }
        prev = t[i];
      }
    }
  }
  const double w = s.spread / (2 * m + s.spread);
  out = AColor(vein.color * float(w) + filler.color * float(1 - w), vein.alpha * float(w) + filler.alpha * float(1 - w));
  return true;
}

TEST(TexWoodLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexWood", "Wood texture plugin for Tesk", 200711300);
  expectParamdumpListing(
      "TexWood", mapped3dListing({"filler_color_tex: acolor texture", "vein_color_tex: acolor texture",
                                  "vein_spread: float = 0.25", "layer_size: float = 0.05", "randomness: float = 0.5",
                                  "age: float = 20", "grain_color_tex: acolor texture", "grain_contr: float = 0.5",
                                  "grain_spacing: float = 0.01", "center_u: float = 0.5", "center_v: float = -0.5",
                                  "amplitude_x: float = 0", "amplitude_y: float = 0", "ratio: float = 0.35",
                                  "ripples_x: float = 1", "ripples_y: float = 1", "ripples_z: float = 1",
                                  "depth_min: float = 0", "depth_max: float = 8"}));
}

TEST(TexWoodTest, RingsAgainstTheClosedTable) {
  struct Case {
    const char* label;
    Settings s;
    double minM;  // the smallest ring position the points must reach
  };
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"defaults: 200 rings", Settings(), 0},
      {"beyond the last of 200 entries (m > 1)", with([](Settings& s) { s.centerV = -960; }), 1.2},
      {"ten steps of 0.5625: r beyond the last entry", with([](Settings& s) { s.layer = 1, s.age = -1, s.centerV = -6; }),
       1.2},
      {"ten steps of 0.5625: inside the table", with([](Settings& s) { s.layer = 1, s.age = -1, s.centerV = -2; }), 0},
      {"displaced, 4 octaves", with([](Settings& s) { s.amplitudeX = 0.7f, s.amplitudeY = 0.3f; }), 0},
      {"displaced, rippled, 2 octaves",
       with([](Settings& s) {
         s.amplitudeX = 0.4f, s.amplitudeY = 1.1f, s.depthMax = 4, s.ripples = Vector(3, 0.5f, 2), s.ratio = 0.1f;
       }),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::vector<double> t = closedTable(c.s);
    StandaloneRig rig;
    rig.texture("TexWood", paramsOf(c.s));
    rig.begin();
    std::mt19937 rng(134);
    std::uniform_real_distribution<float> at(-1.5f, 1.5f);
    int compared = 0;
    for (int i = 0; i < 400; i++) {
      const float u = at(rng), v = at(rng);
      AColor e;
      if (!ringColour(c.s, t, u, v, e)) continue;
      compared++;
      SCOPED_TRACE(i);
      expectColor(rig.color(u, v), e, 1e-4f);
    }
    EXPECT_GT(compared, 300);
    if (c.minM > 0) {
      // Beyond the last entry the vein weight falls below that of m = 1.
      const double w1 = c.s.spread / (2 + c.s.spread);
      const float r = rig.color(0.5f, 0.1f).color.r;
      EXPECT_GT(r, vein.color.r * w1 + filler.color.r * (1 - w1) + 1e-3);
    }
  }
}

// Cases that must draw as the plain rings.
TEST(TexWoodTest, DisplacementSwitchedOff) {
  struct Case {
    const char* label;
    Params extra;
  };
  const Case cases[] = {
      {"ratio 0.99999", {{"amplitude_x", F(1)}, {"ratio", F(0.99999)}}},
      {"ratio 2", {{"amplitude_y", F(1)}, {"ratio", F(2)}}},
      {"no octave (depths 0 and 1)", {{"amplitude_x", F(1)}, {"depth_min", F(0)}, {"depth_max", F(1)}}},
      {"a negative octave count", {{"amplitude_x", F(1)}, {"depth_min", F(-10)}, {"depth_max", F(0)}}},
      {"amplitudes of 1e-5", {{"amplitude_x", F(1e-5)}, {"amplitude_y", F(1e-5)}}},
  };
  StandaloneRig plain;
  plain.texture("TexWood", paramsOf(Settings()));
  plain.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Params params = paramsOf(Settings());
    for (const auto& p : c.extra) params.push_back(p);
    StandaloneRig rig;
    rig.texture("TexWood", params);
    rig.begin();
    for (int i = 0; i < 50; i++) {
      const float u = 0.037f * float(i), v = 0.021f * float(i);
      SCOPED_TRACE(i);
      expectColor(rig.color(u, v), plain.color(u, v), 0);
    }
  }
}

// The grain: over one flat colour (filler = vein) the blue of the grain
// colour is the dot's weight w = (1 - sqrt(F1 / R^2)) contrast, F1 the
// squared distance to the nearest grain point (a brute force over 7 x 7
// cells of the grain lattice), R = 0.004 / spacing.
TEST(TexWoodTest, GrainDots) {
  struct Case {
    float spacing, contrast;
  };
  const Case cases[] = {{0.01f, 0.5f}, {0.02f, 1}, {0.001f, 0.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spacing " << c.spacing << " contrast " << c.contrast);
    StandaloneRig rig;
    rig.texture("TexWood", {{"grain_spacing", F(c.spacing)},
                            {"grain_contr", F(c.contrast)},
                            {"filler_color_tex", AC(1, 0, 0, 1)},
                            {"vein_color_tex", AC(1, 0, 0, 1)},
                            {"grain_color_tex", colorValue(grainColour)}});
    rig.begin();
    const float s = std::max(0.004f, c.spacing), R2 = (0.004f / s) * (0.004f / s);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> at(0, 1);
    int dots = 0;
    for (int i = 0; i < 3000; i++) {
      const float u = at(rng), v = at(rng);
      const float gx = u / s, gy = v / s;
      const int bx = TUtils::cellFloor(gx), by = TUtils::cellFloor(gy);
      float F1 = 1e10f;
      for (int dx = -3; dx <= 3; dx++)
        for (int dy = -3; dy <= 3; dy++) {
          const uint32_t r1 = TUtils::cellRandomStep(TUtils::cellSeed(bx + dx, by + dy, 0));
          const uint32_t r2 = TUtils::cellRandomStep(r1);
          const float px = float(bx + dx) + float(TUtils::cellUniform(r1)), py = float(by + dy) + float(TUtils::cellUniform(r2));
          F1 = std::min(F1, (gx - px) * (gx - px) + (gy - py) * (gy - py));
        }
      const float w = R2 > F1 ? (1 - std::sqrt(F1 / R2)) * c.contrast : 0;
      dots += w > 0;
      SCOPED_TRACE(i);
      EXPECT_NEAR(rig.color(u, v).color.b, w, 1e-5f);
    }
    EXPECT_GT(dots, 30);
  }
}

TEST(TexWoodTest, GrainTextureOnlyAboveItsContrast) {
  struct Case {
    float contrast;
    bool evaluated;
  };
  const Case cases[] = {{1e-5f, false}, {0, false}, {-1, false}, {2e-5f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contrast);
    TestTexture grain(AColor(0, 0, 1, 1));
    StandaloneRig rig;
    rig.texture("TexWood", {{"grain_contr", F(c.contrast)}, {"grain_color_tex", P(&grain)}});
    rig.begin();
    for (int i = 0; i < 10; i++) rig.color(0.1f * float(i), 0.3f);
    EXPECT_EQ(grain.evaluations, c.evaluated ? 10 : 0);
  }
}

// The table depends on the parameters only: frames and objects agree.
TEST(TexWoodTest, OnePatternOverFramesAndObjects) {
  const Params params = {{"amplitude_x", F(0.3)}, {"randomness", F(0.8)}};
  StandaloneRig a, b;
  a.texture("TexWood", params);
  b.texture("TexWood", params);
  a.begin();
  b.begin();
  std::vector<AColor> first;
  for (int i = 0; i < 100; i++) first.push_back(a.color(0.013f * float(i), 0.029f * float(i)));
  a.end();
  a.begin();
  a.frame();
  for (int i = 0; i < 100; i++) {
    SCOPED_TRACE(i);
    expectColor(a.color(0.013f * float(i), 0.029f * float(i)), first[size_t(i)], 0);
    expectColor(b.color(0.013f * float(i), 0.029f * float(i)), first[size_t(i)], 0);
  }
}

TEST(TexWoodTest, BadNumbersAreSaidOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    Params params;
    Params same;  // the parameters it must draw as (none: flat, m = 1)
    const char* warning;
  };
  const Case cases[] = {
      {"layer_size 0: no rings", {{"layer_size", F(0)}}, {{"layer_size", F(20)}},
       "TexWood \"probe\": layer_size 0 gives no rings\n"},
      {"layer_size -1: no rings", {{"layer_size", F(-1)}}, {{"layer_size", F(20)}},
       "TexWood \"probe\": layer_size -1 gives no rings\n"},
      {"layer_size 1e-6: 100000 rings", {{"layer_size", F(1e-6)}}, {{"layer_size", F(1e-4)}},
       "TexWood \"probe\": layer_size 1e-06 asks for 1e+07 rings; 100000 are used\n"},
      {"2000 octaves",
       {{"amplitude_x", F(0.5)}, {"depth_max", F(4000)}},
       {{"amplitude_x", F(0.5)}, {"depth_max", F(200)}},
       "TexWood \"probe\": the octave count (depth_min + depth_max) / 2 = 2000 is more than 100; 100 is used\n"},
      {"age", {{"age", F(nan)}}, {}, "TexWood \"probe\": age is not a finite number; 20 is used\n"},
      {"center_v", {{"center_v", F(-INFINITY)}}, {}, "TexWood \"probe\": center_v is not a finite number; -0.5 is used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig, plain;
    rig.texture("TexWood", c.params);
    plain.texture("TexWood", c.same);
    rig.begin();
    plain.begin();
    for (int i = 0; i < 30; i++) {
      const float u = 0.031f * float(i), v = 0.017f * float(i);
      SCOPED_TRACE(i);
      expectColor(rig.color(u, v), plain.color(u, v), 0);
    }
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
  }
}

TEST(TexWoodTest, Bounds) {
  StandaloneRig rig;
  rig.texture("TexWood", {{"grain_contr", F(2)}, {"vein_color_tex", AC(0.1f, 0.9f, 0.3f, 0.5f)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  // Filler (0.82, 0.62, 0.47, 1), the vein, twice the grain (0.11, 0.03, 0, 1).
  expectColor(lo, AColor(0.1f, 0.06f, 0, 0.5f));
  expectColor(hi, AColor(0.82f, 0.9f, 0.47f, 2));
}

}  // namespace
