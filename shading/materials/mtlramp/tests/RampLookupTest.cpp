// The ramps of the loaded MtlMayaRamp as its frameBegin reads them from the
// scene's lists: lookups between two keys for each interpolation, clamping
// above 1, the stable sort of unsorted and tied positions, the key count of
// lists of different lengths, and non-finite entries reported by name.
#include "shading/materials/mtlramp/tests/LoadedRamp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace TUtils;
using namespace TUtils::RampTest;

namespace {

const Color red(1, 0, 0), blue(0, 0, 1), green(0, 1, 0);

TEST(RampLookupTest, TwoKeysTable) {
  struct Case {
    const char* label;
    int interpolation;
    float x;
    float blueShare;  // the expected colour is red*(1 - s) + blue*s
  };
  const float spline = float((1 - std::cos(M_PI / 4)) / 2);
  const Case cases[] = {
      {"linear midway", rampLinear, 0.5f, 0.5f},
      {"below the first key", rampLinear, 0.1f, 0},
      {"above the last key", rampLinear, 0.9f, 1},
      {"above 1 is looked up at 1", rampLinear, 1.5f, 1},
      {"smooth at t 0.25", rampSmooth, 0.35f, 0.15625f},
      {"spline at t 0.25", rampSpline, 0.35f, spline},
      {"none keeps the lower key", rampNone, 0.7f, 0},
      {"an unknown interpolation keeps the lower key", 7, 0.7f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    m.colorRamp("color", {0.8f, 0.2f}, {blue, red}, {c.interpolation, c.interpolation});
    m.frame();
    const ColorRamp& ramp = m.ramp()->colorRamp;
    ASSERT_EQ(ramp.keys.size(), 2u);
    const AColor v = ramp.eval(m.rc, c.x);
    EXPECT_NEAR(v.color.r, 1 - c.blueShare, 1e-4);
    EXPECT_NEAR(v.color.g, 0, 1e-6);
    EXPECT_NEAR(v.color.b, c.blueShare, 1e-4);
    EXPECT_NEAR(v.alpha, 1, 1e-6);
  }
}

TEST(RampLookupTest, LowerKeyDecidesTheInterpolation) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("color", {0, 1}, {red, blue}, {rampNone, rampLinear});
  m.frame();
  const AColor v = m.ramp()->colorRamp.eval(m.rc, 0.99f);
  EXPECT_FLOAT_EQ(v.color.r, 1);
  EXPECT_FLOAT_EQ(v.color.b, 0);
}

TEST(RampLookupTest, TiesKeepTheirOrderAndTheFirstIsTheUpperKey) {
  struct Case {
    const char* label;
    std::vector<float> positions;
    std::vector<Color> colors;
    std::vector<Color> sorted;  // the colours in the order the keys end up
    Color atTie;                // the lookup at the tied position
  };
  const Case cases[] = {
      // A selection sort swaps the last key to the front and leaves the
      // tied pair reversed: B would become the upper key.
      {"ties ahead of a smaller key", {0.5f, 0.5f, 0.1f}, {green, blue, red}, {red, green, blue}, green},
      {"a smaller key between the ties", {0.5f, 0.1f, 0.5f}, {green, red, blue}, {red, green, blue}, green},
      {"three tied keys behind a smaller one", {0.7f, 0.7f, 0.7f, 0.2f}, {green, blue, red, blue},
       {blue, green, blue, red}, green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    m.colorRamp("color", c.positions, c.colors, std::vector<int>(c.positions.size(), rampLinear));
    m.frame();
    const ColorRamp& ramp = m.ramp()->colorRamp;
    ASSERT_EQ(ramp.keys.size(), c.sorted.size());
    for (size_t i = 0; i < c.sorted.size(); i++) EXPECT_EQ(ramp.keys[i].value.color, c.sorted[i]) << "key " << i;
    const float tie = c.positions[0];
    EXPECT_EQ(ramp.eval(m.rc, tie).color, c.atTie) << "the first of the tied keys is the upper key";
    // Halfway between the smallest key and the tie: the lower key's colour
    // mixed with the first tied key's.
    const float low = ramp.keys[0].position;
    const AColor between = ramp.eval(m.rc, (low + tie) / 2);
    const Color expected = (c.sorted[0] + c.atTie) * 0.5f;
    EXPECT_NEAR(between.color.r, expected.r, 1e-5);
    EXPECT_NEAR(between.color.g, expected.g, 1e-5);
    EXPECT_NEAR(between.color.b, expected.b, 1e-5);
  }
}

TEST(RampLookupTest, ListsOfDifferentLengthsGiveTheShortestCount) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  m.colorRamp("color", {0.1f, 0.5f, 0.9f}, {red, blue}, {1, 1, 1, 1});
  m.floatRamp("reflectivity", {0.2f}, {0.5f, 0.7f}, {});
  m.frame();
  EXPECT_EQ(m.ramp()->colorRamp.keys.size(), 2u);
  EXPECT_TRUE(m.ramp()->reflectivityRamp.empty()) << "an empty interpolation list";
  EXPECT_TRUE(m.ramp()->specularRamp.empty()) << "no parameters at all";
  const AColor none = m.ramp()->specularRamp.eval(m.rc, 0.5f);
  EXPECT_EQ(none.color, Color(0.0f));
  EXPECT_EQ(none.alpha, 0);
}

TEST(RampLookupTest, NonFiniteEntriesAreReportedOnceByName) {
  LoadedRamp m;
  ASSERT_TRUE(m.ok());
  const float nan = std::nanf("");
  m.colorRamp("color", {nan, 0.8f}, {red, Color(nan, 0, 0)}, {1, 1});
  m.floatRamp("reflectivity", {0.1f, nan}, {1, 1}, {1, 1});
  m.frame();
  m.frame();
  const auto w = m.warnings();
  int positions = 0, colours = 0, reflectivity = 0;
  for (const std::string& t : w) {
    EXPECT_NE(t.find("ramp1"), std::string::npos) << t;
    positions += t.find("color_positions") != std::string::npos;
    colours += t.find("color_colors") != std::string::npos;
    reflectivity += t.find("reflectivity_positions") != std::string::npos;
  }
  EXPECT_EQ(positions, 1);
  EXPECT_EQ(colours, 1);
  EXPECT_EQ(reflectivity, 1);
  const ColorRamp& ramp = m.ramp()->colorRamp;
  ASSERT_EQ(ramp.keys.size(), 2u);
  for (const ColorRampKey& k : ramp.keys) {
    EXPECT_TRUE(std::isfinite(k.position));
    EXPECT_TRUE(std::isfinite(k.value.color.r));
  }
  const AColor v = ramp.eval(m.rc, 0.4f);
  EXPECT_TRUE(std::isfinite(v.color.r) && std::isfinite(v.color.b));
}

}  // namespace

