// tesk-render's progress object: stages that many threads begin at once
// come out as one line per stage with its count.
#include "platform/renderer/RenderProgress.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TUtils;

namespace {

TEST(RenderProgress, StagesBegunOnManyThreadsAreCountedOncePerFrame) {
  RenderProgress progress;
  progress.setProgressTotal(50);
  progress.setProgressValue(7);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&progress] {
      for (int i = 0; i < 100; i++) {
        progress.beginProgress("Presampling displacement...", nullptr, 1);
        progress.endProgress(nullptr, 1, 1);
      }
    });
  for (std::thread& t : threads) t.join();
  progress.beginProgress("Another stage\n", nullptr, 0);
  progress.beginProgress(nullptr, nullptr, 0);
  const std::vector<std::string> lines = progress.takeStageLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Presampling displacement... (800 times)");
  EXPECT_EQ(lines[1], "Another stage (1 times)");
  // The render's own figures are untouched, and the next frame starts afresh.
  EXPECT_EQ(progress.getProgressTotal(), 50);
  EXPECT_EQ(progress.getProgressValue(), 7);
  EXPECT_TRUE(progress.takeStageLines().empty());
}

}  // namespace
