// The host hair plug-ins beside Intel Embree 3's round linear curves on the
// same strands, in one run, each figure as a ratio to its yardstick. The
// Ornatrix bridge: one frame's import of a fake groom (importOrnatrixHair
// with its side vectors) plus the expansion of its primitive into strands,
// beside Embree's build of the same strands; then rays per second through
// the bridge's primitive in the default ray server (expanding on demand)
// beside Embree's rays on the same rays.
//
//   bench_hostornatrix [strands]   (default 20000 strands of 8 vertices)
#include "host/hair/bridge/HairBridgeInstance.h"
#include "host/hair/ornatrix/OrnatrixImport.h"
#include "host/hair/ornatrix/TeskOrnatrix.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/host/outside/ornatrix/FakeOrnatrix.h"
#include "platform/testing/EmbreeCurves.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using TeskRaycast::DefaultRayServer;

namespace TUtils {
namespace {

constexpr int vertices = 8;
constexpr int rayCount = 100000;
constexpr int importRounds = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Strands on the upper half of a unit sphere, 0.6 long, bending down.
fakeox::Groom groom(int count) {
  fakeox::Groom g;
  g.baseWidth = 0.004f;
  g.hasCurve = true;
  g.curve = {1.0f, 0.2f};
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int s = 0; s < count; s++) {
    const float z = unit(rng), phi = 6.2831853f * unit(rng), ring = std::sqrt(1 - z * z);
    const Point3 dir(ring * std::cos(phi), z, ring * std::sin(phi));
    std::vector<Point3> strand;
    for (int j = 0; j < vertices; j++) {
      const float a = float(j) / float(vertices - 1);
      strand.push_back(dir * (1 + 0.6f * a) + Point3(0, -0.2f * a * a, 0));
    }
    g.strands.push_back(strand);
  }
  return g;
}

// The expansion's children, kept.
struct Collect : DynamicRaycasterBase {
  int children = 0, next = 1;
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    children++;
  }
  void forgetPrimitive(int, GenericPrimitive*) override {}
  int newId() override { return next++; }
  int newIds(int n) override {
    const int first = next;
    next += n;
    return first;
  }
};

struct Count : IntersectCallback {
  int hits = 0;
  int hit(RayRecord&, int result, int) override {
    hits += result != 0;
    return 0;
  }
};

struct Ray {
  Vector origin, dir;
};

}  // namespace
}  // namespace TUtils

int main(int argc, char** argv) {
  using namespace TUtils;
  const int strandCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  fakeox::InterfaceHair hair(groom(strandCount));
  std::printf("bench_hostornatrix: Ornatrix bridge, %d strands of %d vertices, %d rays, one thread\n", strandCount,
              vertices, rayCount);

  // Import and expansion, the best of a few rounds.
  HairBridgeInstanceStatic instance;
  TeskOrnatrixGeom geom;
  double importTime = 1e30;
  HairStrandData record;
  for (int r = 0; r < importRounds; r++) {
    Collect collect;
    const double start = now();
    record.clear();
    importOrnatrixHair(instance, &hair, &geom, record, 0);
    HairBridgePrimitiveStatic primitive(&record, nullptr, nullptr, nullptr);
    primitive.expand(0, &collect);
    importTime = std::min(importTime, now() - start);
    primitive.collapse(0, &collect);
  }

  // Embree's round linear curves on the same strands.
  std::vector<EmbreeStrand> curves(static_cast<size_t>(strandCount));
  for (int s = 0; s < strandCount; s++)
    for (int j = 0; j < record.countOf(s); j++) {
      const size_t g = size_t(record.firstOf(s) + j);
      curves[size_t(s)].points.push_back(record.points[g]);
      curves[size_t(s)].radii.push_back(record.sideA[g].length());
    }
  RTCDevice device = rtcNewDevice("threads=1");
  double start = now();
  EmbreeCurves embree(device, curves, nullptr, RTC_BUILD_QUALITY_MEDIUM, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
  const double embreeBuild = now() - start;

  // Rays from outside towards random strands' middles.
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Ray> rays;
  for (int i = 0; i < rayCount; i++) {
    const int s = int(rng() % unsigned(strandCount));
    const Vector target = record.points[size_t(record.firstOf(s) + 1 + int(rng() % (vertices - 2)))];
    const Vector from = target * 3.0f + Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    rays.push_back(Ray{from, normalize(target - from)});
  }

  // The bridge's primitive in the default server, expanding on demand (the
  // primitive and the manager outlive the server, which collapses it).
  HairBridgePrimitiveStatic primitive(&record, nullptr, nullptr, nullptr);
  DynamicMemoryManager manager;
  DefaultRayServer server;
  server.addStaticDynamicPrimitive(&primitive, &primitive, server.newId());
  server.build(1, &manager, nullptr, nullptr);
  auto pass = [&](Count& count) {
    for (const Ray& r : rays) {
      const double o[3] = {r.origin.x, r.origin.y, r.origin.z};
      RayRecord ray;
      ray.setRay(o, r.dir, 1e-6, 1e18);
      server.intersect(ray, 0, &count, 0);
    }
  };
  Count warm, count;
  pass(warm);
  start = now();
  pass(count);
  const double bridgeSpeed = double(rays.size()) / (now() - start);
  int embreeHits = 0;
  for (const Ray& r : rays) embreeHits += embree.nearest(r.origin, r.dir, 1e-6f).hit;
  embreeHits = 0;
  start = now();
  for (const Ray& r : rays) embreeHits += embree.nearest(r.origin, r.dir, 1e-6f).hit;
  const double embreeSpeed = double(rays.size()) / (now() - start);

  std::printf("  %-44s %12s %10s %12s\n", "", "per second", "hits", "ratio");
  std::printf("  %-44s %12.0f %10s %12s\n", "Embree 3 round linear curves: build, strands", double(strandCount) / embreeBuild,
              "-", "1 (yardstick)");
  std::printf("  %-44s %12.0f %10s %12.3f\n", "bridge: import and expansion, strands", double(strandCount) / importTime,
              "-", embreeBuild / importTime);
  std::printf("  %-44s %12.0f %10d %12s\n", "Embree 3 round linear curves: rays", embreeSpeed, embreeHits,
              "1 (yardstick)");
  std::printf("  %-44s %12.0f %10d %12.3f\n", "bridge strands, default server: rays", bridgeSpeed, count.hits,
              bridgeSpeed / embreeSpeed);
  rtcReleaseDevice(device);
  return 0;
}
