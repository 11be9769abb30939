// TexCellular through the built library: its descriptors and paramdump's
// listing; `components` against the brute-force reference at random points
// of several sizes, densities and spreads; each type's colour from the
// reference's distances (types outside 0..4 the centre colour, chess cells
// by the nearest point's parity); a feature point's own colour; the ramp
// with equal thresholds; fractal octaves of 1, 1.5 and 3 iterations against
// the distances at the scaled points; `components` unmoved by the UVW
// generator and the placement; densities below 0.05 drawing one pattern;
// the bump against differences of the colour; the bounds; numbers that are
// not finite or too many iterations; texprobe on `components`.
#include "platform/testing/TexProbeTable.h"
#include "textures/standalone/cellular/tests/CellularReference.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <cmath>
#include <limits>
#include <random>

using namespace textest;
using celltest::bruteCellular;
using celltest::CellularRef;

namespace {

const AColor centre(0.9f, 0.2f, 0.1f, 1), edge(0.1f, 0.8f, 0.3f, 0.5f), bg(0.05f, 0.1f, 0.7f, 1);

Params withColours(Params p) {
  p.push_back({"center_color", colorValue(centre)});
  p.push_back({"edge_color", colorValue(edge)});
  p.push_back({"bg_color", colorValue(bg)});
  return p;
}

Vector componentsAt(StandaloneRig& rig, const Vector& p) {
  return rig.self->output<TextureVectorInterface>("components")->getTexVector(rig.atPoint(p));
}

// a (1 - w) + b w on all four channels.
AColor blend(const AColor& a, const AColor& b, double w) {
  const float v = float(w), u = float(1 - w);
  return AColor(a.color * u + b.color * v, a.alpha * u + b.alpha * v);
}

AColor rampOf(double v, float low, float middle, float high) {
  if (v < low) return centre;
  if (v < middle) return blend(centre, edge, (v - low) / (middle - low));
  if (v < high) return blend(edge, bg, (v - middle) / (high - middle));
  return bg;
}

TEST(TexCellularLibrary, DescribesItsOneClass) {
  expectOneClassLibrary("TexCellular", "Cellular texture plugin for Tesk", 200711050);
  expectParamdumpListing(
      "TexCellular",
      mappedListing(true, false,
                    {"center_color: acolor texture", "edge_color: acolor texture", "bg_color: acolor texture",
                     "size: float = 0.2", "spread: float = 0.5", "density: float = 0.25",
                     "type: integer = 0, 0 = dots; 1 = chips; 2 = cells; 3 = chess cells; 4 = plasma",
                     "low: float = 0, Low threshold (for the bg color)",
                     "middle: float = 0.5, Middle threshold (for the edge color)",
                     "high: float = 1, High threshold (for the center color)", "fractal: bool = false",
                     "fractal_iterations: float = 3, The number of fractal iterations",
                     "fractal_roughness: float = 0, The fractal roughness (0.0f is very rough; 1.0 is smooth - "
                     "i.e. no fractal)",
                     "components: output vector texture, Outputs (F(1), F(2), F(3)) (the distances to the three "
                     "closest points in the cellular context) as a Vector"}));
  // The vector part is the object's own EXT_TEXTURE_VECTOR.
  StandaloneRig rig;
  rig.texture("TexCellular");
  EXPECT_EQ(rig.self->plugin->getInterface(EXT_TEXTURE_VECTOR),
            static_cast<PluginInterface*>(rig.self->output<TextureVectorInterface>("components")));
}

TEST(TexCellularTest, ComponentsEqualBruteForce) {
  struct Case {
    float size, density, spread;
  };
  const Case cases[] = {{0.2f, 0.25f, 0.5f}, {0.37f, 5, 2}, {0.1f, 50, 0}, {1, 0.5f, 1}, {0.05f, 1.2f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << c.size << " density " << c.density << " spread " << c.spread);
    StandaloneRig rig;
    rig.texture("TexCellular", {{"size", F(c.size)}, {"density", F(c.density)}, {"spread", F(c.spread)}});
    rig.begin();
    std::mt19937 rng(117);
    std::uniform_real_distribution<float> at(-3, 3);
    int compared = 0;
    for (int i = 0; i < 1500; i++) {
      const Vector p(at(rng), at(rng), at(rng));
      const CellularRef r = bruteCellular(p, c.size, c.density, c.spread);
      if (!r.exact()) continue;
      compared++;
      const Vector v = componentsAt(rig, p);
      ASSERT_EQ(v.x, float(r.F[0])) << i;
      ASSERT_EQ(v.y, float(r.F[1])) << i;
      ASSERT_EQ(v.z, float(r.F[2])) << i;
    }
    EXPECT_GT(compared, 500);
  }
}

// Each type's colour from the reference's distances, at random points.
TEST(TexCellularTest, TypesFromTheDistances) {
  const float size = 0.3f;
  struct Case {
    const char* label;
    int type;
    float density;
  };
  const Case cases[] = {{"dots", 0, 3},   {"chips", 1, 3},  {"cells", 2, 3},     {"chess cells", 3, 3},
                        {"chess cells, sparse", 3, 0.6f}, {"plasma", 4, 3}, {"type 5", 5, 3}, {"type -1", -1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexCellular", withColours({{"size", F(size)}, {"density", F(c.density)}, {"type", I(c.type)},
                                            {"low", F(0.1)}, {"middle", F(0.6)}, {"high", F(1.5)}}));
    rig.begin();
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> at(-2, 2);
    int flat = 0;
    for (int i = 0; i < 400; i++) {
      const Vector p(at(rng), at(rng), at(rng));
      const CellularRef r = bruteCellular(p, size, c.density, 0.5f);
      if (!r.exact()) continue;
      const double d = r.F[1] - r.F[0];
      AColor e;
      switch (c.type) {
        case 0: e = rampOf(r.F[0], 0.1f, 0.6f, 1.5f); break;
        case 1: e = rampOf(1 - 2 * d, 0.1f, 0.6f, 1.5f); break;
        case 2: e = d < 1 ? blend(centre, edge, d) : bg; break;
        case 3: {
          const AColor& side = r.id0 == 0 ? bg : edge;
          e = d < 1 ? blend(centre, side, d) : side;
          flat += d >= 1;
          break;
        }
        case 4: e = r.F[0] * r.F[1] < 1 ? blend(bg, centre, r.F[0] * r.F[1]) : centre; break;
        default: e = centre;
      }
      SCOPED_TRACE(i);
      expectColor(rig.colorAtPoint(p), e, 2e-6f);
    }
    if (c.density < 1) EXPECT_GT(flat, 20) << "points inside a chess cell, its colour flat";
  }
}

