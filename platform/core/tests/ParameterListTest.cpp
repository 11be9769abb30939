// The stand-in core's parameter description, values and bindings.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskConstantTexture.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskSequenceData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

template <class T>
T readAt(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const char*>(base) + offset, sizeof(T));
  return value;
}

TEST(ParameterListDesc, RecordsHaveTheLayoutToolsRead) {
  TeskParameterListDesc desc;
  EXPECT_EQ(desc.addParamVector("p", Vector(1, 2, 3), -1, "where"), 1);
  EXPECT_EQ(desc.addParamTextureFloat("t", 0.5f, -1, nullptr), 1);
  EXPECT_EQ(desc.addParamString("s", "abc", 0, "names"), 1);
  EXPECT_EQ(desc.addParamInt("p", 1, -1, "again"), 0);  // a name is declared once
  EXPECT_EQ(desc.addParamInt(nullptr, 1, -1, "nameless"), 0);

  EXPECT_EQ(readAt<int>(&desc, 0), 3);
  auto* records = readAt<const char*>(&desc, 16);
  const char* second = records + 272;
  EXPECT_STREQ(readAt<const char*>(records, 64), "p");
  EXPECT_EQ(readAt<int>(records, 72), PARAM_VECTOR);
  EXPECT_EQ(readAt<int>(records, 76), -1);
  EXPECT_STREQ(readAt<const char*>(records, 80), "where");
  EXPECT_EQ(readAt<float>(records, 124), 2.0f);
  EXPECT_EQ(readAt<int>(second, 72), PARAM_TEXTURE_FLOAT);
  EXPECT_EQ(readAt<unsigned char>(second, 96), 1);
  EXPECT_EQ(readAt<float>(second, 104), 0.5f);
  EXPECT_EQ(readAt<const char*>(second, 80), nullptr);
  EXPECT_STREQ(readAt<const char*>(records + 2 * 272, 248), "abc");
  EXPECT_EQ(readAt<int>(records + 2 * 272, 76), 0);
}

// A transform's flag is kept in its record and read back by name; 0 is
// also the answer for every name that is no transform, so a flag that got
// lost would read as "no flag".
TEST(ParameterListDesc, TransformsKeepTheFlagTheyWereRegisteredWith) {
  TeskParameterListDesc desc;
  EXPECT_EQ(desc.addParamTransform("flagged", Transform::identity(), 3, -1, ""), 1);
  EXPECT_EQ(desc.addParamTransform("plain", Transform::identity(), -1, ""), 1);
  EXPECT_EQ(desc.addParamInt("count", 3, -1, ""), 1);
  EXPECT_EQ(desc.addParamTransform("flagged", Transform::identity(), 5, -1, ""), 0);  // declared once
  struct Case {
    const char* name;
    int flag;
  } cases[] = {{"flagged", 3}, {"plain", 0}, {"count", 0}, {"missing", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desc.getTransformFlag(c.name), c.flag);
  }
  EXPECT_EQ(readAt<int>(&desc.getParamRecord(0), 56), 3);  // where tools read it
}

