// TexNoiseMax through texprobe against the framework's own noise: the three
// noise forms, the fractional octave, the phase slices, the hard and the
// smoothed thresholds, an unknown type, switched-off thresholds and a zero
// size; filtered look-ups (through the box generator, footprint (d, 0, 0))
// that answer the mean value, fade towards it, or fill in turbulence
// octaves with the library's mean |noise|; the means equal on 1 and 8
// threads and from run to run.
#include "textures/maxstyle/tests/ProceduralProbe.h"

#include <algorithm>
#include <cmath>
#include <functional>

using namespace textest;

namespace {

// The reference for the expected values below; the formulas here build on it and take no octave or
// mean from the plug-in.
ReferenceNoise noise;

// Blends linearly between the two whole-phase slices around the phase: 1.25 gives start 1 and f
// 0.25, so 0.75 of slice 1 and 0.25 of slice 2. floor keeps f in [0, 1) for negative phases too,
// and at a whole phase the second slice has weight 0.
float phaseNoise(const Vector& p, float phase) {
  const float start = std::floor(phase), f = phase - start;
  auto slice = [&](float k) { return noise(p + Vector(9 * k, 17 * k, 51 * k)); };
  return slice(start) * (1 - f) + slice(start + 1) * f;
}
float regular(const Vector& p) { return 0.5f + 0.5f * noise(p); }
float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// A linear ramp from lo to hi whose two corners are rounded over a band of half-width h. Needs hi
// > lo and h > 0. Just below lo it dips under 0 and just above hi it exceeds 1, so callers clamp:
// with 0.3, 0.7 and 0.08, x = 0.26 gives -0.04 * 0.15625 / 0.4 = -0.0156.
float ramp(float x, float lo, float hi, float h) {
  if (x < lo - h) return 0;
  if (x > hi + h) return 1;
  auto smooth = [](float a) { return a * a * (3 - 2 * a); };
  // The smoothstep reaches 1 at lo + h, where this piece meets the straight one without a jump.
  if (x < lo + h) return (x - lo) * smooth((x - lo + h) / (2 * h)) / (hi - lo);
  if (x < hi - h) return (x - lo) / (hi - lo);
  const float s = smooth((x - hi + h) / (2 * h));
  return (x - lo) * (1 - s) / (hi - lo) + s;
}

// The generator's points of the means: 327.67 times three draws each.
Vector drawPoint(TUtils::TexRandom& r) {
  // Separate declarators fix the order of the draws; as arguments of one constructor call their
  // order would be unspecified and the points could differ between compilers.
  const float x = 327.67f * r.get(), y = 327.67f * r.get(), z = 327.67f * r.get();
  return Vector(x, y, z);
}
// The mean unfiltered blend of the default regular noise, then the mean
// |noise| of the library (the same generator, continued).
float averageRegular() {
  TUtils::TexRandom r(1);
  double sum = 0;
  for (int i = 0; i < 10000; i++) sum += clamp01(regular(drawPoint(r)));
  return float(sum / 10000);
}
float meanAbsNoise() {
  TUtils::TexRandom r(1);
  // Skips the three draws for each of the 10000 points that averageRegular takes, so that this
  // mean starts where that one left the generator.
  for (int i = 0; i < 30000; i++) r.get();
  double sum = 0;
  for (int i = 0; i < 10000; i++) {
    const Vector p = drawPoint(r);
    // A fourth draw per point serves as the phase. It has to follow the three of drawPoint, or
    // every later point shifts.
    sum += std::fabs(phaseNoise(p, 327.67f * r.get()));
  }
  return float(sum / 10000);
}

// params is a JSON fragment without a leading comma. The filtered form puts the generator in front
// and adds the comma only when the fragment isn't empty, which keeps the JSON valid.
std::string noiseTexture(const std::string& params, bool filtered) {
  if (!filtered) return R"({"type": "TexNoiseMax", "name": "t", "params": {)" + params + "}}";
  return R"({"type": "UVWGenObjectBBox", "name": "g", "params": {}},
    {"type": "TexNoiseMax", "name": "t", "params": {"use_3d_mapping": false, "uvwgen": "@g")" +
         (params.empty() ? "" : ", " + params) + "}}";
}
std::string footprint(float d) { return "-dp " + std::to_string(d) + " 0 0 0 0 0"; }

// One probe run: blend gives the expected grey at a point, and points falls back to somePoints()
// when a case leaves it out.
struct Case {
  const char* label;
  std::string params;
  float d;  // the footprint along x; 0 unfiltered
  std::function<float(const Vector&)> blend;
  std::vector<Vector> points = somePoints();
};

void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A footprint above 0 switches both the scene and the option: the box generator comes in
    // together with -dp.
    const auto rows = probeAt(noiseTexture(c.params, c.d > 0), "t", c.points, c.d > 0 ? footprint(c.d) : "");
    for (size_t i = 0; i < rows.size() && i < c.points.size(); i++) {
      SCOPED_TRACE(i);
      const float e = c.blend(c.points[i]);
      ASSERT_EQ(rows[i].size(), 4u);
      for (int k = 0; k < 3; k++) EXPECT_NEAR(rows[i][k], e, 2e-6);
      EXPECT_EQ(rows[i][3], 1.0);
    }
  }
}

