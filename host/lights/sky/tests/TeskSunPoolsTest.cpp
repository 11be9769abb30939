// The sun descriptor's sampler pools under 8 render threads (TSan: the label
// threads): Update makes one pool per thread once for the frame; 8 threads
// take and give back samplers at once, each from its own pool, and every
// sampler lights the point as illuminate does.
#include "host/lights/sky/tests/SunDescFixture.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/sunlight/SunLightSampler.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TUtils;

TEST(TeskSunPools, EightThreadsTakeFromTheirOwnPools) {
  constexpr int kThreads = 8;
  SunDesc s;
  s.render.numThreads = kThreads;
  s.update();
  auto* pools = static_cast<SunLightPools*>(s.desc->model->samplerPools);
  ASSERT_NE(pools, nullptr);
  ASSERT_EQ(pools->poolCount(), kThreads);
  LightTestContext reference(3);
  reference.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
  CosineBRDF brdf;
  const TUtils::Color direct = s.desc->directLight(reference, brdf);
  ASSERT_GT(direct.g, 0);

  std::vector<TUtils::Color> seen(kThreads);
  std::vector<int> strangers(kThreads, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; i++)
    threads.emplace_back([&, i] {
      for (int round = 0; round < 50; round++) {
        LightTestContext rc(3);
        rc.threadIndex = i;
        rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
        LightSampler* a = s.desc->newSampler(rc);
        LightSampler* b = s.desc->newSampler(rc);
        if (!a || !b) {
          strangers[size_t(i)]++;
          continue;
        }
        // Both on loan from this thread's pool.
        if (pools->inUse(i) != 2) strangers[size_t(i)]++;
        CosineBRDF own;
        seen[size_t(i)] = a->eval(rc, own);
        s.desc->releaseSampler(rc, b);
        s.desc->releaseSampler(rc, a);
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(strangers[size_t(i)], 0);
    EXPECT_EQ(pools->inUse(i), 0);
    EXPECT_NEAR(seen[size_t(i)].g, direct.g, 1e-3 * direct.g);
  }
  // The pools are the frame's: the same until the next Update.
  EXPECT_EQ(s.desc->model->samplerPools, pools);
}
