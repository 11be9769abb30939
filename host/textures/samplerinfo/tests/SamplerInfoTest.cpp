// The sampler-info map and element of the built library: the map's values
// through hostprobe -eval on the renderer's shade context (-sc), both
// blocks in their order and the rollouts' enabling rule through -dump and
// -dialog scripts, and the element's channel in process (its format and
// type per setting, the merge of the bumped-normal value's second half and
// the clearing of whole six-float values).
#include "host/textures/samplerinfo/TeskSamplerInfoElement.h"
#include "host/textures/samplerinfo/TeskSamplerInfoTex.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::string probe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " -plugindir " +
                        TESK_HOST_TEST_PLUGIN_DIR + " " + args,
                    status);
}

// Host nodes for the Relative frame: one at the origin, one turned a
// quarter about z (x to y, y to -x).
const char* const relativeNodes = R"({"host_nodes": [
  {"name": "origin", "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}},
  {"name": "turned", "transform": {"matrix": [[0, 1, 0], [-1, 0, 0], [0, 0, 1]], "offset": [3, 0, 0]}}]})";

TEST(SamplerInfoMap, ValuesOnTheRenderersShadeContext) {
  TUtils::TempFolder dir;
  const std::string scene = dir.write("nodes.json", relativeNodes);
  struct Case {
    const char* label;
    const char* args;
    float r, g, b;
  } cases[] = {
      {"defaults: the world position", "-sc P=1,-2,3", 1, -2, 3},
      {"normal, unsigned", "-set type=1 -set output=1 -sc N=0,0,1", 0.5f, 0.5f, 1},
      {"a point is not remapped", "-set output=1 -sc P=1,-2,3", 1, -2, 3},
      {"point multiplier", "-set point_multiplier=2 -sc P=1,-2,3", 2, -4, 6},
      {"tile", "-set type=4 -set uvw_mode=2 -sc uvw=2.25,-0.25,1", 0.25f, 0.75f, 1},
      {"clamp", "-set type=4 -set uvw_mode=1 -sc uvw=-0.5,1.5,0.5", 0, 1, 0.5f},
      {"coordinates untreated", "-set type=4 -sc uvw=-0.5,1.5,0.5", -0.5f, 1.5f, 0.5f},
      {"reflection", "-set type=2 -sc N=0,0,1 -sc V=0.6,0,-0.8", 0.6f, 0, 0.8f},
      {"refraction with ior 1: the view", "-set type=3 -set refract_ior=1 -sc N=0,0,1 -sc V=0.6,0,-0.8", 0.6f, 0,
       -0.8f},
      {"refraction from the back side, grazing: the mirror direction",
       "-set type=3 -sc N=0,0,1 -sc V=0.8,0,0.6", 0.8f, 0, -0.6f},
      {"refraction entering: Snell's sine", "-set type=3 -set refract_ior=2 -sc N=0,0,1 -sc V=0.6,0,-0.8", 0.3f, 0,
       -0.9539392f},
      {"relative without a node is world", "-set type=1 -set coord_system=3 -sc N=0.6,0,0.8", 0.6f, 0, 0.8f},
      {"relative at the origin is world", "-set type=1 -set coord_system=3 -set relative_node=origin -sc N=0.6,0,0.8",
       0.6f, 0, 0.8f},
      {"a turned node turns the normal", "-set type=1 -set coord_system=3 -set relative_node=turned -sc N=1,0,0", 0,
       -1, 0},
      {"a turned node's frame of a point", "-set coord_system=3 -set relative_node=turned -sc P=3,1,0", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string out = dir.file("eval.exr");
    int status = 0;
    const std::string said = probe("-scene " + scene + " TeskSamplerInfoTex " + c.args + " -eval 1x1 " + out, status);
    ASSERT_EQ(status, 0) << said;
    const TUtils::Image image = TUtils::readImage(out);
    ASSERT_EQ(image.width, 1);
    const float* p = image.pixel(0, 0);
    EXPECT_NEAR(p[0], c.r, 1e-6f);
    EXPECT_NEAR(p[1], c.g, 1e-6f);
    EXPECT_NEAR(p[2], c.b, 1e-6f);
    EXPECT_EQ(p[3], 1.0f);
  }
}

// The text of control `id`'s line in `shown` after position `from`.
std::string controlLine(const std::string& shown, int id, size_t from) {
  const size_t at = shown.find("\n  " + std::to_string(id) + " ", from);
  return at == std::string::npos ? std::string() : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
}

TEST(SamplerInfoProbe, BlocksInTheirOrder) {
  const char* order[] = {"type", "point_multiplier", "refract_ior", "uvw_channel", "uvw_mode", "coord_system",
                         "relative_node", "output"};
  const char* elementBase[] = {"enabled", "filterOn", "atmosphereOn", "shadowOn", "elementName", "bitmap",
                               "teskFrameBuffer"};
  for (const char* cls : {"TeskSamplerInfoTex", "TeskSamplerInfo"}) {
    SCOPED_TRACE(cls);
    int status = 0;
    const std::string dump = probe(std::string(cls) + " -dump", status);
    ASSERT_EQ(status, 0) << dump;
    size_t at = 0;
    auto follows = [&](const char* name) {
      const size_t found = dump.find("\"" + std::string(name) + "\"", at);
      EXPECT_NE(found, std::string::npos) << name << "\n" << dump;
      if (found != std::string::npos) at = found;
    };
    if (std::string(cls) == "TeskSamplerInfo")
      for (const char* name : elementBase) follows(name);
    for (const char* name : order) follows(name);
  }
}

// The enabling rule through each class's rollout: the controls of each
// parameter after the type and frame a script sets.
TEST(SamplerInfoProbe, TheEnablingRuleInBothRollouts) {
  TUtils::TempFolder dir;
  const std::string script = dir.write("rule.txt",
                                       "set type=3\nshow\nset type=4\nshow\nset type=1\nset coord_system=3\nshow\n"
                                       "set type=0\nshow\n");
  // The first control of each parameter: the map's from 100, the element's
  // after its frame-buffer check box (111).
  struct Row {
    const char* param;
    int mapControl;
    // Enabled at the defaults (Point, World), then after each script step.
    bool enabled[5];
  } rows[] = {
      {"refract_ior", 103, {false, true, false, false, false}},
      {"output", 110, {false, true, false, true, false}},
      {"point_multiplier", 101, {true, false, false, false, true}},
      {"uvw_channel", 105, {false, false, true, false, false}},
      {"uvw_mode", 107, {false, false, true, false, false}},
      {"relative_node", 109, {false, false, false, true, true}},
      {"coord_system", 108, {true, true, false, true, true}},
  };
  constexpr int kElementShift = 12;
  for (const char* cls : {"TeskSamplerInfoTex", "TeskSamplerInfo"}) {
    SCOPED_TRACE(cls);
    const int shift = std::string(cls) == "TeskSamplerInfo" ? kElementShift : 0;
    int status = 0;
    const std::string shown = probe(std::string(cls) + " -dialog -script " + script, status);
    ASSERT_EQ(status, 0) << shown;
    size_t from[5] = {0};
    for (int k = 1; k < 5; k++) {
      from[k] = shown.find("> show", from[k - 1] + 1);
      ASSERT_NE(from[k], std::string::npos) << shown;
    }
    for (const Row& r : rows)
      for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(std::string(r.param) + " at step " + std::to_string(k));
        const std::string line = controlLine(shown, r.mapControl + shift, from[k]);
        ASSERT_FALSE(line.empty()) << shown;
        EXPECT_NE(line.find("-> " + std::string(r.param)), std::string::npos) << line;
        EXPECT_EQ(line.find(" disabled") == std::string::npos, r.enabled[k]) << line;
      }
  }
}

