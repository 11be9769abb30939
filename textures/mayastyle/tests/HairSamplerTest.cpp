// The hair and fur samplers of the loaded tesk_TexMaya on real hair hits:
// the shade data of a GeomMayaHair primitive of the hair tests' kit
// (strands whose colour, incandescence and transparency run from root to
// tip), on shade data without hair data, and without shade data; the
// outputs of TexHairSampler against the colour textures, the distance
// along the strand, bounds and the parts each object answers. Fur
// (GeomHair) hits are in the render test.
#include "framework/PluginDescList.h"
#include "geometry/hair/GeomMayaHair.h"
#include "geometry/hair/MayaHairInstance.h"
#include "geometry/hair/MayaHairPrimitive.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <memory>

#include <gtest/gtest.h>

using namespace textest;

namespace {

// Shade data of a hit that carries no hair data (a mesh's, for the textures).
struct MeshLikeShadeData : TeskShadeData {
  // Answers null for every interface, so a sampler that asks for hair data here finds none,
  // although the context does have shade data.
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

TeskParamValue colorList(const std::vector<Color>& c) {
  std::vector<TeskParamValue> items;
  for (const Color& x : c) items.push_back(TeskParamValue::ofColor(x));
  return TeskParamValue::ofList(items);
}

// A context on strand s, segment i, at parameter p along it.
ShadingTestContext hitOn(int s, int i, float p) {
  ShadingTestContext c;
  // The strand travels in faceIndex, the parameter along the segment in bary.x, and the segment
  // number, as a float, in bary.y. Strand 0, segment 1, p 0.5 becomes faceIndex 0 and bary (0.5,
  // 1, 0).
  c.rayresult.faceIndex = s;
  c.rayresult.bary = Vector(p, float(i), 0);
  return c;
}

TEST(HairSamplers, StrandValuesOnRealHairHits) {
  // Two straight strands of 3 and 2 vertices, made by the hair geometry.
  TeskRenderer renderer;
  PluginClassDesc<GeomMayaHairPlugin> hairDesc{2010021001, "GeomMayaHair", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}};
  // The deleter works on the derived type, to which newPlugin's result is cast. As hair is
  // declared before the instance and the primitive, it is destroyed after both, so what they refer
  // to in it outlives them.
  std::unique_ptr<GeomMayaHairPlugin, void (*)(GeomMayaHairPlugin*)> hair(
      static_cast<GeomMayaHairPlugin*>(hairDesc.newPlugin(nullptr)), [](GeomMayaHairPlugin* h) { delete h; });
  auto set = [&](const char* name, const TeskParamValue& v) { hair->setParameter(new TeskPluginParameter(name, v)); };
  set("num_hair_vertices", TeskParamValue::ofIntList({3, 2}));
  set("hair_vertices", TeskParamValue::ofVectorList({Vector(0, 0, 0), Vector(1, 0, 0), Vector(2, 0, 0),
                                                     Vector(0, 0, 1), Vector(1, 0, 1)}));
  set("colors", colorList({Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(0.2f, 0.4f, 0.6f), Color(1, 1, 1)}));
  set("incandescence",
      colorList({Color(0, 0, 0), Color(0.5f, 0.25f, 1), Color(1, 1, 1), Color(0, 0, 0), Color(0, 0, 0)}));
  set("transparency", colorList({Color(0.1f, 0.1f, 0.1f), Color(0.3f, 0.3f, 0.3f), Color(0.5f, 0.5f, 0.5f),
                                 Color(0, 0, 0), Color(1, 1, 1)}));
  // The order matters from here on: the parameters are set first, then the frame begins, then the
  // instance is made and compiled, and only then are the hair data and side tables read for the
  // primitive.
  hair->frameBegin(&renderer);
  std::unique_ptr<MayaHairInstance> instance(static_cast<MayaHairInstance*>(
      hair->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, nullptr, 1)));
  const TraceTransform at{Transform::identity()};
  const double time = 0;
  // The qualified name calls the base class's version directly, whatever the derived class
  // overrides. One transform and one time are passed, so the hair does not move.
  instance->BaseInstance::compileGeometry(&renderer, &at, &time, 1);
  const HairData& data = hair->getHairData(0);
  StaticMayaHairPrimitive prim(instance.get(), 0, data, data, &hair->sideTables());

  NodeRig rig;
  TextureRig::Texture& color = rig.node("TexMayaHairColor");
  TextureRig::Texture& incandescence = rig.node("TexMayaHairIncandescence");
  TextureRig::Texture& transparency = rig.node("TexMayaHairTransparency");
  TextureRig::Texture& sampler = rig.node("TexHairSampler");
  TextureRig::Texture& fur = rig.node("TexTeskFurSampler");
  rig.begin();
  auto* hairColor = sampler.output<TextureInterface>("hair_color");
  auto* hairIncandescence = sampler.output<TextureInterface>("hair_incandescence");
  auto* hairTransparency = sampler.output<TextureInterface>("hair_transparency");
  auto* distance = sampler.output<TextureFloatInterface>("distance_along_strand");
  auto* furDistance = fur.output<TextureFloatInterface>("distance_along_strand");
  // The loop below dereferences all five outputs, so a missing one has to end the test here.
  ASSERT_TRUE(hairColor && hairIncandescence && hairTransparency && distance && furDistance);

