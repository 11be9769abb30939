// EmbreeRayServer, the stand-in core's main ray server: ray by ray against
// the exact face-by-face scan of the default server's face test (random
// soups and the bunny, rays from inside and outside, intervals, skip tags
// and face culling, on several threads); moving triangles against their
// analytic place at the ray's time; triangles it refuses; and the answers
// of a server whose Embree build failed.
#include "platform/core/RecordingProgress.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/TestData.h"
#include "raycast/rayserver/tests/RayTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Embree keeps part of a build that its memory monitor stops (the starved
// builds below), and whether the leak checker sees it depends on what stale
// pointers the program's layout leaves behind: its own blocks are not ours
// to report, in this program only.
extern "C" const char* __lsan_default_suppressions() { return "leak:libembree3.so\n"; }

// oneTBB keeps its worker threads from one Embree build to the next, and
// hands each build's work to them through its own uninstrumented queues, so
// ThreadSanitizer sees no order between this thread filling a new device
// and a worker of an earlier build reading it (through libstdc++, whose
// frames the suppressions cannot name). In this program only, accesses made
// inside uninstrumented libraries are left unchecked; every access of ours
// still is.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }

using namespace TUtils;
using namespace TeskRaycast;

namespace {

// What the comparison of many rays found.
struct Tally {
  int rays = 0, hits = 0, ties = 0, grazes = 0, faults = 0;
  std::string firstFault;
  void add(const Tally& t) {
    rays += t.rays, hits += t.hits, ties += t.ties, grazes += t.grazes, faults += t.faults;
    if (firstFault.empty()) firstFault = t.firstFault;
  }
};

// Distances of one surface point agree to single-precision rounding.
double tolerance(double distance) { return 1e-5 * std::fabs(distance) + 1e-7; }

// A hit that one side may take and the other not, by rounding alone: near an
// edge of its triangle (Embree's origin is the ray's rounded to floats, which
// moves the hit point by a few of the origin's float steps), near an end of
// the interval, or along a ray that nearly lies in the triangle's plane.
bool grazing(const RayRecord& ray, const RayHit& hit) {
  const float edge = std::min({hit.coords[0], hit.coords[1], hit.coords[2]});
  const double d = hit.distance;
  const Vector n = hit.primitive->getGNormal(ray);
  const double dn = std::fabs(double(n.x) * ray.direction[0] + double(n.y) * ray.direction[1] +
                              double(n.z) * ray.direction[2]);
  if (std::fabs(d - ray.minDistance) <= tolerance(d) || std::fabs(d - ray.maxDistance) <= tolerance(d) ||
      dn < 1e-3 * n.length())
    return true;
  const auto* tri = static_cast<const SimpleStaticTriangle*>(hit.primitive);
  double longest = 0, far = 0;
  for (int k = 0; k < 3; k++) longest = std::max(longest, double((tri->vertex((k + 1) % 3) - tri->vertex(k)).length()));
  for (double o : ray.origin) far = std::max(far, std::fabs(o));
  // The wobble of the hit point over the triangle's smallest height, in
  // the weights' units.
  const double wobble = 4 * std::ldexp(far, -24) * n.length() / dn, height = n.length() / longest;
  return edge < 1e-4 + wobble / height;
}

std::string describe(const RayRecord& ray, const char* what, double got, double expected) {
  std::ostringstream s;
  s.precision(9);
  s << what << ": origin (" << ray.origin[0] << ", " << ray.origin[1] << ", " << ray.origin[2] << "), direction ("
    << ray.direction[0] << ", " << ray.direction[1] << ", " << ray.direction[2] << "), interval [" << ray.minDistance
    << ", " << ray.maxDistance << "], skip " << ray.skipTag << ", culling " << int(ray.faceCulling) << ": server "
    << got << ", scan " << expected;
  return s.str();
}

// One ray through the server (on thread `t`) and the scan.
void compareRay(EmbreeRayServer& server, int t, const BruteForce& scan, const RayRecord& asked, Tally& tally) {
  RayRecord expected = asked;
  const bool scanHit = scan.intersect(expected);
  RayRecord got = asked;
  const int answer = server.intersect(got, t, nullptr, 0.0);
  tally.rays++;
  auto fault = [&](const char* what) {
    tally.faults++;
    if (tally.firstFault.empty())
      tally.firstFault = describe(asked, what, answer > 0 ? got.hit.distance : -1, scanHit ? expected.hit.distance : -1);
  };
  if (answer < 0) return fault("no answer");
  const bool serverHit = answer > 0;
  if (serverHit) {
    tally.hits++;
    if (!(got.hit.distance >= asked.minDistance && got.hit.distance <= asked.maxDistance))
      return fault("outside the interval");
    if (got.hit.surfaceTag == asked.skipTag) return fault("the skipped triangle");
  }
  if (!serverHit && !scanHit) return;
  if (serverHit && scanHit) {
    const double d = got.hit.distance, e = expected.hit.distance;
    if (got.hit.surfaceTag == expected.hit.surfaceTag) {
      if (std::fabs(d - e) > tolerance(e)) fault("distance");
      return;
    }
    // Two triangles at one distance: a tie within rounding.
    if (std::fabs(d - e) <= tolerance(e)) {
      tally.ties++;
      return;
    }
    // The farther of the two is fine only if the nearer one grazes.
    const bool serverNearer = d < e;
    if (grazing(asked, serverNearer ? got.hit : expected.hit)) tally.grazes++;
    else fault(serverNearer ? "a hit the scan does not see" : "a nearer hit missed");
    return;
  }
  if (grazing(asked, serverHit ? got.hit : expected.hit)) tally.grazes++;
  else fault(serverHit ? "a hit the scan does not see" : "a hit missed");
}

enum class Interval { whole, farFromOrigin, random };

struct ScanCase {
  const char* name;
  int culling;       // the face-culling byte
  bool skipNearest;  // the skip tag is the triangle the scan hits first with no skip tag
};

const ScanCase scanCases[] = {
    {"both sides", 0, false},
    {"front only", 1, false},
    {"back only", 2, false},
    {"back only (culling byte 3)", 3, false},
    {"skip the nearest", 0, true},
    {"skip the nearest, front only", 1, true},
    {"skip the nearest, back only", 2, true},
};

// The i-th random ray: from anywhere in the box grown by its size on each
// side (inside and outside the soup) towards a point of the box, in a random
// direction from inside, or along an axis from inside (zero direction
// components), from an origin off the float grid; over the whole ray, from
// 1e-6 to 1e18, or a random stretch.
RayRecord randomRay(std::mt19937& rng, const StaticBox& box, int i) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::normal_distribution<float> normal;
  const Vector size = box.size();
  const double diagonal = size.length();
  RayRecord ray;
  if (i % 4 < 2) {
    ray = rayInto(rng, box, 0.0f);
  } else {
    Vector from, dir;
    for (int a = 0; a < 3; a++) from[a] = box.pmin[a] + size[a] * unit(rng);
    if (i % 4 == 2) {
      do dir = Vector(normal(rng), normal(rng), normal(rng));
      while (!(dir.length() > 1e-3f));
      dir = normalize(dir);
    } else {
      const int axis = int(unit(rng) * 3) % 3;
      dir = Vector(0, 0, 0);
      dir[axis] = unit(rng) < 0.5f ? -1.0f : 1.0f;
    }
    const double o[3] = {from.x, from.y, from.z};
    ray.setRay(o, dir, 0.0, 1e30);
  }
  // Origins come from hit points in double precision: off the float grid.
  double o[3];
  for (int a = 0; a < 3; a++) o[a] = ray.origin[a] + 1e-3 * diagonal * unit(rng) / 3;
  const Vector dir(ray.direction[0], ray.direction[1], ray.direction[2]);
  ray.setRay(o, dir, 0.0, 1e30);
  switch (Interval(i % 3)) {
    case Interval::whole:
      ray.minDistance = 0.0, ray.maxDistance = 1e30;
      break;
    case Interval::farFromOrigin:
      ray.minDistance = 1e-6, ray.maxDistance = 1e18;
      break;
    case Interval::random:
      ray.minDistance = diagonal * unit(rng);
      ray.maxDistance = ray.minDistance + diagonal * unit(rng);
      break;
  }
  ray.testStart = ray.minDistance;
  ray.testEnd = ray.maxDistance;
  return ray;
}

