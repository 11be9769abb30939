// UVWGenMayaPlace2dTexture of the loaded library on shade data of the
// test's own (two named map channels, a tilted plane's placement): one
// table of placements worked by hand from the node's formulas (coverage
// and wrap, repeat, stagger and mirror, both rotations, the channel
// choice, the fractal noise against the shared gradient noise summed here,
// motion samples, bad numbers); the transform's matrix against central
// differences of its offset; the cache; the sample-count bounds; the
// real-time text and the parts it answers.
#include "framework/MappedSurface.h"
#include "framework/MappedSurface2.h"
#include "framework/TeskShadeData.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace textest;

namespace place2dtests {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Shade data with map channels 1 and 2 (channel 2 named "second"); each
// answers `matrix` with its own offset. Channels it lacks answer the
// identity, as a mesh's do.
struct Surface : TeskShadeData, MappedSurface, MappedSurface2 {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    if (id == EXT_MAPPED_SURFACE_2) return static_cast<MappedSurface2*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Transform getLocalUVWTransform(const TeskContext&, int c) override {
    if (c == 1) return Transform(matrix, uvw1);
    if (c == 2) return Transform(matrix, uvw2);
    return Transform::identity();
  }
  bool hasMapChannel(const TeskContext&, int c) override { return c == 1 || c == 2; }
  int getChannelIndex(const char* name) override { return name && std::strcmp(name, "second") == 0 ? 2 : -1; }
  Matrix matrix = Matrix::identity();
  Vector uvw1, uvw2{0.9f, 0.1f, 0};
};

// An integer texture answering `value`.
struct IntSource : PluginBase, TextureIntInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE_INT ? static_cast<TextureIntInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  int getTexInt(TeskContext&) override { return value; }
  int value = 2;
};

// A placement on its rig, the surface on the context.
struct PlaceRig : TextureRig {
  TextureRig::Texture& place(const Params& params = {}) {
    TextureRig::Texture& t = make(texMaya(), "UVWGenMayaPlace2dTexture", params);
    EXPECT_NE(t.plugin, nullptr);
    return t;
  }
  UVWGenInterface* gen(const TextureRig::Texture& t) { return uvwGenOf(t.plugin); }
  Surface surface;
  PlaceRig() { rc.rayresult.shadeData = &surface; }
};

// The fractal noise of the placement, summed here from the shared
// gradient noise: six octaves, amplitude x 0.606, frequency x 1.5, the
// weighted mean; the third coordinate 0 or each octave's frequency.
double fractal(double x, double y, bool octaveZ) {
  static const PerlinNoise perlin;
  NoiseParams unit(1);
  double sum = 0, weights = 0, a = 1, f = 1;
  for (int i = 0; i < 6; i++, a *= 0.606, f *= 1.5) {
    sum += a * perlin.noise(unit, f * x, f * y, octaveZ ? f : 0.0);
    weights += a;
  }
  return sum / weights;
}

struct Case {
  const char* label;
  Params params;
  Vector in;  // channel 1's uvw
  Vector expected;
  bool valid = true;
};

const double pi = std::numbers::pi;

