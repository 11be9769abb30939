// The server's nearest hit against a brute-force scan of the same triangles,
// on the Stanford bunny, on soups of random triangles and on a grid of
// coplanar quads, with the tree built by either split rule.
#include "RayTestSupport.h"
#include "platform/testing/TestData.h"

#include <cmath>
#include <memory>
#include <thread>

namespace TeskRaycast {
namespace {

typedef DefaultRayServer::StaticTree Tree;

struct Scene {
  TriangleSoup soup;
  std::unique_ptr<BruteForce> brute;
  DefaultRayServer server;
  StaticBox box;

  explicit Scene(TriangleSoup s, RaycastParams params = RaycastParams()) : soup(std::move(s)) {
    brute = std::make_unique<BruteForce>(soup);
    server.setRaycastParams(params);
    addSoup(server, soup);
    EXPECT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
    box = soup.box();
  }
};

Scene& bunny() {
  static Scene scene(loadMesh("stanford-bunny.obj"));
  return scene;
}
Scene& soup200k() {
  static Scene scene(randomSoup(200000, 7));
  return scene;
}

RaycastParams surfaceAreaRule() {
  RaycastParams params;
  params.optLevel = 1;
  return params;
}

// A 40 x 40 grid of unit quads in z = 0, and the same grid in z = 1 and in
// x = 0.5: faces lying in the planes the tree splits at, and shared edges.
TriangleSoup coplanarQuads() {
  TriangleSoup soup;
  for (int i = 0; i < 40; i++)
    for (int j = 0; j < 40; j++) {
      const float x = float(i), y = float(j);
      for (float z : {0.0f, 1.0f}) {
        soup.add(Vector(x, y, z), Vector(x + 1, y, z), Vector(x + 1, y + 1, z));
        soup.add(Vector(x, y, z), Vector(x + 1, y + 1, z), Vector(x, y + 1, z));
      }
      soup.add(Vector(0.5f, x, y), Vector(0.5f, x + 1, y), Vector(0.5f, x + 1, y + 1));
      soup.add(Vector(0.5f, x, y), Vector(0.5f, x + 1, y + 1), Vector(0.5f, x, y + 1));
    }
  return soup;
}

Scene& bunnySah() {
  static Scene scene(loadMesh("stanford-bunny.obj"), surfaceAreaRule());
  return scene;
}
Scene& soupSah() {
  static Scene scene(randomSoup(slowBuild ? 30000 : 200000, 8), surfaceAreaRule());
  return scene;
}

enum class RayKind { random, axisAligned };
enum class Modifier { none, skipNearest, minAtNearest, maxAtNearest };

struct AcceptFirst : IntersectCallback {
  int hit(RayRecord&, int, int) override { return 0; }
};

Vector randomUnit(std::mt19937& rng) {
  std::normal_distribution<float> n(0.0f, 1.0f);
  for (;;) {
    Vector v(n(rng), n(rng), n(rng));
    if (v.length() > 1e-3f) return normalize(v);
  }
}

// Half the rays come from outside and aim into the box, half start inside it
// in a random direction. Axis-aligned rays have exact zeros (some negative).
void makeRay(RayRecord& ray, RayKind kind, const StaticBox& box, std::mt19937& rng) {
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  const Vector size = box.size(), c = box.center();
  const float diag = size.length();
  auto inBox = [&](float grow) {
    return Vector(c.x + (u(rng) - 0.5f) * size.x * grow, c.y + (u(rng) - 0.5f) * size.y * grow,
                  c.z + (u(rng) - 0.5f) * size.z * grow);
  };
  Vector origin, dir;
  if (kind == RayKind::axisAligned) {
    origin = inBox(1.2f);
    const int axis = int(u(rng) * 3) % 3;
    const bool negative = u(rng) < 0.5f;
    dir = Vector(u(rng) < 0.5f ? 0.0f : -0.0f, u(rng) < 0.5f ? 0.0f : -0.0f, u(rng) < 0.5f ? 0.0f : -0.0f);
    dir[axis] = negative ? -1.0f : 1.0f;
  } else if (u(rng) < 0.5f) {
    origin = c + randomUnit(rng) * (diag * 1.5f);
    dir = normalize(inBox(1.0f) - origin);
  } else {
    origin = inBox(1.0f);
    dir = randomUnit(rng);
  }
  const double o[3] = {origin.x, origin.y, origin.z};
  ray.setRay(o, dir, 0.0, 1e30);
}

struct Case {
  const char* name;
  int culling;
  RayKind kind;
  Modifier modifier;
  int rays;  // without sanitizers; a tenth of that with them
};

struct Result {
  int mismatches = 0, hits = 0, ties = 0;
};

// divisor: rays are cut down further under the sanitizers (the brute force is
// the cost) for scenes that repeat what others cover.
Result check(Scene& scene, const Case& c, unsigned seed, int divisor = 1) {
  std::mt19937 rng(seed);
  AcceptFirst accept;
  Result r;
  const int rays = slowBuild ? c.rays / (10 * divisor) : c.rays;
  for (int i = 0; i < rays; i++) {
    RayRecord ray;
    makeRay(ray, c.kind, scene.box, rng);
    ray.faceCulling = uint8_t(c.culling);
    if (c.modifier != Modifier::none) {
      RayRecord probe = ray;
      if (!scene.brute->intersect(probe)) continue;  // nothing to aim at
      if (c.modifier == Modifier::skipNearest) ray.skipTag = probe.hit.surfaceTag;
      if (c.modifier == Modifier::minAtNearest) ray.minDistance = probe.hit.distance;
      if (c.modifier == Modifier::maxAtNearest) ray.maxDistance = probe.hit.distance;
    }
    RayRecord expected = ray;
    const int bruteFound = scene.brute->intersect(expected);
    const int n = scene.server.intersect(ray, 0, &accept, 0.0);
    bool same = n == bruteFound;
    if (same && bruteFound) {
      same = ray.hit.distance == expected.hit.distance;
      if (same && ray.hit.primitive != expected.hit.primitive)
        r.ties++;  // two faces at exactly the same distance (a shared edge)
      else if (same)
        same = ray.hit.coords[0] == expected.hit.coords[0] && ray.hit.coords[1] == expected.hit.coords[1] &&
               ray.hit.coords[2] == expected.hit.coords[2] && ray.hit.surfaceTag == expected.hit.surfaceTag;
    }
    r.hits += bruteFound;
    if (!same) {
      if (r.mismatches < 5)
        ADD_FAILURE() << c.name << " ray " << i << ": server " << n << " at " << ray.hit.distance << ", brute force "
                      << bruteFound << " at " << expected.hit.distance;
      r.mismatches++;
    }
  }
  return r;
}

const Case cases[] = {
    {"random rays, both sides", 0, RayKind::random, Modifier::none, 10000},
    {"front faces only", 1, RayKind::random, Modifier::none, 2000},
    {"back faces only", 2, RayKind::random, Modifier::none, 2000},
    {"culling byte 3 is back faces only", 3, RayKind::random, Modifier::none, 1000},
    {"nearest face's identifier skipped", 0, RayKind::random, Modifier::skipNearest, 2000},
    {"axis-aligned rays", 0, RayKind::axisAligned, Modifier::none, 4000},
    {"axis-aligned rays, front faces only", 1, RayKind::axisAligned, Modifier::none, 1000},
    {"nearest hit exactly at the minimum distance", 0, RayKind::random, Modifier::minAtNearest, 2000},
    {"nearest hit exactly at the maximum distance", 0, RayKind::random, Modifier::maxAtNearest, 2000},
};

void checkAll(Scene& scene, const char* meshName, int divisor = 1) {
  unsigned seed = 1;
  for (const Case& c : cases) {
    Result r = check(scene, c, seed++, divisor);
    EXPECT_EQ(r.mismatches, 0) << meshName << ": " << c.name;
    EXPECT_GT(r.hits, 0) << meshName << ": " << c.name << " hit nothing; the case tests nothing";
  }
}

TEST(RayCastCheck, BunnyMatchesBruteForce) {
  TESK_REQUIRE_TEST_DATA();
  checkAll(bunny(), "bunny");
}

TEST(RayCastCheck, RandomSoupMatchesBruteForce) { checkAll(soup200k(), "200k soup"); }

TEST(RayCastCheck, SurfaceAreaRuleBunnyMatchesBruteForce) {
  TESK_REQUIRE_TEST_DATA();
  checkAll(bunnySah(), "bunny, surface-area rule", 2);
}

TEST(RayCastCheck, SurfaceAreaRuleSoupMatchesBruteForce) { checkAll(soupSah(), "soup, surface-area rule", 2); }

TEST(RayCastCheck, CoplanarQuadsMatchBruteForceWithEitherRule) {
  for (int optLevel : {0, 1}) {
    RaycastParams params;
    params.optLevel = optLevel;
    Scene scene(coplanarQuads(), params);
    checkAll(scene, optLevel ? "coplanar quads, surface-area rule" : "coplanar quads, classic rule");
  }
}

// Render threads query at once, each with its own index; rejecting the
// first hit exercises each thread's hit caches.
TEST(RayCastCheck, ConcurrentQueriesGiveTheSequentialAnswers) {
  TESK_REQUIRE_TEST_DATA();
  constexpr int threads = 8, raysPerThread = slowBuild ? 300 : 3000;
  DefaultRayServer server;
  addSoup(server, loadMesh("stanford-bunny.obj"));
  ASSERT_EQ(server.build(threads, nullptr, nullptr, nullptr), 1);
  StaticBox box;
  server.getBBox(&box);
  struct Answer {
    int count;
    double distance;
    int64_t tag;
  };
  auto trace = [&](int thread, int rayIndex) {
    std::mt19937 rng{unsigned(rayIndex)};
    RayRecord ray;
    makeRay(ray, RayKind::random, box, rng);
    RecordingCallback callback;
    callback.rejections = 1;
    const int n = server.intersect(ray, thread, &callback, 0.0);
    return Answer{n, callback.calls.back().distance, callback.calls.back().tag};
  };
  std::vector<Answer> expected, got(size_t(threads) * raysPerThread);
  for (int k = 0; k < threads * raysPerThread; k++) expected.push_back(trace(0, k));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      for (int k = t * raysPerThread; k < (t + 1) * raysPerThread; k++) got[size_t(k)] = trace(t, k);
    });
  for (std::thread& th : pool) th.join();
  int differ = 0;
  for (size_t k = 0; k < got.size(); k++)
    differ += got[k].count != expected[k].count || got[k].distance != expected[k].distance || got[k].tag != expected[k].tag;
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(server.getRaysTraced(), uint64_t(2 * threads * raysPerThread));
}

