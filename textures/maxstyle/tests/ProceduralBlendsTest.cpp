// The five procedural blends and the swirl through texprobe against their
// formulas over the framework's own noiseMap: TexSplat's octaves, its ends and
// its zero-width step; TexStucco's threshold, footprint, zero size and
// zero-width step; TexSmoke's octave cap and phase offsets; TexSpeckle's
// clamped colour and unclamped gradient samples; TexMarbleMax's bands; the
// gradient factor of each class (the bump through the box generator with a
// footprint (d, 0, 0)); TexSwirl's twist, contrast, amount, alpha, bounds
// and bump.
#include "textures/maxstyle/tests/ProceduralProbe.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

using namespace textest;

namespace {

ReferenceNoise noiseMap;

// Nine significant digits bring a float back unchanged through the JSON. The threshold cases rely
// on it: they need a threshold exactly equal to the noise value, or one float step below it.
std::string exact(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// Widens the noise by 1.65, cuts it at -1 and 1 and maps it to [0, 1]: 0.5 becomes 0.825 and then
// 0.9125, and anything beyond about 0.606 in size ends at 0 or 1.
float stretched(float n) {
  const float v = std::min(1.0f, std::max(-1.0f, 1.65f * n));
  return 0.5f * v + 0.5f;
}

// The blend amounts, by the formulas of each map.
float splat(const Vector& p, float size, float threshold, float smoothing, int iterations) {
  if (iterations < 1) return 0;
  // The product of the octaves' steps. A single octave below its band makes it 0 and the blend 1;
  // the blend is 0 only where every octave lies above.
  float m = 1;
  for (int k = 0; k < iterations; k++) {
    const float v = stretched(noiseMap(p * float(1 << k), 1 / size));
    const float lo = threshold - smoothing, hi = threshold + smoothing;
    // -1 marks a value inside the band, which the next block replaces by a smoothstep.
    float s = v < lo ? 0.0f : (v > hi ? 1.0f : -1.0f);
    if (s < 0) {
      // With threshold 0.2 and smoothing 0.02, v = 0.21 gives t = 0.03 / 0.04 = 0.75 and s =
      // 0.84375. With smoothing 0 and v at the threshold this would be 0 / 0, so the case for it
      // states its expected value instead of calling splat.
      const float t = (v - lo) / (hi - lo);
      s = t * t * (3 - 2 * t);
    }
    m *= s;
  }
  return 1 - m;
}
// Maps noise in [-1, 1] to [0.1, 0.9], which is why a threshold of 1 lets nothing through.
float stuccoV(const Vector& p, float size) { return 0.4f * noiseMap(p, 1 / size) + 0.5f; }
float stucco(const Vector& p, float size, float threshold, float thickness, float width) {
  const float v = stuccoV(p, size);
  if (threshold > v) return 0;
  // The width of the transition: the thickness plus half the footprint in units of size. It must
  // not be 0 when v equals the threshold (0 / 0); the zero-width cases therefore give constants.
  // Above the threshold a zero width yields infinity and so 1.
  const float t = (v - threshold) / (0.5f * width / size + thickness);
  if (t >= 1) return 1;
  // Two parabolas joined by a line. The pieces meet in value (0.125 at t = 0.2, 0.875 at t = 0.8)
  // and in slope (1.25), so changing one factor alone would break the curve.
  if (t < 0.2f) return 3.125f * t * t;
  if (t < 0.8f) return 0.625f * (2 * t - 0.2f);
  return 1 - 3.125f * (1 - t) * (1 - t);
}
// A sum of |noise| octaves, each at twice the frequency and half the weight of the one before, and
// each moved by its own random offset. The offsets grow with s: a phase of 0.7 scales them by 0.7,
// 1.68, 4.032 and so on.
float smoke(const Vector& uvw, float size, float phase, float exponent, int iterations) {
  TUtils::TexRandom r(1);
  Vector q = uvw * (1 / size);
  float sum = 0, a = 1, s = phase;
  for (int k = 0; k < iterations; k++, a *= 2, s *= 2.4f, q = q * 2.0f) {
    // Drawn in x, y, z order for each octave, even at phase 0, where the factor s cancels them.
    // The seed 1 and this order fix which offset an octave gets.
    const float x = r.get(), y = r.get(), z = r.get();
    sum += std::fabs(noiseMap(Vector(2 * x - 1, 2 * y - 1, 2 * z - 1) * s + q)) / a;
  }
  // The sum is cut before the power, so the exponent shapes only sums up to 1.
  return sum > 1 ? 1.0f : std::pow(sum, exponent);
}
// The raw sum of six octaves, left unclamped: it can reach 1 + 1/2 + ... + 1/32 = 1.96875. The
// colour cases cut it at 1 themselves, while the gradient cases use it as it is.
float speckleSum(const Vector& uvw, float size) {
  Vector q = uvw * (10 / size);
  float sum = 0, a = 1;
  for (int i = 0; i < 6; i++, a *= 2, q = q * 2.0f) sum += stretched(noiseMap(q)) / a;
  return sum;
}
// Finds the place in a pattern that repeats every 17 units of v. int() cuts towards 0 and % keeps
// the sign, so a negative v gives an m from -16 to 0. With size 70 and vein 0.02, x = 0 and noise
// 0 give v = 200 and m = 13; one repeat takes 17 / 0.02 = 850 units of X, or 119 of x.
int marbleBand(const Vector& uvw, float size, float vein, float* vOut = nullptr) {
  const float s = 500 / size, X = s * uvw.x, Y = s * uvw.y, Z = s * uvw.z;
  const float v = (X + 10000) * vein + 7 * noiseMap(Vector(X / 100, Y / 200, Z / 200));
  // The shift by 10000 keeps v positive until X nears -10000, at size 70 an x of about -1400.
  // Through vOut the caller gets v before it is cut to an integer.
  if (vOut) *vOut = v;
  return int(v) % 17;
}
float marble(const Vector& uvw, float size, float vein) {
  const float s = 500 / size, X = s * uvw.x, Y = s * uvw.y, Z = s * uvw.z;
  float v;
  const int m = marbleBand(uvw, size, vein, &v);
  // Negative values of m land here too, so the far negative side is light throughout.
  if (m < 4) return 0.2f * noiseMap(Vector(X / 70, Y / 50, Z / 50)) + 0.7f;
  const float n = noiseMap(Vector(X / 100, Y / 100, X / 100));
  if (m >= 9 && m < 12) return 0.2f * (n + 1);
  const int i = int(v);
  return 0.4f + 0.3f * std::fabs(v - 10.5f - (float(i) / 17.0f) * 17.0f) * 0.1538462f + 0.2f * n;
}

// What the base shows for an amount with the colours unbound (black, white).
float shown(float a) { return a < 1e-6f ? 0.0f : (a > 0.999999f ? 1.0f : a); }

// One unfiltered probe run. blend returns the raw amount, since runBlendCases applies shown() to
// it, and a case can bring its own points or tolerance.
struct BlendCase {
  const char* label;
  std::string texture;  // the JSON of plug-in "t" (and what it needs)
  std::function<float(const Vector&)> blend;
  std::vector<Vector> points = somePoints();
  double tolerance = 2e-6;
};

// Probes each scene and compares the three colour channels with the one expected grey. Alpha has
// to be exactly 1.
void runBlendCases(const std::vector<BlendCase>& cases) {
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.label);
    const auto rows = probeAt(c.texture, "t", c.points);
    for (size_t i = 0; i < rows.size() && i < c.points.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_EQ(rows[i].size(), 4u);
      const float e = shown(c.blend(c.points[i]));
      for (int k = 0; k < 3; k++) EXPECT_NEAR(rows[i][k], e, c.tolerance);
      EXPECT_EQ(rows[i][3], 1.0);
    }
  }
}

