// UVWGenChannel through the built library: the surface channel it asks
// for, the identity without a mapped surface, a `uvwgen` input that decides
// the transform and its validity, and chains that lead back to the
// generator (found at frame start, warned about, not followed).
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/UVTexSampler.h"
#include "textures/framework/tests/RecordingChannelQuery.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace textest;

namespace {

LoadedLibrary& channelLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  return lib;
}

// A surface whose channel c has the uvw (c, 2c, 0.5) and the matrix 2 I;
// it records the channels asked.
class ChannelSurface : public TeskShadeData, public MappedSurface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Transform getLocalUVWTransform(const TeskContext&, int channel) override {
    asked.push_back(channel);
    return Transform(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(float(channel), 2.0f * channel, 0.5f));
  }
  std::vector<int> asked;
};

struct ChannelRig : TextureRig {
  ChannelRig() { renderer.getSequenceData().progress = &log; }
  ~ChannelRig() {
    if (begun) end();
    renderer.getSequenceData().progress = nullptr;
  }
  Texture& channel(const Params& params = {}) { return TextureRig::make(channelLibrary(), "UVWGenChannel", params); }
  Vector at(UVWGenInterface* gen, TeskShadeData* data, bool& valid) {
    TeskContext& c = next();
    c.rayresult.shadeData = data;
    valid = true;
    return gen->getUVW(c, &valid);
  }
  std::vector<std::string> warnings() const {
    std::vector<std::string> w;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) w.push_back(e.text);
    return w;
  }
  RecordingProgress log;
};

