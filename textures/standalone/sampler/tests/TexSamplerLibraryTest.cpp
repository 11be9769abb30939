// The library's descriptors: name, description, the enumeration's order and
// stop, the interfaces descriptors and objects answer, and the kinds of
// output parts.
#include "textures/standalone/sampler/tests/SamplerRig.h"

#include <string>
#include <vector>

using namespace textest;

namespace {

struct Collect : EnumPluginDescCallback {
  explicit Collect(int stopAfter = 1000) : stopAfter(stopAfter) {}
  int onDesc(PluginDesc* desc) override {
    names.push_back(desc->getName());
    return int(names.size()) < stopAfter ? 1 : 0;
  }
  int stopAfter;
  std::vector<std::string> names;
};

TEST(TexSamplerLibrary, DescriptorsInReverseConstructionOrder) {
  LoadedLibrary& lib = samplerLibrary();
  ASSERT_TRUE(lib.ok());
  PluginLibDesc* d = lib.libDesc();
  EXPECT_STREQ(d->getName(), "SamplerInfo");
  EXPECT_STREQ(d->getDescription(), "Sampler info texture and vector/color operations for Tesk");
  EXPECT_EQ(d->enumPluginDescs(nullptr), 5);
  Collect all;
  EXPECT_EQ(d->enumPluginDescs(&all), 5);
  EXPECT_EQ(all.names, (std::vector<std::string>{"Float3ToAColor", "TexAColorOp", "TexFloatOp", "TexVectorOp",
                                                  "TexSampler"}));
  Collect two(2);
  EXPECT_EQ(d->enumPluginDescs(&two), 2);
  EXPECT_EQ(two.names.size(), 2u);
}

TEST(TexSamplerLibrary, IdentifiersAndInterfaces) {
  struct Case {
    const char* type;
    int id;
    bool descTexture;
    PluginInterfaceId objectPart;
  } cases[] = {{"TexSampler", 2005072201, false, EXT_TEXTURE_FLOAT},
               {"TexVectorOp", 2005072202, false, EXT_TEXTURE_VECTOR},
               {"TexFloatOp", 2005072205, false, EXT_TEXTURE_FLOAT},
               {"TexAColorOp", 2005072206, true, EXT_TEXTURE},
               {"Float3ToAColor", 2005081818, true, EXT_TEXTURE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    PluginDesc* desc = samplerLibrary().find(c.type);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getPluginID(), c.id);
    EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
    EXPECT_EQ(bool(desc->supportsInterface(EXT_TEXTURE)), c.descTexture);
    EXPECT_FALSE(desc->supportsInterface(EXT_TEXTURE_FLOAT));
    SamplerRig rig;
    TextureRig::Texture& t = rig.node(c.type);
    EXPECT_NE(t.plugin->getInterface(c.objectPart), nullptr);
    EXPECT_NE(t.plugin->getInterface(EXT_TESK_PLUGIN), nullptr);
    EXPECT_EQ(t.plugin->getInterface(EXT_RTTEX) != nullptr, std::string(c.type) == "TexAColorOp");
  }
}

TEST(TexSamplerLibrary, BareOutputsHaveNoOwnerPluginLikeOnesAnswerRealTime) {
  SamplerRig rig;
  TextureRig::Texture& op = rig.node("TexAColorOp");
  TextureRig::Texture& f3 = rig.node("Float3ToAColor");
  TextureRig::Texture& s = rig.node("TexSampler");
  struct Case {
    const char* label;
    PluginInterface* part;
    bool pluginLike;
  } cases[] = {{"TexSampler point", s.output<PluginInterface>("point"), false},
               {"TexSampler material_id", s.output<PluginInterface>("material_id"), false},
               {"TexAColorOp product", op.output<PluginInterface>("product"), false},
               {"TexAColorOp difference", op.output<PluginInterface>("difference"), true},
               {"TexAColorOp red", op.output<PluginInterface>("red"), true},
               {"TexAColorOp intensity", op.output<PluginInterface>("intensity"), true},
               {"Float3ToAColor color", f3.output<PluginInterface>("color"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_NE(c.part, nullptr);
    PluginBase* owner = c.part->getPlugin();
    EXPECT_EQ(owner != nullptr, c.pluginLike);
    if (owner) EXPECT_NE(owner->getInterface(EXT_RTTEX), nullptr);
  }
  EXPECT_EQ(op.output<TextureFloatInterface>("intensity")->getPlugin()->getInterface(EXT_TEXTURE_FLOAT), nullptr);
}

}  // namespace