// Builds a scene of one plug-in named "t", the name the cases probe; params is a JSON fragment and
// may be empty.
std::string map(const char* type, const std::string& params) {
  return std::string(R"({"type": ")") + type + R"(", "name": "t", "params": {)" + params + "}}";
}

TEST(ProceduralBlendsTest, Splat) {
  const Vector p0 = somePoints()[0];
  // The noise value of the first octave at size 2 (frequency 0.5), which the last case uses as its
  // threshold with smoothing 0, so that v, lo and hi coincide.
  const float v0 = stretched(noiseMap(p0, 0.5f));
  // The stretched noise stays in [0, 1]. Threshold 1.2 with smoothing 0.1 puts lo at 1.1, above
  // every v, so the product is 0 and the blend 1; threshold -0.2 puts hi at -0.1, so each step is
  // 1 and the blend 0.
  runBlendCases({
      {"defaults: four octaves", map("TexSplat", ""), [](const Vector& p) { return splat(p, 1, 0.2f, 0.02f, 4); }},
      {"octave k at 2^k uvw / size", map("TexSplat", R"("size": 2, "iterations": 3, "threshold": 0.5, "smoothing": 0.3)"),
       [](const Vector& p) { return splat(p, 2, 0.5f, 0.3f, 3); }},
      {"iterations 0: color1", map("TexSplat", R"("iterations": 0)"), [](const Vector&) { return 0.0f; }},
      {"threshold - smoothing above 1: color2", map("TexSplat", R"("threshold": 1.2, "smoothing": 0.1)"),
       [](const Vector&) { return 1.0f; }},
      {"threshold + smoothing below 0: color1", map("TexSplat", R"("threshold": -0.2, "smoothing": 0.1)"),
       [](const Vector&) { return 0.0f; }},
      {"size 0 renders as size 1", map("TexSplat", R"("size": 0)"),
       [](const Vector& p) { return splat(p, 1, 0.2f, 0.02f, 4); }},
      {"smoothing 0 at the threshold: a step, s = 1",
       map("TexSplat", R"("size": 2, "iterations": 1, "smoothing": 0, "threshold": )" + exact(v0)),
       [](const Vector&) { return 0.0f; }, {p0}},
  });
}

TEST(ProceduralBlendsTest, Stucco) {
  const Vector p0 = somePoints()[1];
  const float v0 = stuccoV(p0, 1);
  // With the default thickness 4 and threshold 0.2, t stays below 0.7 / 4 = 0.175 for noise in
  // [-1, 1], inside the first parabola. The thin cases are the ones that reach the line and the
  // upper end. In the last case nextafter lowers the threshold by one float step, enough to turn
  // the zero-width step from 0 to 1.
  runBlendCases({
      {"defaults", map("TexStucco", ""), [](const Vector& p) { return stucco(p, 1, 0.2f, 4, 0); }},
      {"thin, size 3", map("TexStucco", R"("size": 3, "thickness": 0.1, "threshold": 0.45)"),
       [](const Vector& p) { return stucco(p, 3, 0.45f, 0.1f, 0); }},
      {"threshold 1: always 0", map("TexStucco", R"("threshold": 1, "thickness": 0.01)"),
       [](const Vector&) { return 0.0f; }},
      {"size 0: frequency 10000", map("TexStucco", R"("size": 0, "thickness": 0.1, "threshold": 0.4)"),
       [](const Vector& p) { return stucco(p, 0.0001f, 0.4f, 0.1f, 0); }},
      {"thickness 0 at the threshold: 0", map("TexStucco", R"("thickness": 0, "threshold": )" + exact(v0)),
       [](const Vector&) { return 0.0f; }, {p0}},
      {"thickness 0 just below: 1",
       map("TexStucco", R"("thickness": 0, "threshold": )" + exact(std::nextafter(v0, 0.0f))),
       [](const Vector&) { return 1.0f; }, {p0}},
  });
}

// The footprint widens the transition; with size 0 the width counts in
// units of 0.0001.
TEST(ProceduralBlendsTest, StuccoFootprint) {
  // SIZE isn't valid JSON on its own; the loop below replaces it with each width's size before
  // probing.
  const std::string scene = R"({"type": "UVWGenObjectBBox", "name": "g", "params": {}},
    {"type": "TexStucco", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@g", "thickness": 0.5,
     "threshold": 0.3, "size": SIZE}})";
  struct Width {
    const char* label;
    float size, d;
  } widths[] = {{"no footprint", 1, 0}, {"footprint 0.02", 1, 0.02f}, {"footprint 0.2", 1, 0.2f},
                {"size 0, footprint 0.00002", 0, 0.00002f}};
  // Points inside the transition (t between 0.2 and 0.9 without a footprint).
  std::vector<Vector> points;
  // The points are chosen at size 1 with the scene's threshold 0.3 and thickness 0.5. Staying
  // below t = 0.9 keeps the blend off its flat end at 1, where a wider footprint might not lower
  // it.
  for (int i = 0; i < 2000 && points.size() < 5; i++) {
    const Vector p(0.031f * float(i), 0.77f, 0.35f);
    const float t = (stuccoV(p, 1) - 0.3f) / 0.5f;
    if (t > 0.2f && t < 0.9f) points.push_back(p);
  }
  ASSERT_EQ(points.size(), 5u);
  std::vector<std::vector<double>> previous;
  for (const Width& w : widths) {
    SCOPED_TRACE(w.label);
    std::string s = scene;
    s.replace(s.find("SIZE"), 4, exact(w.size));
    const std::string dp = w.d > 0 ? "-dp " + exact(w.d) + " 0 0 0 0 0" : "";
    const auto rows = probeAt(s, "t", points, dp);
    // Size 0 counts as 0.0001, so a footprint of 0.00002 adds 0.5 * 0.00002 / 0.0001 = 0.1 to the
    // transition, as much as 0.2 does at size 1.
    const float size = w.size == 0 ? 0.0001f : w.size;
    for (size_t i = 0; i < rows.size(); i++)
      EXPECT_NEAR(rows[i][0], shown(stucco(points[i], size, 0.3f, 0.5f, w.d)), 2e-6);
    // The first three widths share size 1 and are listed in rising order, which this comparison
    // depends on. The entry with size 0 samples the noise at another frequency and can't be
    // compared with them.
    if (w.size != 0 && !previous.empty()) {
      for (size_t i = 0; i < rows.size(); i++) EXPECT_LT(rows[i][0], previous[i][0]) << "a wider footprint, a lower blend";
    }
    previous = rows;
  }
}

