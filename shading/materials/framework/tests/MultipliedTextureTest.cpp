// The float input of the multiplied-texture rule, case by case: no texture
// or a multiplier below 1e-12 gives the base without evaluating; otherwise
// (1 - m) base + m max(value, 0), not clamped above, with the ray weight
// scaled by m during the call and equal bit for bit afterwards.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/MultipliedTexture.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace TUtils;

namespace {

struct FloatTexture : TextureFloatInterface {
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext& rc) override {
    evaluations++;
    weightSeen = rc.rayWeight;
    return value;
  }
  float value = 0;
  int evaluations = 0;
  Color weightSeen;
};

TEST(MultipliedTextureTest, FloatInput) {
  struct Case {
    const char* label;
    bool texture;
    float value, mult, base, expected;
  };
  const Case cases[] = {
      {"no texture", false, 0.9f, 1, 0.4f, 0.4f},
      {"multiplier 0", true, 0.9f, 0, 0.4f, 0.4f},
      {"multiplier below 1e-12", true, 0.9f, 1e-13f, 0.4f, 0.4f},
      {"multiplier 1: the texture", true, 0.9f, 1, 0.4f, 0.9f},
      {"multiplier 1, negative value: 0", true, -0.5f, 1, 0.4f, 0.0f},
      {"multiplier 0.5, negative value: half the base", true, -0.5f, 0.5f, 0.4f, 0.2f},
      {"multiplier 0.5: the mean", true, 0.8f, 0.5f, 0.4f, 0.6f},
      {"not clamped above", true, 3.0f, 1, 0.4f, 3.0f},
  };
  const Color weight(0.3f, 0.7f, 0.9f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FloatTexture t;
    t.value = c.value;
    TeskContext rc;
    rc.rayWeight = weight;
    EXPECT_FLOAT_EQ(multipliedFloat(rc, c.base, c.texture ? &t : nullptr, c.mult), c.expected);
    const bool evaluated = c.texture && c.mult >= 1e-12f;
    EXPECT_EQ(t.evaluations, evaluated ? 1 : 0);
    if (evaluated) EXPECT_EQ(t.weightSeen, weight * c.mult);
    EXPECT_EQ(std::memcmp(&rc.rayWeight, &weight, sizeof weight), 0);
  }
}

TEST(MultipliedTextureTest, OverWhite) {
  EXPECT_EQ(overWhite(AColor(0.25f, -0.5f, 2.0f, 0.5f)), Color(0.75f, 0.0f, 2.5f)) << "not clamped";
  EXPECT_EQ(overWhite(AColor(0.25f, 0.5f, 0.75f, 2.0f)), Color(0.25f, 0.5f, 0.75f)) << "alpha clamped to 1";
  EXPECT_EQ(overWhite(AColor(0.25f, 0.5f, 0.75f, -1.0f)), Color(1.25f, 1.5f, 1.75f)) << "alpha clamped to 0";
}

}  // namespace