TEST(Place2d, PlacementTable) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  const Vector in(0.3f, 0.7f, 0.2f);
  const float x = 17.0f * in.x, y = 17.0f * in.y;
  const float nv = in.y + 1.5f * float(fractal(x, y, true));
  const float nu = in.x + 1.5f * float(fractal(x, y, false));
  ASSERT_GT(std::fabs(nv - in.y), 1e-3f) << "a point where the noise moves v";
  const std::vector<Case> cases = {
      {"defaults: the channel's uvw", {}, in, in},
      {"defaults far outside the unit square: still the channel's, valid", {}, Vector(1.7f, -2.4f, 0),
       Vector(1.7f, -2.4f, 0)},
      {"wrap_u off at u 1.2: invalid", {{"wrap_u", B(false)}}, Vector(1.2f, 0.5f, 0), Vector(1.2f, 0.5f, 0), false},
      {"wrap_u off at u 1.0: valid", {{"wrap_u", B(false)}}, Vector(1, 0.5f, 0), Vector(1, 0.5f, 0)},
      {"coverage_u 0.5 at u 1.3: 0.3 / 0.5", {{"coverage_u", F(0.5)}}, Vector(1.3f, 0.5f, 0), Vector(0.6f, 0.5f, 0)},
      {"coverage_u 0.5 at u 1.7: 1.4, outside", {{"coverage_u", F(0.5)}}, Vector(1.7f, 0.5f, 0),
       Vector(1.4f, 0.5f, 0), false},
      {"coverage_u 0: the input, invalid", {{"coverage_u", F(0)}, {"offset_u", F(3)}}, in, in, false},
      {"coverage_v -1: the input, invalid", {{"coverage_v", F(-1)}}, in, in, false},
      {"a NaN offset: the input, invalid", {{"offset_u", F(notANumber)}}, in, in, false},
      {"a NaN rotation: the input, invalid", {{"rotate_uv", F(notANumber)}}, in, in, false},
      {"translate_frame moves against the frame", {{"translate_frame_u", F(0.1)}, {"translate_frame_v", F(-0.2)}},
       in, Vector(0.2f, 0.9f, 0.2f)},
      {"rotate_frame pi/2 about the centre: (0.3, 0.7) -> (0.3, 0.3)", {{"rotate_frame", F(pi / 2)}}, in,
       Vector(0.3f, 0.3f, 0.2f)},
      {"repeat 2, offset 0.25: 2 u + 0.25", {{"repeat_u", F(2)}, {"offset_u", F(0.25)}}, in,
       Vector(0.85f, 0.7f, 0.2f)},
      {"stagger: an odd row shifts u by 0.5", {{"repeat_v", F(2)}, {"stagger", B(true)}}, Vector(0.2f, 0.75f, 0),
       Vector(0.7f, 1.5f, 0)},
      {"stagger before the mirror of u: 1.1 -> 1.9", {{"repeat_v", F(2)}, {"stagger", B(true)}, {"mirror_u", B(true)}},
       Vector(0.6f, 0.75f, 0), Vector(1.9f, 1.5f, 0)},
      {"V2 exactly 1 is an even row", {{"repeat_v", F(2)}, {"stagger", B(true)}}, Vector(0.2f, 0.5f, 0),
       Vector(0.2f, 1, 0)},
      {"mirror_u at 1.25: 1.75", {{"mirror_u", B(true)}}, Vector(1.25f, 0.5f, 0), Vector(1.75f, 0.5f, 0)},
      {"mirror_u at 0.25: stays", {{"mirror_u", B(true)}}, Vector(0.25f, 0.5f, 0), Vector(0.25f, 0.5f, 0)},
      {"mirror_v in an odd row", {{"mirror_v", B(true)}}, Vector(0.5f, 1.25f, 0), Vector(0.5f, 1.75f, 0)},
      {"rotate_uv pi/2: (1, 0.5) -> (0.5, 1)", {{"rotate_uv", F(pi / 2)}}, Vector(1, 0.5f, 0), Vector(0.5f, 1, 0)},
      {"noise_v 0.5, noise_u 0: u stays", {{"noise_v", F(0.5)}}, in, Vector(0.3f, nv, 0.2f)},
      {"noise_u 0.5: its own third coordinate", {{"noise_u", F(0.5)}}, in, Vector(nu, 0.7f, 0.2f)},
      {"uv_set_name of a set the surface has", {{"uv_set_name", TeskParamValue::ofText("second")}}, in,
       Vector(0.9f, 0.1f, 0)},
      {"an unknown uv_set_name falls back to uvw_channel", {{"uv_set_name", TeskParamValue::ofText("none")}}, in, in},
      {"uvw_channel 2", {{"uvw_channel", I(2)}}, in, Vector(0.9f, 0.1f, 0)},
      {"a channel the surface lacks: identity, invalid", {{"uvw_channel", I(7)}}, in, Vector(0, 0, 0), false},
      {"nsamples below 1 is one sample", {{"nsamples", I(-3)}, {"offset_u", F(0.5)}}, in, Vector(0.8f, 0.7f, 0.2f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceRig rig;
    rig.surface.uvw1 = c.in;
    TextureRig::Texture& t = rig.place(c.params);
    rig.begin();
    bool valid = !c.valid;
    const Vector uvw = rig.gen(t)->getUVW(rig.next(), &valid);
    EXPECT_EQ(valid, c.valid);
    for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(std::isfinite(uvw[k])) << k;
      EXPECT_NEAR(uvw[k], c.expected[k], 2e-6f) << k;
    }
  }
}