// How many motion samples a plug-in takes for the count it asks for.
TEST(MotionBlurSamples, RequestedCountOrTheGeometrySamples) {
  struct Case {
    const char* label;
    bool motionBlur;
    int geomSamples, requested, expected;
  } cases[] = {
      {"motion blur off: one, whatever is asked", false, 4, 3, 1},
      {"on, 3 asked: 3", true, 4, 3, 3},
      {"on, 1 asked: 1", true, 4, 1, 1},
      {"on, none asked: the geometry samples", true, 4, 0, 4},
      {"on, a negative count: the geometry samples", true, 6, -2, 6},
      {"on, none asked and no geometry samples: one", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskSequenceData sdata;
    sdata.motionBlur.on = c.motionBlur ? 1 : 0;
    sdata.motionBlur.geomSamples = c.geomSamples;
    EXPECT_EQ(determineMotionBlurSamples(sdata, c.requested), c.expected);
  }
}

class ParameterListTest : public ::testing::Test {
protected:
  ParameterListTest() {
    desc.addParamInt("count", 4, -1, "");
    desc.addParamFloat("scale", 2.0f, -1, "");
    desc.addParamColor("tint", Color(0.5f, 0.25f, 1), -1, "");
    desc.addParamTransform("tm", Transform::identity(), -1, "");
    desc.addParamString("label", "none", -1, "");
    desc.addParamVector("vertices", Vector(), 0, "");
    desc.addParamInt("faces", 0, 0, "");
    desc.addParam("channels", PARAM_LIST, 0, "");
    desc.addParamTextureFloat("amount", -1, "");
    desc.addOutputParamTextureFloat("out_amount", "");
    desc.addParamTexture("mult", AColor(1, 1, 1, 1), -1, "");
    desc.addParamTextureVector("dir", -1, "");
    desc.addParamTextureTransform("placement", Transform::identity(), -1, "");
    list = desc.newParameterList();
  }
  ~ParameterListTest() override { desc.deleteParameterList(list); }

  TeskParameterListDesc desc;
  TeskParameterList* list;
};

TEST_F(ParameterListTest, OnlyGivenValuesAnswer) {
  EXPECT_EQ(list->getParam("count"), nullptr);
  EXPECT_EQ(list->setParameter(new TeskPluginParameter("count", TeskParamValue::ofInt(9))), 1);
  ASSERT_NE(list->getParam("count"), nullptr);
  EXPECT_EQ(list->getParam("count")->getInt(), 9);
  EXPECT_EQ(list->getParam("count")->getCount(), -1);
  EXPECT_EQ(list->setParameter(new TeskPluginParameter("undeclared", TeskParamValue::ofInt(1))), 0);
  EXPECT_EQ(list->getParam("undeclared"), nullptr);
  EXPECT_EQ(list->setParameter(new TeskPluginParameter("count", TeskParamValue::ofInt(3))), 1);
  EXPECT_EQ(list->getParam("count")->getInt(), 3);  // a later value replaces the earlier
}

TEST_F(ParameterListTest, BoundMembersTakeDefaultsThenValuesAtTheTime) {
  int count = 0;
  float scale = 0;
  Color tint;
  CharString label;
  Transform tm;
  list->setParamCache("count", &count);
  list->setParamCache("scale", &scale);
  list->setParamCache("tint", &tint);
  list->setParamCache("label", &label);
  list->setParamCache("tm", &tm);
  EXPECT_EQ(list->setParamCache("missing", &count), 0);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(scale, 2.0f);
  EXPECT_EQ(tint, Color(0.5f, 0.25f, 1));
  EXPECT_STREQ(label.ptr(), "none");
  EXPECT_EQ(tm, Transform::identity());

  list->setParameter(new TeskPluginParameter(
      "scale", std::vector<TeskPluginParameter::Key>{{1.0, TeskParamValue::ofFloat(10)}, {0.0, TeskParamValue::ofFloat(0)}}));
  list->setParameter(new TeskPluginParameter(
      "tm", std::vector<TeskPluginParameter::Key>{
                {0.0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(0, 0, 0)))},
                {2.0, TeskParamValue::ofTransform(Transform(Matrix::identity(), Vector(4, 0, 0)))}}));
  list->setParameter(new TeskPluginParameter("label", TeskParamValue::ofText("given")));
  list->cacheParams(0.25);
  EXPECT_FLOAT_EQ(scale, 2.5f);
  EXPECT_FLOAT_EQ(tm.offs.x, 0.5f);
  EXPECT_STREQ(label.ptr(), "given");
  list->cacheParams(5.0);  // held after the last key
  EXPECT_FLOAT_EQ(scale, 10.0f);
}

