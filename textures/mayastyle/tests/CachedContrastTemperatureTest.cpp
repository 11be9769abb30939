// The cached texture base through TexMayaContrast linked in (one
// evaluation per shading point and depth, the bypass flag, frames, the
// table's growth, read from the object's own tables), the contrast curve's
// values and degenerate biases; the loaded library's contrast values and
// bounds and TexTemperatureToColor's colours and bounds, all fed by sources
// of the test's own.
#include "framework/PluginDescList.h"
#include "textures/mayastyle/TexMayaContrast.h"
#include "textures/mayastyle/tests/TexMayaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

using namespace textest;

namespace {

// A source that counts its colour evaluations.
struct Counting : Source {
  AColor getTexColor(TeskContext& rc) override {
    calls++;
    // Passes on to the plain source, so counting leaves the colour unchanged.
    return Source::getTexColor(rc);
  }
  int calls = 0;
};

const float notANumber = std::numeric_limits<float>::quiet_NaN();

}  // namespace

// Drives one texture through a list of calls that build on each other. The colour is the same at
// every step, so the source's counter and the table's size are what tell a cached answer from a
// fresh evaluation.
TEST(TeskCachedTexture, OneEvaluationPerShadingPointAndDepth) {
  TextureRig rig;
  Counting value;
  value.set(AColor(0.25f, 0.25f, 0.25f, 1));
  // Describes the class linked into the test rather than the loaded library's, which is what lets
  // the dynamic_cast below reach the object and its cache.
  PluginClassDesc<TexMayaContrast> desc(2009022001, "TexMayaContrast", {EXT_TEXTURE, EXT_TESK_PLUGIN});
  TextureRig::Texture& contrast = rig.textures.emplace_back();
  contrast.desc = &desc;
  contrast.plugin = desc.newPlugin(nullptr);
  contrast.set("value", P(&value));
  rig.begin();
  auto* cached = dynamic_cast<TexMayaContrast*>(contrast.plugin);
  ASSERT_NE(cached, nullptr);
  TextureInterface* tex = contrast.color();
  // The loop calls rig.next() without taking its result and goes on using rc, so it relies on
  // next() moving this same context to a new point.
  TeskContext& rc = rig.next();
  rc.rayDepth = 0;

  struct Step {
    const char* label;
    int depthTo;      // ray depth of the call
    bool nextPoint;   // move to a new shading point first
    bool bypass;      // the context carries rayFlagNoResultCache
    bool newFrame;    // frameBegin first
    int calls;        // the source's evaluations after the call
    int entries;      // entries of the thread's table after the call
    int capacity;     // and its capacity
  };
  // The expected numbers are running totals, so rows cannot be reordered or removed on their own.
  // Entries follow the deepest depth seen plus one: depth 29 needs 30 and just fits, depth 30
  // needs 31 and doubles the capacity to 60. A new point or frame makes the old entry miss without
  // shrinking the table.
  const Step steps[] = {
      {"first call at depth 0 evaluates", 0, false, false, false, 1, 1, 30},
      {"same point and depth: from the cache", 0, false, false, false, 1, 1, 30},
      {"bypass flag evaluates every time", 0, false, true, false, 2, 1, 30},
      {"and again, leaving the table alone", 0, false, true, false, 3, 1, 30},
      {"the cached entry still answers", 0, false, false, false, 3, 1, 30},
      {"a new point at the same depth evaluates", 0, true, false, false, 4, 1, 30},
      {"depth 29 makes 30 entries within the capacity", 29, false, false, false, 5, 30, 30},
      {"depth 30 makes 31 entries, capacity 60", 30, false, false, false, 6, 31, 60},
      {"depth 30 again: cached", 30, false, false, false, 6, 31, 60},
      {"after frameBegin the same point misses", 30, false, false, true, 7, 31, 60},
      {"negative depth skips the cache", -1, false, false, false, 8, 31, 60},
      {"and evaluates again", -1, false, false, false, 9, 31, 60},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    if (s.nextPoint) rig.next();
    if (s.newFrame) rig.frame();
    rc.rayDepth = s.depthTo;
    // Assigned at every step, so a bypass does not leak into the next call.
    rc.rayFlags = s.bypass ? rayFlagNoResultCache : 0;
    // 0.125 is the curve of 0.25 at bias 0.5 and contrast 2: 0.5 * (0.25 / 0.5)^2. Cached,
    // bypassed and fresh answers all have to give it.
    expectColor(tex->getTexColor(rc), AColor(0.125f, 0.125f, 0.125f, 1));
    EXPECT_EQ(value.calls, s.calls);
    // Fetched again after each call, so the counts describe the table as that call left it.
    const CacheTable<TexCacheEntry>* table = cached->getCache().table(0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count(), s.entries);
    EXPECT_EQ(table->getCapacity(), s.capacity);
  }
  rc.rayFlags = 0;
  rc.rayDepth = 0;
  rig.end();
  rig.textures.pop_back();
  desc.deletePlugin(contrast.plugin);
}

