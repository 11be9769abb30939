// TexPlusMinusAverage linked in, its allocations counted: a colour list of
// 10^5 elements is summed, and bounded, without one allocation per
// shading point, and the sum is the elements' (the list read in place).
#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/CountingAllocator.h"
#include "textures/mayastyle/TexPlusMinusAverage.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TUtils;

namespace {

// A constant texture whose value and both bounds are the same colour. 0.5, 0.25 and 1 are exact in
// binary, and so is each partial sum up to 100000 of them, so rounding can't blur the totals
// expected below.
struct Grey : PluginBase, TextureInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return AColor(0.5f, 0.25f, 1, 1); }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(0.5f, 0.25f, 1, 1); }
};

TEST(PlusMinusAverageAllocations, AHundredThousandElementsWithoutAllocation) {
  PluginClassDesc<TexPlusMinusAverage> desc(2009021001, "TexPlusMinusAverage", {EXT_TEXTURE, EXT_TESK_PLUGIN});
  const int n = 100000;
  // Sized once and never grown, because the list holds the address of each element; growing the
  // vector would leave those pointers dangling.
  std::vector<Grey> greys(static_cast<size_t>(n));
  std::vector<TeskParamValue> items;
  for (Grey& g : greys) items.push_back(TeskParamValue::ofPlugin(&g));
  Plugin* node = desc.newPlugin(nullptr);
  ASSERT_NE(node, nullptr);
  auto* tesk = static_cast<TeskPluginInterface*>(node->getInterface(EXT_TESK_PLUGIN));
  tesk->setParameter(new TeskPluginParameter("input3D", TeskParamValue::ofList(items)));
  TeskRenderer renderer;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  auto* sum = static_cast<TextureInterface*>(tesk->paramList->getOutputParamCache("output3D"));
  ASSERT_NE(sum, nullptr);
  TeskContext rc;
  // Counting starts only after set-up, which may allocate freely, and stops before the first
  // EXPECT, so that the test framework's own allocations stay out of the count.
  Testing::allocationCount = 0;
  Testing::allocationsCounted = true;
  AColor c, lo, hi;
  // Each pass overwrites c, so a sum carried over from one point to the next would show as well:
  // red would end at 150000 instead of 50000.
  for (int point = 0; point < 3; point++) c = sum->getTexColor(rc);
  sum->getTexColorBounds(lo, hi);
  Testing::allocationsCounted = false;
  EXPECT_EQ(Testing::allocationCount, 0);
  EXPECT_FLOAT_EQ(c.color.r, 0.5f * n);
  EXPECT_FLOAT_EQ(c.color.g, 0.25f * n);
  EXPECT_FLOAT_EQ(c.alpha, float(n));
  EXPECT_FLOAT_EQ(hi.color.b, float(n));
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  desc.deletePlugin(node);
}

}  // namespace