TEST_F(ParameterListTest, ListsSubListsAndSharedArrays) {
  std::vector<TeskParamValue> verts = {TeskParamValue::ofVector(Vector(0, 0, 0)), TeskParamValue::ofVector(Vector(1, 0, 0)),
                                       TeskParamValue::ofVector(Vector(0, 1, 0))};
  std::vector<TeskParamValue> faces = {TeskParamValue::ofInt(0), TeskParamValue::ofInt(1), TeskParamValue::ofInt(2)};
  list->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofList(verts)));
  list->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofList(faces)));
  list->setParameter(new TeskPluginParameter(
      "channels", TeskParamValue::ofList({TeskParamValue::ofList(
                      {TeskParamValue::ofInt(1), TeskParamValue::ofList(verts), TeskParamValue::ofList(faces)})})));

  TeskPluginParameter* v = list->getParam("vertices");
  EXPECT_EQ(v->getCount(), 3);
  EXPECT_EQ(v->isVector(1), 1);
  EXPECT_EQ(v->getVector(1), Vector(1, 0, 0));
  SharedArray<Vector> a = v->getVectorList();
  SharedArray<Vector> b = v->getVectorList();
  EXPECT_EQ(a.ptr(), b.ptr());  // shared, not copied
  EXPECT_EQ(a.size(), 3);
  EXPECT_TRUE(v->getIntList().empty());  // vectors are not offered as ints

  TeskPluginParameter* c = list->getParam("channels");
  EXPECT_EQ(c->getCount(), 1);
  ASSERT_EQ(c->openList(0), 1);
  EXPECT_EQ(c->getCount(), 3);
  EXPECT_EQ(c->getInt(0), 1);
  EXPECT_EQ(c->openList(0), 0);  // an int is no list
  ASSERT_EQ(c->openList(2), 1);
  SharedArray<int> f = c->getIntList();
  ASSERT_EQ(f.size(), 3);
  EXPECT_EQ(f[2], 2);
  c->closeList();
  c->closeList();
  EXPECT_EQ(c->getCount(), 1);
  EXPECT_EQ(c->getInt(7), 0);  // out of range reads nothing
}

// Colour lists read as one shared array, nested lists too.
TEST_F(ParameterListTest, ColorListsAreSharedAtEveryLevel) {
  const std::vector<TeskParamValue> colors = {TeskParamValue::ofColor(Color(1, 0.5f, 0)),
                                              TeskParamValue::ofColor(Color(0, 0.25f, 1))};
  TeskPluginParameter flat("colors", TeskParamValue::ofList(colors));
  TeskPluginParameter nested("nested", TeskParamValue::ofList({TeskParamValue::ofInt(3), TeskParamValue::ofList(colors)}));
  TeskPluginParameter* p = &flat;
  SharedArray<Color> a = p->getColorList();
  ASSERT_EQ(a.size(), 2);
  EXPECT_EQ(a[1].g, 0.25f);
  EXPECT_EQ(p->getColorList().ptr(), a.ptr());
  TeskPluginParameter* n = &nested;
  EXPECT_TRUE(n->getColorList().empty());  // an int among the elements
  ASSERT_EQ(n->openList(1), 1);
  SharedArray<Color> inner = n->getColorList();
  ASSERT_EQ(inner.size(), 2);
  EXPECT_EQ(inner[0].r, 1.0f);
  n->closeList();
}

TEST_F(ParameterListTest, FloatListsKeepTheirFractionsAndAreShared) {
  list->setParameter(new TeskPluginParameter(
      "scale", TeskParamValue::ofList({TeskParamValue::ofFloat(0.25f), TeskParamValue::ofInt(2),
                                        TeskParamValue::ofFloat(-1.5f)})));
  list->setParameter(new TeskPluginParameter(
      "label", TeskParamValue::ofList({TeskParamValue::ofFloat(1), TeskParamValue::ofVector(Vector(1, 2, 3))})));
  TeskPluginParameter* p = list->getParam("scale");
  SharedArray<float> a = p->getFloatList();
  ASSERT_EQ(a.size(), 3);
  EXPECT_FLOAT_EQ(a[0], 0.25f);
  EXPECT_FLOAT_EQ(a[1], 2.0f);
  EXPECT_FLOAT_EQ(a[2], -1.5f);
  EXPECT_EQ(p->getFloatList().ptr(), a.ptr());  // shared, not copied
  EXPECT_TRUE(list->getParam("label")->getFloatList().empty());  // a vector is no float
}

