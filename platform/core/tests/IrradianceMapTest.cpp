// The renderer's interpolation maps: a map per registered owner and thread,
// made on the thread's first use and deleted through its owner, and the
// default map's look-up, which answers the packed colour of one estimate.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TUtils;

namespace {

// Makes and deletes default maps while counting the calls, so the test can tell a newly made map
// from one handed out again, and see which owner a map was deleted through.
struct CountingOwner : IrradianceMapOwner {
  GlossyInterpolationMap* newIrradianceMap() override {
    made++;
    return newDefaultIrradianceMap();
  }
  void deleteIrradianceMap(GlossyInterpolationMap* map) override {
    deleted++;
    deleteDefaultIrradianceMap(map);
  }
  int made = 0, deleted = 0;
};

// Answers the estimate in two forms that differ slightly: 0.3 in result and 38/128 = 0.296875 in
// the record. The colour the map returns therefore shows which of the two it used.
struct ConstantSampler : IrradianceSampler {
  Color estimate(Color& result, TeskContext&, IrradianceSampleRecord& record) override {
    calls++;
    // 0.3 in 7 bits: the map answers the packed value, 38/128.
    record.rgbe[0] = record.rgbe[1] = record.rgbe[2] = 38;
    record.rgbe[3] = 128;
    result = Color(0.3f);
    return result;
  }
  int calls = 0;
};

TEST(IrradianceMapTest, MapsPerOwnerAndThread) {
  TeskRenderer renderer;
  CountingOwner a, b;
  EXPECT_EQ(renderer.registerIrradianceMapOwner(&a), 0);
  EXPECT_EQ(renderer.registerIrradianceMapOwner(&b), 1);
  EXPECT_EQ(renderer.registerIrradianceMapOwner(nullptr), -1);
  GlossyInterpolationMap* a0 = renderer.getIrradianceMap(0, 0);
  ASSERT_NE(a0, nullptr);
  EXPECT_EQ(renderer.getIrradianceMap(0, 0), a0) << "made once per thread";
  // Asking for thread 3 makes only that thread's map, none for threads 1 and 2, hence two made for
  // owner a below.
  EXPECT_NE(renderer.getIrradianceMap(0, 3), a0);
  EXPECT_NE(renderer.getIrradianceMap(1, 0), nullptr);
  EXPECT_EQ(a.made, 2);
  EXPECT_EQ(b.made, 1);
  struct Edge {
    const char* label;
    int index, thread;
  } edges[] = {{"unknown index", 2, 0}, {"negative index", -1, 0}, {"negative thread", 0, -1},
               {"thread past the slots", 0, TeskRenderer::maxMapThreads}};
  // Each edge lies just outside a valid range: indices 0 and 1 are registered, and maxMapThreads
  // is itself the first thread number refused.
  for (const Edge& e : edges) {
    SCOPED_TRACE(e.label);
    EXPECT_EQ(renderer.getIrradianceMap(e.index, e.thread), nullptr);
  }
  // Deletes the one map b made; a's two stay until releaseIrradianceMaps.
  renderer.unregisterIrradianceMapOwner(&b);
  EXPECT_EQ(b.deleted, 1);
  EXPECT_EQ(renderer.getIrradianceMap(1, 0), nullptr) << "an unregistered owner's index answers no map";
  renderer.releaseIrradianceMaps();
  EXPECT_EQ(a.deleted, 2);
  // Still 1: b's map went when b was unregistered, and the release must not delete it a second
  // time.
  EXPECT_EQ(b.deleted, 1);
  EXPECT_EQ(renderer.getIrradianceMap(0, 0), nullptr);
}

TEST(IrradianceMapTest, DefaultMapAnswersThePackedEstimate) {
  DefaultIrradianceMap* map = newDefaultIrradianceMap();
  TeskContext rc;
  ConstantSampler sampler;
  const Color c = map->interpolate(rc, sampler, 0.5f, Color(1.0f));
  EXPECT_EQ(sampler.calls, 1);
  // 38/128 is exact in a float and too far from 0.3 for EXPECT_FLOAT_EQ to accept the unpacked
  // result instead.
  EXPECT_FLOAT_EQ(c.r, 38.0f / 128);
  map->interpolate(rc, sampler, 0.5f, Color(1.0f));
  EXPECT_EQ(sampler.calls, 2) << "nothing is cached";
  const uint8_t zero[4] = {0, 0, 0, 0};
  EXPECT_EQ(unpackSharedExponent(zero), Color(0.0f));
  deleteDefaultIrradianceMap(map);
}

}  // namespace
