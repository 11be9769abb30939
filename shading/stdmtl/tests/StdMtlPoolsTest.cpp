// The material's per-thread BSDF pools through the loaded library: one pool
// per render thread and lobe family, blocks of ten, the last element given
// back is the first taken again, a second render's pools replace the first,
// and a warmed-up pool hands out only elements it already has.
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/stdmtl/tests/LoadedMaterial.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace TUtils;

namespace {

TEST(StdMtlPoolsTest, OnePoolPerThreadOfEachFamily) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  ThreadManager threads(3);
  m.renderer.getSequenceData().threadManager = &threads;
  ShadingTestContext rc;
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "no pools before the render";
  m.frame();
  EXPECT_EQ(m.mtl->phongPools.poolCount(), 3);
  EXPECT_EQ(m.mtl->blinnPools.poolCount(), 3);
  EXPECT_EQ(m.mtl->wardPools.poolCount(), 3);
  EXPECT_EQ(m.mtl->theTeskPools.poolCount(), 3);
  for (int type = 0; type < 4; type++) {
    SCOPED_TRACE("brdf_type " + std::to_string(type));
    m.mtl->brdfType = type;
    for (int t = 0; t < 4; t++) {
      rc.threadIndex = t;
      BSDFSampler* b = m.bsdfs->newBSDF(rc, 0, nullptr);
      EXPECT_EQ(b != nullptr, t < 3) << "thread " << t;
      m.bsdfs->deleteBSDF(rc, b, nullptr);
    }
  }
  rc.threadIndex = 0;
  m.tesk->renderEnd(&m.renderer);
  EXPECT_EQ(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr) << "freed at the render's end";
  m.tesk->renderBegin(&m.renderer);  // the fixture ends the render
}

TEST(StdMtlPoolsTest, BlocksOfTenLastGivenBackFirstTaken) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  ThreadManager threads(2);
  m.renderer.getSequenceData().threadManager = &threads;
  m.frame();
  ShadingTestContext rc;
  std::vector<BSDFSampler*> taken;
  for (int i = 0; i < 10; i++) taken.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
  EXPECT_EQ(m.mtl->blinnPools.blockCount(0), 1);
  taken.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
  EXPECT_EQ(m.mtl->blinnPools.blockCount(0), 2) << "the eleventh take opens a second block";
  EXPECT_EQ(m.mtl->blinnPools.inUse(0), 11);
  const auto* pool = m.mtl->blinnPools.pool(0);
  using Element = PoolElement<BlinnBRDF>;
  EXPECT_EQ(pool->blocks.bytesHeld(), 2 * (10 * int64_t(sizeof(Element)) + SequenceBlockList<Element>::blockRecordBytes));
  for (BSDFSampler* b : taken) m.bsdfs->deleteBSDF(rc, b, nullptr);
  EXPECT_EQ(m.mtl->blinnPools.inUse(0), 0);
  BSDFSampler* again = m.bsdfs->newBSDF(rc, 0, nullptr);
  EXPECT_EQ(again, taken.back()) << "last given back, first taken";
  rc.threadIndex = 1;
  BSDFSampler* other = m.bsdfs->newBSDF(rc, 0, nullptr);
  EXPECT_EQ(std::count(taken.begin(), taken.end(), other), 0) << "another thread's pool";
  m.bsdfs->deleteBSDF(rc, other, nullptr);
  rc.threadIndex = 0;
  m.bsdfs->deleteBSDF(rc, again, nullptr);

  // A warmed-up pool makes nothing new: every element comes from the first eleven.
  const std::set<BSDFSampler*> known(taken.begin(), taken.end());
  for (int round = 0; round < 100; round++) {
    std::vector<BSDFSampler*> now;
    for (int i = 0; i < 11; i++) now.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
    for (BSDFSampler* b : now) EXPECT_TRUE(known.count(b));
    for (BSDFSampler* b : now) m.bsdfs->deleteBSDF(rc, b, nullptr);
  }
  EXPECT_EQ(m.mtl->blinnPools.blockCount(0), 2);

  // A second render's pools replace the first (the sanitizer's leak check
  // sees anything left behind).
  m.tesk->renderBegin(&m.renderer);
  EXPECT_EQ(m.mtl->blinnPools.blockCount(0), 0);
  EXPECT_EQ(m.mtl->blinnPools.inUse(0), 0);
  EXPECT_NE(m.bsdfs->newBSDF(rc, 0, nullptr), nullptr);
}

}  // namespace
