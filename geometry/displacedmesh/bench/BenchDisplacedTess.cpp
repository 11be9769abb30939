// The displaced tessellation's speed beside Intel Embree 3 on the same
// triangles: the expansion rate of presampled sub-triangles (cells made per
// second) beside Embree's build of those cells (triangles per second), and
// rays per second into the expanded cells through the default ray server
// and the core's EmbreeRayServer beside rtcIntersect1 on the same rays, on
// one thread and on eight. Each
// figure is printed beside its yardstick from the same run, as a ratio, each
// rate the best of a few timed passes (the machine may be shared); the two
// servers' hits are compared ray by ray (the bench fails when any differs).
//
//   bench_displacedtess [faces per side]   (default 24: 1152 faces)
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/BenchTiming.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/RecordingRaycaster.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

constexpr int threadCount = 8;

// The shortest time of a few runs of pass(thread, stride) on `threads`
// threads at once, thread t taking rays t, t + threads, ...
template <class Pass>
double bestSeconds(int threads, const Pass& pass) {
  return Testing::bestThreadedSeconds(threads, 3, pass);
}

// A height field over the unit square: h = 0.05 sin 2πx sin 2πy at the face
// point (faces know their corners).
struct Waves : StaticDisplacementFunc {
  std::vector<Vector> corners;  // three per face
  float edgeLength = 1.0f / 256;
  Vector at(int face, float u, float v) const {
    const Vector* c = &corners[size_t(3 * face)];
    return c[0] * (1 - u - v) + c[1] * u + c[2] * v;
  }
  Vector getDisplacement(int, int face, float u, float v) override {
    const Vector p = at(face, u, v);
    return Vector(0, 0, float(0.05 * std::sin(2 * M_PI * p.x) * std::sin(2 * M_PI * p.y)));
  }
  Vector getNormal(int, int, float, float) override { return Vector(0, 0, 1); }
  float getWaterLevel() override { return -1e30f; }
  float getEdgeLevel(const Vector& p0, const Vector& p1) override {
    return std::max(1.0f, (p1 - p0).length() / edgeLength);
  }
  int isAborted(int, int, int) override { return 0; }
  void forwardToProgressA(const char*, int, int) override {}
  void forwardToProgressB(int, int, int) override {}
  int getFlagA() override { return 1; }
  Vector getMinBound() override { return Vector(0, 0, -0.05f); }
  Vector getMaxBound() override { return Vector(0, 0, 0.05f); }
  int getFlagB() override { return 1; }
};

}  // namespace

