// Rays per second through hair strands in the default ray server and in the
// core's EmbreeRayServer (the latter also on eight threads, beside Embree's
// curves on eight, each the best of three passes) (their hits compared ray by ray, and against every
// segment's own test on the rays where they differ and on a sample: the
// bench fails when the core's server misses that answer), beside
// Intel Embree 3 flat linear curves on the same strands and rays, and beside
// the same ribbons as two triangles per segment in the same server (with
// the bytes each takes); then the segments' 64-ray packet test beside their
// single-ray test on the same rays. Every figure is printed beside its
// yardstick from the same run, as a ratio.
//
//   bench_hairstrands [strands]   (default 100000 strands of 8 segments)
#include "geometry/hairstrands/HairStrandList.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskRayPacket.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/BenchRays.h"
#include "platform/testing/BenchTiming.h"
#include "platform/testing/RecordingRaycaster.h"
#include "platform/testing/EmbreeCurves.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

using namespace TUtils;
using TeskRaycast::DefaultRayServer;

namespace {

constexpr int vertices = 9;  // 8 segments
constexpr int rayCount = 100000;
constexpr int threadCount = 8;
constexpr int timedPasses = 3;  // the eight-thread rates: the best of these

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Grass-like strands standing on a 10 x 10 field, bent a little, tapering.
struct Field : GeometryGenerator, HairGeneratorBase {
  std::vector<Vector> points, side1, side2;
  int count = 0;
  int getSideCount() override { return 0; }
  int getKnotCount() override { return vertices; }
  void getSideTables(const float** c, const float** s) override { *c = *s = nullptr; }
  int getFlatNormals() override { return 0; }

  explicit Field(int n) : count(n) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < n; i++) {
      Vector p(unit(rng) * 10, unit(rng) * 10, 0);
      const Vector lean((unit(rng) - 0.5f) * 0.3f, (unit(rng) - 0.5f) * 0.3f, 1);
      const float r = 0.004f + 0.004f * unit(rng);
      for (int k = 0; k < vertices; k++) {
        const Vector t = normalize(lean + Vector(0.05f * float(k), 0, 0));
        const Vector a = normalize(crossf(t, Vector(0, 1, 0)));
        const float rk = r * (1 - 0.8f * float(k) / float(vertices - 1));
        points.push_back(p);
        side1.push_back(a * rk);
        side2.push_back(normalize(crossf(t, a)) * rk);
        p += t * 0.05f;
      }
    }
  }
  Vector point(int strand, int k) const { return points[size_t(strand * vertices + k)]; }
};

struct Ray {
  Vector origin, dir;
};

// Rays from above the field towards random strands' middles.
std::vector<Ray> makeRays(const Field& field) {
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Ray> rays;
  for (int i = 0; i < rayCount; i++) {
    const int s = int(rng() % unsigned(field.count));
    const Vector target = field.point(s, 1 + int(rng() % 6)) + Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, 0) * 0.02f;
    const Vector from = target + normalize(Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, 0.6f)) * 3.0f;
    rays.push_back(Ray{from, normalize(target - from)});
  }
  return rays;
}

RayRecord record(const Ray& r) {
  const double o[3] = {r.origin.x, r.origin.y, r.origin.z};
  RayRecord ray;
  ray.setRay(o, r.dir, 1e-6, 1e18);
  return ray;
}

struct Count : IntersectCallback {
  int hits = 0;
  int hit(RayRecord&, int result, int) override {
    hits += result != 0;
    return 0;
  }
};

// Rays per second of the server over the rays on eight threads (after the
// one-thread passes, which expanded what the rays reach).
double serverSpeed8(RayServerInterface& server, const std::vector<Ray>& rays) {
  return double(rays.size()) / Testing::bestThreadedSeconds(threadCount, timedPasses, [&](int thread, int stride) {
    Count count;
    for (size_t i = size_t(thread); i < rays.size(); i += size_t(stride)) {
      RayRecord ray = record(rays[i]);
      server.intersect(ray, thread, &count, 0);
    }
  });
}