TEST(UVWGenChannel, AsksTheSurfaceForItsChannelUnchanged) {
  for (int channel : {1, 0, -3, 7}) {
    SCOPED_TRACE(channel);
    ChannelRig rig;
    UVWGenInterface* gen = uvwGenOf(rig.channel({{"uvw_channel", I(channel)}}).plugin);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    ChannelSurface surface;
    bool valid = false;
    const Vector uvw = rig.at(gen, &surface, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(uvw, Vector(float(channel), 2.0f * channel, 0.5f));
    ASSERT_FALSE(surface.asked.empty());
    EXPECT_EQ(surface.asked.back(), channel);
    const Transform t = gen->getUVWTransform(rig.rc, &valid);
    EXPECT_EQ(t.m[0], Vector(2, 0, 0));
  }
}

// queryChannel hands the generator's channel on to the caller's object with
// the other arguments unchanged, and answers what the object answers; with
// no object it answers 0.
TEST(UVWGenChannel, QueryChannelHandsItsChannelOn) {
  for (int channel : {1, 0, 5}) {
    SCOPED_TRACE(channel);
    ChannelRig rig;
    UVWGenInterface* gen = uvwGenOf(rig.channel({{"uvw_channel", I(channel)}}).plugin);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    RecordingChannelQuery q;
    EXPECT_EQ(gen->queryChannel(7, &q, -2, int64_t(1) << 40), RecordingChannelQuery::answerBase + channel);
    ASSERT_EQ(q.calls.size(), 1u);
    EXPECT_EQ(q.calls[0], (std::vector<int64_t>{7, channel, -2, int64_t(1) << 40}));
    EXPECT_EQ(gen->queryChannel(7, nullptr, -2, 3), 0);
    EXPECT_EQ(q.calls.size(), 1u);
  }
}

// On the shade data of a texture bake, the generator reads the point the
// bake samples: weights (1 - u, v) give the uvw (u, v, 0).
TEST(UVWGenChannel, OnABakeSamplerReadsTheBakedPoint) {
  ChannelRig rig;
  UVWGenInterface* gen = uvwGenOf(rig.channel().plugin);
  ASSERT_NE(gen, nullptr);
  rig.begin();
  UVTexSampler sampler(Transform::identity(), 1, 1);
  for (const Vector uv : {Vector(0.25f, 0.75f, 0), Vector(0.9f, 0.1f, 0)}) {
    TeskContext& c = rig.next();
    c.rayresult.shadeData = &sampler;
    c.rayresult.bary = Vector(1 - uv.x, uv.y, uv.x - uv.y);
    bool valid = false;
    EXPECT_EQ(gen->getUVW(c, &valid), sampler.getUVWcoords(c, 1));
    EXPECT_EQ(gen->getUVW(c, &valid), uv);
  }
}

TEST(UVWGenChannel, WithoutAMappedSurfaceTheIdentityIsValid) {
  ChannelRig rig;
  UVWGenInterface* gen = uvwGenOf(rig.channel({{"uvw_transform", XF(Transform(Matrix::identity(), Vector(0.25f, 0.5f, 0)))}}).plugin);
  ASSERT_NE(gen, nullptr);
  rig.begin();
  bool valid = false;
  // A shade data without the interface, and none at all.
  TeskShadeData plain;
  EXPECT_EQ(rig.at(gen, &plain, valid), Vector(0.25f, 0.5f, 0));
  EXPECT_TRUE(valid);
  EXPECT_EQ(rig.at(gen, nullptr, valid), Vector(0.25f, 0.5f, 0));
  EXPECT_TRUE(valid);
}

// With `uvwgen` the input's transform is taken whatever the channel, and an
// input that answers not valid makes this one not valid too.
TEST(UVWGenChannel, InputGeneratorDecidesTransformAndValidity) {
  struct Case {
    const char* label;
    int inputCrop;
    bool valid;
  } cases[] = {{"valid input", 0, true}, {"input cropped", 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChannelRig rig;
    TextureRig::Texture& input =
        rig.channel({{"uvw_channel", I(2)},
                     {"uvw_transform", XF(Transform(Matrix::identity(), Vector(3, 0, 0)))},
                     {"wrap_mode", I(1)},
                     {"crop_u", I(c.inputCrop)}});
    UVWGenInterface* gen = uvwGenOf(rig.channel({{"uvw_channel", I(5)}, {"uvwgen", P(input.plugin)}}).plugin);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    ChannelSurface surface;
    bool valid = true;
    const Vector uvw = rig.at(gen, &surface, valid);
    EXPECT_EQ(valid, c.valid);
    // The input's channel 2 moved by its offset; channel 5 is never asked.
    EXPECT_EQ(uvw, Vector(5, 4, 0.5f));
    for (int asked : surface.asked) EXPECT_EQ(asked, 2);
    EXPECT_TRUE(rig.warnings().empty());
  }
}

// A uvwgen that is no generator (a channel generator's plug-in answers, a
// texture of the test library does not) leaves the surface channel.
TEST(UVWGenChannel, InputThatIsNoGeneratorIsIgnored) {
  ChannelRig rig;
  TextureRig::Texture& texture = rig.make("TestCommonTexture");
  ASSERT_NE(texture.plugin, nullptr);
  UVWGenInterface* gen = uvwGenOf(rig.channel({{"uvw_channel", I(3)}, {"uvwgen", P(texture.plugin)}}).plugin);
  ASSERT_NE(gen, nullptr);
  rig.begin();
  ChannelSurface surface;
  bool valid = false;
  EXPECT_EQ(rig.at(gen, &surface, valid), Vector(3, 6, 0.5f));
  EXPECT_TRUE(rig.warnings().empty());
}

// Chains that come back: every generator on the loop uses its own surface
// channel (one warning each per frame); one that only leads into a loop
// follows its input.
TEST(UVWGenChannel, ChainsBackToTheGeneratorAreNotFollowed) {
  ChannelRig rig;
  TextureRig::Texture& self = rig.channel({{"uvw_channel", I(1)}});
  self.set("uvwgen", P(self.plugin));
  TextureRig::Texture& a = rig.channel({{"uvw_channel", I(2)}});
  TextureRig::Texture& b = rig.channel({{"uvw_channel", I(3)}, {"uvwgen", P(a.plugin)}});
  a.set("uvwgen", P(b.plugin));
  TextureRig::Texture& lead = rig.channel({{"uvw_channel", I(4)}, {"uvwgen", P(a.plugin)}});
  rig.begin();
  EXPECT_EQ(rig.warnings().size(), 3u);
  for (const std::string& w : rig.warnings()) EXPECT_NE(w.find("leads back"), std::string::npos) << w;
  struct Case {
    const char* label;
    TextureRig::Texture* gen;
    int channel;
  } cases[] = {{"self", &self, 1}, {"a of a-b", &a, 2}, {"b of a-b", &b, 3}, {"into the loop: a's", &lead, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChannelSurface surface;
    bool valid = false;
    const Vector uvw = rig.at(uvwGenOf(c.gen->plugin), &surface, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(uvw, Vector(float(c.channel), 2.0f * c.channel, 0.5f));
  }
  rig.frame();
  EXPECT_EQ(rig.warnings().size(), 6u);
}

}  // namespace
