// Eight render threads take, fill and give back diffuse BSDFs at once, each
// through its own pool (the ThreadSanitizer run's case): 10^5 loans each,
// with textures evaluated under the scaled ray weight.
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfdiffuse/tests/LoadedDiffuse.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace TUtils;
using namespace TUtils::DiffuseTest;

namespace {

// A texture whose answer depends only on the context (no counters: the
// threads share it).
struct ShareableTexture : PluginBase, TextureInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext& rc) override { return AColor(rc.rayWeight, 1); }
};

TEST(BRDFDiffusePoolsThreadsTest, EightThreadsEachOnItsOwnPool) {
  constexpr int threadCount = 8, perThread = 100000;
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  ThreadManager threads(threadCount);
  m.renderer.getSequenceData().threadManager = &threads;
  ShareableTexture texture;
  m.set("color_tex", &texture);
  m.set("color_tex_mult", 0.5f);
  m.frame();
  std::atomic<int> missing{0}, wrong{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threadCount; t++)
    workers.emplace_back([&, t] {
      ShadingTestContext rc(uint64_t(t) + 1);
      rc.threadIndex = t;
      for (int i = 0; i < perThread; i++) {
        BSDFSampler* b = m.bsdfs->newBSDF(rc, 0, nullptr);
        if (!b) {
          missing++;
          continue;
        }
        // 0.5 * (0.5 * weight 1) + 0.5 * white.
        if (static_cast<MyDiffuseBRDF*>(b)->diffuseColor != Color(0.75f)) wrong++;
        m.bsdfs->deleteBSDF(rc, b, nullptr);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  for (int t = 0; t < threadCount; t++) {
    EXPECT_EQ(m.diffuse()->pools.inUse(t), 0) << t;
    EXPECT_EQ(m.diffuse()->pools.blockCount(t), 1) << t;
  }
}

}  // namespace