TEST(ProceduralBlendsTest, Smoke) {
  runBlendCases({
      {"defaults", map("TexSmoke", ""), [](const Vector& p) { return smoke(p, 1, 0, 1.5f, 5); }},
      {"phase 0.7, size 2, exponent 0.8", map("TexSmoke", R"("phase": 0.7, "size": 2, "exponent": 0.8)"),
       [](const Vector& p) { return smoke(p, 2, 0.7f, 0.8f, 5); }},
      {"phase 0: the offsets play no part", map("TexSmoke", R"("iterations": 3, "exponent": 1)"),
       [](const Vector& p) {
         // Written out without the generator, so this case also checks smoke() itself: at phase 0
         // no offset may enter, and exponent 1 leaves the sum as it is.
         return std::min(1.0f, std::fabs(noiseMap(p)) + std::fabs(noiseMap(p * 2.0f)) / 2 + std::fabs(noiseMap(p * 4.0f)) / 4);
       }},
      {"iterations 25: 19 octaves", map("TexSmoke", R"("iterations": 25, "phase": 0.3, "exponent": 2)"),
       [](const Vector& p) { return smoke(p, 1, 0.3f, 2, 19); }},
      {"size 0 is size 1", map("TexSmoke", R"("size": 0, "phase": 0.3)"),
       [](const Vector& p) { return smoke(p, 1, 0.3f, 1.5f, 5); }},
  });
}

