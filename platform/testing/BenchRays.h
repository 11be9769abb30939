// What the hair benchmarks share (explicit hair, fur, host fur): rays/s of
// a ray server on rays aimed at given points from a fixed offset, one
// thread, after a warm-up pass. Passes split among threads are timed by
// bestThreadedSeconds (BenchTiming.h).
#pragma once
#include "platform/core/TeskRayServer.h"

#include <chrono>
#include <vector>

namespace TUtils {

inline double benchNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct BenchHitCount : IntersectCallback {
  int hits = 0;
  int hit(RayRecord&, int result, int) override {
    hits += result != 0;
    return 0;
  }
};

// Each ray starts at target + offset and runs through the target.
inline double benchRaySpeed(RayServerInterface& server, const std::vector<Vector>& targets, const Vector& offset,
                            int& hits) {
  auto pass = [&](BenchHitCount& c) {
    for (const Vector& t : targets) {
      const Vector from = t + offset;
      const double o[3] = {from.x, from.y, from.z};
      RayRecord ray;
      ray.setRay(o, normalize(t - from), 1e-6, 1e18);
      server.intersect(ray, 0, &c, 0);
    }
  };
  BenchHitCount warm, timed;
  pass(warm);
  const double start = benchNow();
  pass(timed);
  hits = timed.hits;
  return double(targets.size()) / (benchNow() - start);
}

}  // namespace TUtils
