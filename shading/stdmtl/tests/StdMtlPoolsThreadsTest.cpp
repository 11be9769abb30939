// Eight render threads take, set up and give back standard-material BSDFs at
// once, each through its own pool (the ThreadSanitizer run's case).
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/stdmtl/tests/LoadedMaterial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// Runs the worker threads against one shared material whose set-up is complete before the first of
// them starts. The main thread sets the thread manager and the parameters, then calls frame();
// after that the workers only call newBSDF() and deleteBSDF(). Failures go into atomics, and the
// pools are read after the joins.
TEST(StdMtlPoolsThreadsTest, EightThreadsShareNothingButTheMaterial) {
  constexpr int threadCount = 8, perThread = 100000;
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  ThreadManager threads(threadCount);
  m.renderer.getSequenceData().threadManager = &threads;
  m.setTexture("reflect", Color(0.5f));
  m.setTexture("refract", Color(0.5f));
  m.set("fresnel", 1);
  m.frame();
  std::atomic<int> missing{0}, sidesMissing{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threadCount; t++)
    workers.emplace_back([&, t] {
      ShadingTestContext rc(uint64_t(t) + 1);
      // Selects the pool: two workers with the same index would share one.
      rc.threadIndex = t;
      for (int i = 0; i < perThread; i++) {
        // The direction has length 1 (0.36 + 0.64), and its z sign alternates.
        rc.lookAlong(Vector(0, 0.6f, (i & 1) ? 0.8f : -0.8f));
        BSDFSampler* b = m.bsdfs->newBSDF(rc, 0, nullptr);
        if (!b) {
          missing++;
          continue;
        }
        if (!b->getBRDF(bsdfSideFront)) sidesMissing++;
        m.bsdfs->deleteBSDF(rc, b, nullptr);
      }
    });
  for (auto& w : workers) w.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(sidesMissing.load(), 0);
  for (int t = 0; t < threadCount; t++) {
    EXPECT_EQ(m.mtl->blinnPools.inUse(t), 0) << t;
    // A worker holds one BSDF at a time, so one block is enough for 100000 rounds.
    EXPECT_EQ(m.mtl->blinnPools.blockCount(t), 1) << t;
  }
}

}  // namespace