int main(int argc, char** argv) {
  const int side = argc > 1 ? std::max(1, std::atoi(argv[1])) : 24;
  Waves waves;
  for (int i = 0; i < side; i++)
    for (int j = 0; j < side; j++) {
      const float x = float(j) / side, y = float(i) / side, d = 1.0f / side;
      for (Vector c : {Vector(x, y, 0), Vector(x + d, y, 0), Vector(x, y + d, 0), Vector(x + d, y, 0),
                       Vector(x + d, y + d, 0), Vector(x, y + d, 0)})
        waves.corners.push_back(c);
    }
  const int faceCount = int(waves.corners.size() / 3);
  const Vector up[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  GeometryGenerator mesh;
  std::unique_ptr<StaticDisplacedTriangle[]> faces(new StaticDisplacedTriangle[size_t(faceCount)]);
  for (int f = 0; f < faceCount; f++) faces[size_t(f)].init(&waves, &waves.corners[size_t(3 * f)], up, f, &mesh, f + 1);

  // Expansion: the faces cut into pieces, then every piece expanded and
  // collapsed a few rounds; the cells of the last round feed Embree.
  RecordingRaycaster target;
  std::vector<StaticDisplacedSubTriangle*> pieces;
  for (int f = 0; f < faceCount; f++) {
    faces[size_t(f)].expand(nullptr, 0, &target);
    for (auto* s = faces[size_t(f)].firstSubTriangle(); s; s = s->nextPiece) pieces.push_back(s);
  }
  constexpr int rounds = 3;
  long long cells = 0;
  const double e0 = now();
  for (int r = 0; r < rounds; r++)
    for (StaticDisplacedSubTriangle* s : pieces) {
      RecordingRaycaster cellTarget;
      s->expand(nullptr, 0, &cellTarget);
      cells += (long long)cellTarget.inserted.size();
      if (r + 1 < rounds) s->collapse(nullptr, 0, &cellTarget);
    }
  const double expandSeconds = now() - e0;
  std::vector<Vector> vertices;
  std::vector<int> indices;
  for (StaticDisplacedSubTriangle* s : pieces)
    for (auto* c = s->firstCell(); c; c = c->next) {
      Vector v[3];
      s->getTriangleVertices(s->cellIndex(c), 0, v);
      for (const Vector& x : v) {
        indices.push_back(int(vertices.size()));
        vertices.push_back(x);
      }
    }
  RTCDevice device = rtcNewDevice("threads=1");
  const double b0 = now();
  EmbreeScene embree(device, vertices, indices, RTC_BUILD_QUALITY_MEDIUM, nullptr, false);
  embree.commit();
  const double buildSeconds = now() - b0;
  const double cellRate = cells / expandSeconds, embreeRate = double(indices.size() / 3) / buildSeconds;
  std::printf("bench_displacedtess: %d faces, %zu pieces, %zu cells\n", faceCount, pieces.size(), indices.size() / 3);
  std::printf("  expansion: %.3g cells/s; Embree build %.3g triangles/s; ratio %.3f\n", cellRate, embreeRate,
              cellRate / embreeRate);
  for (int f = 0; f < faceCount; f++) faces[size_t(f)].collapse(nullptr, 0, &target);

  // Rays: through each server (warmed up so every piece that the rays reach
  // is expanded), beside Embree on the same rays.
  constexpr int rayCount = 200000;
  std::vector<Vector> origins(rayCount);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.02f, 0.98f);
  for (Vector& o : origins) o = Vector(unit(rng), unit(rng), 1);
  const Vector down(0, 0, -1);
  int embreeHits = 0;
  auto embreePass = [&](int thread, int stride) {
    int hits = 0;
    for (size_t i = size_t(thread); i < origins.size(); i += size_t(stride)) hits += embree.nearest(origins[i], down).hit;
    return hits;
  };
  const double embreeSeconds = bestSeconds(1, [&](int t, int stride) { embreeHits = embreePass(t, stride); });
  const double embreeSeconds8 = bestSeconds(threadCount, embreePass);
  std::printf("  rays: Embree rtcIntersect1 %.3g rays/s (%d hits); %d threads %.3g rays/s\n", rayCount / embreeSeconds,
              embreeHits, threadCount, rayCount / embreeSeconds8);
  std::vector<double> first;  // the default server's distance per ray
  int differing = 0;
  auto measure = [&](TeskRaycast::RayServerBase& server, const char* name) {
    for (int f = 0; f < faceCount; f++) server.addStaticDynamicPrimitive(&faces[size_t(f)], &mesh, f + 1);
    DynamicMemoryManager manager;
    server.build(threadCount, &manager, nullptr, nullptr);
    std::vector<double> distances(origins.size());
    auto serverPass = [&](bool record, int thread, int stride) {
      int hits = 0;
      for (size_t i = size_t(thread); i < origins.size(); i += size_t(stride)) {
        RayRecord ray;
        const double org[3] = {origins[i].x, origins[i].y, origins[i].z};
        ray.setRay(org, down, 0.0, 1e30);
        const double d = nearestHit(server, ray, thread).distance;
        hits += d >= 0;
        if (record) distances[i] = d;
      }
      return hits;
    };
    serverPass(true, 0, 1);
    int serverHits = 0;
    const double serverSeconds = bestSeconds(1, [&](int t, int stride) { serverHits = serverPass(false, t, stride); });
    const double serverSeconds8 = bestSeconds(threadCount, [&](int t, int stride) { serverPass(false, t, stride); });
    std::printf("  rays: %-16s %.3g rays/s (%d hits); ratio to Embree %.3f; %d threads %.3g rays/s, ratio %.3f\n",
                name, rayCount / serverSeconds, serverHits, embreeSeconds / serverSeconds, threadCount,
                rayCount / serverSeconds8, embreeSeconds8 / serverSeconds8);
    if (first.empty())
      first = distances;
    else
      for (size_t i = 0; i < first.size(); i++)
        differing += std::fabs(first[i] - distances[i]) > 1e-12 * std::max(1.0, std::fabs(first[i]));
    server.freeMem();
    server.clear();
  };
  {
    TeskRaycast::DefaultRayServer server;
    measure(server, "default server");
  }
  {
    EmbreeRayServer server(1);
    measure(server, "EmbreeRayServer");
  }
  std::printf("  rays whose hit differs between the servers: %d\n", differing);
  rtcReleaseDevice(device);
  return differing ? 1 : 0;
}
