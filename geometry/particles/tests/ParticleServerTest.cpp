// The particle top primitives in both main ray servers (the default one and
// the core's EmbreeRayServer), reached only through RayServerInterface: the
// covered area of 100 spheres under an orthographic view against the sum of
// their discs, camera-facing disks keeping their pixel footprint at any
// distance, a streak's length and surface coordinate, every kind (static and
// moving, at the rays' times) against a brute-force scan of its children, and
// eight threads expanding and collapsing the same tops.
#include "geometry/particles/tests/ParticleTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace ParticleTest {
namespace {

// Tests that trace through a server loop over both kinds, and serverName labels the scope so that
// a failure tells which one it came from.
const Server servers[] = {Server::defaultServer, Server::embree};
const char* serverName(Server s) { return s == Server::embree ? "embree" : "default"; }

// Centres stand on a 10 by 10 grid with spacing 3 and jitter up to 0.2, so neighbours stay at
// least 2.6 apart, while two radii add up to at most 2.4. No disc hides part of another along z,
// so the covered area must match the plain sum of the disc areas. Larger radii or jitter would
// break that.
TEST(ParticleServers, SpheresUnderAnOrthographicViewCoverTheirDiscs) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> radius(0.4f, 1.2f), jitter(-0.2f, 0.2f);
  TestParticleSource source;
  source.samples.resize(1);
  double discs = 0;
  for (int i = 0; i < 100; i++) {
    const float r = radius(rng);
    source.samples[0].add(i + 1, Vector(3.0f * float(i % 10) + jitter(rng), 3.0f * float(i / 10) + jitter(rng),
                                        10 + jitter(rng)),
                          Vector(), r);
    discs += M_PI * double(r) * double(r);
  }
  const int n = 200;
  // The window runs from -2 to 29 on both axes. The discs reach from about -1.4 to 28.4, so none
  // is cut at the border. A pixel is 31 / 200 = 0.155 wide.
  const float extent = 31, pixel = extent / float(n), from = -2;
  for (Server kind : servers) {
    SCOPED_TRACE(serverName(kind));
    ParticleScene scene;
    scene.add<StaticSphere>(staticSetup(source, particleSpheres));
    scene.build(kind);
    int covered = 0, wrong = 0;
    for (int y = 0; y < n; y++)
      for (int x = 0; x < n; x++) {
        const Vector o(from + pixel * (float(x) + 0.5f), from + pixel * (float(y) + 0.5f), 0);
        const RayRecord ray = makeRay(o, Vector(0, 0, 1));
        const RayHit hit = scene.trace(ray);
        if (hit.distance < 0) continue;
        covered++;
        // The particle index is the list element minus one.
        const int particle = hit.surfaceTag - static_cast<StaticSphereTop*>(scene.tops[0].get())->firstId;
        const SampleLists& s = source.samples[0];
        const double expected = refSphere(ray, s.positions[size_t(particle + 1)], s.radii[size_t(particle + 1)]);
        // A sphere that the reference misses gives expected = -1, which counts as wrong too.
        // Mismatches are summed so that 40000 pixels give a single failure per server.
        wrong += std::fabs(hit.distance - expected) > 1e-5;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(double(covered) * pixel * pixel, discs, 0.02 * discs);
  }
}

// A point_size of 16 is a diameter in pixels, so each disk should cover about pi * 8 * 8 = 201
// pixels, at depth 10 as at depth 20. The centres appear about 43 pixels left and right of the
// middle of the view, so the disks neither overlap nor leave the image.
TEST(ParticleServers, DisksAtTwiceTheDistanceCoverTheSameFootprint) {
  TestParticleSource source;
  source.samples.resize(1);
  source.samples[0].add(1, Vector(-1.5f, 0, 10));
  source.samples[0].add(2, Vector(3, 0.5f, 20));
  ParticleTopSetup setup = staticSetup(source, particlePoints);
  setup.start.params.point_size = 16;
  setup.fov = 0.8f;
  setup.width = 240;
  const int height = 80;
  // Width of a pixel on the plane at depth 1: 2 * tan(0.4) / 240, about 0.0035. The same step
  // serves both axes, so pixels are square and the fov spans the width.
  const float step = 2 * std::tan(setup.fov / 2) / float(setup.width);
  const double expected = M_PI * 8 * 8;
  for (Server kind : servers) {
    SCOPED_TRACE(serverName(kind));
    ParticleScene scene;
    scene.add<StaticDisk>(setup);
    scene.build(kind);
    int pixels[2] = {0, 0};
    for (int y = 0; y < height; y++)
      for (int x = 0; x < setup.width; x++) {
        const Vector dir(step * (float(x) + 0.5f - float(setup.width) / 2), step * (float(y) + 0.5f - height / 2.f),
                         1);
        int filled = 0;
        const IntersectionData info = scene.shade(makeRay(Vector(0, 0, 0), dir), filled);
        if (!filled) continue;
        // Asserted rather than expected, because faceIndex then indexes the two-element pixels
        // array.
        ASSERT_TRUE(info.faceIndex == 0 || info.faceIndex == 1);
        pixels[info.faceIndex]++;
        // Facing the camera: the normal points back at it.
        EXPECT_GT(dotf(info.gnormal, -normalize(dir)), 0.99f);
      }
    // The two disks must agree within 5% (about 10 pixels), while each may stray further from the
    // ideal area because the footprint is counted in whole pixels.
    EXPECT_NEAR(pixels[0], pixels[1], 0.05 * expected);
    EXPECT_NEAR(pixels[0], expected, 0.1 * expected);
  }
}

TEST(ParticleServers, AStreaksLengthIsItsTravelOverTheTail) {
  TestParticleSource source;
  source.samples.resize(1);
  const Vector p(0, 0, 10), v(0.6f, 0.8f, 0);
  source.samples[0].add(1, p, v);
  ParticleTopSetup setup = staticSetup(source, particleStreak);
  setup.start.params.tail_length = 2.5f;
  setup.start.params.line_width = 4;
  // v has length 1, so the expected length is 0.8 * 1 * 2.5 = 2.
  const double length = 0.8 * 1.0 * 2.5;
  // Rays straight down the view at distance s behind the particle along -v.
  auto rayAt = [&](double s) {
    return makeRay(Vector(float(-v.x * s), float(-v.y * s), 0), Vector(0, 0, 1));
  };
  for (Server kind : servers) {
    SCOPED_TRACE(serverName(kind));
    ParticleScene scene;
    scene.add<StaticStreak>(setup);
    scene.build(kind);
    // Bisection for the tail end: lo is a distance that hits and hi one that misses, starting at 1
    // and 4. Forty halvings shrink the gap of 3 to under 1e-11. A streak ending outside that range
    // would leave lo near a starting value, and the length check would fail.
    double lo = length / 2, hi = 2 * length;
    for (int i = 0; i < 40; i++) {
      const double mid = (lo + hi) / 2;
      (scene.trace(rayAt(mid)).distance >= 0 ? lo : hi) = mid;
    }
    EXPECT_NEAR(lo, length, 1e-4);
    // The end samples sit 1e-4 inside the streak, so that rounding does not turn them into misses.
    // The coordinate runs from 0 at the particle to 1 at the tail; the first sample is at 1e-4 / 2
    // = 5e-5, within the tolerance.
    const struct {
      double s, coordinate;
    } ends[] = {{1e-4, 0}, {length / 2, 0.5}, {length - 1e-4, 1}};
    for (const auto& e : ends) {
      int filled = 0;
      const IntersectionData info = scene.shade(rayAt(e.s), filled);
      ASSERT_EQ(filled, 1);
      EXPECT_NEAR(info.bary.x, e.coordinate, 1e-4);
      EXPECT_NEAR(info.distance, 10, 1e-5);
      EXPECT_EQ(info.faceIndex, 0);
    }
    // A negative s lies ahead of the particle. The streak trails along -v, so this ray must miss.
    EXPECT_LT(scene.trace(rayAt(-1e-3)).distance, 0);
  }
}

// Particles scattered in a box, moving between three samples, and a fourth
// sample set apart for the static tops (a particle's streaks over time all
// lie in one plane with the camera: a static one there would tie with them).
TestParticleSource cloud(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> sym(-1, 1), radius(0.05f, 0.2f);
  TestParticleSource source;
  source.samples.resize(4);
  for (int i = 0; i < n; i++) {
    const Vector p(2 * sym(rng), 2 * sym(rng), 8 + sym(rng)), v(sym(rng), sym(rng), 0.2f * sym(rng));
    const float r = radius(rng);
    // Samples 0 to 2 hold p, p + 0.3 v and p + 0.6 v under the same id and radius, so each
    // particle moves in a straight line at constant speed over both intervals.
    for (int k = 0; k < 3; k++) source.samples[size_t(k)].add(i + 1, p + v * (0.3f * float(k)), v, r);
    source.samples[3].add(i + 1, p + Vector(0.37f, -0.21f, 0.5f), v, r);
  }
  return source;
}

// Adds nine tops: three static ones over sample 3, and three moving ones for each of the two
// intervals. SeenHit names a top by its index, so scenes that are compared must be filled in the
// same order.
void addEveryKind(ParticleScene& scene, TestParticleSource& source) {
  auto with = [&](ParticleTopSetup s) {
    s.multiCount = 2;
    s.start.params.point_size = s.end.params.point_size = 12;
    s.start.params.line_width = s.end.params.line_width = 6;
    s.start.params.multi_radius = s.end.params.multi_radius = 0.3f;
    s.width = 100;
    return s;
  };
  scene.add<StaticSphere>(with(staticSetup(source, particleSpheres, 3)));
  scene.add<StaticDisk>(with(staticSetup(source, particleMultipoints, 3)));
  scene.add<StaticStreak>(with(staticSetup(source, particleStreak, 3)));
  for (int i = 0; i < 2; i++) {
    scene.add<MovingSphere>(with(movingSetup(source, particleSpheres, i, 3)));
    scene.add<MovingDisk>(with(movingSetup(source, particlePoints, i, 3)));
    scene.add<MovingStreak>(with(movingSetup(source, particleMultistreak, i, 3)));
  }
}

RayRecord randomRay(std::mt19937& rng) {
  std::uniform_real_distribution<float> sym(-1, 1), unit(0, 1);
  // Targets spread over +-2.5 while the centres of the first sample stay within +-2, so rays can
  // also pass beside the cloud and misses get compared as well.
  const Vector target(2.5f * sym(rng), 2.5f * sym(rng), 8 + sym(rng));
  const Vector o(0.5f * sym(rng), 0.5f * sym(rng), 0);
  return makeRay(o, normalize(target - o), unit(rng));
}

// Which top a hit belongs to, and its particle, taken while the hit is
// pinned (inside the callback).
struct SeenHit {
  double distance = -1;
  int top = -1, particle = -1;
  // Distances are compared exactly, without a tolerance. Two misses are equal because both keep
  // the -1 defaults.
  bool operator==(const SeenHit&) const = default;
};

SeenHit traceSeen(ParticleScene& scene, RayRecord ray, int thread) {
  struct Seen : IntersectCallback {
    ParticleScene* scene;
    SeenHit seen;
    // A miss leaves seen at its defaults. For a hit, the top is found by comparing owner pointers,
    // and setupHit of that owner turns the child into a particle index.
    int hit(RayRecord& r, int result, int) override {
      if (!result || !r.hit.primitive) return 0;
      seen.distance = r.hit.distance;
      for (size_t k = 0; k < scene->tops.size(); k++)
        if (r.hit.primitive->owner == scene->tops[k].get()) {
          seen.top = int(k);
          IntersectionData info;
          if (r.hit.primitive->owner->setupHit(r, info)) seen.particle = info.faceIndex;
        }
      return 0;
    }
  } seen;
  seen.scene = &scene;
  scene.server->intersect(ray, thread, &seen, 0.0);
  return seen.seen;
}

// The nearest hit of a scan over every child of every top (expanded apart).
SeenHit bruteForce(std::vector<std::unique_ptr<GenericPrimitive>>& tops, std::vector<RecordingRaycaster>& casters,
                   RayRecord ray) {
  SeenHit best;
  for (size_t k = 0; k < tops.size(); k++)
    for (GenericPrimitive* child : casters[k].inserted)
      if (child->intersect(ray)) {
        // Each reported hit overwrites best, so the scan relies on intersect reporting a child
        // only if it is nearer than the hit already held in ray. That is why one ray is carried
        // through the whole scan.
        best.distance = ray.hit.distance;
        best.top = int(k);
        IntersectionData info;
        tops[k]->setupHit(ray, info);
        best.particle = info.faceIndex;
      }
  return best;
}

TEST(ParticleServers, EveryKindAtTheRaysTimeAgainstABruteForceScan) {
  TestParticleSource source = cloud(40, 17);
  // This scene gets no server: its tops are expanded by hand below and stay expanded during the
  // test, so the scan does not depend on the memory manager.
  ParticleScene reference;
  addEveryKind(reference, source);
  // One raycaster per top keeps the children apart by top, which gives bruteForce its top index.
  std::vector<RecordingRaycaster> casters(reference.tops.size());
  for (size_t k = 0; k < reference.tops.size(); k++) reference.tops[k]->expand(nullptr, 0, &casters[k]);
  for (Server kind : servers) {
    SCOPED_TRACE(serverName(kind));
    ParticleScene scene;
    addEveryKind(scene, source);
    DynamicMemoryPolicy few;
    // At most five of the nine tops may stay expanded, so tracing has to collapse some and expand
    // them again. The getCollapses check below confirms that this took place.
    few.maxExpanded = 5;
    scene.build(kind, few);
    std::mt19937 rng(4);
    int hits = 0, differ = 0;
    for (int r = 0; r < 600; r++) {
      const RayRecord ray = randomRay(rng);
      const SeenHit ours = traceSeen(scene, ray, 0), theirs = bruteForce(reference.tops, casters, ray);
      hits += theirs.distance >= 0;
      differ += !(ours == theirs);
    }
    EXPECT_EQ(differ, 0);
    // Guards against a comparison that passes because nearly every ray misses.
    EXPECT_GT(hits, 120);
    EXPECT_GT(scene.manager->getCollapses(), 0);
  }
}

TEST(ParticleServers, EightThreadsExpandAndCollapseTheSameTops) {
  TestParticleSource source = cloud(20, 29);
  std::mt19937 rng(8);
  std::vector<RayRecord> rays;
  for (int r = 0; r < 800; r++) rays.push_back(randomRay(rng));
  for (Server kind : servers) {
    SCOPED_TRACE(serverName(kind));
    // The expected hits come from one thread under the default policy. The threaded scene holds
    // the same tops but has the tight limit, so a difference points to expansion and collapse
    // under load.
    ParticleScene single;
    addEveryKind(single, source);
    single.build(kind);
    std::vector<SeenHit> expected;
    for (const RayRecord& ray : rays) expected.push_back(traceSeen(single, ray, 0));

    ParticleScene scene;
    addEveryKind(scene, source);
    DynamicMemoryPolicy few;
    few.maxExpanded = 5;
    const int threads = 8;
    scene.build(kind, few, threads);
    std::atomic<int> differ{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        // Worker t takes rays t, t + 8, t + 16 and so on, 100 each, so every ray is traced once.
        // It passes its own index t to the server, within the thread count given to build; the
        // shared rays and expected lists are only read.
        for (size_t r = size_t(t); r < rays.size(); r += threads)
          if (!(traceSeen(scene, rays[r], t) == expected[r])) differ++;
      });
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(differ.load(), 0);
    EXPECT_GT(scene.manager->getCollapses(), 0);
  }
}

}  // namespace
}  // namespace ParticleTest