// A point of the pattern (cell units of size 0.5 are exact in floats): F1
// is 0 there, so dots give the centre colour for a low of 0 or more.
TEST(TexCellularTest, AFeaturePointIsCentreColoured) {
  using namespace TUtils;
  // The first cell along x that holds a point at density 1 (n >= 1 when
  // its first uniform exceeds T[1] = 2 / e).
  int X = 0;
  while (cellUniform(cellRandomStep(cellSeed(X, 2, 1))) <= 2 * std::exp(-1.0)) X++;
  const uint32_t seed = cellRandomStep(cellSeed(X, 2, 1));
  const uint32_t a = cellRandomStep(seed), b = cellRandomStep(a), c = cellRandomStep(b);
  const Vector point(float(X + cellUniform(a)), float(2 + cellUniform(b)), float(1 + cellUniform(c)));
  for (float low : {0.0f, 0.3f}) {
    SCOPED_TRACE(low);
    StandaloneRig rig;
    rig.texture("TexCellular", withColours({{"size", F(0.5)}, {"density", F(1)}, {"low", F(low)}}));
    rig.begin();
    const Vector at = point * 0.5f;
    EXPECT_EQ(componentsAt(rig, at).x, 0.0f);
    expectColor(rig.colorAtPoint(at), centre);
  }
}

// low = middle or middle = high: that step has no width and the ramp
// jumps to its upper colour there.
TEST(TexCellularTest, RampWithEqualThresholds) {
  struct Case {
    const char* label;
    float low, middle, high;
  };
  const Case cases[] = {{"low = middle", 0.4f, 0.4f, 1.2f}, {"middle = high", 0.1f, 0.7f, 0.7f},
                        {"all three equal", 0.5f, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexCellular", withColours({{"density", F(2)}, {"low", F(c.low)}, {"middle", F(c.middle)},
                                            {"high", F(c.high)}}));
    rig.begin();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-1, 1);
    for (int i = 0; i < 300; i++) {
      const Vector p(at(rng), at(rng), at(rng));
      const AColor got = rig.colorAtPoint(p);
      for (float x : {got.color.r, got.color.g, got.color.b, got.alpha}) ASSERT_TRUE(std::isfinite(x)) << i;
      expectColor(got, rampOf(componentsAt(rig, p).x, c.low, c.middle, c.high), 2e-6f);
    }
  }
}