// The channel from an integer texture, from another generator, and the
// generator's invalid answer passed on.
TEST(Place2d, InputsOtherThanTheChannelNumber) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  IntSource channel;
  Generator input;
  Source notAGenerator;
  input.uvw = Vector(0.4f, 0.6f, 0);
  struct InputCase {
    const char* label;
    int textureChannel;  // -1: no texture
    bool viaGenerator, generatorValid;
    Vector expected;
    bool valid;
    bool viaTexture = false;  // uvwgen names a colour texture
  };
  const InputCase cases[] = {
      {"uvw_channel_tex 2 overrides uvw_channel 1", 2, false, true, Vector(0.9f, 0.1f, 0), true},
      {"uvw_channel_tex naming a missing channel: invalid", 9, false, true, Vector(0, 0, 0), false},
      {"uvwgen's transform", -1, true, true, Vector(0.4f, 0.6f, 0), true},
      {"uvwgen without coordinates: invalid", -1, true, false, Vector(0.4f, 0.6f, 0), false},
      {"a uvwgen that is no generator: the surface's channel", -1, false, true, Vector(0.3f, 0.3f, 0), true, true},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceRig rig;
    rig.surface.uvw1 = Vector(0.3f, 0.3f, 0);
    channel.value = c.textureChannel;
    input.valid = c.generatorValid;
    Params p;
    if (c.textureChannel >= 0) p.push_back({"uvw_channel_tex", P(&channel)});
    if (c.viaGenerator) p.push_back({"uvwgen", P(&input)});
    if (c.viaTexture) p.push_back({"uvwgen", P(&notAGenerator)});
    TextureRig::Texture& t = rig.place(p);
    rig.begin();
    bool valid = !c.valid;
    const Vector uvw = rig.gen(t)->getUVW(rig.next(), &valid);
    EXPECT_EQ(valid, c.valid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(uvw[k], c.expected[k], 1e-6f) << k;
  }
}

// A placement whose uvwgen is itself ends: no uvw, no endless recursion.
TEST(Place2d, AGeneratorChainBackToItselfEnds) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PlaceRig rig;
  TextureRig::Texture& t = rig.place();
  t.set("uvwgen", P(t.plugin));
  rig.begin();
  bool valid = true;
  rig.gen(t)->getUVW(rig.next(), &valid);
  EXPECT_FALSE(valid);
}

// With motion blur on and three samples (nsamples 3, or 0 and the global
// count 3), a number animated across the interval is read from its keys
// (its texture ignored): time 0.5 is sample 1 alone; a still number keeps
// its texture. With motion blur off there is one sample: the texture.
TEST(Place2d, MotionSamplesOfAnAnimatedNumber) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  Source offsetTex, stillTex;
  offsetTex.set(5.0f);
  stillTex.set(0.125f);
  struct TimeCase {
    const char* label;
    bool motionBlur;
    int nsamples;
    double time;
    float u;
  };
  // offset_u: 0 at 0, 0.4 at 0.5, 0.8 at 1 (two keys blend linearly).
  const TimeCase cases[] = {
      {"time 0.5: sample 1", true, 3, 0.5, 0.3f + 0.4f},
      {"time 0.25: between samples 0 and 1", true, 3, 0.25, 0.3f + 0.2f},
      {"time 1: the last sample", true, 3, 1.0, 0.3f + 0.8f},
      {"nsamples 0: the global three", true, 0, 0.25, 0.3f + 0.2f},
      {"motion blur off: the texture", false, 3, 0.5, 0.3f + 5.0f},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.label);
    PlaceRig rig;
    rig.renderer.getSequenceData().motionBlur.on = c.motionBlur;
    rig.renderer.getSequenceData().motionBlur.geomSamples = 3;
    rig.renderer.getFrameData().mbIntervalStart = 0;
    rig.renderer.getFrameData().mbIntervalEnd = 1;
    rig.surface.uvw1 = Vector(0.3f, 0.3f, 0);
    TextureRig::Texture& t = rig.place({{"nsamples", I(c.nsamples)}, {"offset_u_tex", P(&offsetTex)},
                                        {"offset_v_tex", P(&stillTex)}});
    t.setKeys("offset_u", {{0.0, F(0)}, {1.0, F(0.8)}});
    rig.begin();
    TeskContext& rc = rig.next();
    rc.rayTime = c.time;
    bool valid = false;
    const Vector uvw = rig.gen(t)->getUVW(rc, &valid);
    EXPECT_TRUE(valid);
    EXPECT_NEAR(uvw.x, c.u, 1e-5f);
    EXPECT_NEAR(uvw.y, 0.3f + 0.125f, 1e-6f);
  }
}

