// The DarkTree BRDF on several threads: frameBegin on a thread of its own
// leaves the numeric locale of every thread as it was (and still reads the
// material's numbers as C numbers), and eight render threads shade at once
// on their own pools and cache tables.
#include "platform/core/ThreadManager.h"
#include "shading/materials/darktree/tests/SimbiontFixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <thread>

using namespace TUtils;

namespace {

struct SimbiontThreads : Simbiont {};

TEST_F(SimbiontThreads, FrameBeginKeepsTheCallersNumericLocale) {
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
  const std::string path = material("type 4\nchannel 0 const 0.2 0.4 0.6\n");
  std::string otherSeparator;
  std::thread other([&] {
    frameWith(path);
    otherSeparator = std::localeconv()->decimal_point;
  });
  other.join();
  EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
  EXPECT_EQ(otherSeparator, ",");
  MyBSDF* b = take();
  ASSERT_NE(b, nullptr);
  expectColor(b->diffuse.diffuseColor, Color(0.2f, 0.4f, 0.6f), "the file's numbers read as C numbers");
  giveBack(b);
  std::setlocale(LC_NUMERIC, "C");
}

TEST_F(SimbiontThreads, EightThreadsShadeOnTheirOwnPools) {
  ThreadManager threads(8);
  dt.renderer.getSequenceData().threadManager = &threads;
  frameWith(material("type 4\nchannel 0 point\nchannel 21 const 0.2 0 1\nchannel 17 const 0.5\n"));
  std::vector<std::thread> workers;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; t++)
    workers.emplace_back([&, t] {
      ShadingTestContext c(uint64_t(t + 1));
      c.threadIndex = t;
      c.renderer = &dt.renderer;
      c.sampleProbability = 1e18f;
      for (int i = 0; i < 2000; i++) {
        c.shadeStamp = i + 1;
        c.rayresult.hitPoint = TracePoint(0.001 * i, 0, 0);
        BSDFSampler* s = dt.bsdfs->newBSDF(c, 0, nullptr);
        if (!s) {
          wrong[size_t(t)]++;
          continue;
        }
        const auto* b = static_cast<MyBSDF*>(static_cast<BumpBRDFSampler*>(s)->baseBSDF);
        if (std::fabs(b->diffuse.diffuseColor.r - std::min(1.0f, float(0.001 * i * 0.0254))) > 1e-5f) wrong[size_t(t)]++;
        dt.bsdfs->deleteBSDF(c, s, nullptr);
      }
    });
  for (auto& w : workers) w.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
  dt.tesk->frameEnd(&dt.renderer);
  dt.renderer.getSequenceData().threadManager = nullptr;
}

}  // namespace