TEST(ProceduralBlendsTest, Speckle) {
  // The cut at 1 is made here because speckleSum returns the raw sum.
  runBlendCases({
      {"defaults", map("TexSpeckle", ""), [](const Vector& p) { return std::min(1.0f, speckleSum(p, 1)); }},
      {"size 4", map("TexSpeckle", R"("size": 4)"), [](const Vector& p) { return std::min(1.0f, speckleSum(p, 4)); }},
      {"size 0 is size 1", map("TexSpeckle", R"("size": 0)"),
       [](const Vector& p) { return std::min(1.0f, speckleSum(p, 1)); }},
  });
}

TEST(ProceduralBlendsTest, MarbleBands) {
  // Points along x through every kind of band, and far on the negative side.
  std::vector<Vector> points;
  bool kinds[4] = {};  // light (m < 4), dark (9-11), vein (other), negative m
  for (int i = 0; i < 400; i++) {
    // The first series covers x from 0 to 199.5, more than one repeat of 119. The second starts at
    // -1500, where X is about -10714 and v about -14 before the noise adds at most 7 either way,
    // so v stays negative.
    for (const float x : {0.5f * float(i), -1500.0f - 0.05f * float(i)}) {
      const Vector p(x, 31.7f, 17.3f);
      const int m = marbleBand(p, 70, 0.02f);
      const int kind = m < 0 ? 3 : (m < 4 ? 0 : (m >= 9 && m < 12 ? 1 : 2));
      // Takes the first twelve points whatever their kind, then only a point that brings a new
      // kind.
      if (!kinds[kind] || points.size() < 12) points.push_back(p);
      kinds[kind] = true;
    }
  }
  // Without this check a change of the noise or the points could leave a band untested while the
  // cases still pass. The kinds are established for size 70 and vein 0.02 alone; the other cases
  // reuse the points.
  for (int k = 0; k < 4; k++) ASSERT_TRUE(kinds[k]) << "band kind " << k;
  runBlendCases({
      {"defaults", map("TexMarbleMax", ""), [](const Vector& p) { return marble(p, 70, 0.02f); }, points},
      {"size 7, veins 0.3", map("TexMarbleMax", R"("size": 7, "vein_width": 0.3)"),
       [](const Vector& p) { return marble(p, 7, 0.3f); }, points},
      {"size 0 is size 1", map("TexMarbleMax", R"("size": 0)"), [](const Vector& p) { return marble(p, 1, 0.02f); },
       points},
  });
}

