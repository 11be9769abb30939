// The IES light's sampler pools under 8 render threads at once (run under
// TSan with the label threads): the pools are made once, whichever thread
// asks first, each thread's samplers come from its own pool and go back to
// it, and a sampler lent out is set up for the asking thread's point.
#include "host/lights/ies/tests/TeskIESDescFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(TeskIESPools, MadeOnceForEightThreadsEachUsingItsOwn) {
  constexpr int kThreads = 8, kRounds = 200;
  LitPoint p;
  std::vector<CountingContext> contexts(kThreads);
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  std::vector<int> wrongOrigin(kThreads, 0);
  for (int i = 0; i < kThreads; i++) {
    contexts[size_t(i)].threadIndex = i;
    contexts[size_t(i)].rayresult.hitPoint = TUtils::TracePoint(i, 0, 0);
    threads.emplace_back([&, i] {
      CountingContext& rc = contexts[size_t(i)];
      ready++;
      while (!go.load()) std::this_thread::yield();
      for (int r = 0; r < kRounds; r++) {
        TUtils::LightSampler* a = p.desc->newSampler(rc);
        TUtils::LightSampler* b = p.desc->newSampler(rc);
        if (!a || !b) continue;
        if (static_cast<IESSoftShadowSampler*>(a)->origin.x != double(i)) wrongOrigin[size_t(i)]++;
        p.desc->releaseSampler(rc, b);
        p.desc->releaseSampler(rc, a);
      }
    });
  }
  while (ready.load() < kThreads) std::this_thread::yield();
  go = true;
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(p.desc->poolCreations(), 1);
  const auto* pools = p.desc->samplerPools();
  ASSERT_NE(pools, nullptr);
  EXPECT_GE(pools->poolCount(), kThreads);
  for (int i = 0; i < kThreads; i++) {
    SCOPED_TRACE("thread " + std::to_string(i));
    EXPECT_EQ(pools->inUse(i), 0);
    EXPECT_EQ(pools->blockCount(i), 1);  // two samplers at a time: one block, reused
    EXPECT_EQ(wrongOrigin[size_t(i)], 0);
  }
}

}  // namespace