// nsamples beyond 64 is taken as 64, with one warning naming the plug-in.
TEST(Place2d, TooManySamplesWarnOnce) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PlaceRig rig;
  RecordingProgress log;
  rig.renderer.getSequenceData().progress = &log;
  rig.renderer.getSequenceData().motionBlur.on = 1;
  TextureRig::Texture& t = rig.place({{"nsamples", I(100000)}});
  t.plugin->setPluginName("place1");
  t.setKeys("repeat_u", {{0.0, F(1)}, {1.0, F(3)}});
  rig.begin();
  int warnings = 0;
  for (const RecordingProgress::Entry& e : log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) {
      warnings++;
      EXPECT_NE(e.text.find("\"place1\""), std::string::npos) << e.text;
      EXPECT_NE(e.text.find("using 64"), std::string::npos) << e.text;
    }
  EXPECT_EQ(warnings, 1);
  // Sample 63 of 64 at time 1: repeat 3.
  rig.surface.uvw1 = Vector(0.25f, 0.5f, 0);
  TeskContext& rc = rig.next();
  rc.rayTime = 1;
  bool valid = false;
  EXPECT_NEAR(rig.gen(t)->getUVW(rc, &valid).x, 0.75f, 1e-6f);
  rig.end();
  rig.renderer.getSequenceData().progress = nullptr;
}

// On a tilted plane, away from every wrap and mirror boundary, the
// transform's matrix is the derivative of its offset: each column against
// the central difference of the offsets at the point moved along that axis.
TEST(Place2d, MatrixIsTheOffsetsDerivative) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PlaceRig rig;
  Matrix tilt;
  tilt[0] = Vector(0.8f, 0.1f, 0.0f);
  tilt[1] = Vector(-0.2f, 0.6f, 0.1f);
  tilt[2] = Vector(0.3f, 0.5f, 0.0f);
  rig.surface.matrix = tilt;
  const Vector base(0.45f, 0.55f, 0);
  TextureRig::Texture& t = rig.place({{"rotate_frame", F(0.3)}, {"repeat_u", F(1.5)}, {"repeat_v", F(3)},
                                      {"coverage_u", F(0.8)}, {"offset_v", F(0.1)}, {"translate_frame_u", F(0.05)},
                                      {"rotate_uv", F(0.7)}, {"mirror_u", B(true)}});
  rig.begin();
  auto offsetAt = [&](const Vector& d) {
    rig.surface.uvw1 = base + tilt * d;
    bool valid = false;
    const Transform T = rig.gen(t)->getUVWTransform(rig.next(), &valid);
    EXPECT_TRUE(valid);
    return T;
  };
  const Transform at = offsetAt(Vector(0, 0, 0));
  const float h = 0.01f;
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    Vector e(0, 0, 0);
    e[k] = h;
    const Vector diff = (offsetAt(e).offs - offsetAt(-e).offs) / (2 * h);
    for (int j = 0; j < 2; j++) EXPECT_NEAR(at.m[k][j], diff[j], 1e-4f) << j;
  }
}