// A list held as one array (a mesh read from a file) reads as the same list
// of values: its arrays before any element is read, every element, and the
// same arrays again after.
TEST(PluginParameter, PackedListsReadAsTheListOfTheirValues) {
  const std::vector<int> ints = {4, -7, 0, 2147483647, -2147483647 - 1};
  const std::vector<Vector> vectors = {{0.1f, -2, 3e-39f}, {1, 2, 3}, {-0.0f, 1e30f, 7}};
  struct Case {
    const char* label;
    TeskPluginParameter packed;
    TeskPluginParameter listed;
  } cases[] = {{"ints", {"faces", ints}, {"faces", TeskParamValue::ofIntList(ints)}},
               {"vectors", {"vertices", vectors}, {"vertices", TeskParamValue::ofVectorList(vectors)}},
               {"no ints", {"faces", std::vector<int>()}, {"faces", TeskParamValue::ofIntList({})}}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskPluginParameter& p = c.packed;
    TeskPluginParameter& l = c.listed;
    auto expectSameArrays = [](const auto& a, const auto& b) {
      ASSERT_EQ(a.size(), b.size());
      for (int i = 0; i < a.size(); i++) EXPECT_EQ(std::memcmp(a.at(i), b.at(i), sizeof(*a.at(i))), 0) << i;
    };
    EXPECT_EQ(p.getCount(), l.getCount());
    const SharedArray<int> packedInts = p.getIntList();
    const SharedArray<Vector> packedVectors = p.getVectorList();
    expectSameArrays(packedInts, l.getIntList());
    expectSameArrays(packedVectors, l.getVectorList());
    EXPECT_EQ(p.getKeyTimes(), l.getKeyTimes());
    for (int i = -1; i <= l.getCount(); i++) {
      EXPECT_STREQ(p.getType(i) ? p.getType(i) : "none", l.getType(i) ? l.getType(i) : "none") << i;
      EXPECT_EQ(p.getInt(i), l.getInt(i)) << i;
      EXPECT_EQ(p.getVector(i), l.getVector(i)) << i;
      EXPECT_EQ(p.isList(i), l.isList(i)) << i;
    }
    EXPECT_EQ(p.openList(0), 0);
    EXPECT_EQ(p.getCount(), l.getCount());
    expectSameArrays(p.getFloatList(), l.getFloatList());
    // The array handed out first stays the parameter's own.
    if (!packedInts.empty()) EXPECT_EQ(p.getIntList().ptr(), packedInts.ptr());
    if (!packedVectors.empty()) EXPECT_EQ(p.getVectorList().ptr(), packedVectors.ptr());
  }
}

// At a middle key's own time the key's references hold, not those of the
// key before (a node list that changes at a motion sample).
TEST(PluginParameter, AMiddleKeyGivesItsOwnReferencesAtItsTime) {
  PluginBase first, second;
  using Key = TeskPluginParameter::Key;
  TeskPluginParameter p("nodes", std::vector<Key>{{0, TeskParamValue::ofPlugin(&first)},
                                                  {1, TeskParamValue::ofPlugin(&second)},
                                                  {2, TeskParamValue::ofPlugin(&second)}});
  const struct {
    double time;
    PluginBase* expected;
  } cases[] = {{0, &first}, {0.5, &first}, {1, &second}, {2, &second}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(p.getPlugin(0, c.time), c.expected);
  }
}

TEST(PluginParameter, AnswersTheTypeOfEachValue) {
  PluginBase target;
  struct Case {
    const char* label;
    TeskParamValue value;
    const char* type;
  };
  const Case cases[] = {
      {"int", TeskParamValue::ofInt(3), "int"},
      {"float", TeskParamValue::ofFloat(0.5), "float"},
      {"bool", TeskParamValue::ofBool(true), "bool"},
      {"vector", TeskParamValue::ofVector(Vector(1, 2, 3)), "vector"},
      {"color", TeskParamValue::ofColor(Color(1, 1, 1)), "color"},
      {"acolor", TeskParamValue::ofAColor(AColor(1, 1, 1, 1)), "acolor"},
      {"matrix", TeskParamValue::ofMatrix(Matrix::identity()), "matrix"},
      {"transform", TeskParamValue::ofTransform(Transform::identity()), "transform"},
      {"string", TeskParamValue::ofText("x"), "string"},
      {"plug-in", TeskParamValue::ofPlugin(&target), "plugin"},
      {"output of a plug-in", TeskParamValue::ofPlugin(&target, "out_alpha"), "plugin"},
      {"list", TeskParamValue::ofList({TeskParamValue::ofInt(1)}), "int"},  // element 0 of the list
      {"nothing", TeskParamValue(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskPluginParameter p("p", c.value);
    if (c.type)
      EXPECT_STREQ(p.getType(0), c.type);
    else
      EXPECT_EQ(p.getType(0), nullptr);
  }
  TeskPluginParameter nested("p", TeskParamValue::ofList({TeskParamValue::ofList({}), TeskParamValue::ofFloat(1)}));
  EXPECT_STREQ(nested.getType(0), "list");
  EXPECT_STREQ(nested.getType(1), "float");
  EXPECT_EQ(nested.getType(2), nullptr);  // past the end
  TeskPluginParameter keyed("p", {{0.0, TeskParamValue::ofAColor(AColor(0, 0, 0, 1))},
                                  {1.0, TeskParamValue::ofAColor(AColor(1, 1, 1, 1))}});
  EXPECT_STREQ(keyed.getType(0, 0.5), "acolor");  // between keys, of the blended value
}

class OutputPlugin : public TeskPlugin {
public:
  explicit OutputPlugin(TeskPluginDesc* d) : TeskPlugin(d) {}
};

class SourceDesc : public TeskPluginDesc {
public:
  using TeskPluginDesc::TeskPluginDesc;
  int getPluginID() override { return 1; }
  Plugin* newPlugin(TeskPluginHost*) override { return nullptr; }
  void deletePlugin(Plugin*) override {}
  int supportsInterface(PluginInterfaceId) override { return 0; }
  const char* getName() override { return "Source"; }
};

class FloatPart : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TEXTURE_FLOAT; }
  PluginBase* getPlugin() override { return nullptr; }
};

