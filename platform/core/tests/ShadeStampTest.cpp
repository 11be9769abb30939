// The renderer's shade stamps: a plug-in's own context of a render thread
// and the thread's render loop draw from one sequence, so a per-thread
// cache keyed on the stamp never takes one's point for the other's.
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace TUtils;

TEST(ShadeStamps, OwnContextsShareTheThreadsSequence) {
  TeskRenderer r;
  TeskContext* own = r.newShadingContext(2);
  ASSERT_NE(own, nullptr);
  struct Case {
    const char* label;
    int thread;
  } cases[] = {{"thread 2", 2}, {"a thread past the counters", TeskRenderer::maxStampThreads + 5}, {"no thread", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskContext* ctx = c.thread == 2 ? own : nullptr;
    std::set<int> seen;
    for (int i = 0; i < 1000; i++) {
      const int a = r.newShadeStamp(c.thread);
      const int b = ctx ? ctx->newShadeStamp() : r.newShadeStamp(c.thread);
      EXPECT_NE(a, 0);
      EXPECT_TRUE(seen.insert(a).second);
      EXPECT_TRUE(seen.insert(b).second);
    }
  }
  r.deleteShadingContext(own);
}

TEST(ShadeStamps, ThreadsDrawAtOnce) {
  TeskRenderer r;
  std::vector<std::vector<int>> drawn(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&, t] {
      TeskContext* c = r.newShadingContext(0);
      for (int i = 0; i < 2000; i++) drawn[size_t(t)].push_back(t % 2 ? c->newShadeStamp() : r.newShadeStamp(0));
      r.deleteShadingContext(c);
    });
  for (std::thread& t : threads) t.join();
  std::set<int> all;
  for (const auto& d : drawn) all.insert(d.begin(), d.end());
  EXPECT_EQ(all.size(), size_t(8000));
}
