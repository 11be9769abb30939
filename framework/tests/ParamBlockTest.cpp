// Parameter blocks: a class and its base declare their lines once; the
// descriptor registers them in order and every new object's members follow
// the scene's values, whether they are the class's own, a base's or a record's
// fields; the answers for a bound member's given value.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The common block of a family of classes.
class Lamp : public TeskPlugin {
public:
  explicit Lamp(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  // Static, because the lines describe the class and not one object: a member is named by a
  // pointer to member, which is applied to each new object later.
  static void declareParams(ParamBlock<Lamp> p) {
    p.Bool("enabled", true, "On or off").bind(&Lamp::enabled);
    p.Color("color", Color(1, 0.5f, 0.25f)).bind(&Lamp::color);
  }
  // Starts at 0 while the declared default is 1, so a 1 in a new object can only have come through
  // the binding.
  int enabled = 0;
  Color color;
};

// A plain record without any plug-in base; its fields become bindable through the class that
// contains it.
struct ShadowFields {
  int on = 0;
  float bias = 0;
};

// Serves as the output part of a lamp and leads back to the object that contains it.
class TexturePart : public TextureInterface {
public:
  explicit TexturePart(PluginBase* owner) : owner(owner) {}
  PluginBase* getPlugin() override { return owner; }
  PluginBase* owner;
};

// Has one member for each kind of binding under test, plus one parameter without a member and one
// member without a parameter.
class SpotLamp : public Lamp {
public:
  explicit SpotLamp(TeskPluginDesc* desc) : Lamp(desc) {}
  static void declareParams(ParamBlock<SpotLamp> p) {
    using S = SpotLamp;
    // Comes first so that the base's two parameters take the first places in the list. The block
    // for SpotLamp is accepted where one for Lamp is expected.
    Lamp::declareParams(p);
    p.Float("cone", 0.5f, "Cone angle").hint("minValue=(0)").bind(&S::cone);
    // Gives a block whose binds take fields of ShadowFields, placed where the record sits inside
    // the lamp. Its lines join the same parameter list, between "cone" and "start".
    auto shadow = p.record(&S::shadow);
    shadow.Bool("shadows", false).bind(&ShadowFields::on);
    shadow.Float("shadow_bias", 0.01f).bind(&ShadowFields::bias);
    p.Double("start", 2.5).bind(&S::start);
    p.Vector("direction", Vector(0, 0, -1)).bind(&S::direction);
    p.String("ies_file", "").bind(&S::iesFile);
    p.Transform("placement", Transform::identity()).bind(&S::placement);
    p.Texture("color_tex").bind(&S::colorTex);
    p.Plugin("target", EXT_TESK_PLUGIN).bind(&S::target);
    // A list without a fixed length is registered with count 0, whereas count(2) below registers
    // 2.
    p.Plugin("excluded", 0).list().bind(&S::excluded);
    // Two values are declared but the member holds one integer, so it receives the first: {4, 9}
    // gives 4.
    p.Int("samples", 0).count(2).bind(&S::samples);
    // Binds the parameter object itself instead of a value. The pointer stays null while the scene
    // gives nothing, and readGivenValues fills it.
    p.Param("profile", PARAM_FLOAT).list().bind(&S::profile);
    p.OutputTexture("out_light").bind(&S::outLight);
    p.Int("unbound", 3);
  }
  float cone = 0;
  ShadowFields shadow;
  double start = 0;
  Vector direction;
  CharString iesFile;
  Transform placement;
  TextureInterface* colorTex = nullptr;
  PluginBase* target = nullptr;
  TeskPluginList excluded;
  int samples = 0;
  TeskPluginParameter* profile = nullptr;
  // Initialised while the lamp is still under construction. The TeskPlugin base is complete by
  // then, and the part only stores the pointer.
  TexturePart outLight{static_cast<TeskPlugin*>(this)};
  int notBound = 0;
};

// Shared by the tests below; it both creates and deletes the lamps.
PluginClassDesc<SpotLamp> spotDesc(1, "SpotLamp", {EXT_TESK_PLUGIN});

struct Spot {
  // The deleter goes back through the descriptor that made the object, so a test that stops early
  // on a failed assertion still returns it properly.
  std::unique_ptr<Plugin, std::function<void(Plugin*)>> plugin{spotDesc.newPlugin(nullptr),
                                                               [](Plugin* p) { spotDesc.deletePlugin(p); }};
  // Goes down in two steps, from Plugin to TeskPlugin to SpotLamp. The casts are unchecked and
  // hold because spotDesc creates nothing but SpotLamp objects.
  SpotLamp& lamp() { return *static_cast<SpotLamp*>(static_cast<TeskPlugin*>(plugin.get())); }
  // Drops the result of setParameter, so a misspelt name shows only when a later check fails. The
  // bound member does not change until frameBegin or readGivenValues runs.
  void set(const char* name, const TeskParamValue& v) { lamp().setParameter(new TeskPluginParameter(name, v)); }
};

TEST(ParamBlock, RegistersTheBaseBlockThenTheClassLinesInOrder) {
  // Read from the descriptor alone; no lamp has to exist for the list to be filled.
  const TeskParameterListDesc& d = *spotDesc.paramListDesc;
  std::vector<std::string> names;
  for (int i = 0; i < d.getNumParams(); i++) names.push_back(d.getParamRecord(i).name);
  EXPECT_EQ(names, (std::vector<std::string>{"enabled", "color", "cone", "shadows", "shadow_bias", "start",
                                             "direction", "ies_file", "placement", "color_tex", "target",
                                             "excluded", "samples", "profile", "out_light", "unbound"}));
  const TeskParameterDescRecord& cone = d.getParamRecord(d.findParam("cone"));
  EXPECT_STREQ(cone.description, "Cone angle");
  EXPECT_STREQ(cone.uiHint, "minValue=(0)");
  EXPECT_EQ(d.getParamRecord(d.findParam("excluded")).count, 0);
  EXPECT_EQ(d.getParamRecord(d.findParam("samples")).count, 2);
  EXPECT_EQ(d.getParamRecord(d.findParam("target")).interfaceId, EXT_TESK_PLUGIN);
  EXPECT_EQ(d.getParamRecord(d.findParam("profile")).type, PARAM_FLOAT);
}

TEST(ParamBlock, NewObjectsHoldTheDeclaredDefaults) {
  Spot s;
  SpotLamp& l = s.lamp();
  // No frame has begun yet: the defaults are already in the members when the descriptor hands out
  // the object.
  EXPECT_EQ(l.enabled, 1);
  EXPECT_EQ(l.color, Color(1, 0.5f, 0.25f));
  EXPECT_FLOAT_EQ(l.cone, 0.5f);
  EXPECT_EQ(l.shadow.on, 0);
  EXPECT_FLOAT_EQ(l.shadow.bias, 0.01f);
  EXPECT_EQ(l.start, 2.5);
  EXPECT_EQ(l.direction, Vector(0, 0, -1));
  EXPECT_STREQ(l.iesFile.ptr(), "");
  EXPECT_EQ(l.colorTex, nullptr);
  EXPECT_EQ(l.profile, nullptr);
  // For an output, the binding keeps the address of the part inside this very object.
  EXPECT_EQ(l.paramList->getOutputParamCache("out_light"), &l.outLight);
}

TEST(ParamBlock, MembersFollowTheScenesValues) {
  // Declared ahead of the loop so that it outlives the lamps that point to it.
  Spot texture;  // answers EXT_TEXTURE through its output part only
  PluginBase* other = texture.plugin.get();
  struct Case {
    const char* label;
    const char* name;
    TeskParamValue value;
    // A predicate instead of an expected value, since the members differ in type. Every case gives
    // a value unlike the default, so an ignored scene value fails.
    std::function<bool(const SpotLamp&)> holds;
  } cases[] = {
      {"a base's member", "enabled", TeskParamValue::ofBool(false), [](const SpotLamp& l) { return l.enabled == 0; }},
      {"a base's colour", "color", TeskParamValue::ofColor(Color(0, 1, 0)),
       [](const SpotLamp& l) { return l.color == Color(0, 1, 0); }},
      {"own float", "cone", TeskParamValue::ofFloat(1.25), [](const SpotLamp& l) { return l.cone == 1.25f; }},
      {"record field", "shadows", TeskParamValue::ofBool(true), [](const SpotLamp& l) { return l.shadow.on == 1; }},
      {"second record field", "shadow_bias", TeskParamValue::ofFloat(0.5),
       [](const SpotLamp& l) { return l.shadow.bias == 0.5f; }},
      {"double", "start", TeskParamValue::ofFloat(-4), [](const SpotLamp& l) { return l.start == -4.0; }},
      {"vector", "direction", TeskParamValue::ofVector(Vector(1, 2, 3)),
       [](const SpotLamp& l) { return l.direction == Vector(1, 2, 3); }},
      {"string", "ies_file", TeskParamValue::ofText("a.ies"),
       [](const SpotLamp& l) { return std::string(l.iesFile.ptr()) == "a.ies"; }},
      {"transform", "placement", TeskParamValue::ofTransform(Transform{Matrix(2.0f), Vector(1, 0, 0)}),
       [](const SpotLamp& l) { return l.placement.m == Matrix(2.0f) && l.placement.offs == Vector(1, 0, 0); }},
      {"output of another object", "color_tex", TeskParamValue::ofPlugin(other, "out_light"),
       // Behind the core's guard, which answers for the output's owner.
       [&](const SpotLamp& l) {
         // Compares owner and identifier, because the pointer received need not be the address of
         // outLight.
         return l.colorTex && l.colorTex->getPlugin() == texture.lamp().outLight.getPlugin() &&
                l.colorTex->getId() == EXT_TEXTURE;
       }},
      {"plug-in", "target", TeskParamValue::ofPlugin(other), [&](const SpotLamp& l) { return l.target == other; }},
      {"plug-in list", "excluded", TeskParamValue::ofList({TeskParamValue::ofPlugin(other), TeskParamValue::ofPlugin(nullptr)}),
       [&](const SpotLamp& l) { return l.excluded.count() == 2 && l.excluded[0] == other && !l.excluded[1]; }},
      {"first of a fixed list", "samples", TeskParamValue::ofIntList({4, 9}),
       [](const SpotLamp& l) { return l.samples == 4; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh lamp per case keeps one value from hiding the failure of another.
    Spot s;
    s.set(c.name, c.value);
    // Copies the given value into the bound member.
    s.lamp().frameBegin(nullptr);
    EXPECT_TRUE(c.holds(s.lamp()));
  }
}

TEST(ParamBlock, GivenValuesOfBoundMembers) {
  Spot s;
  SpotLamp& l = s.lamp();
  // A default does not count as given: cone already holds 0.5 here.
  EXPECT_FALSE(isGiven(l, l.cone));
  EXPECT_FALSE(isGiven(l, l.shadow.bias));
  s.set("cone", TeskParamValue::ofFloat(1));
  s.set("shadow_bias", TeskParamValue::ofFloat(1));
  s.set("color", TeskParamValue::ofColor(Color(1, 1, 1)));
  EXPECT_EQ(givenValue(l, l.cone), l.paramList->getParam("cone"));
  EXPECT_TRUE(isGiven(l, l.shadow.bias));
  EXPECT_TRUE(isGiven(l, l.color));  // the base's member, found through the class's block
  EXPECT_FALSE(isGiven(l, l.shadow.on));
  EXPECT_EQ(givenValue(l, l.notBound), nullptr);  // no line binds it

  // With no value given for the list, the pointer is left null.
  readGivenValues(l);
  EXPECT_EQ(l.profile, nullptr);
  s.set("profile", TeskParamValue::ofList({TeskParamValue::ofFloat(1), TeskParamValue::ofFloat(2)}));
  readGivenValues(l);
  ASSERT_NE(l.profile, nullptr);
  EXPECT_EQ(l.profile->getCount(0), 2);
  s.set("profile", TeskParamValue::ofFloat(3));  // a later value replaces the first
  // The pointer read earlier belongs to the replaced parameter, so it has to be read again before
  // use.
  readGivenValues(l);
  EXPECT_EQ(l.profile, l.paramList->getParam("profile"));
  // A single value answers -1, which tells it apart from a list, even one of length 1.
  EXPECT_EQ(l.profile->getCount(0), -1);
}

}  // namespace