// Calls the frame and render hooks directly instead of going through the rig, to show when the
// tables come into being and when they are released.
TEST(TeskCachedTexture, TablesFollowTheRender) {
  TextureRig rig;
  PluginClassDesc<TexMayaContrast> desc(2009022001, "TexMayaContrast", {EXT_TEXTURE, EXT_TESK_PLUGIN});
  auto* contrast = dynamic_cast<TexMayaContrast*>(desc.newPlugin(nullptr));
  ASSERT_NE(contrast, nullptr);
  EXPECT_FALSE(contrast->getCache().hasTables());
  // The first frameBegin without a renderBegin makes the tables.
  contrast->frameBegin(&rig.renderer);
  EXPECT_EQ(contrast->getCache().getCount(), 1);
  // renderEnd has to release what frameBegin made, even though no renderBegin came before it.
  contrast->renderEnd(&rig.renderer);
  EXPECT_FALSE(contrast->getCache().hasTables());
  EXPECT_EQ(contrast->getCache().getCount(), 0);
  desc.deletePlugin(contrast);
}

TEST(TexMayaContrast, CurveValues) {
  struct Case {
    const char* label;
    float v, b, c, expected;
  };
  // Up to the bias the curve is 0.5 * (v / b)^(c * 0.5 / (1 - b)), so v = b gives 0.5 at any
  // contrast. With b = 0.5 the exponent is just c, and 0.25 at contrast 2 gives 0.125, mirrored by
  // 0.75 giving 0.875. Biases 0 and 1 would divide by zero and return the value instead.
  const Case cases[] = {
      {"0.25 below the middle", 0.25f, 0.5f, 2, 0.125f},
      {"0.75 above the middle", 0.75f, 0.5f, 2, 0.875f},
      {"value at the bias, contrast 2", 0.3f, 0.3f, 2, 0.5f},
      {"value at the bias, contrast 7", 0.8f, 0.8f, 7, 0.5f},
      {"0 maps to 0", 0, 0.3f, 3, 0},
      {"1 maps to 1", 1, 0.3f, 3, 1},
      {"contrast 1, bias 0.5 is the identity", 0.4f, 0.5f, 1, 0.4f},
      // 0.5 (0.4/0.5)^(0.5/0.5 * 2) with the lower branch's exponent 0.5/(1 - b).
      {"bias 0.2 below: 0.5 (0.1/0.2)^(0.625 * 2)", 0.1f, 0.2f, 2, 0.5f * std::pow(0.5f, 1.25f)},
      {"bias 0 answers the value", 0.3f, 0, 2, 0.3f},
      {"bias 1 answers the value", 0.3f, 1, 2, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(contrastCurve(c.v, c.b, c.c), c.expected, 1e-6);
  }
  // Here the base is -0.5 / 0.5 = -1 and the exponent 2.5; a negative base with a fractional
  // exponent has no real result, so powf returns NaN.
  EXPECT_TRUE(std::isnan(contrastCurve(-0.5f, 0.5f, 2.5f))) << "outside [0, 1] follows powf";
  // Compared exactly, because the value must come back untouched by any arithmetic.
  EXPECT_EQ(contrastCurve(0.3f, notANumber, 2), 0.3f) << "a bias that is not a number answers the value";
}

TEST(TexMayaContrast, NodeValuesAndBounds) {
  NodeRig rig;
  Source value, contrastIn, bias;
  value.color = AColor(0.25f, 0.75f, 0.5f, 0.4f);
  value.lo = AColor(0.1f, 0.1f, 0.1f, 0.2f);
  value.hi = AColor(0.9f, 0.4f, 0.9f, 0.6f);
  contrastIn.set(AColor(2, 2, 2, 1));
  contrastIn.lo = AColor(1, 1, 1, 1);
  contrastIn.hi = AColor(3, 3, 3, 1);
  bias.set(AColor(0.5f, 0.5f, 0.5f, 1));
  bias.lo = AColor(0.4f, 0.4f, 0.4f, 1);
  bias.hi = AColor(0.6f, 0.6f, 0.6f, 1);
  // Has no parameters set, so it pins the answer and the bounds of an unconnected node: black with
  // alpha 1.
  TextureRig::Texture& plain = rig.node("TexMayaContrast");
  TextureRig::Texture& wired =
      rig.node("TexMayaContrast", {{"value", P(&value)}, {"contrast", P(&contrastIn)}, {"bias", P(&bias)}});
  rig.begin();
  expectColor(plain.color()->getTexColor(rig.next()), AColor(0, 0, 0, 1));
  AColor lo, hi;
  plain.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(0, 0, 0, 1));

  // Each channel goes through the curve by itself: 0.25 to 0.125, 0.75 to 0.875, and 0.5, which
  // equals the bias, to 0.5. The input's alpha of 0.4 passes through.
  expectColor(wired.color()->getTexColor(rig.next()), AColor(0.125f, 0.875f, 0.5f, 0.4f));
  wired.color()->getTexColorBounds(lo, hi);
  // The bounds' alpha comes straight from the value input's own range, past the curve.
  EXPECT_NEAR(lo.alpha, 0.2f, 1e-6);
  EXPECT_NEAR(hi.alpha, 0.6f, 1e-6);
  // Every value the inputs' ranges allow lies inside the bounds.
  for (float v = 0.1f; v <= 0.9f; v += 0.05f)
    for (float b = 0.4f; b <= 0.6f; b += 0.05f)
      for (float c = 1; c <= 3; c += 0.25f) {
        SCOPED_TRACE(testing::Message() << "v " << v << " b " << b << " c " << c);
        const float x = contrastCurve(v, b, c);
        // Only the red channel is checked, since the loop over v spans red's input range of 0.1 to
        // 0.9. The test asks for containment, not tightness, so wider bounds would pass as well.
        EXPECT_GE(x, lo.color.r - 1e-6f);
        EXPECT_LE(x, hi.color.r + 1e-6f);
      }
}