TEST_F(ParameterListTest, ReferencesResolveToTheRoleOrTheNamedOutput) {
  SourceDesc sourceDesc(&desc);
  OutputPlugin source(&sourceDesc);
  FloatPart part;
  source.paramList->setOutputParamCache("out_amount", &part);
  source.addInterface(&part, 0);

  FloatPart* bound = reinterpret_cast<FloatPart*>(1);
  list->setParamCache("amount", &bound);
  EXPECT_EQ(bound, nullptr);
  list->setParameter(new TeskPluginParameter("amount", TeskParamValue::ofPlugin(&source)));
  list->cacheParams(0);
  EXPECT_EQ(bound, &part);
  list->setParameter(new TeskPluginParameter("amount", TeskParamValue::ofPlugin(&source, "out_amount")));
  list->cacheParams(0);
  EXPECT_EQ(bound, &part);
  list->setParameter(new TeskPluginParameter("amount", TeskParamValue::ofPlugin(&source, "no_such_output")));
  list->cacheParams(0);
  EXPECT_EQ(bound, nullptr);
  // A colour texture parameter naming a float output binds nothing.
  TextureInterface* mult = reinterpret_cast<TextureInterface*>(1);
  list->setParamCache("mult", &mult);
  list->setParameter(new TeskPluginParameter("mult", TeskParamValue::ofPlugin(&source, "out_amount")));
  list->cacheParams(0);
  EXPECT_EQ(mult, nullptr);
  source.removeInterface(&part);
}

// A plain value given to a texture parameter binds a constant texture of the
// core: its value at the frame time, bounds equal to it, no bump, no plug-in.
// A colour texture whose `mult` input (bound through its own parameter
// list) it asks `asks` times, adding one to red per level of calls.
class Relay : public TeskPlugin, public TextureInterface {
public:
  explicit Relay(TeskPluginDesc* d) : TeskPlugin(d) { paramList->setParamCache("mult", &input); }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  AColor getTexColor(TeskContext& rc) override {
    calls++;
    AColor c(0, 0, 0, 1);
    for (int k = 0; k < asks; k++) c = input ? input->getTexColor(rc) : AColor(0, 0, 0, 1);
    c.color.r += 1;
    return c;
  }
  TextureInterface* input = nullptr;
  int asks = 1;
  long calls = 0;
};

