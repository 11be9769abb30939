// The 2D height map's speed: sampling and tree build times over N and the
// thread count (each beside the one-thread time of the same N, as a ratio),
// and rays per second into a unit square displaced in 2D at precision 1, 8
// and 32 beside the default ray server holding the same height field as
// 2 N^2 explicit triangles (what a GeomStaticMesh of it would give), on the
// same rays, with the memory of each.
//
//   bench_displaced2d [largest N]   (default 4096; N runs 256, 1024, ...)
#include "geometry/displacedmesh/DisplacedTri2d.h"
#include "geometry/displacedmesh/DisplacementMap2d.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/RecordingRaycaster.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Waves : TextureSampler {
  float sample(float u, float v, int) override {
    return 0.5f + 0.25f * std::sin(12.566371f * u) * std::sin(12.566371f * v) + 0.25f * std::sin(50.265482f * u);
  }
};

DisplacementMap2dParams waveParams(Waves* waves, int n, int precision) {
  DisplacementMap2dParams p;
  p.sampler = waves;
  p.amount = 0.05f;
  p.resolution = n + 1;
  p.precision = precision;
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::max(256, std::atoi(argv[1])) : 4096;
  Waves waves;
  ThreadManager threads(8);
  std::printf("bench_displaced2d: map sampling and tree build (8 threads beside 1)\n");
  for (int n = 256; n <= largest; n *= 4) {
    double sampleTime[2], treeTime[2];
    int64_t bytes = 0;
    for (int k = 0; k < 2; k++) {
      DisplacementMap2d map;
      const double s0 = now();
      map.init(waveParams(&waves, n, 8), nullptr, k ? &threads : nullptr, k ? 8 : 1);
      sampleTime[k] = now() - s0;
      const double t0 = now();
      map.buildTree(nullptr);
      treeTime[k] = now() - t0;
      bytes = map.getBytes();
    }
    std::printf("  N %5d: sampling %.3g s on 1 thread, %.3g s on 8 (ratio %.2f); tree %.3g s; map %.1f MB\n", n,
                sampleTime[0], sampleTime[1], sampleTime[0] / sampleTime[1], treeTime[1], double(bytes) / 1e6);
  }

  // Rays from above into the unit square, two 2D triangles against the
  // explicit height field of the same map in the default ray server.
  const int n = 256;
  const float u[2][3] = {{0, 1, 0}, {1, 1, 0}}, v[2][3] = {{0, 0, 1}, {0, 1, 1}};
  constexpr int rayCount = 100000;
  std::vector<Vector> origins(rayCount), directions(rayCount);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.02f, 0.98f), slant(-0.3f, 0.3f);
  for (int i = 0; i < rayCount; i++) {
    origins[size_t(i)] = Vector(unit(rng), unit(rng), 1);
    directions[size_t(i)] = Vector(slant(rng), slant(rng), -1);
  }
  DisplacementMap2d reference;
  reference.init(waveParams(&waves, n, 1), nullptr, &threads, 8);
  TeskRaycast::DefaultRayServer server;
  GeometryGenerator owner;
  int id = 1;
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const auto P = [&](int a, int b) {
        return Vector(float(a) / n, float(b) / n, reference.height(a, b));
      };
      const Vector quad[2][3] = {{P(i, j), P(i + 1, j), P(i, j + 1)}, {P(i + 1, j + 1), P(i, j + 1), P(i + 1, j)}};
      for (const auto& t : quad) {
        float flat[9];
        for (int k = 0; k < 3; k++)
          for (int a = 0; a < 3; a++) flat[3 * k + a] = t[k][a];
        server.addStaticTriangle(&owner, id++, flat);
      }
    }
  DynamicMemoryManager manager;
  server.build(1, &manager, nullptr, nullptr);
  int meshHits = 0;
  const double m0 = now();
  for (int i = 0; i < rayCount; i++) {
    RayRecord ray;
    const double o[3] = {origins[size_t(i)].x, origins[size_t(i)].y, origins[size_t(i)].z};
    ray.setRay(o, directions[size_t(i)], 0.0, 1e30);
    meshHits += nearestHit(server, ray).primitive != nullptr;
  }
  const double meshRate = rayCount / (now() - m0);
  const double meshBytes = double(2 * n * n) * (9 * sizeof(float) + sizeof(int));
  std::printf("  explicit triangles (%d): %.3g rays/s, %d hits, about %.1f MB of triangles\n", 2 * n * n, meshRate,
              meshHits, meshBytes / 1e6);
  for (int precision : {1, 8, 32}) {
    DisplacementMap2d map;
    map.init(waveParams(&waves, n, precision), nullptr, &threads, 8);
    map.buildTree(nullptr);
    StaticDisplacedTri2d tris[2];
    for (int t = 0; t < 2; t++) {
      Tri2dSurface& s = tris[t].surface;
      for (int k = 0; k < 3; k++) {
        s.p[k] = Vector(u[t][k], v[t][k], 0);
        s.n[k] = Vector(0, 0, 1);
        s.u[k] = u[t][k];
        s.v[k] = v[t][k];
      }
      Vector du, dv;
      s.flip = computeUVFlip(s.p, s.u, s.v, &du, &dv);
      for (int k = 0; k < 3; k++) s.dPdu[k] = du, s.dPdv[k] = dv;
      map.setupTriangle(s);
    }
    int hits = 0;
    const double r0 = now();
    for (int i = 0; i < rayCount; i++) {
      RayRecord ray;
      const double o[3] = {origins[size_t(i)].x, origins[size_t(i)].y, origins[size_t(i)].z};
      ray.setRay(o, directions[size_t(i)], 0.0, 1e30);
      int hit = tris[0].intersect(ray);
      hit |= tris[1].intersect(ray);
      hits += hit;
    }
    const double rate = rayCount / (now() - r0);
    std::printf("  2D, precision %2d: %.3g rays/s (%d hits), ratio to the triangles %.3f; map %.1f MB\n", precision,
                rate, hits, rate / meshRate, double(map.getBytes() + int64_t(sizeof(tris))) / 1e6);
  }
  server.clear();
  return 0;
}