  MeshLikeShadeData mesh;
  struct Case {
    const char* label;
    int strand, segment;
    float p;
    int where;  // 0 hair, 1 no hair data, 2 no shade data
    AColor color, incandescence, transparency;
    float distance;
  };
  // Alpha 0 marks a hit without hair data; black hair has alpha 1, so the two cannot be mistaken
  // for each other.
  const AColor none(0, 0, 0, 0);
  // Values are linear between the two vertices of a segment. A quarter along the first one, red to
  // green gives (0.75, 0.25, 0) and transparency 0.1 + 0.25 * 0.2 = 0.15; the distance is (0 +
  // 0.25) / 2 segments = 0.125. The second strand's values start at list entry 3, after the first
  // strand's three vertices, so halfway between (0.2, 0.4, 0.6) and white is (0.6, 0.7, 0.8), and
  // with a single segment its distance equals p.
  const Case cases[] = {
      {"root", 0, 0, 0, 0, AColor(1, 0, 0, 1), AColor(0, 0, 0, 1), AColor(0.1f, 0.1f, 0.1f, 1), 0},
      {"first segment, a quarter along", 0, 0, 0.25f, 0, AColor(0.75f, 0.25f, 0, 1), AColor(0.125f, 0.0625f, 0.25f, 1),
       AColor(0.15f, 0.15f, 0.15f, 1), 0.125f},
      {"second segment, halfway", 0, 1, 0.5f, 0, AColor(0, 0.5f, 0.5f, 1), AColor(0.75f, 0.625f, 1, 1),
       AColor(0.4f, 0.4f, 0.4f, 1), 0.75f},
      {"tip", 0, 1, 1, 0, AColor(0, 0, 1, 1), AColor(1, 1, 1, 1), AColor(0.5f, 0.5f, 0.5f, 1), 1},
      {"second strand, black", 1, 0, 0.5f, 0, AColor(0.6f, 0.7f, 0.8f, 1), AColor(0, 0, 0, 1),
       AColor(0.5f, 0.5f, 0.5f, 1), 0.5f},
      {"a mesh hit", 0, 0, 0.5f, 1, none, none, none, 0},
      {"no shade data", 0, 0, 0.5f, 2, none, none, none, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc = hitOn(c.strand, c.segment, c.p);
    // The strand and segment stay set in the last two cases too, so a sampler that used them
    // without looking for hair data would return a strand's colour and fail.
    rc.rayresult.shadeData = c.where == 0   ? static_cast<TeskShadeData*>(prim.shadeData.get())
                             : c.where == 1 ? static_cast<TeskShadeData*>(&mesh)
                                            : nullptr;
    expectColor(color.color()->getTexColor(rc), c.color);
    expectColor(incandescence.color()->getTexColor(rc), c.incandescence);
    expectColor(transparency.color()->getTexColor(rc), c.transparency);
    // Tolerance 0: the sampler's output has to equal the separate colour texture exactly, not
    // merely come close to the expected value.
    expectColor(hairColor->getTexColor(rc), color.color()->getTexColor(rc), 0);
    expectColor(hairIncandescence->getTexColor(rc), c.incandescence);
    expectColor(hairTransparency->getTexColor(rc), c.transparency);
    EXPECT_NEAR(distance->getTexFloat(rc), c.distance, 1e-6f);
    EXPECT_NEAR(furDistance->getTexFloat(rc), c.distance, 1e-6f);
  }
}

TEST(HairSamplers, BoundsAndParts) {
  NodeRig rig;
  TextureRig::Texture& color = rig.node("TexMayaHairColor");
  TextureRig::Texture& sampler = rig.node("TexHairSampler");
  TextureRig::Texture& fur = rig.node("TexTeskFurSampler");
  rig.begin();
  AColor lo, hi;
  // The colour texture's lower bound has alpha 1, while the sampler outputs checked below go down
  // to alpha 0, which takes in the all-zero value they give off hair.
  color.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(1, 1, 1, 1));
  for (const char* name : {"hair_color", "hair_incandescence", "hair_transparency"}) {
    SCOPED_TRACE(name);
    TextureInterface* out = sampler.output<TextureInterface>(name);
    ASSERT_NE(out, nullptr);
    out->getTexColorBounds(lo, hi);
    expectColor(lo, AColor(0, 0, 0, 0));
    expectColor(hi, AColor(1, 1, 1, 1));
    EXPECT_EQ(out->getPlugin(), nullptr);
    EXPECT_EQ(out->getId(), EXT_TEXTURE);
  }
  for (TextureRig::Texture* t : {&sampler, &fur}) {
    auto* d = t->output<TextureFloatInterface>("distance_along_strand");
    ASSERT_NE(d, nullptr);
    // Starts outside the expected range, so a bounds call that writes nothing fails the checks
    // instead of passing on leftover zeros.
    float l = -1, h = -1;
    d->getTexFloatBounds(l, h);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(d->getPlugin(), nullptr);
    EXPECT_STREQ(d->getName(), "EXT_TEXTURE_FLOAT");
    // Only the outputs are textures.
    EXPECT_EQ(t->plugin->getInterface(EXT_TEXTURE), nullptr);
    EXPECT_EQ(t->plugin->getInterface(EXT_TEXTURE_FLOAT), nullptr);
  }
}

}  // namespace