// The bump of each class with unbound colours is its gradient: the forward
// difference over the footprint along x times the class's factor.
TEST(ProceduralBlendsTest, GradientFactors) {
  // Serves as the probe's footprint, the step of the difference and the width in stucco's sample.
  // The three have to agree.
  const float d = 0.01f;
  // factor is worked out for the size in params, so the two change together: speckle has 0.1 * 3 =
  // 0.3, marble 100 * 20 / 500 = 4.
  struct Grad {
    const char* label;
    const char* type;
    std::string params;
    float factor;
    std::function<float(const Vector&)> sample;  // the blend with forBump 1
  } grads[] = {
      {"TexSplat: 1", "TexSplat", R"("size": 0.5, "smoothing": 0.3, "threshold": 0.5)", 1,
       [](const Vector& p) { return splat(p, 0.5f, 0.5f, 0.3f, 4); }},
      {"TexStucco: size", "TexStucco", R"("size": 0.5, "thickness": 0.3, "threshold": 0.2)", 0.5f,
       [=](const Vector& p) { return stucco(p, 0.5f, 0.2f, 0.3f, d); }},
      {"TexSmoke: size", "TexSmoke", R"("size": 0.5, "exponent": 1)", 0.5f,
       [](const Vector& p) { return smoke(p, 0.5f, 0, 1, 5); }},
      {"TexSpeckle: 0.1 size, unclamped samples", "TexSpeckle", R"("size": 3)", 0.3f,
       [](const Vector& p) { return speckleSum(p, 3); }},
      {"TexMarbleMax: 100 size / 500", "TexMarbleMax", R"("size": 20)", 4.0f,
       [](const Vector& p) { return marble(p, 20, 0.02f); }},
  };
  std::vector<Vector> points;
  for (const Vector& p : somePoints()) points.push_back(p * 0.1f + Vector(0.3f, 0.4f, 0.5f));
  for (const Grad& g : grads) {
    SCOPED_TRACE(g.label);
    const std::string scene = R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
      {"type": ")" + std::string(g.type) + R"(", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@gen", )" +
                              g.params + "}}";
    // In bump mode the probe returns three numbers per point, not the four of a colour. Only x has
    // a footprint, so y and z of the result must vanish.
    const auto rows = probeAt(scene, "t", points, "-bump -dp " + exact(d) + " 0 0 0 0 0");
    for (size_t i = 0; i < rows.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_EQ(rows[i].size(), 3u);
      const Vector& p = points[i];
      const float gx = (g.sample(p + Vector(d, 0, 0)) - g.sample(p)) / d * g.factor;
      // A gradient of length 1e-6 or less is expected as exactly 0.
      const float expected = gx * gx > 1e-12f ? gx : 0.0f;
      // Relative above 1 and absolute below. It is far wider than the colour tolerance because
      // dividing by d = 0.01 makes rounding errors in the two samples a hundred times larger.
      EXPECT_NEAR(rows[i][0], expected, 1e-3 * std::max(1.0f, std::fabs(expected)));
      EXPECT_NEAR(rows[i][1], 0, 1e-6);
      EXPECT_NEAR(rows[i][2], 0, 1e-6);
    }
  }
}

// Speckle's colour stops at 1 where the sum of its octaves passes it, while
// the gradient is taken from the sums themselves.
TEST(ProceduralBlendsTest, SpeckleColourStopsAtOneItsGradientSamplesDoNot) {
  std::vector<Vector> points;
  // Looks for points where both ends of the step exceed 1.05 and still differ. Clamped samples
  // would both be 1 there and give a gradient of 0, so these points separate the two behaviours.
  for (int i = 0; i < 20000 && points.size() < 4; i++) {
    const Vector p(0.0037f * float(i), 0.21f, 0.43f);
    if (speckleSum(p, 1) > 1.05f && speckleSum(p + Vector(0.002f, 0, 0), 1) > 1.05f &&
        std::fabs(speckleSum(p + Vector(0.002f, 0, 0), 1) - speckleSum(p, 1)) > 1e-3f)
      points.push_back(p);
  }
  ASSERT_EQ(points.size(), 4u);
  const auto colours = probeAt(map("TexSpeckle", ""), "t", points);
  for (const auto& row : colours) EXPECT_EQ(row[0], 1.0);
  const std::string scene = R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
    {"type": "TexSpeckle", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@gen"}})";
  const auto bumps = probeAt(scene, "t", points, "-bump -dp 0.002 0 0 0 0 0");
  for (size_t i = 0; i < bumps.size(); i++) {
    // The factor is 0.1 * size with size 1. The search guarantees a difference above 0.001, hence
    // a gradient above about 0.05, which keeps the relative tolerance below meaningful.
    const float gx = (speckleSum(points[i] + Vector(0.002f, 0, 0), 1) - speckleSum(points[i], 1)) / 0.002f * 0.1f;
    EXPECT_NEAR(bumps[i][0], gx, 1e-3 * std::fabs(gx));
    EXPECT_NE(bumps[i][0], 0.0);
  }
}

// --- TexSwirl, through the box generator (uvw = the point) ---

struct SwirlSettings {
  // These values have to match the plug-in's own defaults, because the scenes set only the
  // parameters that a test changes. cx and cy are added to uvw, so -0.5 puts the centre at 0.5.
  float intensity = 2, contrast = 0.4f, amount = 1, twist = 1, cx = -0.5f, cy = -0.5f, seed = 0;
  int detail = 4;
};
// Turns the point about the centre by an angle that grows with the squared distance, then sums
// octaves of noise there. The result isn't clamped: it can be negative or pass 1. A detail of 0 or
// less skips the loop and gives 0.
float swirlAmount(const Vector& uvw, const SwirlSettings& s) {
  const float u = uvw.x + s.cx, v = uvw.y + s.cy;
  // With twist 1, a point at distance 0.5 has a squared distance of 0.25 and is turned by a
  // quarter of a circle.
  const float theta = 6.2831855f * s.twist * (u * u + v * v);
  // At angle 0 this is (v, u, seed), with the two coordinates exchanged; the case with twist 0
  // depends on that order.
  Vector q(v * std::cos(theta) - u * std::sin(theta), u * std::cos(theta) + v * std::sin(theta), s.seed);
  float sum = 0, w = 1;
  // The doubling covers the seed coordinate as well. With contrast 0 the weight drops to 0 after
  // the first octave; with contrast 1 it stays at 1.
  for (int i = 0; i < s.detail; i++, q = q * 2.0f, w *= s.contrast) sum += w * noiseMap(q);
  return s.amount * s.intensity * sum;
}

// Always brings in the box generator, so that uvw is the probed point itself and swirlAmount can
// take the points directly.
std::string swirlScene(const std::string& params) {
  return R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
    {"type": "TexSwirl", "name": "t", "params": {"uvwgen": "@gen")" +
         (params.empty() ? "" : ", " + params) + "}}";
}

TEST(TexSwirlTest, Colours) {
  // The same two colours as in the JSON string below; change them together. The differing alphas
  // show that alpha is mixed too.
  const AColor c1(0.2f, 0.5f, 0.9f, 1), c2(0.8f, 0.1f, 0.3f, 0.5f);
  const std::string colours = R"("color1": [0.2, 0.5, 0.9, 1], "color2": [0.8, 0.1, 0.3, 0.5])";
  // s repeats in C++ what params sets in JSON. A value changed in one only would make the expected
  // colours wrong.
  struct SCase {
    const char* label;
    std::string params;
    SwirlSettings s;
    bool mixed;  // the colours above, else unbound (black, white)
  };
  SwirlSettings twist0;
  twist0.twist = 0;
  SwirlSettings contrast0;
  contrast0.contrast = 0;
  SwirlSettings contrast1;
  // Four octaves of equal weight can add up to 4, so the intensity 0.3 holds the amount within 1.2
  // for noise in [-1, 1]; the default 2 would allow 8.
  contrast1.contrast = 1, contrast1.intensity = 0.3f;
  SwirlSettings amount0;
  amount0.amount = 0;
  SwirlSettings moved;
  moved.cx = 0.2f, moved.cy = -0.1f, moved.seed = 3.5f, moved.twist = 0.3f, moved.detail = 6;
  SwirlSettings detail0;
  detail0.detail = 0;
  const SCase cases[] = {
      {"defaults, unbound colours", "", SwirlSettings(), false},
      {"twist 0: the noise at (v, u, seed)", R"("twist": 0)", twist0, true},
      {"contrast 0: the first octave alone", R"("color_contrast": 0)", contrast0, true},
      {"contrast 1: equal octaves", R"("color_contrast": 1, "swirl_intensity": 0.3)", contrast1, true},
      {"amount 0: color1", R"("swirl_amount": 0)", amount0, true},
      {"detail 0: color1", R"("constant_detail": 0)", detail0, true},
      {"centre, seed, twist and detail", R"("center_x": 0.2, "center_y": -0.1, "random_seed": 3.5, "twist": 0.3,
        "constant_detail": 6)",
       moved, true},
  };
  std::vector<Vector> points;
  for (int i = 0; i < 8; i++) points.push_back(Vector(0.11f * float(i) + 0.05f, 0.9f - 0.1f * float(i), 0));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string params = c.params;
    // Joins the two fragments with a comma only when the case has parameters of its own.
    if (c.mixed) params = params.empty() ? colours : params + ", " + colours;
    const auto rows = probeAt(swirlScene(params), "t", points);
    for (size_t i = 0; i < rows.size(); i++) {
      SCOPED_TRACE(i);
      ASSERT_EQ(rows[i].size(), 4u);
      const float t = swirlAmount(points[i], c.s);
      const AColor a = c.mixed ? c1 : AColor(0, 0, 0, 1), b = c.mixed ? c2 : AColor(1, 1, 1, 1);
      // The mix runs on beyond both colours when t leaves [0, 1], and only the finished channels
      // are clamped. At t = 1.2 red becomes 0.2 * -0.2 + 0.8 * 1.2 = 0.92, whereas clamping t
      // first would give 0.8.
      const float e[4] = {a.color.r * (1 - t) + b.color.r * t, a.color.g * (1 - t) + b.color.g * t,
                          a.color.b * (1 - t) + b.color.b * t, a.alpha * (1 - t) + b.alpha * t};
      for (int k = 0; k < 4; k++) EXPECT_NEAR(rows[i][k], std::min(1.0f, std::max(0.0f, e[k])), 2e-6) << k;
    }
  }
}

// With the registered defaults as colours (opaque white, transparent
// black) the mix runs through alpha as well: overshooting amounts clamp
// (a strong swirl, so that they occur).
TEST(TexSwirlTest, DefaultColoursMixTheAlpha) {
  SwirlSettings strong;
  strong.intensity = 6;
  std::vector<Vector> points;
  bool over = false, under = false, between = false;
  // A grid of 40 by 40 points with step 0.025; i / 40 is an integer division and gives the row.
  for (int i = 0; i < 1600; i++) {
    const Vector p(0.025f * float(i % 40), 0.025f * float(i / 40), 0);
    const float t = swirlAmount(p, strong);
    // Keeps the first point of each kind: above 1, below 0 and in between. The kinds exclude one
    // another, so three points remain. The flags are updated only after this test, or no point
    // would be kept.
    if ((t > 1 && !over) || (t < 0 && !under) || (t > 0.05f && t < 0.95f && !between)) points.push_back(p);
    over |= t > 1, under |= t < 0, between |= t > 0.05f && t < 0.95f;
  }
  ASSERT_TRUE(over && under && between);
  const auto rows =
      probeAt(swirlScene(R"("swirl_intensity": 6, "color1": [1, 1, 1, 1], "color2": [0, 0, 0, 0])"), "t", points);
  for (size_t i = 0; i < rows.size(); i++) {
    // From opaque white to transparent black all four channels equal 1 - t: an amount of 1.2 gives
    // -0.2 and shows 0, a negative one passes 1 and shows 1.
    const float e = std::min(1.0f, std::max(0.0f, 1 - swirlAmount(points[i], strong)));
    for (int k = 0; k < 4; k++) EXPECT_NEAR(rows[i][k], e, 2e-6);
  }
}

TEST(TexSwirlTest, BumpIsTwiceTheDifferenceBump) {
  const float d = 0.01f;
  std::vector<Vector> points;
  for (int i = 0; i < 5; i++) points.push_back(Vector(0.13f * float(i) + 0.2f, 0.7f - 0.09f * float(i), 0));
  // The six numbers are two steps, (d, 0, 0) and (0, d, 0), so both x and y of the bump can be
  // checked.
  const auto rows = probeAt(swirlScene(R"("color_contrast": 0.7)"), "t", points,
                            "-bump -dp " + exact(d) + " 0 0 0 " + exact(d) + " 0");
  SwirlSettings s;
  s.contrast = 0.7f;
  // The amount is clamped before the difference is taken, unlike in the colour, where the mixed
  // channels are. Where both samples lie beyond the same end, the expected bump is 0.
  auto intensity = [&](const Vector& p) { return std::min(1.0f, std::max(0.0f, swirlAmount(p, s))); };
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(rows[i].size(), 3u);
    const Vector& p = points[i];
    // The difference quotient times -0.01: an amount rising from 0.50 to 0.52 over the step gives
    // -0.02, and the bump has to show twice that, -0.04.
    const float gx = -0.01f * (intensity(p + Vector(d, 0, 0)) - intensity(p)) / d;
    const float gy = -0.01f * (intensity(p + Vector(0, d, 0)) - intensity(p)) / d;
    EXPECT_NEAR(rows[i][0], 2 * gx, 1e-4);
    EXPECT_NEAR(rows[i][1], 2 * gy, 1e-4);
    EXPECT_NEAR(rows[i][2], 0, 1e-6);
  }
}