// Textures naming each other in a loop end at the bound: the input that
// went past it answers the parameter's default (here (1, 1, 1, 1)) from
// then on for the frame, is listed once, and a new frame starts clean; a
// chain under the bound is untouched, and the input's owner is the target.
TEST_F(ParameterListTest, TextureInputsThatLoopAnswerTheirDefaultPastTheBound) {
  SourceDesc relayDesc(&desc);
  TeskContext rc;
  auto connect = [](Relay& from, Relay* to) {
    from.paramList->setParameter(new TeskPluginParameter("mult", TeskParamValue::ofPlugin(to)));
    from.paramList->cacheParams(0);
  };
  // A chain of eight ending in a plain value.
  std::vector<std::unique_ptr<Relay>> chain;
  for (int i = 0; i < 8; i++) chain.push_back(std::make_unique<Relay>(&relayDesc));
  for (int i = 0; i + 1 < 8; i++) connect(*chain[size_t(i)], chain[size_t(i) + 1].get());
  EXPECT_EQ(chain[0]->input->getPlugin(), static_cast<PluginBase*>(static_cast<TeskPlugin*>(chain[1].get())));
  EXPECT_EQ(chain[0]->getTexColor(rc).color.r, 8.0f);
  for (auto& r : chain) EXPECT_TRUE(r->paramList->loopingInputs().empty());

  // The outer call, then 32 nested ones through the guard; the 33rd answers
  // the default. A relay asking twice keeps its second answer, the default
  // at once once the loop has ended.
  struct Case {
    const char* what;
    int asks;
    float red;
  } cases[] = {{"asking once a level", 1, 1.0f + 33.0f}, {"asking twice a level", 2, 1.0f + 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Relay self(&relayDesc);
    self.asks = c.asks;
    connect(self, &self);
    EXPECT_EQ(self.getTexColor(rc).color.r, c.red);
    EXPECT_LT(self.calls, 40 * c.asks) << "each level asked the loop again";
    EXPECT_EQ(self.paramList->loopingInputs(), std::vector<std::string>{"mult"});
    self.calls = 0;
    EXPECT_EQ(self.getTexColor(rc).color.r, 2.0f) << "for the rest of the frame, the default at once";
    EXPECT_EQ(self.calls, 1);
    self.paramList->cacheParams(0);
    EXPECT_TRUE(self.paramList->loopingInputs().empty());
  }
}

// A plug-in with plain plug-in inputs, taken at frame start as a plug-in of
// the collection takes them (guardedInput, loopFlag).
class Taker : public TeskPlugin {
public:
  explicit Taker(TeskPluginDesc* d) : TeskPlugin(d) {}
  void give(const char* name, PluginBase* to) {
    paramList->setParameter(new TeskPluginParameter(name, TeskParamValue::ofPlugin(to)));
  }
  PluginBase* self() { return static_cast<TeskPlugin*>(this); }
};

TeskParameterListDesc* inputsDesc() {
  auto* d = new TeskParameterListDesc;
  d->addParamPlugin("input", 0, -1, "");
  d->addParamPlugin("front", 0, -1, "");
  d->addParamPlugin("back", 0, -1, "");
  return d;
}

class ColorAndFloat : public TextureInterface, public TextureFloatInterface {
public:
  AColor getTexColor(TeskContext&) override { return AColor(0.25f, 0.5f, 0.75f, 1); }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(0.25f, 0.5f, 0.75f, 1); }
  float getTexFloat(TeskContext&) override { return 0.125f; }
  void getTexFloatBounds(float& lo, float& hi) override { lo = hi = 0.125f; }
  PluginBase* getPlugin() override { return nullptr; }
};

// One input taken as a colour and as a float texture of the same plug-in
// keeps a guard for each, frame after frame: taking the second must not end
// the first (a guard replaced by kind would leave the colour part dangling).
TEST_F(ParameterListTest, AnInputTakenAsTwoKindsOfTextureKeepsBothGuards) {
  std::unique_ptr<TeskParameterListDesc> d(inputsDesc());
  SourceDesc takerDesc(d.get());
  Taker taker(&takerDesc);
  Taker source(&takerDesc);
  ColorAndFloat parts;
  taker.give("input", source.self());
  TeskContext rc;
  TextureInterface* color = nullptr;
  TextureFloatInterface* amount = nullptr;
  for (int frame = 0; frame < 2; frame++) {
    SCOPED_TRACE(frame);
    auto* c = static_cast<TextureInterface*>(guardedInput(taker.self(), "input", static_cast<TextureInterface*>(&parts)));
    auto* f = static_cast<TextureFloatInterface*>(
        guardedInput(taker.self(), "input", static_cast<TextureFloatInterface*>(&parts)));
    EXPECT_NE(c, static_cast<TextureInterface*>(&parts)) << "behind a guard";
    if (frame == 1) {
      EXPECT_EQ(c, color);
      EXPECT_EQ(f, amount);
    }
    color = c;
    amount = f;
    EXPECT_EQ(color->getTexColor(rc).color.g, 0.5f);
    EXPECT_EQ(amount->getTexFloat(rc), 0.125f);
  }
  EXPECT_EQ(guardedInput(taker.self(), "no_such_input", static_cast<TextureInterface*>(&parts)),
            static_cast<TextureInterface*>(&parts));
}