// Every case of the table on `rays` random rays, spread over `threads`
// threads that each trace with their own index.
void matchesTheScan(const TriangleSoup& soup, int rays, int threads) {
  GeometryGenerator owner;
  EmbreeRayServer server(2, "scan test");
  addSoup(server, soup, 1, &owner);
  ASSERT_EQ(server.build(threads, nullptr, nullptr, nullptr), 1) << server.lastError();
  const BruteForce scan(soup);
  const StaticBox box = soup.box();
  int rayCount = 0, hitCount = 0;
  for (const ScanCase& c : scanCases) {
    SCOPED_TRACE(c.name);
    std::vector<Tally> tallies(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        std::mt19937 rng(1000u * unsigned(t) + 17u);
        for (int i = t; i < rays; i += threads) {
          RayRecord ray = randomRay(rng, box, i);
          ray.faceCulling = uint8_t(c.culling);
          if (c.skipNearest) {
            RayRecord first = ray;
            first.faceCulling = 0;
            if (!scan.intersect(first)) continue;
            ray.skipTag = first.hit.surfaceTag;
          }
          compareRay(server, t, scan, ray, tallies[size_t(t)]);
        }
      });
    for (std::thread& w : workers) w.join();
    Tally all;
    for (const Tally& t : tallies) all.add(t);
    EXPECT_EQ(all.faults, 0) << all.firstFault;
    // Rounding excuses only a few rays; most of them hit something.
    EXPECT_LE(all.grazes + all.ties, all.rays / 100 + 2) << all.grazes << " grazes, " << all.ties << " ties";
    rayCount += all.rays;
    hitCount += all.hits;
    std::printf("%s: %d rays, %d hits, %d ties, %d grazes\n", c.name, all.rays, all.hits, all.ties, all.grazes);
  }
  // Enough of the rays hit something to say anything.
  EXPECT_GT(hitCount, rayCount / 10);
}