// Empty-space cuts keep the level: wide faces lying in parallel planes
// x = const are cut off one plane at a time, all at level 0, into a tree far
// deeper than maxLevels (up to the depth limit, where the rest is one leaf).
// The walk must still find every hit.
TEST(RayCastCheck, TreeDeeperThanItsLevelsIsWalkedCompletely) {
  struct DepthCase {
    int planes, minDepth;
  } cases[] = {{300, 128}, {700, 256}, {9000, Tree::maxTreeDepth - 1}};
  for (const DepthCase& d : cases) {
    TriangleSoup planes;
    for (int k = 0; k < d.planes; k++) {
      const float x = 3.0f * float(k) / float(d.planes);
      planes.add(Vector(x, 0, 0), Vector(x, 100, 0), Vector(x, 0, 100));
    }
    Scene scene(std::move(planes));
    ASSERT_GT(scene.server.getStaticTree().getMaxDepth(), d.minDepth) << d.planes << " planes";
    EXPECT_LE(scene.server.getStaticTree().getMaxDepth(), Tree::maxTreeDepth);
    Result r = check(scene, Case{"deep tree", 0, RayKind::random, Modifier::none, 5000}, 99);
    EXPECT_EQ(r.mismatches, 0) << d.planes << " planes";
    EXPECT_GT(r.hits, 0);
  }
}

}  // namespace
}  // namespace TeskRaycast