// A UVW generator whose input generator it takes through guardedUVWGenOf,
// adding one to u per level.
class Generator : public Taker, public UVWGenInterface {
public:
  using Taker::Taker;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_UVWGEN ? static_cast<UVWGenInterface*>(this) : TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return self(); }
  void takeInput() { input = guardedUVWGenOf(self(), "input", inputPlugin); }
  Vector getUVW(TeskContext& rc, bool* valid) override {
    calls++;
    if (!input) return Vector(0, 0.5f, 0);
    return input->getUVW(rc, valid) + Vector(1, 0, 0);
  }
  Vector getUVWFootprint(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Transform getUVWTransform(TeskContext&, bool*) override { return Transform::identity(); }
  PluginBase* inputPlugin = nullptr;
  UVWGenInterface* input = nullptr;
  long calls = 0;
};

// Generators naming each other in a loop end at the bound with no uvw, the
// loop listed once under the input's name; a chain that ends is untouched.
TEST_F(ParameterListTest, UVWGeneratorsThatLoopAnswerNoUVWPastTheBound) {
  std::unique_ptr<TeskParameterListDesc> d(inputsDesc());
  SourceDesc genDesc(d.get());
  Generator a(&genDesc), b(&genDesc);
  auto connect = [](Generator& from, Generator* to) {
    from.give("input", to->self());
    from.inputPlugin = to->self();
    from.takeInput();
  };
  TeskContext rc;
  b.takeInput();
  connect(a, &b);
  bool valid = true;
  EXPECT_EQ(a.getUVW(rc, &valid), Vector(1, 0.5f, 0));
  EXPECT_TRUE(valid);
  EXPECT_TRUE(a.paramList->loopingInputs().empty());

  connect(b, &a);
  valid = true;
  a.getUVW(rc, &valid);
  EXPECT_FALSE(valid) << "past the bound the point has no uvw";
  EXPECT_LT(a.calls + b.calls, 80);
  std::vector<std::string> looping = a.paramList->loopingInputs();
  for (const std::string& more : b.paramList->loopingInputs()) looping.push_back(more);
  EXPECT_EQ(looping, std::vector<std::string>{"input"});
  a.takeInput();
  b.takeInput();
  EXPECT_TRUE(a.paramList->loopingInputs().empty()) << "a new frame starts clean";
}

// A plug-in ending a loop through its own inputs (NestedInputCall on the
// parameters' loop flags): the stack goes round through `back` and each
// level first asks `front`, a plain side input; the loop is told under
// `back`, once, and each level asking `back` twice stays bounded.
TEST_F(ParameterListTest, LoopsAPlugInEndsItselfAreToldUnderTheInputTheyGoRoundBy) {
  std::unique_ptr<TeskParameterListDesc> d(inputsDesc());
  SourceDesc takerDesc(d.get());
  Taker taker(&takerDesc);
  InputLoopFlag* front = taker.paramList->loopFlag("front");
  InputLoopFlag* back = taker.paramList->loopFlag("back");
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(taker.paramList->loopFlag("back"), back) << "one flag a parameter";
  EXPECT_EQ(taker.paramList->loopFlag("no_such_input"), nullptr);
  long levels = 0, fronts = 0;
  std::function<void()> level = [&] {
    levels++;
    {
      const NestedInputCall call(front);
      if (!call.tooDeep()) fronts++;
    }
    const NestedInputCall call(back);
    if (call.tooDeep()) return;
    level();
    level();
  };
  level();
  EXPECT_EQ(taker.paramList->loopingInputs(), std::vector<std::string>{"back"});
  EXPECT_LT(levels, 100);
  EXPECT_GE(fronts, maxLayerNesting) << "the side input answers at every level under the bound";
  taker.paramList->cacheParams(0);
  EXPECT_TRUE(taker.paramList->loopingInputs().empty()) << "a new frame starts clean";
}

