// TexNoiseMaya loaded from the library, fed by a generator and sources of
// the test's own: each noise type's first octave against the lattice noise
// and table of the kit (linked in here) worked through the type's formula;
// the edge cases of the settings as one table; the colour textures and
// their multipliers; the bounds; the bump by differences in two and three
// dimensions against differences of the texture's own colour; the octave
// cap and its warning.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/mayastyle/MayaNoise.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

using namespace textest;

namespace {

// A generator that answers `uvw` with the footprint `footprint` and the
// identity as its transform (the bump's axes are u, v, w).
struct FootprintGenerator : Generator {
  Vector getUVWFootprint(TeskContext&, bool* v) override {
    *v = true;
    return footprint;
  }
  Transform getUVWTransform(TeskContext&, bool* v) override {
    *v = true;
    return Transform(Matrix::identity(), uvw);
  }
  Vector footprint;
};

// A colour source that counts its evaluations.
struct CountingSource : Source {
  AColor getTexColor(TeskContext& rc) override {
    count++;
    return Source::getTexColor(rc);
  }
  int count = 0;
};

struct NoiseRig : NodeRig {
  FootprintGenerator gen;
  Texture& noise(Params params) {
    params.push_back({"uvwgen", P(&gen)});
    params.push_back({"use_3d_mapping", B(false)});
    return node("TexNoiseMaya", params);
  }
  AColor at(Texture& t, const Vector& uvw) {
    gen.uvw = uvw;
    return t.color()->getTexColor(next());
  }
};

// The kit's table direction from index j (groups of three or two).
Vector direction3(int j) {
  const Vector d(float(mayaRandom(j)), float(mayaRandom(j + 1)), float(mayaRandom(j + 2)));
  return d / d.length();
}
Vector direction2(int j) {
  const float p = float(mayaRandom(j)), q = float(mayaRandom(j + 1));
  const float l = std::sqrt(p * p + q * q);
  return Vector(p / l, q / l, 0);
}

// The first Perlin octave's lattice value at the point the prologue made
// (frequency 8: half the uvw), at time t.
float perlin0(const Vector& p, float t = 0) {
  const float f = 8 * (1.0f / 16);
  const Vector d = direction3(0);
  const float s = 0.0625f * t;
  return mayaNoise3D((p.x * f + 0.02f) + s * d.x, (p.y * f + 0.3f) + s * d.y, (p.z * f + 0.01f) + s * d.z);
}
float perlin0In2D(float u, float v) { return mayaNoise2D(u * 0.5f + 0.02f, v * 0.5f + 0.3f); }

// The first Wispy octave (frequency 8, time 0).
float wispy0(const Vector& p) {
  const Vector d = direction3(0);
  const float U = p.x * 0.5f + 0.02f, V = p.y * 0.5f + 0.3f, W = p.z * 0.5f + 0.01f;
  const float q = 0.3125f * mayaNoise3D(0.1f * U, 0.1f * V, 0.1f * W);
  return mayaNoise3D(U + q * d.x, V + q * d.y, W + q * d.z);
}

// One wave of the first Wave octave (frequency 1, time 0).
float wave0(const Vector& p) {
  const float twoPi = 6.2831855f, pi = 3.1415927f;
  const Vector d = direction3(0);
  const float phase = float(mayaRandom(3));
  const float x = twoPi * ((p.x - 0.021f) + 0.021f), y = twoPi * ((p.y - 0.33f) + 0.33f),
              z = twoPi * ((p.z - 0.011f) + 0.011f);
  return std::cos(pi * phase + d.x * x + d.y * y + d.z * z);
}
float wave0In2D(float u, float v) {
  const float twoPi = 6.2831855f, pi = 3.1415927f;
  const Vector d = direction2(0);
  return std::cos(pi * float(mayaRandom(2)) + d.x * twoPi * u + d.y * twoPi * v);
}

Vector imploded(const Vector& p, const Vector& c, float l) {
  const Vector d = p - c;
  return c + d * powf(d.length(), -l);
}

const Vector point(0.3f, 0.6f, 0.2f);

struct Sources {
  Source threshold, center, zeroScale, farOrigin, origin, nouvw;
  Sources() {
    threshold.set(0.25f);
    center.set(AColor(0.5f, 0.5f, 0.5f, 1));
    zeroScale.set(AColor(0, 1, 1, 1));
    farOrigin.set(AColor(5, 5, 5, 1));
    origin.set(AColor(0.1f, 0.2f, 0.3f, 1));
    nouvw.set(AColor(0.1f, 0.7f, 0.4f, 0.9f));
  }
};

// Each case: the settings, the uvw, the noise value expected (the colour
// is a, a, a between the default black and white) or, for those that show
// another colour, that colour.
TEST(NoiseMaya, SettingsCases) {
  Sources s;
  const Vector p = point;
  const Vector c(0.5f, 0.5f, 0.5f);
  // Billow with blobs exactly at the cell centres (frequency 20: one cell is 1/20).
  const Params regularBillow = {{"noise_type", I(1)}, {"frequency", F(20)}, {"randomness", F(0)},
                                {"spottyness", F(0)}, {"depth_max", I(1)}};
  auto with = [](Params base, const Params& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  struct Case {
    const char* label;
    Params params;
    Vector uvw;
    float a;
    double tolerance = 2e-6;
  };
  const Case cases[] = {
      {"Perlin, one octave", {{"noise_type", I(0)}, {"depth_max", I(1)}}, p, 0.5f * perlin0(p) + 0.5f},
      {"Perlin, one octave, inflection",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"inflection", B(true)}}, p, std::fabs(perlin0(p))},
      {"Perlin, amplitude 0.5", {{"noise_type", I(0)}, {"depth_max", I(1)}, {"amplitude", F(0.5)}}, p,
       0.25f * perlin0(p) + 0.5f},
      {"Perlin, time moves the octave along its direction",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"time", F(3.2)}}, p, 0.5f * perlin0(p, 3.2f) + 0.5f},
      {"Perlin, depth 0: 0.5 + threshold", {{"noise_type", I(0)}, {"depth_max", I(0)}, {"threshold", P(&s.threshold)}},
       p, 0.75f},
      {"Perlin, depth 0, inflection: the threshold",
       {{"noise_type", I(0)}, {"depth_max", I(0)}, {"inflection", B(true)}, {"threshold", P(&s.threshold)}}, p, 0.25f},
      {"Perlin in 2D, one octave", {{"noise_type", I(0)}, {"depth_max", I(1)}, {"dimensions", I(2)}}, p,
       0.5f * perlin0In2D(p.x, p.y) + 0.5f},
      {"Wispy, one octave", {{"noise_type", I(3)}, {"depth_max", I(1)}}, p, 0.5f * wispy0(p) + 0.5f},
      {"Wave, one wave, one octave",
       {{"noise_type", I(2)}, {"depth_max", I(1)}, {"num_waves", I(1)}, {"frequency", F(1)}}, p,
       wave0(p) + 0.5f, 1e-5},
      {"Wave in 2D, one wave, one octave",
       {{"noise_type", I(2)}, {"depth_max", I(1)}, {"num_waves", I(1)}, {"frequency", F(1)}, {"dimensions", I(2)}}, p,
       0.5f * wave0In2D(p.x, p.y) + 0.5f, 1e-5},
      {"Wave, num_waves 40000 is -25536 in 16 bits: no waves", {{"noise_type", I(2)}, {"num_waves", I(40000)}}, p,
       0.5f},
      {"Wave, num_waves 0: the threshold", {{"noise_type", I(2)}, {"num_waves", I(0)}, {"threshold", P(&s.threshold)}},
       p, 0.25f},
      {"Wave, depth 0: the threshold", {{"noise_type", I(2)}, {"depth_max", I(0)}, {"threshold", P(&s.threshold)}}, p,
       0.25f},
      {"Billow, randomness 0: a blob's centre", regularBillow, Vector(0.004f, -0.005f, 0.014f), 1.0f, 1e-4},
      {"Billow, randomness 0, linear falloff: a blob's centre", with(regularBillow, {{"falloff", I(0)}}),
       Vector(0.004f, -0.005f, 0.014f), 1.0f, 1e-3},
      {"Billow, randomness 0: a cell corner, out of every blob", regularBillow, Vector(0.029f, 0.02f, 0.039f), 0.0f,
       1e-6},
      {"Billow in 2D, randomness 0: a blob's centre", with(regularBillow, {{"dimensions", I(2)}}),
       Vector(0.004f, -0.005f, 0), 1.0f, 1e-4},
      {"Billow, density 0: the threshold", {{"noise_type", I(1)}, {"density", F(0)}, {"threshold", P(&s.threshold)}},
       p, 0.25f},
      {"Billow, randomness 2: the threshold", {{"noise_type", I(1)}, {"randomness", F(2)}}, p, 0.0f},
      {"Billow, depth 0: the threshold", {{"noise_type", I(1)}, {"depth_max", I(0)}, {"threshold", P(&s.threshold)}},
       p, 0.25f},
      {"scale 0 along u divides by 1e-6",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"scale", P(&s.zeroScale)}}, p,
       0.5f * mayaNoise3D(p.x * 0.5f / 1e-6f + 0.02f, p.y * 0.5f + 0.3f, p.z * 0.5f + 0.01f) + 0.5f},
      {"the origin moves the noise", {{"noise_type", I(0)}, {"depth_max", I(1)}, {"origin", P(&s.origin)}}, p,
       0.5f * mayaNoise3D(p.x * 0.5f + 0.1f + 0.02f, p.y * 0.5f + 0.2f + 0.3f, p.z * 0.5f + 0.3f + 0.01f) + 0.5f},
      {"implode 0.5 without a centre: no warp", {{"noise_type", I(0)}, {"depth_max", I(1)}, {"implode", F(0.5)}}, p,
       0.5f * perlin0(p) + 0.5f},
      {"implode 0.5 about (0.5, 0.5, 0.5)",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"implode", F(0.5)}, {"implode_center", P(&s.center)}}, p,
       0.5f * perlin0(imploded(p, c, 0.5f)) + 0.5f, 1e-5},
      {"implode at the centre itself: no warp",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"implode", F(0.5)}, {"implode_center", P(&s.center)}}, c,
       0.5f * perlin0(c) + 0.5f},
      {"2D: scale and origin are not read",
       {{"noise_type", I(0)}, {"depth_max", I(1)}, {"dimensions", I(2)}, {"scale", P(&s.zeroScale)},
        {"origin", P(&s.farOrigin)}},
       p, 0.5f * perlin0In2D(p.x, p.y) + 0.5f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    NoiseRig rig;
    TextureRig::Texture& t = rig.noise(k.params);
    rig.begin();
    expectColor(rig.at(t, k.uvw), AColor(k.a, k.a, k.a, 1), float(k.tolerance));
  }
}

