/*
 * Runs the pools under eight threads at once, each marking its elements with its own number and
 * checking the mark before giving them back. The result vectors need no lock, since a thread
 * writes only its own slot and the main thread reads after the joins.
 */
#include "shading/brdflib/BRDFPool.h"
#include "shading/brdflib/DiffuseBRDF.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace TUtils {
namespace {

// Each render thread takes and gives back in its own pool only, with no
// lock; ThreadSanitizer checks that the pools share nothing.
TEST(PoolThreadsTest, EightThreadsCycleElementsInTheirOwnPools) {
  constexpr int threads = 8;
  PerThreadPools<MyDiffuseBRDF> pools;
  pools.init(threads);
  std::vector<int> peaks(threads);
  std::vector<int> mismatches(threads);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; t++) {
    workers.emplace_back([&, t] {
      TeskContext rc;
      rc.threadIndex = t;
      std::vector<MyDiffuseBRDF*> held;
      for (int round = 0; round < 2000; round++) {
        // Thread t holds at most 5 + 3t elements, so the pools grow to different sizes: thread 0
        // peaks at 5 and needs one block, thread 7 at 26 and needs three.
        const int n = 1 + (round * 7 + t) % (5 + 3 * t);
        for (int i = 0; i < n; i++) {
          MyDiffuseBRDF* d = pools.take(rc);
          d->diffuseColor = Color(float(t));
          held.push_back(d);
        }
        peaks[t] = std::max(peaks[t], n);
        for (MyDiffuseBRDF* d : held) {
          if (d->diffuseColor.r != float(t)) mismatches[t]++;
          pools.giveBack(rc, d);
        }
        held.clear();
      }
    });
  }
  for (auto& w : workers) w.join();
  for (int t = 0; t < threads; t++) {
    EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    EXPECT_EQ(pools.inUse(t), 0) << "thread " << t;
    EXPECT_EQ(pools.blockCount(t), (peaks[t] + 9) / 10) << "thread " << t;
  }
  pools.freeMem();
}

}  // namespace
}  // namespace TUtils