// Soups in the unit cube, and one a hundred units away, where the float
// rounding of the ray's origin moves Embree's distance by more than its own
// rounding.
TEST(EmbreeRayServerScan, RandomSoupsMatchTheExactScan) {
  struct Soup {
    int triangles;
    unsigned seed;
    float offset;
  };
  for (Soup s : {Soup{5000, 1, 0}, Soup{20000, 7, 0}, Soup{60000, 11, 0}, Soup{20000, 3, 100}}) {
    SCOPED_TRACE(std::to_string(s.triangles) + " triangles, seed " + std::to_string(s.seed) + ", " +
                 std::to_string(s.offset) + " away");
    TriangleSoup soup = TeskRaycast::randomSoup(s.triangles, s.seed);
    for (float& v : soup.vertices) v += s.offset;
    matchesTheScan(soup, slowBuild ? 600 : 4000, 1);
  }
}

TEST(EmbreeRayServerScan, TheBunnyMatchesTheExactScanOnFourThreads) {
  TESK_REQUIRE_TEST_DATA();
  const TriangleSoup bunny = loadMesh("stanford-bunny.obj");
  ASSERT_GT(bunny.count(), 1000);
  matchesTheScan(bunny, slowBuild ? 1200 : 8000, 4);
}

// Straight up from (0.1, 0.2, 0) at `time`.
RayRecord upRay(float time) {
  const double o[3] = {0.1, 0.2, 0};
  RayRecord ray;
  ray.setRay(o, Vector(0, 0, 1), 1e-6, 1e18);
  ray.time = time;
  return ray;
}

