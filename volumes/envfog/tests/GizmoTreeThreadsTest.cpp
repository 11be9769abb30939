// Eight threads query one gizmo tree at once, each ray query on its own
// thread's stack, and get the answers one thread gets; the queries allocate
// nothing (every allocation of the program is counted while they run).
#include "platform/testing/CountingAllocator.h"
#include "platform/testing/RandomSoup.h"
#include "volumes/envfog/tests/GizmoTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace TeskEnvFog::Testing {
namespace {

TEST(GizmoTreeThreads, EightThreadsQueryOneTreeAtOnceWithoutAllocating) {
  const auto tris = trianglesOf(TUtils::randomSoup(20000, 17));
  auto tree = buildTree(tris, 8);
  const auto rays = randomRays(tree->getRootBox(), 4000, 3);
  std::vector<RayAnswer> expected;
  std::vector<float> expectedSqr;
  for (const auto& r : rays) {
    expected.push_back(traceTree(*tree, queryRay(r.o, r.d)));
    const Vector p(float(r.o[0]), float(r.o[1]), float(r.o[2]));
    expectedSqr.push_back(nearestOf(*tree, p, 0.1f).bestSqr);
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (size_t i = size_t(t); i < rays.size(); i += 4) {
        const RayAnswer a = traceTree(*tree, queryRay(rays[i].o, rays[i].d, t));
        const Vector p(float(rays[i].o[0]), float(rays[i].o[1]), float(rays[i].o[2]));
        const float d = nearestOf(*tree, p, 0.1f).bestSqr;
        if (a.hit != expected[i].hit || a.id != expected[i].id || a.t != expected[i].t || d != expectedSqr[i])
          mismatches++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, 0);

  TUtils::Testing::allocationCount = 0;
  TUtils::Testing::allocationsCounted = true;
  for (size_t i = 0; i < rays.size(); i++) {
    traceTree(*tree, queryRay(rays[i].o, rays[i].d, 3));
    nearestOf(*tree, Vector(float(rays[i].o[0]), float(rays[i].o[1]), float(rays[i].o[2])), 0.1f);
  }
  TUtils::Testing::allocationsCounted = false;
  EXPECT_EQ(TUtils::Testing::allocationCount, 0);
}

}  // namespace
}  // namespace TeskEnvFog::Testing