// Settings that must give what another setting gives.
TEST(NoiseMaya, SettingsThatMatchOthers) {
  Sources s;
  struct Case {
    const char* label;
    Params params, same;
  } cases[] = {
      {"frequency ratio 0 is 1", {{"noise_type", I(0)}, {"frequency_ratio", F(0)}, {"time", F(1)}},
       {{"noise_type", I(0)}, {"frequency_ratio", F(1)}, {"time", F(1)}}},
      {"frequency ratio -2 is 1", {{"noise_type", I(1)}, {"frequency_ratio", F(-2)}, {"time", F(1)}},
       {{"noise_type", I(1)}, {"frequency_ratio", F(1)}, {"time", F(1)}}},
      {"depth 1000 at ratio 2: the 128 octaves a doubling has in float",
       {{"noise_type", I(0)}, {"depth_max", I(1000)}, {"ratio", F(1)}},
       {{"noise_type", I(0)}, {"depth_max", I(128)}, {"ratio", F(1)}}},
      {"2D: scale and origin change nothing (Billow)",
       {{"noise_type", I(1)}, {"dimensions", I(2)}, {"scale", P(&s.zeroScale)}, {"origin", P(&s.farOrigin)}},
       {{"noise_type", I(1)}, {"dimensions", I(2)}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    NoiseRig rig;
    TextureRig::Texture& a = rig.noise(k.params);
    TextureRig::Texture& b = rig.noise(k.same);
    rig.begin();
    for (const Vector& p : {point, Vector(0.71f, 0.13f, 0.52f), Vector(-2.3f, 4.1f, 0.9f)})
      expectColor(rig.at(a, p), rig.at(b, p), 0);
  }
}

// A noise type outside 0..3 or dimensions other than 2 and 3: the
// nouvw_color, or grey without one.
TEST(NoiseMaya, UnknownTypeOrDimensions) {
  Sources s;
  struct Case {
    const char* label;
    Params params;
    AColor expected;
  } cases[] = {
      {"noise_type 4", {{"noise_type", I(4)}}, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"noise_type -1 with a nouvw_color", {{"noise_type", I(-1)}, {"nouvw_color", P(&s.nouvw)}}, s.nouvw.color},
      {"dimensions 1", {{"dimensions", I(1)}}, AColor(0.5f, 0.5f, 0.5f, 1)},
      {"dimensions 4 with a nouvw_color", {{"dimensions", I(4)}, {"nouvw_color", P(&s.nouvw)}}, s.nouvw.color},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    NoiseRig rig;
    TextureRig::Texture& t = rig.noise(k.params);
    rig.begin();
    expectColor(rig.at(t, point), k.expected);
  }
}

// The colours: a texture with a multiplier below 1e-12 is never
// evaluated; with multiplier 1 and alpha 1 it replaces the colour; with
// 0.5 and alpha 0.5 it covers a quarter... of the colour; the noise
// value's clip at 1 from above only, so the colour goes past color1.
TEST(NoiseMaya, ColoursAndTheirTextures) {
  CountingSource tex;
  tex.set(AColor(0.3f, 0.6f, 0.9f, 1));
  CountingSource half;
  half.set(AColor(0.4f, 0.4f, 0.4f, 0.5f));
  const Params perlin0Octaves = {{"noise_type", I(0)}, {"depth_max", I(0)}};  // a = 0.5
  struct Case {
    const char* label;
    Params params;
    Color expected;
  } cases[] = {
      {"multiplier 0: color1, the texture unread",
       {{"color1", C(0.2f, 0.2f, 0.2f)}, {"color1_tex", P(&tex)}, {"color1_tex_mult", F(0)}}, Color(0.6f, 0.6f, 0.6f)},
      {"multiplier 1e-13: color2, the texture unread",
       {{"color2", C(0.8f, 0.8f, 0.8f)}, {"color2_tex", P(&tex)}, {"color2_tex_mult", F(1e-13)}},
       Color(0.4f, 0.4f, 0.4f)},
      {"multiplier 1, alpha 1: the texture replaces color1", {{"color1_tex", P(&tex)}}, Color(0.65f, 0.8f, 0.95f)},
      {"multiplier 0.5, alpha 0.5: three quarters color2, a half of the texture",
       {{"color2", C(0.8f, 0.8f, 0.8f)}, {"color2_tex", P(&half)}, {"color2_tex_mult", F(0.5)}},
       Color(0.5f * (0.8f * 0.75f + 0.2f), 0.5f * (0.8f * 0.75f + 0.2f), 0.5f * (0.8f * 0.75f + 0.2f))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    tex.count = half.count = 0;
    Params params = perlin0Octaves;
    params.insert(params.end(), k.params.begin(), k.params.end());
    NoiseRig rig;
    TextureRig::Texture& t = rig.noise(params);
    rig.begin();
    expectColor(rig.at(t, point), AColor(k.expected, 1), 1e-6f);
    if (std::string(k.label).find("unread") != std::string::npos) EXPECT_EQ(tex.count, 0);
  }
}

// threshold 0.8 and amplitude 10: above 1 clipped, below 0 not, so the
// colour lies beyond color1 where the noise is low.
TEST(NoiseMaya, ThresholdClipsAboveOnly) {
  Source threshold;
  threshold.set(0.8f);
  NoiseRig rig;
  TextureRig::Texture& t = rig.noise({{"noise_type", I(0)}, {"depth_max", I(1)}, {"amplitude", F(10)},
                                      {"threshold", P(&threshold)}, {"color1", C(0.2f, 0.2f, 0.2f)}});
  rig.begin();
  int high = 0, low = 0;
  for (int i = 0; i < 400; i++) {
    const Vector p(0.037f * i, 0.011f * i, 0.5f);
    const float a = std::min(1.0f, 5 * perlin0(p) + 0.5f + 0.8f);
    high += a == 1, low += a < 0;
    const float e = 0.2f * (1 - a) + a;
    expectColor(rig.at(t, p), AColor(e, e, e, 1), 2e-5f);
  }
  EXPECT_GT(high, 0);
  EXPECT_GT(low, 0);
}

TEST(NoiseMaya, Bounds) {
  Source tex;
  tex.lo = AColor(0.1f, 0.2f, 0.3f, 1), tex.hi = AColor(0.5f, 0.6f, 0.7f, 1);
  struct Case {
    const char* label;
    Params params;
    Color lo, hi;
  } cases[] = {
      {"the two colours", {{"color1", C(0.9f, 0.1f, 0.5f)}, {"color2", C(0.2f, 0.8f, 0.5f)}}, Color(0.2f, 0.1f, 0.5f),
       Color(0.9f, 0.8f, 0.5f)},
      {"a texture over color1 at 0.5 (its alpha plays no part)",
       {{"color1", C(1, 1, 1)}, {"color1_tex", P(&tex)}, {"color1_tex_mult", F(0.5)}, {"color2", C(1, 1, 1)}},
       Color(0.55f, 0.6f, 0.65f), Color(1, 1, 1)},
      {"multiplier 0 still bounds by the colour", {{"color1_tex", P(&tex)}, {"color1_tex_mult", F(0)}},
       Color(0, 0, 0), Color(1, 1, 1)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    NoiseRig rig;
    TextureRig::Texture& t = rig.noise(k.params);
    rig.begin();
    AColor lo, hi;
    t.color()->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(k.lo, 1));
    expectColor(hi, AColor(k.hi, 1));
  }
}

// The bump is the intensity's forward differences over the generator's
// footprint, taken here from the texture's own colour at the moved points:
// in 3D divided by each step, in 2D times -0.01 with no w part.
TEST(NoiseMaya, BumpByDifferencesOfItsOwnColour) {
  for (const int dims : {3, 2}) {
    SCOPED_TRACE(dims == 3 ? "3D" : "2D");
    NoiseRig rig;
    rig.gen.footprint = Vector(0.01f, 0.02f, 0.03f);
    TextureRig::Texture& t = rig.noise({{"noise_type", I(0)}, {"dimensions", I(dims)}});
    rig.begin();
    auto intensity = [&](const Vector& p) {
      const AColor c = rig.at(t, p);
      return (c.color.r + c.color.g + c.color.b) / 3;
    };
    const Vector p = point, f = rig.gen.footprint;
    const float i0 = intensity(p);
    Vector g((intensity(p + Vector(f.x, 0, 0)) - i0) / f.x, (intensity(p + Vector(0, f.y, 0)) - i0) / f.y,
             (intensity(p + Vector(0, 0, f.z)) - i0) / f.z);
    if (dims == 2) g = Vector(-0.01f * g.x, -0.01f * g.y, 0);
    EXPECT_GT(std::fabs(g.x) + std::fabs(g.y), 1e-4f) << "a flat spot shows nothing";
    rig.gen.uvw = p;
    const Vector b = t.color()->getTexBump(rig.next());
    EXPECT_NEAR(b.x, g.x, 1e-4f * std::max(1.0f, std::fabs(g.x)));
    EXPECT_NEAR(b.y, g.y, 1e-4f * std::max(1.0f, std::fabs(g.y)));
    EXPECT_NEAR(b.z, g.z, 1e-4f * std::max(1.0f, std::fabs(g.z)));
  }
}

// depth_max beyond what the ratio's multiplier can take in float: capped,
// with one warning per frame naming the plug-in and the count used.
TEST(NoiseMaya, DepthCapWarnsOnce) {
  struct Case {
    const char* label;
    float ratio;
    int depth, used;
  } cases[] = {
      {"ratio 2: 128 octaves", 2, 1000, 128},
      {"ratio 1: as many as a doubling", 1, 100000, 128},
      {"ratio 1e30: two octaves before infinity", 1e30f, 5, 2},
      {"ratio 0.25: as 4", 0.25f, 1 << 30, 64},
      {"within the cap: no word", 2, 100, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    NoiseRig rig;
    RecordingProgress log;
    rig.renderer.getSequenceData().progress = &log;
    TextureRig::Texture& t = rig.noise({{"noise_type", I(0)}, {"depth_max", I(k.depth)},
                                        {"frequency_ratio", F(k.ratio)}});
    rig.begin();
    EXPECT_TRUE(std::isfinite(rig.at(t, point).color.r));
    int warnings = 0;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) {
        warnings++;
        EXPECT_NE(e.text.find("TexNoiseMaya"), std::string::npos) << e.text;
        EXPECT_NE(e.text.find(std::to_string(k.used) + " are used"), std::string::npos) << e.text;
      }
    EXPECT_EQ(warnings, k.used ? 1 : 0);
    rig.end();
    rig.renderer.getSequenceData().progress = nullptr;
  }
}

}  // namespace