// Rays per second of the server over the rays (after one untimed pass),
// and the hits.
double serverSpeed(RayServerInterface& server, const std::vector<Ray>& rays, int& hits) {
  Count warm;
  for (const Ray& r : rays) {
    RayRecord ray = record(r);
    server.intersect(ray, 0, &warm, 0);
  }
  Count count;
  const double start = now();
  for (const Ray& r : rays) {
    RayRecord ray = record(r);
    server.intersect(ray, 0, &count, 0);
  }
  hits = count.hits;
  return double(rays.size()) / (now() - start);
}

// Each ray's nearest distance (-1: none).
std::vector<double> distances(RayServerInterface& server, const std::vector<Ray>& rays) {
  std::vector<double> out;
  for (const Ray& r : rays) {
    RayRecord ray = record(r);
    BenchNearest nearest;
    server.intersect(ray, 0, &nearest, 0);
    out.push_back(nearest.distance);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int strandCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  Field field(strandCount);
  const std::vector<Ray> rays = makeRays(field);
  std::printf("bench_hairstrands: %d strands of %d segments, %d rays from above, one thread\n", strandCount,
              vertices - 1, rayCount);

  // The strands as on-demand primitives.
  DynamicMemoryManager manager;
  DefaultRayServer hairServer;
  HairStrandList list;
  const int firstId = hairServer.reserveIds(strandCount);
  for (int s = 0; s < strandCount; s++) {
    StaticHairStrand* strand = list.addStaticHairStrand(&field, firstId + s);
    const size_t at = size_t(s) * vertices;
    strand->init(&field, &field.points[at], &field.side1[at], &field.side2[at]);
    hairServer.addStaticDynamicPrimitive(strand, &field, firstId + s);
  }
  double start = now();
  hairServer.build(1, &manager, nullptr, nullptr);
  const double hairBuild = now() - start;
  int hairHits = 0;
  const double hairSpeed = serverSpeed(hairServer, rays, hairHits);
  const int64_t hairBytes = hairServer.getStaticRaycaster().getMemUsage() + manager.getExpandedBytes() +
                            int64_t(strandCount) * int64_t(sizeof(StaticHairStrand)) +
                            int64_t(field.points.size()) * 3 * int64_t(sizeof(Vector));

  // The same ribbons fixed along their first side vector, two triangles per segment.
  // The same strands in the core's server.
  DynamicMemoryManager mainManager;
  EmbreeRayServer mainServer(1);
  HairStrandList mainList;
  const int mainFirstId = mainServer.reserveIds(strandCount);
  for (int s = 0; s < strandCount; s++) {
    StaticHairStrand* strand = mainList.addStaticHairStrand(&field, mainFirstId + s);
    const size_t at = size_t(s) * vertices;
    strand->init(&field, &field.points[at], &field.side1[at], &field.side2[at]);
    mainServer.addStaticDynamicPrimitive(strand, &field, mainFirstId + s);
  }
  start = now();
  mainServer.build(threadCount, &mainManager, nullptr, nullptr);
  const double mainBuild = now() - start;
  int mainHits = 0;
  const double mainSpeed = serverSpeed(mainServer, rays, mainHits);
  const double mainSpeed8 = serverSpeed8(mainServer, rays);
  // Where the servers differ (and on the first rays), every segment's own
  // test over the ray's whole interval says which is right.
  int differing = 0, defaultWrong = 0, mainWrong = 0, checked = 0;
  {
    auto same = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * std::max(1.0, std::fabs(x)); };
    const std::vector<double> a = distances(hairServer, rays), b = distances(mainServer, rays);
    RecordingRaycaster all;
    HairStrandList bruteList;
    for (int s = 0; s < strandCount; s++) {
      StaticHairStrand* strand = bruteList.addStaticHairStrand(&field, s + 1);
      const size_t at = size_t(s) * vertices;
      strand->init(&field, &field.points[at], &field.side1[at], &field.side2[at]);
      strand->expand(0, &all);
    }
    for (size_t i = 0; i < a.size(); i++) {
      const bool differs = !same(a[i], b[i]);
      differing += differs;
      if (!differs && i >= 200) continue;
      RayRecord ray = record(rays[i]);
      const bool hit = all.testAll(ray);
      const double brute = hit ? ray.hit.distance : -1;
      checked++;
      defaultWrong += !same(a[i], brute);
      mainWrong += !same(b[i], brute);
    }
    bruteList.freeAll();
  }

  DynamicMemoryManager triangleManager;  // outlives its server
  DefaultRayServer triangleServer;
  for (int s = 0; s < strandCount; s++)
    for (int k = 0; k + 1 < vertices; k++) {
      const size_t i = size_t(s) * vertices + size_t(k);
      const Vector a0 = field.points[i] + field.side1[i], b0 = field.points[i] - field.side1[i];
      const Vector a1 = field.points[i + 1] + field.side1[i + 1], b1 = field.points[i + 1] - field.side1[i + 1];
      const float t0[9] = {a0.x, a0.y, a0.z, a1.x, a1.y, a1.z, b1.x, b1.y, b1.z};
      const float t1[9] = {a0.x, a0.y, a0.z, b1.x, b1.y, b1.z, b0.x, b0.y, b0.z};
      triangleServer.addStaticTriangle(&field, triangleServer.newId(), t0);
      triangleServer.addStaticTriangle(&field, triangleServer.newId(), t1);
    }
  start = now();
  triangleServer.build(1, &triangleManager, nullptr, nullptr);
  const double triangleBuild = now() - start;
  int triangleHits = 0;
  const double triangleSpeed = serverSpeed(triangleServer, rays, triangleHits);
  const int64_t triangleBytes = triangleServer.getStaticTree().getMemUsage();

  // Embree 3's own ray-facing curves on the same strands.
  RTCDevice device = rtcNewDevice("threads=1");
  std::vector<EmbreeStrand> curves(static_cast<size_t>(strandCount));
  for (int s = 0; s < strandCount; s++)
    for (int k = 0; k < vertices; k++) {
      const size_t i = size_t(s) * vertices + size_t(k);
      curves[size_t(s)].points.push_back(field.points[i]);
      curves[size_t(s)].radii.push_back(field.side1[i].length());
    }
  start = now();
  EmbreeCurves embree(device, curves);
  const double embreeBuild = now() - start;
  int embreeHits = 0;
  for (const Ray& r : rays) embreeHits += embree.nearest(r.origin, r.dir, 1e-6f).hit;
  embreeHits = 0;
  start = now();
  for (const Ray& r : rays) embreeHits += embree.nearest(r.origin, r.dir, 1e-6f).hit;
  const double embreeSpeed = double(rays.size()) / (now() - start);
  std::atomic<int> embreeHits8{0};
  const double embreeSpeed8 =
      double(rays.size()) / Testing::bestThreadedSeconds(threadCount, timedPasses, [&](int thread, int stride) {
        int hits = 0;
        for (size_t i = size_t(thread); i < rays.size(); i += size_t(stride))
          hits += embree.nearest(rays[i].origin, rays[i].dir, 1e-6f).hit;
        embreeHits8 += hits;
      });

  std::printf("  %-34s %12s %8s %10s %10s %12s\n", "", "rays/s", "hits", "build s", "MB", "speed ratio");
  std::printf("  %-34s %12.0f %8d %10.3f %10s %12s\n", "Embree 3 flat linear curves", embreeSpeed, embreeHits,
              embreeBuild, "-", "1 (yardstick)");
  std::printf("  %-34s %12.0f %8d %10.3f %10.1f %12.3f\n", "hair strands, default server", hairSpeed, hairHits,
              hairBuild, double(hairBytes) / 1e6, hairSpeed / embreeSpeed);
  std::printf("  %-34s %12.0f %8d %10.3f %10s %12.3f\n", "hair strands, EmbreeRayServer", mainSpeed, mainHits,
              mainBuild, "-", mainSpeed / embreeSpeed);
  std::printf("  %d threads: Embree 3 flat linear curves %.0f rays/s; hair strands, EmbreeRayServer %.0f, ratio %.3f\n",
              threadCount, embreeSpeed8, mainSpeed8, mainSpeed8 / embreeSpeed8);
  std::printf("  rays whose hit differs between the two servers: %d; of %d rays checked against every segment's own"
              " test, the default server misses its answer on %d, EmbreeRayServer on %d\n",
              differing, checked, defaultWrong, mainWrong);
  std::printf("  %-34s %12.0f %8d %10.3f %10.1f %12.3f\n", "two triangles a segment, same server", triangleSpeed,
              triangleHits, triangleBuild, double(triangleBytes) / 1e6, triangleSpeed / embreeSpeed);
  std::printf("  hair over triangles: speed %.3f, bytes %.3f (hair: tree, expanded segments, strands, arrays)\n",
              hairSpeed / triangleSpeed, double(hairBytes) / double(triangleBytes));

  // The segment test itself: 64-ray packets of rays aimed at one strand
  // against its segments, beside the single-ray test of the same rays.
  {
    constexpr int packetStrands = 2000, rounds = 20;
    RecordingRaycaster collect;
    HairStrandList own;
    std::vector<RayPacket> packets(static_cast<size_t>(packetStrands));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int strands = std::min(packetStrands, strandCount);
    for (int s = 0; s < strands; s++) {
      StaticHairStrand* strand = own.addStaticHairStrand(&field, s + 1);
      const size_t at = size_t(s) * vertices;
      strand->init(&field, &field.points[at], &field.side1[at], &field.side2[at]);
      strand->expand(0, &collect);
      const Vector target = field.point(s, vertices / 2);
      const Vector from = target + normalize(Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, 0.6f)) * 3.0f;
      for (int l = 0; l < RayPacket::laneCount; l++) {
        const Vector to = target + Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, (unit(rng) - 0.5f) * 8) * 0.02f;
        const Vector d = normalize(to - from);
        RayPacketLane& lane = packets[size_t(s)].lanes[l];
        for (int a = 0; a < 3; a++) {
          lane.origin[a] = from[a];
          lane.direction[a] = d[a];
        }
        lane.time = 0;
        lane.skipTag = 0;
      }
    }
    uint8_t lanes[RayPacket::laneCount];
    double starts[RayPacket::laneCount], ends[RayPacket::laneCount];
    for (int l = 0; l < RayPacket::laneCount; l++) {
      lanes[l] = uint8_t(l);
      starts[l] = 1e-6;
      ends[l] = 1e18;
    }
    const int perStrand = vertices - 1;
    int packetHits = 0, singleHits = 0;
    start = now();
    for (int round = 0; round < rounds; round++)
      for (int s = 0; s < strands; s++) {
        RayPacketHits hits{};
        for (auto& h : hits.lanes) h.distance = RayHit::noHitDistance;
        for (int k = 0; k < perStrand; k++)
          collect.inserted[size_t(s * perStrand + k)]->intersectPacket(packets[size_t(s)], hits, starts, ends, lanes,
                                                                       RayPacket::laneCount);
        for (const auto& h : hits.lanes) packetHits += h.hit;
      }
    const double packetTime = now() - start;
    start = now();
    for (int round = 0; round < rounds; round++)
      for (int s = 0; s < strands; s++)
        for (int l = 0; l < RayPacket::laneCount; l++) {
          const RayPacketLane& lane = packets[size_t(s)].lanes[l];
          const double o[3] = {lane.origin[0], lane.origin[1], lane.origin[2]};
          RayRecord ray;
          ray.setRay(o, Vector(lane.direction[0], lane.direction[1], lane.direction[2]), 1e-6, 1e18);
          int got = 0;
          for (int k = 0; k < perStrand; k++) got |= collect.inserted[size_t(s * perStrand + k)]->intersect(ray);
          singleHits += got != 0;
        }
    const double singleTime = now() - start;
    const double tests = double(rounds) * strands * RayPacket::laneCount;
    std::printf("  segment tests, %d strands x 64 rays x %d rounds: single %.0f rays/s (yardstick), packet %.0f rays/s,"
                " ratio %.3f (hits %d, %d)\n",
                strands, rounds, tests / singleTime, tests / packetTime, singleTime / packetTime, singleHits / rounds,
                packetHits / rounds);
  }
  hairServer.freeMem();
  hairServer.clear();
  list.freeAll();
  mainServer.freeMem();
  mainServer.clear();
  mainList.freeAll();
  rtcReleaseDevice(device);
  return mainWrong ? 1 : 0;
}