TEST(TexTemperatureToColor, ValuesAndBounds) {
  NodeRig rig;
  struct Case {
    const char* label;
    AColor input;
    float temperature;
    AColor expected;
  };
  // The channels are relative to the largest one, which is red at this low temperature. Four cases
  // share this colour because the temperature is held at 1000 K from below.
  const AColor at1000(1.0f, 0.1385f, 0.0004f, 1);
  // The temperature is the mean of the input's channels times the parameter: 3250 * 2 = 6500 K,
  // while 0.5 * 2 = 1 K is raised to 1000 K.
  const Case cases[] = {
      {"6500 K, the input's alpha", AColor(6500, 6500, 6500, 0.5f), 1, AColor(0.7762f, 0.9224f, 1, 0.5f)},
      {"temperature scales the input", AColor(3250, 3250, 3250, 1), 2, AColor(0.7762f, 0.9224f, 1, 1)},
      {"1 K reads as 1000 K", AColor(0.5f, 0.5f, 0.5f, 1), 2, at1000},
      {"the channel mean: (3000, 0, 0) is 1000 K", AColor(3000, 0, 0, 1), 1, at1000},
      {"NaN reads as 1000 K", AColor(notANumber, notANumber, notANumber, 1), 1, at1000},
      {"negative reads as 1000 K", AColor(-5000, -5000, -5000, 1), 1, at1000},
  };
  // A deque keeps its elements in place while growing, so the addresses already given to nodes
  // stay valid. A vector would move them.
  std::deque<Source> inputs;
  std::vector<TextureRig::Texture*> nodes;
  for (const Case& c : cases) {
    inputs.emplace_back();
    inputs.back().set(c.input);
    nodes.push_back(&rig.node("TexTemperatureToColor", {{"input", P(&inputs.back())}, {"temperature", F(c.temperature)}}));
  }
  TextureRig::Texture& none = rig.node("TexTemperatureToColor");
  rig.begin();
  for (size_t i = 0; i < nodes.size(); i++) {
    SCOPED_TRACE(cases[i].label);
    expectColor(nodes[i]->color()->getTexColor(rig.next()), cases[i].expected, 2e-3f);
    AColor lo, hi;
    nodes[i]->color()->getTexColorBounds(lo, hi);
    // The inputs are constant, so both bounds have to equal the colour itself.
    expectColor(lo, cases[i].expected, 2e-3f);
    expectColor(hi, cases[i].expected, 2e-3f);
  }
  SCOPED_TRACE("no input");
  expectColor(none.color()->getTexColor(rig.next()), AColor(0, 0, 0, 1));
  AColor lo, hi;
  none.color()->getTexColorBounds(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 1));
  expectColor(hi, AColor(0, 0, 0, 1));
  // The named output and the plug-in's own colour interface have to be the same object.
  EXPECT_EQ(none.output<TextureInterface>("color"), none.color());
}