// One triangle facing -z, at z = 2 at time0 and z = 4 at time1, seen along +z
// from the origin at several ray times (-1: no hit).
TEST(EmbreeRayServerMotion, AMovingTriangleIsWhereItsIntervalPutsIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Sighting {
    float time;
    double distance;
  };
  struct MotionCase {
    const char* name;
    float time0, time1;
    std::vector<Sighting> sightings;
  } cases[] = {
      {"the whole shutter", 0.0f, 1.0f, {{0.0f, 2}, {0.25f, 2.5}, {0.5f, 3}, {1.0f, 4}, {-0.5f, -1}, {1.5f, -1}}},
      {"inside the shutter", 0.25f, 0.75f, {{0.25f, 2}, {0.5f, 3}, {0.75f, 4}, {0.1f, -1}, {0.9f, -1}, {0, -1}, {1, -1}}},
      {"before the shutter", -2.0f, -1.0f, {{-1.5f, 3}, {-1.75f, 2.5}, {0.0f, -1}, {-3.0f, -1}}},
      {"long after it", 10.0f, 20.0f, {{15.0f, 3}, {12.5f, 2.5}, {0.5f, -1}, {21.0f, -1}}},
      {"an empty interval", 0.5f, 0.5f, {{0.0f, 2}, {0.5f, 2}, {1.0f, 2}, {7.0f, 2}}},
      {"a reversed interval", 0.8f, 0.2f, {{0.0f, 2}, {0.5f, 2}, {1.0f, 2}, {-3.0f, 2}}},
      {"a time that is not a number", nan, 1.0f, {{0.0f, 2}, {0.5f, 2}, {1.0f, 2}}},
      {"no end time", 0.0f, nan, {{0.0f, 2}, {0.5f, 2}, {1.0f, 2}}},
  };
  const float at0[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2};
  const float at1[9] = {-1, -1, 4, 1, -1, 4, 0, 1, 4};
  for (const MotionCase& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryGenerator owner;
    EmbreeRayServer server(1, "motion test");
    ASSERT_EQ(server.addMovingTriangle(&owner, 7, at0, at1, c.time0, c.time1), 1);
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1) << server.lastError();
    for (const Sighting& s : c.sightings) {
      RayRecord ray = upRay(s.time);
      const int hits = server.intersect(ray, 0, nullptr, 0.0);
      if (s.distance < 0) {
        EXPECT_EQ(hits, 0) << "time " << s.time << ": a hit at " << ray.hit.distance;
        continue;
      }
      ASSERT_EQ(hits, 1) << "time " << s.time;
      EXPECT_NEAR(ray.hit.distance, s.distance, 1e-6) << "time " << s.time;
      EXPECT_EQ(ray.hit.primitive->owner, &owner);
      EXPECT_EQ(ray.hit.surfaceTag, 7);
    }
  }
}

// The records read edges after a build: a second build takes them back to
// vertices first, for the moving scene and for triangles that do not move.
TEST(EmbreeRayServerMotion, ASecondBuildKeepsTheMotion) {
  const float at0[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2}, at1[9] = {-1, -1, 4, 1, -1, 4, 0, 1, 4};
  const float still[9] = {-1, -1, 6, 1, -1, 6, 0, 1, 6};
  EmbreeRayServer server(1, "motion test");
  server.addMovingTriangle(nullptr, 1, at0, at1, 0.0f, 1.0f);
  server.addMovingTriangle(nullptr, 2, still, at1, 0.5f, 0.5f);
  for (int build = 0; build < 3; build++) {
    SCOPED_TRACE("build " + std::to_string(build + 1));
    ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1) << server.lastError();
    RayRecord ray = upRay(0.25f);
    RecordingCallback callback;
    callback.rejections = 100;
    EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 2);
    ASSERT_EQ(callback.calls.size(), 3u);
    EXPECT_NEAR(callback.calls[0].distance, 2.5, 1e-6);
    EXPECT_NEAR(callback.calls[1].distance, 6.0, 1e-6);
  }
}

// Two generators moving over different intervals in one server: each is
// seen only inside its own, where its own interval puts it.
TEST(EmbreeRayServerMotion, TwoGeneratorsKeepTheirOwnIntervals) {
  GeometryGenerator early, late;
  // early: z 2 -> 4 over [0, 0.5]; late: z 5 -> 1 over [0.4, 1].
  const float early0[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2}, early1[9] = {-1, -1, 4, 1, -1, 4, 0, 1, 4};
  const float late0[9] = {-1, -1, 5, 1, -1, 5, 0, 1, 5}, late1[9] = {-1, -1, 1, 1, -1, 1, 0, 1, 1};
  EmbreeRayServer server(1, "motion test");
  server.addMovingTriangle(&early, 1, early0, early1, 0.0f, 0.5f);
  server.addMovingTriangle(&late, 2, late0, late1, 0.4f, 1.0f);
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1) << server.lastError();
  struct Seen {
    float time;
    std::vector<std::pair<double, GeometryGenerator*>> hits;  // nearest first
  } seen[] = {
      {0.0f, {{2.0, &early}}},
      {0.2f, {{2.8, &early}}},
      {0.45f, {{3.8, &early}, {5 - 4 * (0.05 / 0.6), &late}}},
      {0.5f, {{4.0, &early}, {5 - 4 * (0.1 / 0.6), &late}}},
      {0.7f, {{3.0, &late}}},
      {1.0f, {{1.0, &late}}},
      {1.1f, {}},
  };
  for (const Seen& s : seen) {
    SCOPED_TRACE("time " + std::to_string(s.time));
    RayRecord ray = upRay(s.time);
    struct Keep : IntersectCallback {
      std::vector<std::pair<double, GeometryGenerator*>> hits;
      int hit(RayRecord& r, int result, int) override {
        if (result) hits.push_back({r.hit.distance, r.hit.primitive->owner});
        return 1;
      }
    } keep;
    EXPECT_EQ(server.intersect(ray, 0, &keep, 0.0), int(s.hits.size()));
    ASSERT_EQ(keep.hits.size(), s.hits.size());
    for (size_t i = 0; i < s.hits.size(); i++) {
      EXPECT_NEAR(keep.hits[i].first, s.hits[i].first, 1e-5) << "hit " << i;
      EXPECT_EQ(keep.hits[i].second, s.hits[i].second) << "hit " << i;
    }
  }
}