namespace {

// A float texture with one value everywhere, counting its evaluations.
struct FloatTexture : PluginBase, TextureFloatInterface {
  explicit FloatTexture(float v) : value(v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE_FLOAT ? static_cast<TextureFloatInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  float getTexFloat(TeskContext&) override {
    evaluations++;
    return value;
  }
  float value;
  int evaluations = 0;
};

TEST(RampLookupTest, TexturedPositionsAreEvaluatedAtEveryLookup) {
  struct Case {
    const char* label;
    float x;
    float blueShare;
  };
  // Keys in table order: blue at a texture of 0.8, red at 0.2, green at a
  // texture of 0.8 (tied with the first, so never the one used).
  const Case cases[] = {
      {"midway", 0.5f, 0.5f},
      {"below every key", 0.1f, 0},
      {"above every key: the first key of the highest position", 0.95f, 1},
      {"at the tied position: the first key in table order", 0.8f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedRamp m;
    ASSERT_TRUE(m.ok());
    FloatTexture high(0.8f), tied(0.8f);
    m.set("color_positions", TeskParamValue::ofList({TeskParamValue::ofPlugin(&high), TeskParamValue::ofFloat(0.2f),
                                                     TeskParamValue::ofPlugin(&tied)}));
    m.set("color_colors", colors({blue, red, green}));
    m.set("color_interpolations", ints({1, 1, 1}));
    m.frame();
    const ColorRamp& ramp = m.ramp()->colorRamp;
    ASSERT_TRUE(ramp.hasTexturedPositions);
    ASSERT_EQ(ramp.keys.size(), 3u);
    EXPECT_EQ(ramp.keys[0].value.color, blue) << "not sorted";
    const AColor v = ramp.eval(m.rc, c.x);
    EXPECT_NEAR(v.color.r, 1 - c.blueShare, 1e-5);
    EXPECT_NEAR(v.color.g, 0, 1e-6);
    EXPECT_NEAR(v.color.b, c.blueShare, 1e-5);
    EXPECT_GT(high.evaluations, 0);
  }
}

}  // namespace
