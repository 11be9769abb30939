// The built test material loaded into this process as the render program
// loads it: its pools follow the renderer's thread count, a thread outside
// that count gets no BSDF (and nothing breaks), and its material role shades
// a hit through the chosen BSDF.
#include "framework/Shadeable.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "tools/paramdump/PluginManager.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
};

class TestBSDFMtlShadeTest : public testing::Test {
protected:
  void SetUp() override {
    manager = new DefaultPluginManager;
    loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
    plugin = manager->newPluginByName("TestBSDFMtl", nullptr, 0);
    ASSERT_NE(plugin, nullptr);
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    material = static_cast<MaterialInterface*>(plugin->getInterface(EXT_MATERIAL));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
    ASSERT_TRUE(tesk && material && bsdfs);
  }
  void TearDown() override {
    manager->deleteAllPlugins();
    manager->unloadAll(nullptr);
    manager->release();
  }

  DefaultPluginManager* manager = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  MaterialInterface* material = nullptr;
  BSDFInterface* bsdfs = nullptr;
};

TEST_F(TestBSDFMtlShadeTest, PoolsFollowTheRenderersThreadCount) {
  ThreadManager threads(3);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  ShadingTestContext rc;
  EXPECT_EQ(bsdfs->newBSDF(rc, 0, nullptr), nullptr);  // before the render: no pools
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  for (int t = 0; t < 4; t++) {
    rc.threadIndex = t;
    BSDFSampler* b = bsdfs->newBSDF(rc, 0, nullptr);
    if (t < 3) {
      ASSERT_NE(b, nullptr) << "thread " << t;
      EXPECT_NE(b->getBRDF(bsdfSideFront), nullptr);
    } else {
      EXPECT_EQ(b, nullptr) << "a thread index past the renderer's threads";
    }
    bsdfs->deleteBSDF(rc, b, nullptr);
  }
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  rc.threadIndex = 0;
  EXPECT_EQ(bsdfs->newBSDF(rc, 0, nullptr), nullptr);  // freed at the render's end
}

TEST_F(TestBSDFMtlShadeTest, ShadeRunsTheBSDFsTraceForward) {
  TeskRenderer renderer;  // no thread manager: one pool per processor
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  ShadingTestContext rc;
  rc.diffuseLighting = Color(0.5f, 0.25f, 2.0f);
  NoShadeData sd;
  material->shade(rc, sd);
  // The default white diffuse: the core's diffuse light, opaque.
  EXPECT_FLOAT_EQ(rc.mtlresult.color.r, 0.5f);
  EXPECT_FLOAT_EQ(rc.mtlresult.color.g, 0.25f);
  EXPECT_FLOAT_EQ(rc.mtlresult.color.b, 2.0f);
  EXPECT_FLOAT_EQ(rc.mtlresult.transparency.r, 0.0f);
  EXPECT_FLOAT_EQ(rc.mtlresult.alpha.g, 1.0f);
  tesk->renderEnd(&renderer);
}

}  // namespace