// A random soup, half of it moving over [0.2, 0.6] and half over [0.5, 1]
// (two generators), against the scan of every moving triangle at random ray
// times in and around the shutter.
TEST(EmbreeRayServerMotion, MovingSoupMatchesTheScanAtRandomTimes) {
  const TriangleSoup soup = TeskRaycast::randomSoup(slowBuild ? 5000 : 20000, 5);
  const Vector velocity(0.5f, -0.3f, 0.2f);
  struct Segment {
    float time0, time1;
  } segments[2] = {{0.2f, 0.6f}, {0.5f, 1.0f}};
  GeometryGenerator owners[2];
  EmbreeRayServer server(2, "motion test");
  MovingBruteForce scan;
  for (int i = 0; i < soup.count(); i++) {
    const Segment& seg = segments[i % 2];
    SimpleMovingTriangle tri;
    tri.id = i + 1;
    tri.time0 = seg.time0;
    tri.time1 = seg.time1;
    for (int k = 0; k < 9; k++) {
      tri.p[k] = soup.vertices[9 * size_t(i) + size_t(k)] + velocity[k % 3] * seg.time0;
      tri.q[k] = soup.vertices[9 * size_t(i) + size_t(k)] + velocity[k % 3] * seg.time1;
    }
    server.addMovingTriangle(&owners[i % 2], tri.id, tri.p, tri.q, tri.time0, tri.time1);
    scan.add(tri);
  }
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1) << server.lastError();
  const StaticBox box = soup.box();
  std::mt19937 rng(8);
  std::uniform_real_distribution<float> when(-0.1f, 1.2f);
  int rays = 0, hits = 0, differing = 0, wrongOwner = 0, outside = 0;
  for (int i = 0; i < (slowBuild ? 400 : 3000); i++) {
    const float t = when(rng);
    // Aimed at where the soup is at that time (each triangle is at
    // soup + velocity * t inside its own interval).
    RayRecord ray = rayInto(rng, StaticBox(box.pmin + velocity * t, box.pmax + velocity * t), t);
    int id = 0;
    const double expected = scan.nearest(ray, &id);
    const int answer = server.intersect(ray, 0, nullptr, 0.0);
    rays++;
    if (answer > 0) {
      hits++;
      const int own = int(ray.hit.surfaceTag) - 1;
      wrongOwner += ray.hit.primitive->owner != &owners[own % 2];
      outside += !(t >= segments[own % 2].time0 && t <= segments[own % 2].time1);
    }
    const double got = answer > 0 ? ray.hit.distance : -1;
    differing += !(got == expected || (got > 0 && expected > 0 && std::fabs(got - expected) <= tolerance(expected)));
  }
  EXPECT_EQ(wrongOwner, 0);
  EXPECT_EQ(outside, 0) << "hits on triangles outside their interval";
  // Rays through an edge within rounding may see the neighbour or nothing.
  EXPECT_LE(differing, rays / 100 + 1) << differing << " of " << rays << " rays differ";
  EXPECT_GT(hits, rays / 10);
  std::printf("moving soup: %d rays, %d hits, %d differ\n", rays, hits, differing);
}

