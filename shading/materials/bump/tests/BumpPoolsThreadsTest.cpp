// Four render threads take and give back bump wrappers over the loaded
// BRDFDiffuse at once, each through its own pool (the ThreadSanitizer run's
// case); every wrapper answers the bumped normal, and the pools end empty.
#include "framework/TeskBSDF.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/bump/BRDFBump.h"
#include "shading/materials/bump/tests/LoadedBump.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace TUtils;
using namespace TUtils::BumpTest;

namespace {

TEST(BumpPoolsThreadsTest, FourThreadsEachOnItsOwnPool) {
  constexpr int threadCount = 4, perThread = 20000;
  LoadedBump bump;
  ASSERT_TRUE(bump.ok());
  bump.load("BRDFDiffuse");
  Plugin* diffuse = bump.manager->newPluginByName("BRDFDiffuse", nullptr, 0);
  ASSERT_NE(diffuse, nullptr);
  auto* diffusePart = static_cast<TeskPluginInterface*>(diffuse->getInterface(EXT_TESK_PLUGIN));
  ThreadManager threads(threadCount);
  bump.renderer.getSequenceData().threadManager = &threads;
  FieldTexture plusX(Color(1, 0.5f, 0.5f));  // shared: its answer depends on nothing
  bump.set("base_brdf", static_cast<PluginBase*>(diffuse));
  bump.set("bump_tex_color", static_cast<PluginBase*>(&plusX));
  bump.set("map_type", 4);
  diffusePart->renderBegin(&bump.renderer);
  diffusePart->frameBegin(&bump.renderer);
  bump.frame();
  std::atomic<int> missing{0}, wrong{0};
  onRenderThreads(threadCount, [&](ShadingTestContext& rc) {
    rc.rayresult.diffuseNormal = Vector(0, 0, 1);
    for (int i = 0; i < perThread; i++) {
      BSDFSampler* b = bump.bsdfs->newBSDF(rc, 0, nullptr);
      BRDFSampler* brdf = b ? b->getBRDF(bsdfSideFront) : nullptr;
      if (!brdf) {
        missing++;
        if (b) bump.bsdfs->deleteBSDF(rc, b, nullptr);
        continue;
      }
      if (brdf->getDiffuseNormal(rc) != Vector(1, 0, 0)) wrong++;
      bump.bsdfs->deleteBSDF(rc, b, nullptr);
    }
  });
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(wrong.load(), 0);
  auto* plugin = static_cast<BRDFBump*>(static_cast<TeskBSDF*>(bump.bsdfs));
  for (int t = 0; t < threadCount; t++) {
    EXPECT_EQ(plugin->provider.pools.inUse(t), 0) << t;
    EXPECT_EQ(plugin->provider.pools.blockCount(t), 1) << t;
  }
  diffusePart->renderEnd(&bump.renderer);
}

}  // namespace