TEST(TexSwirlTest, BoundsAreTheUnitRange) {
  GenRig rig;
  // color1 is far above 1, so bounds derived from the colours would come out as something other
  // than the unit range.
  TextureRig::Texture& t = rig.TextureRig::make(texMax(), "TexSwirl", {{"color1", C(3, 3, 3)}});
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(1, 1, 1, 1));
}

}  // namespace

namespace {

// The smoke's offsets are drawn afresh at every frameBegin from the same
// seed: a second frame shows the same colours.
TEST(ProceduralBlendsTest, SmokeOffsetsAreTheSameEveryFrame) {
  GenRig rig;
  // The phase must not be 0 here: it scales the offsets, and at 0 a change in the draws would
  // leave the colours as they are.
  TextureRig::Texture& t = rig.TextureRig::make(texMax(), "TexSmoke", {{"phase", F(0.6)}, {"iterations", I(7)}});
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  // Takes a fresh context from the rig for each look-up and sets all three of its positions to p,
  // so the result depends on the point alone.
  auto colourAt = [&](const Vector& p) {
    TeskContext& c = rig.next();
    c.rayresult.hitPoint = c.currentPoint = c.referencePoint = TracePoint(p);
    c.hitFlags = hitFlagSurface;
    return t.color()->getTexColor(c).color.r;
  };
  std::vector<float> first;
  for (const Vector& p : somePoints()) first.push_back(colourAt(p));
  // The first colours are already stored, so the look-ups below come after two more frames have
  // begun.
  rig.frame();
  rig.frame();
  for (size_t i = 0; i < first.size(); i++) {
    // Exact equality, since the same seed has to give the same offsets. The next check ties the
    // values to the formula as well, so a result that was constant but wrong would not pass.
    EXPECT_EQ(colourAt(somePoints()[i]), first[i]);
    EXPECT_NEAR(first[i], shown(smoke(somePoints()[i], 1, 0.6f, 1.5f, 7)), 2e-6);
  }
}

// No swirl leaves color1, clamped to [0, 1] channel by channel.
TEST(TexSwirlTest, NoAmountGivesColor1Clamped) {
  // Three ways to an amount of 0: either factor is 0, or the negative detail leaves no octave to
  // sum.
  for (const char* params : {R"("swirl_amount": 0)", R"("swirl_intensity": 0)", R"("constant_detail": -2)"}) {
    SCOPED_TRACE(params);
    const auto rows = probeAt(swirlScene(std::string(params) + R"(, "color1": [1.5, -0.25, 0.5, 2])"), "t",
                              {Vector(0.3f, 0.6f, 0), Vector(0.9f, 0.1f, 0)});
    // 1.5 and the alpha 2 are cut to 1, -0.25 is raised to 0 and 0.5 passes unchanged, all without
    // a tolerance.
    for (const auto& row : rows) EXPECT_EQ(row, (std::vector<double>{1, 0, 0.5, 1}));
  }
}

}  // namespace
