// TexGradient through texprobe on the built tesk_TexMax (a UVWGenObjectBBox
// over the unit box, so the uvw is the probed point): the three colours
// along v and along the radius, the colour at `middle`, the substitutes of
// unconnected colours, no clamp without noise, the noise forms against the
// framework's noise summed here, and the two bump forms; the bounds and the
// material description through the loaded library.
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/maxstyle/tests/ProceduralProbe.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"
#include "textures/framework/tests/TexProbeRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace textest;

namespace {

std::string gradientScene(const std::string& params, const std::string& more = "") {
  return R"({"type": "UVWGenObjectBBox", "name": "gen", "params": {}},
    {"type": "TexGradient", "name": "t", "params": {"uvwgen": "@gen")" +
         (params.empty() ? "" : ", " + params) + "}}" + (more.empty() ? "" : ", " + more);
}

std::string point(float u, float v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g %.9g 0", u, v);
  return text;
}

// The colours black (position 1), 0.5 grey (middle) and white (position 0) as plain values.
const std::string greys = R"("color1": [0, 0, 0, 1], "color2": [0.5, 0.5, 0.5, 1], "color3": [1, 1, 1, 1])";

struct Expect {
  float u, v;
  AColor c;
};

void expectColours(const std::string& params, const std::vector<Expect>& rows, const std::string& more = "") {
  std::vector<std::string> points;
  for (const Expect& e : rows) points.push_back(point(e.u, e.v));
  const ProbeRun run = probeScene(gradientScene(params, more), "t", "", points);
  ASSERT_EQ(run.answers.size(), rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE("u " + std::to_string(rows[i].u) + ", v " + std::to_string(rows[i].v));
    const AColor& c = rows[i].c;
    expectNumbers(run.answers[i], {c.color.r, c.color.g, c.color.b, c.alpha}, 1e-6);
  }
}

AColor grey(float g) { return AColor(g, g, g, 1); }

TEST(TexGradientTest, ConstantColoursAlongV) {
  struct Case {
    const char* label;
    std::string params;
    std::vector<Expect> rows;
  };
  const Case cases[] = {
      {"black, grey and white with the default middle",
       greys,
       {{0.3f, 0, grey(1)}, {0.3f, 0.25f, grey(0.75f)}, {0.7f, 0.5f, grey(0.5f)}, {0.1f, 0.75f, grey(0.25f)},
        {0.9f, 1, grey(0)}}},
      {"middle 0.25 moves the grey",
       greys + R"(, "middle": 0.25)",
       {{0, 0.125f, grey(0.75f)}, {0, 0.25f, grey(0.5f)}, {0, 0.625f, grey(0.25f)}}},
      {"v at middle takes color2 whatever color1 is",
       R"("middle": 0.25, "color1": [0.9, 0.1, 0.2, 1], "color2": [0.2, 0.4, 0.6, 0.8])",
       {{0.4f, 0.25f, AColor(0.2f, 0.4f, 0.6f, 0.8f)}}},
      {"v at middle without color2 is transparent black",
       R"("color1": [0.9, 0.1, 0.2, 1], "color3": [0.3, 0.3, 0.3, 1])",
       {{0.4f, 0.5f, AColor(0, 0, 0, 0)}}},
      // Unconnected: opaque black as the lower colour, opaque white as the upper.
      {"no colours: the substitutes by role",
       "",
       {{0.5f, 0, AColor(0, 0, 0, 1)}, {0.5f, 0.25f, grey(0.5f)}, {0.5f, 0.75f, grey(0.5f)}, {0.5f, 1, grey(1)}}},
      {"alpha is interpolated too",
       R"("color2": [0.2, 0.4, 0.6, 0.2], "color3": [1, 1, 1, 1])",
       {{0, 0.25f, AColor(0.6f, 0.7f, 0.8f, 0.6f)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColours(c.params, c.rows);
  }
}

TEST(TexGradientTest, RadialFromTheCentre) {
  const std::string params = greys + R"(, "type": 1)";
  expectColours(params, {
                            {0.5f, 0.5f, grey(1)},       // the centre is position 0
                            {0.5f, 0.625f, grey(0.75f)},  // distance 0.125: position 0.25
                            {0.25f, 0.5f, grey(0.5f)},    // distance 0.25: middle
                            {1, 0.5f, grey(0)},          // distance 0.5: position 1
                            {0.9f, 0.9f, grey(0)},        // beyond 0.5: still 1
                            {0, 0, grey(0)},
                        });
  // Any type but 0 is radial.
  expectColours(greys + R"(, "type": 7)", {{0.5f, 0.625f, grey(0.75f)}});
}

// Without noise the position is not clamped: outside [0, 1] it still
// reaches the end colours through the 1e-6 and 0.999999 tests, and a
// middle at an end is not met. With noise the position is clamped, so a
// v beyond 1 lands on a middle of 1 and shows color2.
TEST(TexGradientTest, NoClampWithoutNoise) {
  const std::string colours = R"("color1": [0.1, 0.2, 0.3, 1], "color2": [0.4, 0.5, 0.6, 1], "color3": [0.7, 0.8, 0.9, 1])";
  const AColor c1(0.1f, 0.2f, 0.3f, 1), c2(0.4f, 0.5f, 0.6f, 1), c3(0.7f, 0.8f, 0.9f, 1);
  struct Case {
    const char* label;
    std::string params;
    std::vector<Expect> rows;
  };
  const Case cases[] = {
      {"v below 0 and above 1", colours, {{0.5f, -0.5f, c3}, {0.5f, 1.5f, c1}}},
      {"middle 1, v 1.5: color1, not color2", colours + R"(, "middle": 1)", {{0.5f, 1.5f, c1}}},
      {"middle 0, v -0.5: color3, not color2", colours + R"(, "middle": 0)", {{0.5f, -0.5f, c3}}},
      // A noise amount so small that only the clamp shows.
      {"with noise: v 1.5 clamps to a middle of 1", colours + R"(, "middle": 1, "noise_amount": 1e-30)",
       {{0.5f, 1.5f, c2}}},
      {"with noise: v -0.5 clamps to a middle of 0", colours + R"(, "middle": 0, "noise_amount": 1e-30)",
       {{0.5f, -0.5f, c2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    expectColours(c.params, c.rows);
  }
}

// The noise as this test sums it from the framework's noise: the point
// (u S + 1, v S + 1, phase) with S = 20 / size, octaves by type, the
// thresholds holding it between them with smoothed corners.
struct NoiseSettings {
  float amount = 0.5f, size = 1, iterations = 4, phase = 0, low = 0, high = 1, smooth = 0;
  int type = 0;
  std::string json() const {
    char text[320];
    std::snprintf(text, sizeof text,
                  R"("noise_amount": %.9g, "noise_size": %.9g, "noise_type": %d, "noise_iterations": %.9g,
                  "noise_phase": %.9g, "noise_low": %.9g, "noise_high": %.9g, "noise_smooth": %.9g)",
                  amount, size, type, iterations, phase, low, high, smooth);
    return text;
  }
};

float rampOf(float x, float lo, float hi, float h) {
  if (h <= 0) return x < lo ? 0.0f : x > hi ? 1.0f : (x - lo) / (hi - lo);
  if (x < lo - h) return 0;
  if (x > hi + h) return 1;
  if (x < lo + h) {
    const float a = (x - (lo - h)) / (2 * h);
    return (x - lo) * a * a * (3 - 2 * a) / (hi - lo);
  }
  if (x < hi - h) return (x - lo) / (hi - lo);
  const float a = (x - (hi - h)) / (2 * h);
  const float s = a * a * (3 - 2 * a);
  return (x - lo) * (1 - s) / (hi - lo) + s;
}

float noisyPosition(float u, float v, const NoiseSettings& s) {
  static ReferenceNoise noise;
  const float scale = s.size != 0 ? 20 / s.size : 0;
  const Vector p(u * scale + 1, v * scale + 1, s.phase);
  float g = 0;
  if (s.type == 0 || (s.type == 1 && s.iterations == 1)) {
    g = noise(p);
  } else if (s.type == 1 || s.type == 2) {
    float it = s.iterations, f = 1;
    auto octave = [&](float f) {
      const float n = noise(p * f) / f;
      return s.type == 2 ? std::fabs(n) : n;
    };
    for (; it >= 1; it -= 1, f *= 2) g += octave(f);
    if (it > 0) g += it * octave(f);
  }
  const float lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
  if (lo < hi) {
    const float t = rampOf((g + 1) * 0.5f, lo, hi, (hi - lo) * 0.5f * s.smooth);
    g = 2 * (lo * (1 - t) + hi * t) - 1;
  }
  const float b = v + g * s.amount;
  return b > 1 ? 1.0f : std::max(b, 0.0f);
}

// Black, grey and white: the grey level at position b is 1 - b.
TEST(TexGradientTest, NoiseMovesThePosition) {
  struct Case {
    const char* label;
    NoiseSettings s;
  };
  std::vector<Case> cases;
  NoiseSettings s;
  cases.push_back({"regular", s});
  s.size = 0.5f, s.phase = 0.37f, s.amount = 0.3f;
  cases.push_back({"regular, size 0.5, phase 0.37", s});
  s = NoiseSettings(), s.type = 1, s.iterations = 2.5f;
  cases.push_back({"fractal, 2.5 octaves", s});
  s.iterations = 1;
  cases.push_back({"fractal, one octave: the regular noise", s});
  s = NoiseSettings(), s.type = 2, s.iterations = 3.25f, s.phase = 2;
  cases.push_back({"turbulence, 3.25 octaves", s});
  s = NoiseSettings(), s.type = 1, s.low = 0.3f, s.high = 0.7f, s.amount = 1;
  cases.push_back({"fractal, thresholds 0.3 and 0.7", s});
  s.low = 0.7f, s.high = 0.3f;
  cases.push_back({"thresholds 0.7 and 0.3 are swapped", s});
  s.smooth = 0.6f;
  cases.push_back({"swapped thresholds, smoothed", s});
  s = NoiseSettings(), s.type = 3, s.low = 0.2f, s.high = 0.9f;
  cases.push_back({"type 3: no noise, the thresholds still apply", s});
  s = NoiseSettings(), s.size = 0, s.phase = 0.6f;
  cases.push_back({"size 0: the noise at (1, 1, phase) everywhere", s});
  std::vector<Vector> uv;
  for (int i = 0; i < 12; i++) uv.push_back(Vector(0.083f * float(i) + 0.01f, 0.95f - 0.077f * float(i), 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> points;
    for (const Vector& p : uv) points.push_back(point(p.x, p.y));
    const ProbeRun run = probeScene(gradientScene(greys + ", " + c.s.json()), "t", "", points);
    ASSERT_EQ(run.answers.size(), uv.size());
    int moved = 0;
    for (size_t i = 0; i < uv.size(); i++) {
      SCOPED_TRACE(i);
      const float b = noisyPosition(uv[i].x, uv[i].y, c.s);
      moved += std::fabs(b - uv[i].y) > 1e-3f;
      expectNumbers(run.answers[i], {1 - b, 1 - b, 1 - b, 1}, 2e-6);
    }
    if (c.s.type != 3) {
      EXPECT_GT(moved, 0);
    }
  }
}

// The difference bump: -0.01 (I(p + d e) - I(p)) / d along u and v, as
// this test works it out from the colour formula.
TEST(TexGradientTest, BumpForms) {
  const float d = 0.01f;
  const std::string dp = "-bump -dp 0.01 0 0 0 0.01 0";
  // The grey level of black, grey and white at a point, linear or radial.
  auto level = [](float u, float v, int type) {
    const float b = type == 0 ? v : std::min(1.0f, 2 * std::sqrt((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f)));
    return b < 0.5f ? 1 - b : b > 0.5f ? 0.5f * (1 - (b - 0.5f) / 0.5f) : 0.5f;
  };
  auto differenceBump = [&](float u, float v, int type) {
    const float i0 = level(u, v, type);
    return Vector(-0.01f * (level(u + d, v, type) - i0) / d, -0.01f * (level(u, v + d, type) - i0) / d, 0);
  };
  struct Row {
    float u, v;
  };
  const Row rows[] = {{0.3f, 0.2f}, {0.6f, 0.71f}, {0.35f, 0.4f}, {0.8f, 0.9f}};
  for (int type : {0, 1}) {
    SCOPED_TRACE(type == 0 ? "has_textures off, linear: 100 x the difference bump"
                           : "has_textures off, radial: 100 x the difference bump");
    std::vector<std::string> points;
    for (const Row& r : rows) points.push_back(point(r.u, r.v));
    const ProbeRun run = probeScene(gradientScene(greys + R"(, "type": )" + std::to_string(type)), "t", dp, points);
    ASSERT_EQ(run.answers.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); i++) {
      SCOPED_TRACE(i);
      const Vector e = differenceBump(rows[i].u, rows[i].v, type) * 100.0f;
      expectNumbers(run.answers[i], {e.x, e.y, e.z}, 2e-3);
    }
  }
  {
    // Linear black, grey and white: the grey falls by 1 per unit of v, so
    // the base bump is (0, 1, 0); the intensity step between the two
    // colours around v is -0.5 on both sides of the middle.
    SCOPED_TRACE("has_textures on, constant colours: the base times the intensity step");
    const ProbeRun run = probeScene(gradientScene(greys + R"(, "has_textures": true)"), "t", dp,
                                    {point(0.3f, 0.2f), point(0.3f, 0.7f)});
    ASSERT_EQ(run.answers.size(), 2u);
    expectNumbers(run.answers[0], {0, -0.5, 0}, 2e-3);
    expectNumbers(run.answers[1], {0, -0.5, 0}, 2e-3);
  }
  {
    // Unconnected colours count as intensity 0 and no bump in this form.
    SCOPED_TRACE("has_textures on, no colours: nothing");
    const ProbeRun run = probeScene(gradientScene(R"("has_textures": true)"), "t", dp, {point(0.3f, 0.2f)});
    ASSERT_EQ(run.answers.size(), 1u);
    expectNumbers(run.answers[0], {0, 0, 0}, 1e-6);
    SCOPED_TRACE("has_textures off, no colours: opaque black to white over [0, 0.5]");
    const ProbeRun off = probeScene(gradientScene(""), "t", dp, {point(0.3f, 0.2f)});
    ASSERT_EQ(off.answers.size(), 1u);
    expectNumbers(off.answers[0], {0, -2, 0}, 2e-3);
  }
  {
    // Colours of one intensity (0.4) with bumps of their own: no gradient
    // term, the lower colour's bump moving towards the upper's.
    SCOPED_TRACE("has_textures on, equal intensities: the colours' bumps interpolated");
    const std::string colours = R"("color1": "@c1", "color2": "@c2", "color3": "@c3", "has_textures": true)";
    const std::string textures =
        R"({"type": "TestCommonTexture", "name": "c1", "params": {"raw_color": [0.2, 0.4, 0.6], "raw_bump": [0, 0, 3]}},
        {"type": "TestCommonTexture", "name": "c2", "params": {"raw_color": [0.4, 0.4, 0.4], "raw_bump": [0, 2, 0]}},
        {"type": "TestCommonTexture", "name": "c3", "params": {"raw_color": [0.6, 0.4, 0.2], "raw_bump": [1, 0, 0]}})";
    const ProbeRun run = probeScene(gradientScene(colours, textures), "t", dp,
                                    {point(0.3f, 0.125f), point(0.3f, 0.5f), point(0.3f, 0.75f)});
    ASSERT_EQ(run.answers.size(), 3u);
    expectNumbers(run.answers[0], {0.75, 0.5, 0}, 1e-5);  // B3 + (B2 - B3) 0.25
    expectNumbers(run.answers[1], {0, 2, 0}, 1e-5);       // at the middle: B2
    expectNumbers(run.answers[2], {0, 1, 1.5}, 1e-5);     // B2 + (B1 - B2) 0.5
    SCOPED_TRACE("has_textures on, middle 1, at position 1: color2's bump (the step's weight is not 0/0)");
    const ProbeRun top = probeScene(gradientScene(colours + R"(, "middle": 1)", textures), "t", dp, {point(0.3f, 1)});
    ASSERT_EQ(top.answers.size(), 1u);
    expectNumbers(top.answers[0], {0, 2, 0}, 1e-5);
  }
}

TEST(TexGradientTest, BoundsSpanTheColoursAndTheDefaults) {
  struct Case {
    const char* label;
    Params params;
    AColor lo, hi;
  };
  TextureRig rig;
  TextureRig::Texture& a =
      rig.make("TestCommonTexture", {{"raw_min", AC(0.3f, 0.35f, 0.4f, 0.6f)}, {"raw_max", AC(0.4f, 0.45f, 0.5f, 0.7f)}});
  TextureRig::Texture& b =
      rig.make("TestCommonTexture", {{"raw_min", AC(0.6f, 0.65f, 0.7f, 0.2f)}, {"raw_max", AC(0.7f, 0.75f, 0.8f, 0.9f)}});
  const Case cases[] = {
      {"no colours: black to white, opaque", {}, AColor(0, 0, 0, 1), AColor(1, 1, 1, 1)},
      // color2's default 0.5 grey lies between the two.
      {"color1 and color3 connected", {{"color1", P(a.plugin)}, {"color3", P(b.plugin)}}, AColor(0.3f, 0.35f, 0.4f, 0.2f),
       AColor(0.7f, 0.75f, 0.8f, 1)},
      {"all three connected",
       {{"color1", P(a.plugin)}, {"color2", P(a.plugin)}, {"color3", P(b.plugin)}},
       AColor(0.3f, 0.35f, 0.4f, 0.2f),
       AColor(0.7f, 0.75f, 0.8f, 0.9f)},
  };
  std::vector<TextureRig::Texture*> made;
  for (const Case& c : cases) made.push_back(&rig.make(texMax(), "TexGradient", c.params));
  rig.begin();
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(cases[i].label);
    ASSERT_NE(made[i]->plugin, nullptr);
    AColor lo, hi;
    made[i]->color()->getTexColorBounds(lo, hi);
    expectColor(lo, cases[i].lo);
    expectColor(hi, cases[i].hi);
  }
}

TEST(TexGradientTest, NoMaterialDescription) {
  TextureRig rig;
  TextureRig::Texture& t = rig.make(texMax(), "TexGradient", {{"color1", C(1, 0, 0)}});
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  auto* rt = static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX));
  ASSERT_NE(rt, nullptr);
  for (const char* output : {"color", "bumpVector"}) {
    SCOPED_TRACE(output);
    ShaderSource s;
    OCLData data;
    EXPECT_EQ(rt->writeRTSource(output, "v", "MaterialDescriptor", s, &data), 0);
    EXPECT_EQ(s.getText(), "");
    EXPECT_EQ(s.getFunctionCount(), 0);
    EXPECT_TRUE(data.getFloatArrays().empty());
    EXPECT_TRUE(data.getBitmaps().empty());
    EXPECT_TRUE(data.getIncludeFiles().empty());
  }
}

}  // namespace

namespace {

// paramdump lists the common and mapped blocks (no tile, use_3d_mapping or
// wrap), then the gradient's own table.
TEST(TexGradientListing, ParamdumpPrintsTheTable) {
  std::vector<std::string> lines = commonLines;
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  for (const char* line :
       {"color1: acolor texture = AColor(0, 0, 0, 1), First color",
        "color2: acolor texture = AColor(0.5, 0.5, 0.5, 1), Middle color",
        "color3: acolor texture = AColor(1, 1, 1, 1), End color",
        "has_textures: bool = false, This affects bump mapping, following a peculiarity in the 3ds Max implementation",
        "middle: float = 0.5, Middle color position", "type: integer = 0, Gradient type (0 - linear, 1 - radial)",
        "noise_amount: float = 0, Noise amount", "noise_size: float = 1, Noise size",
        "noise_type: integer = 0, Noise type (0 - regular, 1 - fractal, 2 - turbulence)",
        "noise_iterations: float = 4, Noise iterations", "noise_phase: float = 0, Noise phase",
        "noise_low: float = 0, Noise low threshold", "noise_high: float = 1, Noise high threshold",
        "noise_smooth: float = 0, Threshold smoothing"})
    lines.push_back(line);
  expectParamdumpListing("TexGradient", lines);
}

}  // namespace