// Dots and chips with fractal octaves: v, or d = F2 - F1, plus each
// octave's value at the point scaled by 2^k over 2^k (roughness 0), the
// fraction of an iteration weighting the last octave of dots only. The
// ramp is linear up to `middle` = 50 (high 100), so the centre's red 1
// falling to the edge's 0 reads v back as 50 (1 - red).
TEST(TexCellularTest, FractalOctaves) {
  struct Case {
    const char* label;
    int type;
    float iterations;
  };
  const Case cases[] = {{"dots, 1", 0, 1},   {"dots, 1.5", 0, 1.5f}, {"dots, 3", 0, 3},
                        {"chips, 1", 1, 1},  {"chips, 1.5", 1, 1.5f}, {"chips, 3", 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig;
    rig.texture("TexCellular", {{"density", F(2)},
                                {"type", I(c.type)},
                                {"fractal", B(true)},
                                {"fractal_iterations", F(c.iterations)},
                                {"low", F(-100)},
                                {"middle", F(50)},
                                {"high", F(100)},
                                {"center_color", AC(1, 1, 1, 1)},
                                {"edge_color", AC(0, 0, 0, 1)}});
    rig.begin();
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> at(-1, 1);
    for (int i = 0; i < 100; i++) {
      const Vector p(at(rng), at(rng), at(rng));
      auto value = [&](float s) {
        const Vector f = componentsAt(rig, p * s);
        return c.type == 0 ? double(f.x) : double(f.y) - f.x;
      };
      double acc = value(1);
      const float rest = c.iterations - 1;
      if (rest >= 1) acc += value(2) / 2, acc += rest >= 2 ? value(4) / 4 : 0;
      const float frac = rest - std::floor(rest);
      if (frac > 0) acc += (c.type == 0 ? frac : 1) * value(rest >= 1 ? 4 : 2) / (rest >= 1 ? 4 : 2);
      // The ramp of the dots reads v; the chips' reads 1 - 2 d (low -100).
      const double v = c.type == 0 ? acc : 1 - 2 * acc;
      ASSERT_LT(v, 50);
      const double expected = v < -100 ? 1 : 1 - (v + 100) / 150;
      SCOPED_TRACE(i);
      EXPECT_NEAR(rig.colorAtPoint(p).color.r, expected, 1e-5);
    }
  }
}

TEST(TexCellularTest, ComponentsFollowTheHitNotTheMapping) {
  Transform scale;
  scale.m = Matrix(Vector(3, 0, 0), Vector(0, 0.5f, 0), Vector(0, 0, 2));
  scale.offs = Vector(0.7f, -0.2f, 0.1f);
  StandaloneRig plain, moved;
  plain.texture("TexCellular", {{"density", F(2)}});
  moved.texture(standaloneLibrary("TexCellular"), "TexCellular",
                {{"density", F(2)},
                 {"use_3d_mapping", B(false)},
                 {"placement_type", I(2)},
                 {"u", F(0.1)},
                 {"w", F(0.5)}},
                {{"uvw_transform", XF(scale)}});
  plain.begin();
  moved.begin();
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> at(0, 1);
  int colourDiffers = 0;
  for (int i = 0; i < 200; i++) {
    const Vector p(at(rng), at(rng), 0);
    const Vector a = componentsAt(plain, p), b = componentsAt(moved, p);
    ASSERT_EQ(a.x, b.x) << i;
    ASSERT_EQ(a.y, b.y) << i;
    ASSERT_EQ(a.z, b.z) << i;
    colourDiffers += plain.colorAtPoint(p).color.r != moved.colorAtPoint(p).color.r;
  }
  EXPECT_GT(colourDiffers, 50) << "the colour does follow the mapping";
}

TEST(TexCellularTest, DensitiesBelow005DrawOnePattern) {
  StandaloneRig at005;
  at005.texture("TexCellular", {{"density", F(0.049)}, {"size", F(0.02)}});
  at005.begin();
  for (float d : {2e-6f, 0.01f}) {
    SCOPED_TRACE(d);
    StandaloneRig rig;
    rig.texture("TexCellular", {{"density", F(d)}, {"size", F(0.02)}});
    rig.begin();
    for (int i = 0; i < 200; i++) {
      const Vector p(0.013f * float(i), 0.007f * float(i), 0.2f);
      ASSERT_EQ(componentsAt(rig, p).x, componentsAt(at005, p).x) << i;
    }
  }
  // At or below 1e-6 every cell is empty: the unfound distances, doubled.
  StandaloneRig empty;
  empty.texture("TexCellular", {{"density", F(1e-6)}});
  empty.begin();
  const Vector v = componentsAt(empty, Vector(0.3f, 0.4f, 0.5f));
  EXPECT_EQ(v.x, float(2e97));
  EXPECT_TRUE(std::isinf(v.y)) << "1e98 and 1e99 overflow a float";
}

// The bump: minus the forward differences of the intensity over the
// footprint's steps, times half the size.
TEST(TexCellularTest, BumpFromDifferences) {
  StandaloneRig rig;
  rig.texture("TexCellular", {{"density", F(3)}, {"size", F(0.4)}});
  rig.begin();
  const float du = 0.01f, dv = 0.02f;
  int nonZero = 0;
  for (int i = 0; i < 50; i++) {
    const float u = 0.031f * float(i), v = 0.017f * float(i);
    auto intensity = [&](float x, float y) { return rig.intensity(x, y); };
    const float i0 = intensity(u, v);
    const Vector bump = rig.self->color()->getTexBump(rig.at(u, v, du, dv));
    SCOPED_TRACE(i);
    EXPECT_NEAR(bump.x, -(intensity(u + du, v) - i0) / du * 0.2f, 1e-4f);
    EXPECT_NEAR(bump.y, -(intensity(u, v + dv) - i0) / dv * 0.2f, 1e-4f);
    nonZero += bump.x != 0;
  }
  EXPECT_GT(nonZero, 5);
}

TEST(TexCellularTest, Bounds) {
  StandaloneRig rig;
  rig.texture("TexCellular", {{"edge_color", AC(2, -1, 0.5f, 0.25f)}});
  rig.begin();
  AColor lo, hi;
  rig.bounds(lo, hi);
  expectColor(lo, AColor(0, -1, 0, 0.25f));
  expectColor(hi, AColor(2, 1, 1, 1));
  expectSweepWithinBounds(rig, 2000, 2, 11);
  Vector vlo, vhi;
  rig.self->output<TextureVectorInterface>("components")->getTexVectorBounds(vlo, vhi);
  EXPECT_EQ(vlo, Vector(0, 0, 0));
  EXPECT_EQ(vhi, Vector(1e18f, 1e18f, 1e18f));
}

TEST(TexCellularTest, NumbersThatAreNotFiniteAndTooManyIterations) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    Params params;
    Params same;  // the parameters it must draw as
    const char* warning;
  };
  const Case cases[] = {
      {"size", {{"size", F(nan)}}, {}, "TexCellular \"probe\": size is not a finite number; 0.2 is used\n"},
      {"density", {{"density", F(INFINITY)}}, {}, "TexCellular \"probe\": density is not a finite number; 0.25 is used\n"},
      {"high", {{"high", F(nan)}}, {}, "TexCellular \"probe\": high is not a finite number; 1 is used\n"},
      {"fractal_iterations",
       {{"fractal", B(true)}, {"fractal_roughness", F(1)}, {"fractal_iterations", F(1e9)}},
       {{"fractal", B(true)}, {"fractal_roughness", F(1)}, {"fractal_iterations", F(100)}},
       "TexCellular \"probe\": fractal_iterations 1e+09 is more than 100; 100 is used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StandaloneRig rig, plain;
    rig.texture("TexCellular", c.params);
    plain.texture("TexCellular", c.same);
    rig.begin();
    plain.begin();
    for (int i = 0; i < 20; i++) {
      const Vector p(0.11f * float(i), 0.05f * float(i), 0.3f);
      expectColor(rig.colorAtPoint(p), plain.colorAtPoint(p));
    }
    ASSERT_EQ(rig.log.warnings.size(), 1u);
    EXPECT_EQ(rig.log.warnings[0], c.warning);
    // One warning a frame.
    rig.frame();
    rig.colorAtPoint(Vector(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(rig.log.warnings.size(), 2u);
  }
}

// texprobe prints `components` as a vector and the colour of a type out of
// range as the centre colour.
TEST(TexCellularProbe, ComponentsAndColours) {
  const CellularRef r = bruteCellular(Vector(0.5f, 0.5f, 0), 0.2f, 2, 0.5f);
  ASSERT_TRUE(r.exact());
  runProbeTable({
      {"components", R"({"type": "TexCellular", "name": "cell", "params": {"density": 2}})", "cell::components",
       {float(r.F[0]), float(r.F[1]), float(r.F[2])}},
      {"type 7: the centre colour",
       R"({"type": "TexCellular", "name": "cell", "params": {"type": 7, "center_color": [0.25, 0.5, 0.75, 1]}})",
       "cell", {0.25, 0.5, 0.75, 1}},
  });
}

}  // namespace