TEST_F(ParameterListTest, PlainValuesOfTextureParametersBindConstantTextures) {
  using Key = TeskPluginParameter::Key;
  TextureInterface* mult = reinterpret_cast<TextureInterface*>(1);
  TextureFloatInterface* amount = reinterpret_cast<TextureFloatInterface*>(1);
  TextureVectorInterface* dir = reinterpret_cast<TextureVectorInterface*>(1);
  list->setParamCache("mult", &mult);
  list->setParamCache("amount", &amount);
  list->setParamCache("dir", &dir);
  // Unset texture parameters are not connected, whatever their declared default.
  EXPECT_EQ(mult, nullptr);
  EXPECT_EQ(amount, nullptr);
  EXPECT_EQ(dir, nullptr);

  struct Case {
    const char* label;
    TeskParamValue multValue;
    std::vector<Key> amountKeys;
    TeskParamValue dirValue;
    double time;
    AColor color;
    float value;
    Vector vector;
  };
  const Case cases[] = {
      {"colour with alpha", TeskParamValue::ofAColor(AColor(0.5f, 0.5f, 0.5f, 1)), {{0, TeskParamValue::ofFloat(0.5)}},
       TeskParamValue::ofVector(Vector(1, 2, 3)), 0, AColor(0.5f, 0.5f, 0.5f, 1), 0.5f, Vector(1, 2, 3)},
      {"colour without alpha is opaque", TeskParamValue::ofColor(Color(0.2f, 0.4f, 0.8f)),
       {{0, TeskParamValue::ofInt(2)}}, TeskParamValue::ofVector(Vector(0, 0, -1)), 0, AColor(0.2f, 0.4f, 0.8f, 1), 2,
       Vector(0, 0, -1)},
      {"keyed float at mid-frame", TeskParamValue::ofAColor(AColor(0, 0, 0, 0)),
       {{0, TeskParamValue::ofFloat(0)}, {1, TeskParamValue::ofFloat(4)}}, TeskParamValue::ofVector(Vector()), 0.25,
       AColor(0, 0, 0, 0), 1, Vector()},
  };
  TeskContext rc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    list->setParameter(new TeskPluginParameter("mult", c.multValue));
    list->setParameter(new TeskPluginParameter("amount", c.amountKeys));
    list->setParameter(new TeskPluginParameter("dir", c.dirValue));
    list->cacheParams(c.time);
    ASSERT_NE(mult, nullptr);
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(mult->getPlugin(), nullptr);
    EXPECT_EQ(amount->getPlugin(), nullptr);
    EXPECT_EQ(dir->getPlugin(), nullptr);
    const AColor got = mult->getTexColor(rc);
    EXPECT_EQ(got.color.r, c.color.color.r);
    EXPECT_EQ(got.color.g, c.color.color.g);
    EXPECT_EQ(got.color.b, c.color.color.b);
    EXPECT_EQ(got.alpha, c.color.alpha);
    AColor lo, hi;
    mult->getTexColorBounds(lo, hi);
    EXPECT_EQ(lo.color.g, c.color.color.g);
    EXPECT_EQ(hi.alpha, c.color.alpha);
    EXPECT_FLOAT_EQ(amount->getTexFloat(rc), c.value);
    float flo = -1, fhi = -1;
    amount->getTexFloatBounds(flo, fhi);
    EXPECT_FLOAT_EQ(flo, c.value);
    EXPECT_FLOAT_EQ(fhi, c.value);
    EXPECT_EQ(dir->getTexVector(rc).z, c.vector.z);
    const Vector bump = mult->getTexBump(rc) + amount->getTexBump(rc) + dir->getTexBump(rc);
    EXPECT_EQ(bump.x, 0);
    EXPECT_EQ(bump.y, 0);
    EXPECT_EQ(bump.z, 0);
  }

  // A plain transform binds a constant transform texture; unset (whatever
  // the declared default), none.
  TextureTransformInterface* placement = reinterpret_cast<TextureTransformInterface*>(1);
  list->setParamCache("placement", &placement);
  EXPECT_EQ(placement, nullptr);
  const Transform moved(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 2)), Vector(1, 2, 3));
  list->setParameter(new TeskPluginParameter("placement", TeskParamValue::ofTransform(moved)));
  list->cacheParams(0);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->getPlugin(), nullptr);
  const Transform got = placement->getTexTransform(rc);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(got.m[0][k], moved.m[0][k]);
    EXPECT_EQ(got.m[1][k], moved.m[1][k]);
    EXPECT_EQ(got.m[2][k], moved.m[2][k]);
    EXPECT_EQ(got.offs[k], moved.offs[k]);
  }

  // A reference to a plug-in that is no texture binds null.
  SourceDesc sourceDesc(&desc);
  OutputPlugin notATexture(&sourceDesc);
  list->setParameter(new TeskPluginParameter("mult", TeskParamValue::ofPlugin(&notATexture)));
  list->cacheParams(0);
  EXPECT_EQ(mult, nullptr);
}

}  // namespace
