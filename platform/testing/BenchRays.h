// What the hair benchmarks share (explicit hair, fur, host fur): rays/s of
// a ray server on rays aimed at given points from a fixed offset, one
// thread, after a warm-up pass. Passes split among threads are timed by
// bestThreadedSeconds (BenchTiming.h).
#pragma once
#include "platform/core/TeskRayServer.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cmath>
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

// The ray from target + offset through the target.
inline RayRecord benchRay(const Vector& target, const Vector& offset) {
  const Vector from = target + offset;
  const double o[3] = {from.x, from.y, from.z};
  RayRecord ray;
  ray.setRay(o, normalize(target - from), 1e-6, 1e18);
  return ray;
}

// Each ray starts at target + offset and runs through the target.
inline double benchRaySpeed(RayServerInterface& server, const std::vector<Vector>& targets, const Vector& offset,
                            int& hits) {
  auto pass = [&](BenchHitCount& c) {
    for (const Vector& t : targets) {
      RayRecord ray = benchRay(t, offset);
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

// Each ray's nearest hit distance in the server (-1: none), as the callback
// sees it, to compare ray by ray with another answer.
struct BenchNearest : IntersectCallback {
  double distance = -1;
  int hit(RayRecord& ray, int result, int) override {
    distance = result ? ray.hit.distance : -1;
    return 0;
  }
};
inline std::vector<double> benchRayDistances(RayServerInterface& server, const std::vector<Vector>& targets,
                                             const Vector& offset) {
  std::vector<double> out;
  out.reserve(targets.size());
  for (const Vector& t : targets) {
    RayRecord ray = benchRay(t, offset);
    BenchNearest nearest;
    server.intersect(ray, 0, &nearest, 0);
    out.push_back(nearest.distance);
  }
  return out;
}

// Whether two hit distances are the same answer (both -1 for none).
inline bool benchSameDistance(double x, double y) {
  return x == y || (x >= 0 && y >= 0 && std::fabs(x - y) <= 1e-12 * std::max(1.0, std::fabs(x)));
}

// What a hair bench measured of one road: rays/s, hits, bytes kept.
struct BenchRoadFigures {
  const char* name;
  double speed;
  int hits;
  int64_t bytes;
};

// A hair primitive's figures beside its two-triangles-a-segment yardstick,
// under the table's heading, and `kind`'s ratios of speed and bytes.
inline void printBesideTriangles(const char* heading, const char* kind, const BenchRoadFigures& triangles,
                                 const BenchRoadFigures& hair) {
  std::printf("  %-40s %12s %8s %12s %8s\n", heading, "rays/s", "hits", "bytes", "ratio");
  std::printf("  %-40s %12.0f %8d %12lld %8s\n", triangles.name, triangles.speed, triangles.hits,
              (long long)triangles.bytes, "1");
  std::printf("  %-40s %12.0f %8d %12lld %8.3f\n", hair.name, hair.speed, hair.hits, (long long)hair.bytes,
              hair.speed / triangles.speed);
  std::printf("  %s over triangles: speed %.3f, bytes %.3f\n", kind, hair.speed / triangles.speed,
              double(hair.bytes) / double(triangles.bytes));
}

}  // namespace TUtils
