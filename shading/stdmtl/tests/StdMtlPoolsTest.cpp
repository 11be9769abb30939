// The material's per-thread BSDF pools through the loaded library: one pool
// per render thread and lobe family, blocks of ten, the last element given
// back is the first taken again, a second render's pools replace the first,
// and a warmed-up pool hands out only elements it already has and makes no
// new ones, in any family on any thread.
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

// Once every family's pools have held as many BSDFs at a time as shading
// ever nests, shading makes nothing new: on both threads, in any order of
// the four families and depths, no pool creates another element (the
// element count of its blocks) or holds another byte.
TEST(StdMtlPoolsTest, NoAllocationAfterWarmUp) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  ThreadManager threads(2);
  m.renderer.getSequenceData().threadManager = &threads;
  m.frame();
  constexpr int deepest = 13;  // past one block of ten
  ShadingTestContext rc;
  auto nest = [&](int type, int thread, int depth) {
    m.mtl->brdfType = type;
    rc.threadIndex = thread;
    std::vector<BSDFSampler*> held;
    for (int i = 0; i < depth; i++) held.push_back(m.bsdfs->newBSDF(rc, 0, nullptr));
    for (BSDFSampler* b : held) EXPECT_NE(b, nullptr);
    while (!held.empty()) {
      m.bsdfs->deleteBSDF(rc, held.back(), nullptr);
      held.pop_back();
    }
  };
  struct Made {
    int elements;
    int64_t bytes;
    bool operator==(const Made&) const = default;
  };
  auto made = [&]() {
    std::vector<Made> all;
    auto add = [&](const auto& pools) {
      for (int t = 0; t < 2; t++) {
        const auto* pool = pools.pool(t);
        all.push_back(pool ? Made{pool->blocks.countUnlocked(), pool->blocks.bytesHeld()} : Made{-1, -1});
      }
    };
    add(m.mtl->phongPools);
    add(m.mtl->blinnPools);
    add(m.mtl->wardPools);
    add(m.mtl->theTeskPools);
    return all;
  };
  for (int type = 0; type < 4; type++)
    for (int thread = 0; thread < 2; thread++) nest(type, thread, deepest);
  const std::vector<Made> warm = made();
  for (size_t i = 0; i < warm.size(); i++) {
    SCOPED_TRACE("family " + std::to_string(i / 2) + ", thread " + std::to_string(i % 2));
    EXPECT_EQ(warm[i].elements, deepest);  // each made once: as many as were held at a time
  }
  for (int round = 0; round < 200; round++) nest(round / 2 % 4, round % 2, 1 + round * 5 % deepest);
  EXPECT_TRUE(made() == warm) << "a pool made elements after the warm-up";
  for (int t = 0; t < 2; t++)
    EXPECT_EQ(m.mtl->phongPools.inUse(t) + m.mtl->blinnPools.inUse(t) + m.mtl->wardPools.inUse(t) +
                  m.mtl->theTeskPools.inUse(t),
              0);
  rc.threadIndex = 0;
}

}  // namespace