// "temperature" is a one-element list as scenes give it.
TEST(TexTemperatureToColor, TemperatureAsAOneElementList) {
  NodeRig rig;
  Source in;
  in.set(AColor(3250, 3250, 3250, 1));
  TextureRig::Texture& t =
      rig.node("TexTemperatureToColor", {{"input", P(&in)}, {"temperature", TeskParamValue::ofList({F(2)})}});
  rig.begin();
  // 2 * 3250 = 6500 K, the colour from the table above, so the list must have been read as the
  // plain number 2.
  expectColor(t.color()->getTexColor(rig.next()), AColor(0.7762f, 0.9224f, 1, 1), 2e-3f);
}

// The bounds are the colours of the bound temperatures, not reordered.
TEST(TexTemperatureToColor, BoundsAreTheBoundTemperatures) {
  NodeRig rig;
  Source in;
  in.set(AColor(0, 0, 0, 1));
  in.lo = AColor(2000, 2000, 2000, 0.25f);
  in.hi = AColor(10000, 10000, 10000, 0.75f);
  TextureRig::Texture& t = rig.node("TexTemperatureToColor", {{"input", P(&in)}});
  rig.begin();
  AColor lo, hi;
  t.color()->getTexColorBounds(lo, hi);
  EXPECT_NEAR(lo.color.r, 1, 1e-6);
  // Green divided by the largest channel, red: about 0.375 at 2000 K. Below, red over blue gives
  // about 0.463 at 10000 K.
  EXPECT_NEAR(lo.color.g, 0.7821f / 2.0841f, 2e-3);
  EXPECT_NEAR(lo.alpha, 0.25f, 1e-6);
  EXPECT_NEAR(hi.color.b, 1, 1e-6);
  EXPECT_NEAR(hi.color.r, 0.6374f / 1.3763f, 2e-3);
  EXPECT_NEAR(hi.alpha, 0.75f, 1e-6);
  // Red falls as the temperature rises, so lo is above hi in this channel. A caller cannot take
  // the two as a per-channel minimum and maximum.
  EXPECT_GT(lo.color.r, hi.color.r);
}