// One computation per shading point and depth; rayFlagNoUVWCache computes afresh.
TEST(Place2d, TheCacheKeepsThePointsResult) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PlaceRig rig;
  TextureRig::Texture& t = rig.place();
  rig.begin();
  rig.surface.uvw1 = Vector(0.1f, 0.2f, 0);
  bool valid = false;
  TeskContext& rc = rig.next();
  EXPECT_NEAR(rig.gen(t)->getUVW(rc, &valid).x, 0.1f, 1e-6f);
  rig.surface.uvw1 = Vector(0.6f, 0.2f, 0);
  EXPECT_NEAR(rig.gen(t)->getUVW(rc, &valid).x, 0.1f, 1e-6f) << "the same point: from the cache";
  rc.rayFlags |= rayFlagNoUVWCache;
  EXPECT_NEAR(rig.gen(t)->getUVW(rc, &valid).x, 0.6f, 1e-6f);
  rc.rayFlags = 0;
  rc.rayDepth = 3;
  EXPECT_NEAR(rig.gen(t)->getUVW(rc, &valid).x, 0.6f, 1e-6f) << "another depth";
  rc.rayDepth = 0;
  EXPECT_NEAR(rig.gen(t)->getUVW(rig.next(), &valid).x, 0.6f, 1e-6f) << "a new point";
}

// The parts: EXT_UVWGEN through the identifier it shares with EXT_TEXTURE,
// found by uvwGenOf; EXT_RTTEX with the material-descriptor lines.
TEST(Place2d, PartsAndTheRealTimeText) {
  ASSERT_TRUE(texMaya().ok()) << dlerror();
  PlaceRig rig;
  TextureRig::Texture& t = rig.place();
  TextureRig::Texture& other = rig.place({{"wrap_v", B(false)}, {"uvw_channel", I(3)}});
  PluginInterface* part = t.plugin->getInterface(EXT_TEXTURE);
  ASSERT_NE(part, nullptr);
  EXPECT_STREQ(part->getName(), "EXT_UVWGEN");
  EXPECT_EQ(static_cast<PluginInterface*>(uvwGenOf(t.plugin)), part);
  EXPECT_EQ(colorTextureOf(t.plugin), nullptr);
  rig.begin();
  // The channel hook hands uvw_channel to the caller's object with the
  // other arguments as given; nothing without an object.
  struct Query : UVWChannelQuery {
    int64_t withChannel(int64_t first, int channel, int64_t third, int64_t fourth) override {
      return first * 1000000 + channel * 10000 + third * 100 + fourth;
    }
  } query;
  EXPECT_EQ(uvwGenOf(other.plugin)->queryChannel(4, &query, 5, 6), 4030506);
  EXPECT_EQ(uvwGenOf(other.plugin)->queryChannel(4, nullptr, 5, 6), 0);
  auto* rt = static_cast<RTTexInterface*>(t.plugin->getInterface(EXT_RTTEX));
  ASSERT_NE(rt, nullptr);
  ShaderSource text;
  EXPECT_EQ(rt->writeRTSource("uvw", "v", "MaterialDescriptor", text, nullptr), 1);
  EXPECT_EQ(text.getText(), "wrap 1,1,0\ncrop 0,0,0\nmap_channel 1\n");
  ShaderSource otherText;
  auto* rt2 = static_cast<RTTexInterface*>(other.plugin->getInterface(EXT_RTTEX));
  EXPECT_EQ(rt2->writeRTSource("uvw", "v", "MaterialDescriptor", otherText, nullptr), 1);
  EXPECT_EQ(otherText.getText(), "wrap 1,0,0\ncrop 0,0,0\nmap_channel 3\n");
  ShaderSource ocl;
  testing::internal::CaptureStdout();
  EXPECT_EQ(rt->writeRTSource("uvw", "v", "OCL", ocl, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "UVWGenMayaPlace2dTexture: NO SOURCE IS GENERATED FOR MULTI-KERNEL MODE!\n");
  EXPECT_EQ(ocl.getText(), "//TODO: ADD SOURCE GENERATION FOR MULTI KERNEL MODE!\n");
}

}  // namespace place2dtests