// Triangles with a coordinate that is not finite or beyond 1e18 are refused
// and counted; the box and the hits are those of the rest.
TEST(EmbreeRayServerBadInput, TrianglesOutOfReachAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float bad[][9] = {
      {nan, 0, 0, 1, 0, 0, 0, 1, 0},    {0, 0, 0, inf, 0, 0, 0, 1, 0},      {0, 0, 0, 1, 0, 0, 0, -inf, 0},
      {0, 0, 1e30f, 1, 0, 0, 0, 1, 0},  {-1e30f, -1e30f, 5, 1e30f, 1e30f, 5, 0, 0, 5}, {0, 0, 0, 1, 2e18f, 0, 0, 1, 0},
  };
  const float good[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  EmbreeRayServer server(1, "bad input test");
  for (int i = 0; i < 6; i++) EXPECT_EQ(server.addStaticTriangle(nullptr, 100 + i, bad[i]), 1);
  // Moving: bad at one of the two times.
  EXPECT_EQ(server.addMovingTriangle(nullptr, 200, good, bad[0], 0.0f, 1.0f), 1);
  EXPECT_EQ(server.addMovingTriangle(nullptr, 201, bad[3], good, 0.0f, 1.0f), 1);
  addQuadTriangle(server, 7, -2.0f);
  EXPECT_EQ(server.refusedTriangles(), 8);
  RecordingProgress progress;
  ASSERT_EQ(server.build(1, nullptr, &progress, nullptr), 1) << server.lastError();
  EXPECT_TRUE(server.lastError().empty()) << server.lastError();
  StaticBox box;
  server.getBBox(&box);
  EXPECT_EQ(box.pmin, Vector(-10, -10, -2));
  EXPECT_EQ(box.pmax, Vector(10, 10, -2));
  RecordingCallback callback;
  callback.rejections = 100;
  RayRecord ray = downRay();
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 1);
  EXPECT_EQ(callback.calls[0].tag, 7);
  server.freeMem();
  EXPECT_EQ(server.getPrimitiveCount(1), 1);
  EXPECT_EQ(server.getPrimitiveCount(2), 0);
}

// Refuses the device's allocations while `starving`, as a machine out of
// memory would, so that Embree reports an error from the build.
struct StarvedServer : EmbreeRayServer {
  bool starving = false;
  StarvedServer() : EmbreeRayServer(1, "\"starved.json\" frame 0") {
    rtcSetDeviceMemoryMonitorFunction(
        embreeDevice(), [](void* self, ssize_t bytes, bool) { return !(static_cast<StarvedServer*>(self)->starving && bytes > 0); },
        this);
  }
};

// A build Embree could not finish answers 0 with a message naming the
// frame; queries answer -1 without calling back; the next build that gets
// its memory answers again.
TEST(EmbreeRayServerErrors, AFailedBuildIsReportedAndQueriesAnswerMinusOne) {
  StarvedServer server;
  for (int i = 0; i < 3; i++) addQuadTriangle(server, 10 + i, 3.0f - float(i));
  const float at0[9] = {-1, -1, -2, 1, -1, -2, 0, 1, -2}, at1[9] = {-1, -1, -4, 1, -1, -4, 0, 1, -4};
  server.addMovingTriangle(nullptr, 20, at0, at1, 0.0f, 1.0f);
  for (bool builtBefore : {false, true}) {
    SCOPED_TRACE(builtBefore ? "after a good build" : "first build");
    if (builtBefore) {
      server.starving = false;
      ASSERT_EQ(server.build(2, nullptr, nullptr, nullptr), 1) << server.lastError();
    }
    server.starving = true;
    RecordingProgress progress;
    EXPECT_EQ(server.build(2, nullptr, &progress, nullptr), 0);
    EXPECT_FALSE(server.lastError().empty());
    const std::vector<std::string> lines = progress.messages(ProgressCallback::levelProgress);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("\"starved.json\" frame 0"), std::string::npos) << lines.back();
    EXPECT_NE(lines.back().find(server.lastError()), std::string::npos) << lines.back();
    RecordingCallback callback;
    for (int t : {0, 1}) {
      RayRecord ray = downRay();
      EXPECT_EQ(server.intersect(ray, t, &callback, 0.0), -1) << "thread " << t;
    }
    EXPECT_TRUE(callback.calls.empty());
  }
  server.starving = false;
  ASSERT_EQ(server.build(1, nullptr, nullptr, nullptr), 1) << server.lastError();
  EXPECT_TRUE(server.lastError().empty());
  RecordingCallback callback;
  callback.rejections = 100;
  RayRecord ray = downRay();
  ray.time = 0.5f;
  EXPECT_EQ(server.intersect(ray, 0, &callback, 0.0), 4);
}

}  // namespace