TEST(TexNoiseMaxTest, UnfilteredForms) {
  const std::vector<Case> cases = {
      {"regular, phase 0", "", 0, [](const Vector& p) { return regular(p); }},
      {"regular, whole phase 2, size 2", R"("phase": 2, "size": 2)", 0,
       [](const Vector& p) { return 0.5f + 0.5f * noise(p * 0.5f + Vector(18, 34, 102)); }},
      {"regular, phase 1.25: the slices 1 and 2", R"("phase": 1.25)", 0,
       [](const Vector& p) {
         // The noise is mixed before the mapping to [0, 1], with the slice offsets (9, 17, 51) and
         // (18, 34, 102).
         return 0.5f + 0.5f * (0.75f * noise(p + Vector(9, 17, 51)) + 0.25f * noise(p + Vector(18, 34, 102)));
       }},
      {"fractal, iterations 2.5", R"("type": 1, "iterations": 2.5)", 0,
       [](const Vector& p) {
         // Two whole octaves and half of the third: the fraction 0.5 weights the last octave on
         // top of its usual 1/4.
         return clamp01((noise(p) + noise(p * 2.0f) / 2 + 0.5f * noise(p * 4.0f) / 4 + 1) * 0.5f);
       }},
      {"turbulence, 3 octaves", R"("type": 2)", 0,
       [](const Vector& p) {
         // Each octave is made positive before the sum, with no shift to the middle. The weights
         // add up to 1.75, hence the clamp.
         return clamp01(std::fabs(noise(p)) + std::fabs(noise(p * 2.0f)) / 2 + std::fabs(noise(p * 4.0f)) / 4);
       }},
      {"hard thresholds 0.4 and 0.6", R"("low": 0.4, "high": 0.6)", 0,
       [](const Vector& p) { return clamp01((regular(p) - 0.4f) / 0.2f); }},
      {"low above high: only clamped", R"("low": 0.7, "high": 0.3)", 0, [](const Vector& p) { return regular(p); }},
      {"low equal to high: only clamped", R"("low": 0.5, "high": 0.5, "type": 2, "iterations": 8)", 0,
       [](const Vector& p) {
         float sum = 0;
         // Runs for f = 1, 2, 4 up to 128, which are the eight octaves of the case.
         for (float f = 1; f < 200; f *= 2) sum += std::fabs(noise(p * f)) / f;
         return clamp01(sum);
       }},
      {"size 0 is size 1", R"("size": 0)", 0, [](const Vector& p) { return regular(p); }},
      {"type 3: no noise", R"("type": 3)", 0, [](const Vector&) { return 0.0f; }},
  };
  runCases(cases);
}

// The two colours are distinct and not black, so a blend of 0 can be told apart from a black
// result.
TEST(TexNoiseMaxTest, UnknownTypeShowsColor1) {
  const auto rows = probeAt(R"({"type": "TexNoiseMax", "name": "t", "params": {"type": 3,
      "color1": [0.2, 0.3, 0.4], "color2": [0.9, 0.8, 0.7]}})",
                            "t", somePoints());
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_NEAR(row[0], 0.2, 1e-6);
    EXPECT_NEAR(row[1], 0.3, 1e-6);
    EXPECT_NEAR(row[2], 0.4, 1e-6);
    EXPECT_NEAR(row[3], 1.0, 1e-6);
  }
}