HostPluginManager& library() {
  return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/tesksamplerinfo2011.so");
}

struct Map {
  TeskSamplerInfoTex* map = nullptr;
  explicit Map(TeskSamplerInfoTex* m = nullptr) : map(m) {
    if (map) return;
    const HostClass* c = library().registry().find("TeskSamplerInfoTex");
    if (c) map = static_cast<TeskSamplerInfoTex*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  ~Map() {
    if (map) map->DeleteMe();
  }
};

// The cached members hold for every time up to the update's; a change, a
// reset and a clone empty them. The map evaluates on the host's own shade
// context too.
TEST(SamplerInfoMapObject, ValidityChangesAndAnyShadeContext) {
  Map m;
  ASSERT_NE(m.map, nullptr);
  m.map->pblock->SetValue(si_type, 0, int(samplerInfoUVW));
  m.map->pblock->SetValue(si_uvw_mode, 0, int(uvwTile));
  Interval valid = FOREVER;
  m.map->Update(10, valid);
  EXPECT_TRUE(valid.InInterval(10));
  EXPECT_TRUE(valid.InInterval(-1000));
  EXPECT_FALSE(valid.InInterval(11));
  EXPECT_EQ(m.map->settings.type, int(samplerInfoUVW));

  PlainShadeContext sc;
  const AColor c = m.map->EvalColor(sc);
  EXPECT_EQ(c.r, 0.25f);
  EXPECT_EQ(c.g, 0.25f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_EQ(c.a, 1.0f);
  EXPECT_FLOAT_EQ(m.map->EvalMono(sc), 0.5f / 3);
  const Point3 perturb = m.map->EvalNormalPerturb(sc);
  EXPECT_EQ(perturb.Length(), 0.0f);

  m.map->pblock->SetValue(si_type, 0, int(samplerInfoNormal));
  EXPECT_TRUE(m.map->validity.Empty());
  m.map->Update(10, valid);
  EXPECT_EQ(m.map->settings.type, int(samplerInfoNormal));

  RemapDir remap;
  Map copy(static_cast<TeskSamplerInfoTex*>(m.map->Clone(remap)));
  ASSERT_NE(copy.map, nullptr);
  EXPECT_NE(copy.map->pblock, m.map->pblock);
  EXPECT_TRUE(copy.map->validity.Empty());
  EXPECT_EQ(copy.map->pblock->GetInt(si_type), int(samplerInfoNormal));
  EXPECT_EQ(copy.map->pblock->GetInt(si_uvw_mode), int(uvwTile));

  m.map->Reset();
  EXPECT_TRUE(m.map->validity.Empty());
  EXPECT_EQ(m.map->pblock->GetInt(si_type), int(samplerInfoPoint));
}

struct Element {
  TeskSamplerInfoElement* element = nullptr;
  Element() {
    const HostClass* c = library().registry().find("TeskSamplerInfo");
    if (c) element = static_cast<TeskSamplerInfoElement*>(static_cast<Animatable*>(c->desc->Create(FALSE)));
  }
  ~Element() {
    if (element) element->DeleteMe();
  }
  void set(int type, int output) {
    element->pblock->SetValue(si_type, 0, type);
    element->pblock->SetValue(si_output, 0, output);
    element->frameBegin(TUtils::TRenderFrame{});
  }
};

TEST(SamplerInfoElement, FormatAndTypePerSetting) {
  Element e;
  ASSERT_NE(e.element, nullptr);
  struct Case {
    int type, output, format, channel;
  } cases[] = {
      {0, 0, 2, 1000}, {0, 1, 2, 1000}, {4, 0, 2, 1000}, {4, 1, 2, 1000}, {1, 0, 5, 1000}, {1, 1, 2, 1000},
      {2, 0, 5, 1000}, {2, 1, 2, 1000}, {3, 0, 5, 1000}, {3, 1, 2, 1000}, {5, 0, 5, 131},  {5, 1, 2, 131},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " output " + std::to_string(c.output));
    e.set(c.type, c.output);
    EXPECT_EQ(e.element->valueKind(), c.format);
    EXPECT_EQ(e.element->getChannelId(), c.channel);
  }
}

// A six-float value on the heap of its own size, so that a read or write
// past it is the sanitizer's finding.
TEST(SamplerInfoElement, BumpedNormalValuesAreSixFloatsMergedFromTheirSecondHalf) {
  Element e;
  ASSERT_NE(e.element, nullptr);
  e.set(samplerInfoBumpedNormal, outputSigned);
  ASSERT_EQ(TUtils::channelValueBytes(e.element->valueKind(), e.element->getChannelId()), int(6 * sizeof(float)));
  auto value = std::make_unique<float[]>(6);
  const float stored[6] = {9, 9, 9, 0.25f, -0.5f, 1};
  std::memcpy(value.get(), stored, sizeof stored);
  auto acc = std::make_unique<float[]>(6);
  e.element->clear(acc.get(), 1);
  e.element->addScaled(acc.get(), value.get());
  EXPECT_EQ(acc[0], 0.25f);
  EXPECT_EQ(acc[1], -0.5f);
  EXPECT_EQ(acc[2], 1.0f);

  // Clearing and the zero value cover the whole value, for a list of them too.
  auto values = std::make_unique<float[]>(12);
  for (int i = 0; i < 12; i++) values[i] = 7;
  e.element->clear(values.get(), 2);
  for (int i = 0; i < 12; i++) EXPECT_EQ(values[i], 0.0f) << i;
  for (int i = 0; i < 6; i++) acc[i] = 7;
  e.element->getZero(acc.get());
  for (int i = 0; i < 6; i++) EXPECT_EQ(acc[i], 0.0f) << i;

  // Another type merges the value's first three floats.
  e.set(samplerInfoNormal, outputSigned);
  auto plain = std::make_unique<float[]>(3);
  plain[0] = 1, plain[1] = 2, plain[2] = 3;
  auto sum = std::make_unique<float[]>(3);
  e.element->clear(sum.get(), 1);
  e.element->addScaled(sum.get(), plain.get());
  EXPECT_EQ(sum[0], 1.0f);
  EXPECT_EQ(sum[2], 3.0f);
}

// The sample's stored bumped normal as a type-131 element's channel buffer
// holds it: the element part starts as the renderer's normal, a rewrite of
// it is what the merge adds, and a sample that stored none has no stored
// value and merges zero.
class OneNormal : public TUtils::RenderChannelWriter {
public:
  bool readChannel(int channel, TUtils::Color& value) const override {
    if (!written || channel != TUtils::channelScreenNormal) return false;
    value = TUtils::Color(0, 0.6f, 0.8f);
    return true;
  }
  bool written = true;
};

TEST(SamplerInfoElement, TheBufferLendsTheStoredNormalsElementPart) {
  Element bumped, plain;
  ASSERT_NE(bumped.element, nullptr);
  bumped.set(samplerInfoBumpedNormal, outputSigned);
  plain.set(samplerInfoNormal, outputSigned);
  TUtils::RegionChannelCallback* list[] = {plain.element, bumped.element};
  TUtils::TeskChannelBuffer buffer;
  ASSERT_TRUE(buffer.layout(list, 2));
  OneNormal sample;
  buffer.setRenderChannels(&sample);
  buffer.zero();
  EXPECT_EQ(buffer.storedValue(0), nullptr);  // the element's own channel has none
  float* part = static_cast<float*>(buffer.storedValue(1));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part[0], 0.0f);
  EXPECT_EQ(part[1], 0.6f);
  EXPECT_EQ(part[2], 0.8f);
  part[0] = 0.5f, part[1] = 0.25f, part[2] = 0.125f;
  buffer.mergeStored(1);
  const float* slot = static_cast<const float*>(buffer.slot(1));
  EXPECT_EQ(slot[0], 0.5f);
  EXPECT_EQ(slot[1], 0.25f);
  EXPECT_EQ(slot[2], 0.125f);

  // The next sample stores nothing.
  sample.written = false;
  buffer.zero();
  EXPECT_EQ(buffer.storedValue(1), nullptr);
  buffer.mergeStored(1);
  slot = static_cast<const float*>(buffer.slot(1));
  EXPECT_EQ(slot[0], 0.0f);
  EXPECT_EQ(slot[1], 0.0f);
  EXPECT_EQ(slot[2], 0.0f);
}

}  // namespace
