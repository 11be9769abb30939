// The plug-ins' per-thread BSDF pools through the loaded library: none
// outside the render, one per render thread, blocks of ten, the last
// element given back is the first taken, another thread's pool untouched,
// and the two plug-ins' pools apart.
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfdiffuse/tests/LoadedDiffuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace TUtils;
using namespace TUtils::DiffuseTest;

namespace {

// Runs one plug-in through a whole render. It is a template because the two plug-ins' pools are of
// different types. m must not have begun a render yet, since the first check expects no pools.
template <class Pools>
void checkPools(LoadedDiffuse& m, Pools& pools) {
  ThreadManager threads(3);
  // Set before m.frame(), because the number of pools is taken from the render's thread count.
  m.renderer.getSequenceData().threadManager = &threads;
  ShadingTestContext rc;
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "no pools before renderBegin";
  m.frame();
  EXPECT_EQ(pools.poolCount(), 3);
  // With three threads the valid indices are 0 to 2, so 3 is the first one outside.
  rc.threadIndex = 3;
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "a thread index past the render's threads";
  rc.threadIndex = 0;

  std::vector<BSDFSampler*> taken;
  // Exactly fills the first block of ten, so the next loan needs another.
  for (int i = 0; i < 10; i++) taken.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
  EXPECT_EQ(pools.blockCount(0), 1);
  taken.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
  EXPECT_EQ(pools.blockCount(0), 2) << "the eleventh loan opens a second block";
  EXPECT_EQ(pools.inUse(0), 11);
  for (int t = 1; t < 3; t++) {
    EXPECT_EQ(pools.blockCount(t), 0) << "thread " << t << " untouched";
    EXPECT_EQ(pools.inUse(t), 0) << "thread " << t << " untouched";
  }
  // Given back in the order taken, so the eleventh element is the last one returned and must be
  // the next one lent.
  for (BSDFSampler* b : taken) m.bsdfs->deleteBSDF(rc, b, nullptr);
  EXPECT_EQ(pools.inUse(0), 0);
  m.bsdfs->deleteBSDF(rc, nullptr, nullptr);  // nothing
  // Still 0: giving back null must not count as a return and drive the number below zero.
  EXPECT_EQ(pools.inUse(0), 0);
  BSDFSampler* again = m.bsdfs->newBSDF(rc, 0, nullptr);
  EXPECT_EQ(again, taken.back()) << "last given back, first taken";
  m.bsdfs->deleteBSDF(rc, again, nullptr);
  rc.threadIndex = 1;
  BSDFSampler* other = m.bsdfs->newBSDF(rc, 0, nullptr);
  // The earlier elements are all free again, so a pool shared between threads would hand out one
  // of them here.
  EXPECT_EQ(std::count(taken.begin(), taken.end(), other), 0) << "another thread's pool";
  m.bsdfs->deleteBSDF(rc, other, nullptr);

  // Every loan has been given back by now, so no borrowed element is left when the pools go.
  m.endRender();
  EXPECT_FALSE(pools.allocated());
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "no pools after renderEnd";
}

TEST(BRDFDiffusePoolsTest, BRDFDiffuse) {
  LoadedDiffuse m;
  ASSERT_TRUE(m.ok());
  checkPools(m, m.diffuse()->pools);
}

TEST(BRDFDiffusePoolsTest, BRDFDiffuseForSSS) {
  LoadedDiffuse m("BRDFDiffuse_forSSS");
  ASSERT_TRUE(m.ok());
  checkPools(m, m.forSSS()->pools);
}

}  // namespace
