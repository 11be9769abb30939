// The renderer's host render-element base, on the test library's element
// (TestChannelElement, made by the host's loader) and on an element of this
// test whose block lacks the options: a new element's state, its interfaces,
// attaching to a render, the channel operations the render calls (the
// multiplier, the filter switch, colour mapping), clones, and saving and
// loading through hostprobe.
#include "platform/host/HostObjectFile.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/trender/TeskRenderElement.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

using namespace TUtils;

namespace {

// The cast runs in two steps, first to the MaxRenderElement the interface stands for and then down
// to the element, so that the compiler can adjust the address between base and derived. A null
// object gives null, which the tests catch with ASSERT_TRUE.
TeskRenderElement* elementOf(ReferenceTarget* obj) {
  auto* max = obj ? static_cast<MaxRenderElement*>(obj->GetInterface(I_TESK_RENDER_ELEMENT)) : nullptr;
  return static_cast<TeskRenderElement*>(max);
}

// Members initialise in the order they are declared, and both pointers are read from the host
// object, so `host` must stay first.
struct TestElement {
  HostObject host{"TestChannelElement"};
  TeskRenderElement* e = elementOf(host.obj);
  IParamBlock2* pb = host.block();
};

// Adds a colour through the element's callback as the render does.
void add(RegionChannelCallback* cb, float* acc, TUtils::Color c) { cb->addScaled(acc, &c); }

TEST(RenderElement, ANewElementHasEverySwitchOnMultiplierOneAndItsClassName) {
  TestElement t;
  ASSERT_TRUE(t.e);
  for (ParamID id : {re_enabled, re_filterOn, re_atmosphereOn, re_shadowOn, re_teskFrameBuffer, re_colorMapping}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(t.pb->GetInt(id), 1);
  }
  EXPECT_EQ(t.pb->GetFloat(re_multiplier), 1.0f);
  EXPECT_STREQ(t.e->ElementName(), "TestChannelElement");
  EXPECT_STREQ(t.e->GetName().data(), "TestChannelElement");
  EXPECT_EQ(t.e->SuperClassID(), RENDER_ELEMENT_CLASS_ID);
  EXPECT_STREQ(t.e->SubAnimName(0).data(), "TestChannelElement parameters");
  EXPECT_TRUE(t.e->IsEnabled() && t.e->IsFilterEnabled() && t.e->AtmosphereApplied() && t.e->ShadowsApplied());
  EXPECT_TRUE(t.e->BlendOnMultipass());
  EXPECT_EQ(t.e->busy, 0);
  EXPECT_EQ(t.e->attached, 0);
  // Before the render reads its options the channel has no name.
  EXPECT_STREQ(t.e->channelName(), "<Unknown>");
  EXPECT_EQ(t.e->getChannelId(), 131);
  EXPECT_EQ(t.e->valueKind(), channelValueColor);
}

TEST(RenderElement, InterfacesLeadToTheElementsParts) {
  TestElement t;
  EXPECT_EQ(t.host.obj->GetInterface(I_TESK_RENDER_ELEMENT_BASE), static_cast<TeskRenderElementBase*>(t.e));
  EXPECT_EQ(t.host.obj->GetInterface(I_MAXRENDERELEMENT), static_cast<MaxRenderElement*>(t.e));
  // The renderer's interface query is reached through the callback base and is separate from the
  // host's GetInterface used above.
  RegionChannelCallback* cb = t.e;
  auto* part = static_cast<TeskRegionChannelCallback*>(cb->getInterface(EXT_REGION_CHANNEL_CALLBACK));
  ASSERT_TRUE(part);
  EXPECT_EQ(part->getId(), EXT_REGION_CHANNEL_CALLBACK);
  EXPECT_EQ(part->getPlugin(), static_cast<PluginBase*>(cb));
  EXPECT_EQ(part->getName(), nullptr);
  EXPECT_EQ(cb->getInterface(EXT_TESK_PLUGIN), nullptr);
  const float in[3] = {0.25f, 0.5f, 0.75f};
  // Four words are needed: the three floats keep their bits in the first three and the index 7
  // goes to the fourth. The bits are copied back with memcpy, since reading them through a float
  // pointer would break the aliasing rules.
  uint32_t packed[4] = {};
  part->packValue(in, packed, 7);
  float back[3];
  std::memcpy(back, packed, sizeof back);
  EXPECT_EQ(back[2], 0.75f);
  EXPECT_EQ(packed[3], 7u);
}

TEST(RenderElement, AttachingTwiceAppendsTwiceAndTheIndexIsTheSecond) {
  TestElement t;
  TRenderer renderer;
  // An arbitrary stamp that differs from a fresh renderer's, so that finding it in rendererValue
  // shows it was copied on attaching.
  renderer.renderStamp = 42;
  t.e->attachToRenderer(&renderer);
  // The second attach does not look for the first: the list grows to two entries and channelIndex
  // moves from 0 to 1, while `attached` stays a flag at 1 and does not count.
  t.e->attachToRenderer(&renderer);
  ASSERT_EQ(renderer.channelCallbacks.count(), 2);
  EXPECT_EQ(renderer.channelCallbacks[1], static_cast<RegionChannelCallback*>(t.e));
  EXPECT_EQ(t.e->channelIndex, 1);
  EXPECT_EQ(t.e->attached, 1);
  EXPECT_EQ(t.e->rendererValue, 42);
  t.e->markBusy();
  EXPECT_EQ(t.e->busy, 1);
  // Reading the options both clears the busy mark and gives the channel its name, which is
  // "<Unknown>" until then.
  t.e->readOptions();
  EXPECT_EQ(t.e->busy, 0);
  EXPECT_STREQ(t.e->channelName(), "TestChannelElement");
  // One detach clears the flag even after two attaches.
  t.e->detachFromRenderer();
  EXPECT_EQ(t.e->attached, 0);
}

TEST(RenderElement, AddScaledTakesTheMultiplierAtTheFramesTime) {
  TestElement t;
  // Ten frames of 160 ticks each.
  const TimeValue frame10 = 1600;
  t.pb->SetValue(re_multiplier, 0, 1.0f);
  t.pb->SetValue(re_multiplier, frame10, -1.0f);
  struct Case {
    const char* label;
    // The frame's time is a double while the block's times are whole ticks, so 1600.9 must be
    // looked up as 1600.
    double time;
    float expect;
  } cases[] = {{"frame 0", 0.0, 0.75f}, {"frame 10, the time truncated", 1600.9, -0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TRenderFrame frame;
    frame.time = c.time;
    frame.frameNumber = 3;
    // The multiplier depends on time, so the frame has to begin before a colour is added. With the
    // constant 0.5, frame 0 gives 0.25 + 0.5 * 1 = 0.75 and frame 10 gives 0.25 + 0.5 * -1 =
    // -0.25.
    t.e->frameBegin(frame);
    EXPECT_EQ(t.e->frameValue, 3);
    float acc[3] = {0.25f, 0.25f, 0.25f};
    add(t.e, acc, TUtils::Color(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(acc[0], c.expect);
  }
}

// Both accumulation modes must give the same numbers. Adding gives 1 + 2 * 1 = 3, 1 + 4 * 0.5 = 3
// and 1 + 8 * 0 = 1; scaling that result gives 3 * 2 = 6, 3 * 0.5 = 1.5 and 1 * 0 = 0. These
// values are exact in binary, so the vectors can be compared with plain equality.
TEST(RenderElement, WeightsApplyPerComponentInEveryMode) {
  TestElement t;
  RegionChannelCallback* cb = t.e;
  const float value[3] = {2, 4, 8};
  for (int mode : {channelAccumulateSample, channelAccumulateWhole}) {
    SCOPED_TRACE(mode);
    float acc[3] = {1, 1, 1};
    cb->addWeightedColor(acc, value, TUtils::Color(1.0f, 0.5f, 0.0f), mode);
    EXPECT_EQ(std::vector<float>(acc, acc + 3), (std::vector<float>{3, 3, 1}));
    cb->scaleWeighted(acc, TUtils::Color(2.0f, 0.5f, 0.0f), mode);
    EXPECT_EQ(std::vector<float>(acc, acc + 3), (std::vector<float>{6, 1.5f, 0}));
  }
  // Filled with 7 beforehand, so that the zeros show all four floats were written, whatever the
  // value passed in.
  float aa[4] = {7, 7, 7, 7};
  cb->antialiasValue(aa, value);
  EXPECT_EQ(std::vector<float>(aa, aa + 4), std::vector<float>(4, 0.0f));
}

TEST(RenderElement, ReadPixelDividesByTheWeightOnlyWithTheFilterOff) {
  TestElement t;
  // Two pixels of three floats each. The reads below ask for pixel 1, so the zeros of pixel 0
  // would show up a wrong offset, and the raw and filtered values differ so that the result tells
  // which buffer it came from.
  float raw[6] = {0, 0, 0, 2, 4, 6}, filtered[6] = {0, 0, 0, 9, 8, 7};
  // With weight 4 the raw sum 2, 4, 6 reads as 0.5, 1, 1.5. The weight 0 case must give black and
  // not the result of a division by zero.
  const ChannelBuffer rawSum{raw, 4.0f}, noWeight{raw, 0.0f}, filteredSum{filtered, 1.0f};
  struct Case {
    const char* label;
    bool filterOn;
    const ChannelBuffer* raw;
    const ChannelBuffer* filtered;
    TUtils::Color expect;
  } cases[] = {
      {"filter off: the sum over its weight", false, &rawSum, &filteredSum, TUtils::Color(0.5f, 1.0f, 1.5f)},
      {"filter off, weight 0: black", false, &noWeight, &filteredSum, TUtils::Color(0.0f, 0.0f, 0.0f)},
      {"filter on: the filtered value", true, &rawSum, &filteredSum, TUtils::Color(9.0f, 8.0f, 7.0f)},
      {"filter off without the raw sum: nothing", false, nullptr, &filteredSum, TUtils::Color(-1.0f, -1.0f, -1.0f)},
      {"filter on without the filtered value: nothing", true, &rawSum, nullptr, TUtils::Color(-1.0f, -1.0f, -1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    t.e->SetFilterEnabled(c.filterOn);
    // The switch is set in the block first and the options are read afterwards; in the other order
    // the new setting would not be picked up for this case.
    t.e->readOptions();
    // No case yields -1, so an untouched output can be told from one that was written black.
    float out[3] = {-1, -1, -1};
    t.e->readPixel(0, 0, out, c.raw, c.filtered, 0, 1);
    EXPECT_FLOAT_EQ(out[0], c.expect.r);
    EXPECT_FLOAT_EQ(out[1], c.expect.g);
    EXPECT_FLOAT_EQ(out[2], c.expect.b);
    t.e->readPixel(0, 0, nullptr, c.raw, c.filtered, 0, 1);  // no output: nothing written, nothing read amiss
  }
}

// Halving makes a mapped 1 come out as 0.5, and the recorded x shows that the pixel position was
// handed on.
class HalvingMapper final : public ColorMapper {
public:
  void map(TUtils::Color& result, const TUtils::Color& in, int x, void*) override {
    result = in * 0.5f;
    lastX = x;
  }
  int lastX = -1;
};

TEST(RenderElement, ColourMappingAppliesOnlyWithItsSwitch) {
  TestElement t;
  HalvingMapper mapper;
  struct Case {
    const char* label;
    bool mapping;
    ColorMapper* mapper;
    float expect;
  } cases[] = {{"on", true, &mapper, 0.5f}, {"off", false, &mapper, 1.0f}, {"on without a mapper", true, nullptr, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The switch goes through the block and readOptions, as a user's change would. A missing
    // mapper leaves the colour as it is even with the switch on.
    t.pb->SetValue(re_colorMapping, 0, int(c.mapping));
    t.e->readOptions();
    float v[3] = {1, 1, 1};
    t.e->mapColor(v, 0, c.mapper, 12, nullptr);
    EXPECT_EQ(v[1], c.expect);
  }
  // Still -1 if the mapper had never been called.
  EXPECT_EQ(mapper.lastX, 12);
}

// An element of this test whose block has none of the three options.
class BareElement;
// The descriptor and the element need each other: the element's constructor takes the descriptor
// object, and Create needs the complete element class. Create is therefore only declared here and
// defined after BareElement.
class BareDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 0; }
  Animatable* Create(BOOL) override;
  const MCHAR* ClassName() override { return "BareElement"; }
  SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7e57e1e0, 1); }
  const MCHAR* Category() override { return ""; }
} bareDesc;
// Declared after bareDesc in the same source, so the descriptor it registers with is already
// constructed when this one is built.
ParamBlockDesc2 bareParams(0, "Bare parameters", 0, &bareDesc, P_AUTO_CONSTRUCT, 0,
  re_enabled, "enabled", TYPE_BOOL, 0, 0, p_default, TRUE, p_end,
  re_elementName, "elementName", TYPE_STRING, 0, 0, p_default, "", p_end,
  p_end);
// Adds just the channel id to the base, so whatever the test sees comes from the base class
// itself.
class BareElement : public TeskRenderElement {
public:
  BareElement() : TeskRenderElement(&bareDesc, "Bare parameters") {}
  int getChannelId() override { return 5; }
};
Animatable* BareDesc::Create(BOOL) { return new BareElement; }

TEST(RenderElement, ABlockWithoutTheOptionsReadsTheirDefaults) {
  HostObject host(static_cast<ReferenceTarget*>(bareDesc.Create(FALSE)));
  auto* e = static_cast<BareElement*>(host.obj);
  // Each field starts at a value other than the one expected, so that a read which skipped a
  // missing option would leave it visibly wrong. Colour mapping falls back to off, unlike the test
  // library's element, while the filter falls back to on and the multiplier to 1.
  e->colorMapping = 1, e->filterOn = 0, e->multiplier = 3;
  e->SetElementName("");
  e->readOptions();
  e->frameBegin(TRenderFrame{});
  EXPECT_EQ(e->colorMapping, 0);
  EXPECT_EQ(e->filterOn, 1);
  EXPECT_EQ(e->multiplier, 1.0f);
  EXPECT_STREQ(e->channelName(), "<Unknown>");
}

TEST(RenderElement, AClonesBlockIsItsOwnWithTheSameValues) {
  TestElement t;
  t.pb->SetValue(re_multiplier, 0, 2.5f);
  t.e->SetElementName("normals");
  RemapDir remap;
  HostObject copy(t.e->Clone(remap));
  TeskRenderElement* c = elementOf(copy.obj);
  ASSERT_TRUE(c);
  // If the two shared one block, the value checks that follow would pass without showing anything.
  ASSERT_NE(copy.block(), t.pb);
  EXPECT_EQ(copy.block()->GetFloat(re_multiplier), 2.5f);
  EXPECT_STREQ(c->ElementName(), "normals");
  // Writing 4 to the copy must leave 2.5 in the source, which shows that the values are separate
  // and not just the block pointers.
  copy.block()->SetValue(re_multiplier, 0, 4.0f);
  EXPECT_EQ(t.pb->GetFloat(re_multiplier), 2.5f);
}

// The effect's `name` and the block's element name are stored apart. Saving copies the element
// name into `name` on the live object as well, and after loading both must agree.
TEST(RenderElement, SavingNamesTheEffectAfterTheElement) {
  TestElement t;
  t.e->SetElementName("normals");
  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(t.host.obj, why);
  ASSERT_FALSE(bytes.empty()) << why;
  EXPECT_STREQ(t.e->name.data(), "normals");
  HostObject loaded(loadObjectBytes(bytes, "element.thost", testHostLibrary().registry(), why));
  ASSERT_TRUE(elementOf(loaded.obj)) << why;
  EXPECT_STREQ(elementOf(loaded.obj)->name.data(), "normals");
  EXPECT_STREQ(elementOf(loaded.obj)->ElementName(), "normals");
}

TEST(RenderElement, HostprobeSavesAndLoadsEveryValueAndShowsTheThreeControls) {
  int listed = 0;
  const std::string list = hostprobe("-list", listed);
  // The spaces are part of the expected text, so a change to the list's column widths fails here
  // too.
  EXPECT_NE(list.find("TestChannelElement       render element     (0x7e571004, 0x2a5c0004)"), std::string::npos) << list;
  const std::string file = testing::TempDir() + "element.thost";
  EXPECT_EQ(listed, 0);
  int status = 0;
  // Each switch is turned from its default of true to false, and the multiplier leaves 1, so a
  // value lost in the file would come back as its default and show in the dump.
  const std::string sets =
      "-set enabled=false -set filterOn=false -set atmosphereOn=false -set shadowOn=false -set elementName=normals "
      "-set bitmap=/tmp/normals.exr -set teskFrameBuffer=false -set color_mapping=false -set multiplier=-2.5";
  const std::string made = hostprobe("TestChannelElement " + sets + " -save " + file + " -dump", status);
  ASSERT_EQ(status, 0) << made;
  const std::string loaded = hostprobe("-load " + file + " -dump", status);
  ASSERT_EQ(status, 0) << loaded;
  // Comparing the whole dumps covers the values not named below; the single lines then guard
  // against both dumps being wrong in the same way.
  EXPECT_EQ(loaded, made);
  for (const char* line : {"0 \"enabled\" bool = false", "4 \"elementName\" string = \"normals\"",
                           "5 \"bitmap\" bitmap = \"/tmp/normals.exr\"", "21 \"multiplier\" float = -2.5"})
    EXPECT_NE(loaded.find(line), std::string::npos) << line << "\n" << loaded;
  // A damaged file is refused: cut short.
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The stream is a temporary, destroyed at the end of this statement, so the shortened file is
  // flushed and closed before hostprobe opens it.
  std::ofstream(file, std::ios::binary) << bytes.substr(0, bytes.size() - 5);
  const std::string cut = hostprobe("-load " + file + " -dump", status);
  EXPECT_EQ(status, 1) << cut;
  // The element's rollout: its two check boxes and spinner, bound.
  const std::string dialog = hostprobe("TestChannelElement -dialog", status);
  ASSERT_EQ(status, 0) << dialog;
  // Only fragments are looked for, so the layout and the ids of the controls may change without
  // failing the test.
  for (const char* line : {"Button kind 1", "-> teskFrameBuffer", "-> color_mapping", "SpinnerControl kind 1"})
    EXPECT_NE(dialog.find(line), std::string::npos) << line << "\n" << dialog;
}

}  // namespace