// Footprint d along x, size 1: w = d / 3 and l = log2(1 / w).
TEST(TexNoiseMaxTest, FilteredByTheFootprint) {
  const float average = averageRegular(), meanAbs = meanAbsNoise();
  ASSERT_GT(average, 0.3f);
  ASSERT_GT(meanAbs, 0.05f);
  // Points whose noise lies in the smoothed zones of the thresholds 0.3
  // and 0.7 (h = 0.2 w = 0.08 at d = 1.2).
  std::vector<Vector> nearThresholds;
  // Walks a line until six points are found. Distances under 0.06 stay inside the band of 0.08;
  // those under 0.01 are left out because the smoothed and the hard ramp agree at the threshold
  // itself (0 at 0.3, 1 at 0.7).
  for (int i = 0; i < 4000 && nearThresholds.size() < 6; i++) {
    const Vector p(0.013f * float(i), 0.37f + 0.007f * float(i), 0.21f);
    const float v = regular(p);
    if ((std::fabs(v - 0.3f) < 0.06f && std::fabs(v - 0.3f) > 0.01f) ||
        (std::fabs(v - 0.7f) < 0.06f && std::fabs(v - 0.7f) > 0.01f))
      nearThresholds.push_back(p);
  }
  ASSERT_EQ(nearThresholds.size(), 6u);
  // By w = d / 3, d = 30 gives l = -3.3 and the mean alone, d = 6 gives w = 2, l = -1 and h = 0.4,
  // and d = 3 * 2^-1.5 gives l = 1.5.
  const std::vector<Case> cases = {
      {"30 cells: the mean value exactly", "", 30, [=](const Vector&) { return average; }},
      {"30 cells, thresholds on: still the mean", R"("low": 0.45, "high": 0.55, "type": 1)", 30,
       [=](const Vector&) {
         // The same points as averageRegular, but here the fractal sum and the hard thresholds go
         // into each sample before the averaging.
         TUtils::TexRandom r(1);
         double sum = 0;
         for (int i = 0; i < 10000; i++) {
           const Vector p = drawPoint(r);
           const float v = (noise(p) + noise(p * 2.0f) / 2 + noise(p * 4.0f) / 4 + 1) * 0.5f;
           sum += clamp01((v - 0.45f) / 0.1f);
         }
         return float(sum / 10000);
       }},
      {"l = -1: half noise, half mean", "", 6,
       [=](const Vector& p) { return clamp01(ramp(regular(p), 0, 1, 0.4f)) * 0.5f + 0.5f * average; }},
      {"smoothed thresholds 0.3 and 0.7", R"("low": 0.3, "high": 0.7)", 1.2f,
       [](const Vector& p) { return clamp01(ramp(regular(p), 0.3f, 0.7f, 0.08f)); }, nearThresholds},
      {"turbulence over 1.5 of 3 octaves", R"("type": 2, "low": 1, "high": 0)", 3 * std::pow(2.0f, -1.5f),
       [=](const Vector& p) {
         // With l = 1.5 the first octave counts fully and the second by half. The mean stands in
         // for the other half of the second (0.5 / 2) and the whole third (0.25). low above high
         // leaves only the clamp.
         return clamp01(std::fabs(noise(p)) + 0.5f * std::fabs(noise(p * 2.0f)) / 2 + meanAbs * (0.5f / 2 + 0.25f));
       }},
  };
  runCases(cases);
}

TEST(TexNoiseMaxTest, MeansAreTheSameOnEveryRunAndThreadCount) {
  const std::string turbulence = noiseTexture(R"("type": 2, "low": 1, "high": 0)", true);
  const std::string mean = noiseTexture("", true);
  const std::vector<Vector> points = somePoints();
  // This footprint needs the mean |noise| for part of its octaves, while the one of 30 below shows
  // the mean blend alone. The rows are compared for exact equality, so a sum that depended on
  // thread order would show.
  const auto t1 = probeAt(turbulence, "t", points, footprint(3 * std::pow(2.0f, -1.5f)) + " -threads 1");
  const auto t8 = probeAt(turbulence, "t", points, footprint(3 * std::pow(2.0f, -1.5f)) + " -threads 8");
  const auto again = probeAt(turbulence, "t", points, footprint(3 * std::pow(2.0f, -1.5f)) + " -threads 8");
  EXPECT_EQ(t1, t8);
  EXPECT_EQ(t8, again);
  const auto m1 = probeAt(mean, "t", points, footprint(30) + " -threads 1");
  const auto m8 = probeAt(mean, "t", points, footprint(30) + " -threads 8");
  EXPECT_EQ(m1, m8);
}

}  // namespace
