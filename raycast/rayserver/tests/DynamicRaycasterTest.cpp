// The dynamic raycasters behind the default ray server, and the core's
// EmbreeRayServer's own one for static on-demand primitives: spheres and
// clusters of spheres that expand on demand, against a brute-force scan of
// the same spheres, under managers that never collapse, collapse, or
// interrupt a walk.
#include "framework/DynamicPrimitive.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/rayserver/tests/RayTestSupport.h"
#include "raycast/rayserver/tests/TestPrimitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <thread>

namespace TeskRaycast {
namespace {

struct Scene {
  std::vector<std::unique_ptr<TestSphere>> spheres;
  std::vector<std::unique_ptr<TestCluster>> clusters;
  SphereBruteForce brute;

  // Spheres and clusters in [0, 10]^3; speed 0 keeps everything still.
  void fill(int numSpheres, int numClusters, int perCluster, float speed, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < numSpheres; i++) {
      SphereSpec s{Vector(unit(rng), unit(rng), unit(rng)) * 10.0f, 0.1f + 0.3f * unit(rng),
                   Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f) * (2 * speed)};
      spheres.push_back(std::make_unique<TestSphere>(s));
      brute.add(s);
    }
    for (int i = 0; i < numClusters; i++) {
      clusters.push_back(std::make_unique<TestCluster>(seed * 131 + unsigned(i), perCluster,
                                                       Vector(unit(rng), unit(rng), unit(rng)) * 8.5f, 1.5f, 0.15f,
                                                       speed));
      for (const SphereSpec& s : clusters.back()->specs()) brute.add(s);
    }
  }
  void addTo(RayServerBase& server, bool moving) {
    for (auto& s : spheres)
      moving ? server.addMovingDynamicPrimitive(s.get(), nullptr, server.newId())
             : server.addStaticDynamicPrimitive(s.get(), nullptr, server.newId());
    for (auto& c : clusters)
      moving ? server.addMovingDynamicPrimitive(c.get(), nullptr, server.newId())
             : server.addStaticDynamicPrimitive(c.get(), nullptr, server.newId());
  }
};

RayRecord randomRay(std::mt19937& rng) {
  std::uniform_real_distribution<float> around(-5.0f, 15.0f), inside(0.0f, 10.0f), unit(0.0f, 1.0f);
  double o[3] = {around(rng), around(rng), around(rng)};
  Vector target(inside(rng), inside(rng), inside(rng));
  Vector dir = normalize(target - Vector(float(o[0]), float(o[1]), float(o[2])));
  RayRecord ray;
  ray.setRay(o, dir, 1e-6, 1e18);
  ray.time = unit(rng);
  return ray;
}

struct FirstHit : IntersectCallback {
  double distance = -1;
  int hit(RayRecord& ray, int result, int) override {
    distance = result ? ray.hit.distance : -1;
    return 0;
  }
};

bool sameHit(double a, double b) {
  if (a < 0 || b < 0) return a == b;
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a));
}

// Rays [first, first + n) of a seeded stream; the number that disagree,
// each ray asked for its nearest hit and, as a shadow ray, for any hit.
int mismatches(RayServerBase& server, const Scene& scene, int threadIndex, unsigned seed, int n) {
  std::mt19937 rng(seed);
  int bad = 0;
  for (int i = 0; i < n; i++) {
    RayRecord ray = randomRay(rng);
    RayRecord shadow = ray;
    const double expected = scene.brute.nearest(ray);
    FirstHit cb;
    server.intersect(ray, threadIndex, &cb, 0.0);
    if (!sameHit(cb.distance, expected)) bad++;
    if ((server.anyHit(shadow, threadIndex) > 0) != (expected >= 0)) bad++;
  }
  return bad;
}

struct Case {
  const char* name;
  bool moving;
  DynamicMemoryPolicy policy;
  bool embree = false;  // the core's EmbreeRayServer, else the default server
};

std::unique_ptr<RayServerBase> makeServer(bool embree) {
  if (embree) return std::make_unique<EmbreeRayServer>(1);
  return std::make_unique<DefaultRayServer>();
}

// The EmbreeRayServer's raycaster of static on-demand primitives.
const EmbreeDynamicRaycaster* embreeRaycaster(RayServerBase& server) {
  auto* embree = dynamic_cast<EmbreeRayServer*>(&server);
  return embree ? embree->dynamicRaycaster() : nullptr;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DynamicRaycasterMatch : public ::testing::TestWithParam<Case> {};

TEST_P(DynamicRaycasterMatch, MatchesBruteForce) {
  const Case& c = GetParam();
  Scene scene;
  scene.fill(60, 12, 40, c.moving ? 0.6f : 0.0f, 7);
  DynamicMemoryManager manager(c.policy);
  std::unique_ptr<RayServerBase> made = makeServer(c.embree);
  RayServerBase& server = *made;
  scene.addTo(server, c.moving);
  server.build(1, &manager, nullptr, nullptr);

  EXPECT_EQ(mismatches(server, scene, 0, 11, slowBuild ? 400 : 2000), 0);
  EXPECT_GT(manager.getExpansions(), 0);
  if (c.embree && c.policy.maxExpanded < 0 && c.policy.maxBytes < 0) {
    // Kept expanded, the clusters' spheres went into the frame's scene.
    const EmbreeDynamicRaycaster* raycaster = embreeRaycaster(server);
    ASSERT_NE(raycaster, nullptr);
    EXPECT_GT(raycaster->snapshotsMade(), 1);
  }
  if (c.policy.maxExpanded >= 0) {
    EXPECT_GT(manager.getCollapses(), 0);
    EXPECT_LE(manager.getExpandedCount(), c.policy.maxExpanded);
  }
  if (c.policy.throwAtTouch > 0) {
    EXPECT_TRUE(manager.hasThrown());
  }
  // Everything collapsed between two queries (the core's raycaster had
  // flattened the clusters' spheres into its frame scene): the next rays
  // expand them again and see the same spheres.
  const int64_t expansions = manager.getExpansions();
  manager.collapseAll();
  EXPECT_EQ(manager.getExpandedCount(), 0);
  // The very first query after the collapse, straight at a cluster's sphere.
  if (!c.moving && !scene.clusters.empty()) {
    const Vector centre = scene.clusters[0]->specs()[0].center;
    const double origin[3] = {centre.x, centre.y, centre.z + 100.0};
    RayRecord ray;
    ray.setRay(origin, Vector(0, 0, -1), 1e-6, 1e18);
    const double expected = scene.brute.nearest(ray);
    FirstHit cb;
    server.intersect(ray, 0, &cb, 0.0);
    EXPECT_TRUE(sameHit(cb.distance, expected)) << cb.distance << " against " << expected;
  }
  EXPECT_EQ(mismatches(server, scene, 0, 12, slowBuild ? 200 : 1000), 0);
  EXPECT_GT(manager.getExpansions(), expansions);
  server.freeMem();
  server.clear();
}

INSTANTIATE_TEST_SUITE_P(Policies, DynamicRaycasterMatch,
                         ::testing::Values(Case{"StaticNeverCollapse", false, {-1, 0}},
                                           Case{"StaticCollapseAfter3", false, {3, 0}},
                                           Case{"StaticThrowOnce", false, {-1, 200}},
                                           Case{"StaticCollapseAndThrow", false, {2, 500}},
                                           Case{"MovingNeverCollapse", true, {-1, 0}},
                                           Case{"MovingCollapseAfter3", true, {3, 0}},
                                           Case{"MovingCollapseAndThrow", true, {2, 500}},
                                           Case{"EmbreeNeverCollapse", false, {-1, 0}, true},
                                           Case{"EmbreeKeepEverything", false, {-1, -1}, true},
                                           Case{"EmbreeCollapseAfter3", false, {3, 0}, true},
                                           Case{"EmbreeThrowOnce", false, {-1, 200}, true},
                                           Case{"EmbreeCollapseAndThrow", false, {2, 500}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Walks a tree: nodes, entries, and whether any entry belongs to a cluster's
// child, or any node is left with neither entries nor children.
template <class Box>
void walk(const typename NDTree::Tree<Box>::Node* node, int& nodes, int& entries, int& childEntries, int& emptyNodes) {
  if (!node) return;
  nodes++;
  if (!node->head && !node->left && !node->right) emptyNodes++;
  for (auto* e = node->head; e; e = e->next) {
    entries++;
    if (dynamic_cast<TestCluster*>(e->primitive->owner)) childEntries++;
  }
  walk<Box>(node->left, nodes, entries, childEntries, emptyNodes);
  walk<Box>(node->right, nodes, entries, childEntries, emptyNodes);
}

TEST(DynamicRaycaster, CollapsingGivesBackWhatExpandingTook) {
  Scene scene;
  scene.fill(0, 10, 50, 0.0f, 3);
  DynamicMemoryManager manager;
  DefaultRayServer server;
  scene.addTo(server, false);
  server.build(1, &manager, nullptr, nullptr);
  auto& tree = server.getStaticRaycaster();
  const int64_t built = tree.getMemUsage();

  for (int round = 0; round < 2; round++) {
    EXPECT_EQ(mismatches(server, scene, 0, 5 + round, 300), 0);
    EXPECT_GT(TestCluster::liveChildren(), 0);
    EXPECT_GT(tree.getMemUsage(), built);
    EXPECT_GT(tree.getGeneratedCount(), 0);
    manager.collapseAll();

    EXPECT_EQ(TestCluster::liveChildren(), 0);
    EXPECT_EQ(manager.getExpandedCount(), 0);
    EXPECT_EQ(manager.getExpandedBytes(), 0);
    int nodes = 0, entries = 0, childEntries = 0, emptyNodes = 0;
    walk<StaticBox>(tree.getRoot(), nodes, entries, childEntries, emptyNodes);
    EXPECT_EQ(childEntries, 0);
    EXPECT_EQ(emptyNodes, 0);
    // What is left is the clusters' own pieces and the nodes that hold them.
    EXPECT_EQ(tree.getMemUsage(), int64_t(sizeof(tree)) + nodes * int64_t(sizeof(NDTree::Tree<StaticBox>::Node)) +
                                      entries * int64_t(sizeof(NDTree::Tree<StaticBox>::Entry)));
    EXPECT_EQ(manager.getReportedBytes(), tree.getMemUsage());
  }
}

// The end of a frame collapses what the frame expanded; building again
// (the same primitives, the same manager) expands them anew.
TEST(DynamicRaycaster, EachBuildStartsUnexpanded) {
  Scene scene;
  scene.fill(10, 6, 30, 0.0f, 8);
  DynamicMemoryManager manager;
  DefaultRayServer server;
  scene.addTo(server, false);
  for (int frame = 0; frame < 2; frame++) {
    server.build(1, &manager, nullptr, nullptr);
    EXPECT_EQ(mismatches(server, scene, 0, 30 + unsigned(frame), 300), 0) << "frame " << frame;
    EXPECT_GT(TestCluster::liveChildren(), 0);
    server.freeMem();
    EXPECT_EQ(TestCluster::liveChildren(), 0);
    EXPECT_EQ(manager.getExpandedCount(), 0);
    EXPECT_EQ(manager.getTrackedCount(), 0);
  }
}

TEST(DynamicRaycaster, EmptyTreeLeavesTheRayAlone) {
  DynamicMemoryManager manager;
  NDTree::Tree<StaticBox> tree;
  tree.init(1, &manager, nullptr);
  std::mt19937 rng(1);
  RayRecord ray = randomRay(rng);
  int marker;
  ray.releasePtr = &marker;
  EXPECT_EQ(tree.intersect(0, ray), 0);
  EXPECT_EQ(ray.releasePtr, &marker);
  tree.removeChildren(0, nullptr);
  EXPECT_EQ(manager.getReportedBytes(), 0);
}

TEST(DynamicRaycaster, PiecesOutsideTheirOwnerOrEmptyAreNotStored) {
  DynamicMemoryManager manager;
  NDTree::Tree<StaticBox> tree;
  tree.init(1, &manager, nullptr);
  TestCluster owner(1, 3, Vector(0, 0, 0), 1.0f, 0.1f, 0.0f);
  TestSphere outside(SphereSpec{Vector(5, 5, 5), 0.5f, Vector(0, 0, 0)});
  tree.insertPrimitive(0, &outside, &owner, 1);
  EXPECT_EQ(tree.getRoot(), nullptr);
  TestSphere empty(SphereSpec{Vector(1, 1, 1), -1.0f, Vector(0, 0, 0)});
  tree.insertPrimitive(0, &empty, nullptr, 2);
  EXPECT_EQ(tree.getRoot(), nullptr);
  TestSphere inside(SphereSpec{Vector(0.5f, 0.5f, 0.5f), 0.1f, Vector(0, 0, 0)});
  tree.insertPrimitive(0, &inside, &owner, 3);
  ASSERT_NE(tree.getRoot(), nullptr);
  EXPECT_TRUE(tree.getRoot()->isLeaf());
  EXPECT_EQ(inside.owner, &owner);
  EXPECT_EQ(inside.id, 3);
}

TEST(MovingRaycaster, RaysOutsideAPrimitivesIntervalSkipIt) {
  // A sphere whose time interval is a single instant is not stored.
  struct InstantSphere : TestSphere {
    using TestSphere::TestSphere;
    void getBBox(MovingBox& box) const override {
      TestSphere::getBBox(box);
      box.t1 = box.t0;
    }
  };
  DynamicMemoryManager manager;
  NDTree::Tree<MovingBox> tree;
  tree.init(1, &manager, nullptr);
  InstantSphere instant(SphereSpec{Vector(0, 0, 0), 1.0f, Vector(0, 0, 0)});
  tree.insertPrimitive(0, &instant, nullptr, 1);
  EXPECT_EQ(tree.getRoot(), nullptr);
}

struct HitPrimitive : IntersectCallback {
  GenericPrimitive* primitive = nullptr;
  int hit(RayRecord& ray, int result, int) override {
    primitive = result ? ray.hit.primitive : nullptr;
    return 0;
  }
};

// A ray from far along -z through the centre of sphere `i` of `cluster`.
RayRecord rayAt(const TestCluster& cluster, size_t i) {
  const Vector c = cluster.specs()[i].center;
  RayRecord ray;
  const double origin[3] = {c.x, c.y, c.z + 100.0};
  ray.setRay(origin, Vector(0, 0, -1), 1e-6, 1e18);
  return ray;
}

// Under a manager that keeps nothing expanded, a hit's sphere is gone when
// its query ends, unless the thread's shading hold is open: then it stays,
// while another thread's queries expand and collapse the other clusters,
// until the hold closes. ASan sees a read of a collapsed sphere.
TEST(DynamicRaycaster, AShadingHoldKeepsItsHitsExpandedUntilItCloses) {
  for (bool embree : {false, true}) {
    for (bool hold : {false, true}) {
      SCOPED_TRACE(std::string(embree ? "EmbreeRayServer, " : "default server, ") + (hold ? "hold open" : "no hold"));
      Scene scene;
      scene.fill(0, 6, 40, 0.0f, 5);
      DynamicMemoryManager manager(DynamicMemoryPolicy{0, -1});
      manager.prepareHolds(2);
      std::unique_ptr<RayServerBase> made = makeServer(embree);
      RayServerBase& server = *made;
      scene.addTo(server, false);
      server.build(2, &manager, nullptr, nullptr);
      if (hold) manager.openHold(0);
      HitPrimitive cb;
      RayRecord ray = rayAt(*scene.clusters[0], 0);
      server.intersect(ray, 0, &cb, 0.0);
      ASSERT_NE(cb.primitive, nullptr);
      if (!hold) {
        EXPECT_EQ(TestCluster::liveChildren(), 0);
        server.freeMem();
        continue;
      }
      EXPECT_EQ(manager.isExpanded(scene.clusters[0].get()), 1);
      // The other thread's rays at the other clusters: each of its queries ends
      // with a collapse of whatever is not held.
      std::atomic<bool> done{false};
      std::thread other([&] {
        for (int i = 0; i < 200; i++) {
          HitPrimitive hit;
          RayRecord r = rayAt(*scene.clusters[1 + size_t(i) % 5], size_t(i) % 40);
          server.intersect(r, 1, &hit, 0.0);
        }
        done = true;
      });
      // The hit's shading, reading its sphere all the while.
      const volatile float* read = &static_cast<TestSphere*>(cb.primitive)->spec.radius;
      float radius = 0;
      while (!done) radius = std::max(radius, float(*read));
      other.join();
      EXPECT_GT(radius, 0);
      EXPECT_GT(manager.getCollapses(), 0);
      EXPECT_EQ(manager.isExpanded(scene.clusters[0].get()), 1);
      manager.closeHold(0);
      HitPrimitive next;
      RayRecord again = rayAt(*scene.clusters[1], 0);
      server.intersect(again, 0, &next, 0.0);  // the next query's end collapses it
      EXPECT_EQ(manager.isExpanded(scene.clusters[0].get()), 0);
      server.freeMem();
    }
  }
}

// An expansion past 2 GB (some 3 million cage faces of a smoothed mesh) is
// booked at its size from the primitive to the manager: the books neither
// wrap negative nor saturate, and close at 0.
class HugeExpansion : public DynamicPrimitive<StaticBox> {
public:
  static constexpr int64_t bytes = int64_t(3) << 30;
  HugeExpansion() { expansionLink = &link; }
  int getRecordSize() const override { return int(sizeof(HugeExpansion)); }
  void getBBox(StaticBox& box) const override { box = StaticBox(Vector(0, 0, 0), Vector(1, 1, 1)); }
  int isSplittable() override { return 0; }
  void split(int, float, StaticBox& left, StaticBox& right) override { left = right = StaticBox(); }
  int64_t expandChildren(Raycaster*, int) override { return bytes; }
  int64_t collapseChildren(Raycaster*, int) override { return bytes; }

private:
  PrimitiveExpansionLink link{this};
};

TEST(DynamicRaycaster, AnExpansionPastTwoGigabytesIsBookedAtItsSize) {
  HugeExpansion huge;
  DynamicMemoryManager manager;
  manager.trackPrimitive(0, &huge, nullptr);
  manager.acquirePrimitive(0, &huge);
  EXPECT_EQ(manager.getExpandedBytes(), HugeExpansion::bytes);
  EXPECT_EQ(manager.getPeakBytes(), HugeExpansion::bytes);
  manager.releasePrimitive(0, &huge, 0);
  manager.collapseAll();
  EXPECT_EQ(manager.getCollapses(), 1);
  EXPECT_EQ(manager.getBytesLeft(), 0);
}

// A found owner's pin (on the thread's own slot, or under the manager's
// lock for a thread past the slots) keeps it through a collapse until it is
// given back; a pin never given back goes with its raycaster's primitives at
// the frame's end, so that a primitive tracked anew at the same address
// collapses in the next frame.
TEST(DynamicRaycaster, AFoundOwnersPinHoldsItUntilGivenBack) {
  for (int thread : {0, 5, 1000}) {
    SCOPED_TRACE("thread " + std::to_string(thread));
    HugeExpansion owner;
    DynamicMemoryManager manager;
    manager.trackPrimitive(0, &owner, nullptr);
    manager.acquirePrimitive(thread, &owner);
    manager.releasePrimitive(thread, &owner, 0);
    manager.enterThread(thread);
    manager.pinFoundOwner(thread, &owner);
    manager.leaveThread(thread);
    manager.collapseAll();
    EXPECT_EQ(manager.isExpanded(&owner), 1);
    manager.releasePrimitive(thread, &owner, 0);
    manager.collapseAll();
    EXPECT_EQ(manager.isExpanded(&owner), 0);

    manager.acquirePrimitive(thread, &owner);
    manager.releasePrimitive(thread, &owner, 0);
    manager.pinFoundOwner(thread, &owner);
    manager.forgetRaycaster(0, nullptr);
    manager.trackPrimitive(0, &owner, nullptr);
    manager.acquirePrimitive(thread, &owner);
    manager.releasePrimitive(thread, &owner, 0);
    manager.collapseAll();
    EXPECT_EQ(manager.isExpanded(&owner), 0);
  }
}

// Eight threads trace at once while clusters expand and collapse (on the
// core's server also while everything stays expanded: new frame scenes are
// made and replaced under the other threads' rays).
TEST(DynamicRaycasterThreads, EightThreadsAgreeWithBruteForce) {
  const struct {
    const char* name;
    bool embree;
    DynamicMemoryPolicy policy;
  } cases[] = {{"default server, four expanded", false, {4, 0}},
               {"EmbreeRayServer, four expanded", true, {4, 0}},
               {"EmbreeRayServer, everything expanded", true, {-1, -1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool embree = c.embree;
    Scene still, moving;
    still.fill(30, 10, 30, 0.0f, 21);
    moving.fill(30, 10, 30, 0.5f, 22);
    Scene all;
    for (const auto* s : {&still, &moving})
      for (const TestSphere& t : s->brute.spheres) all.brute.add(t.spec);
    DynamicMemoryManager manager(c.policy);
    std::unique_ptr<RayServerBase> made = makeServer(embree);
    RayServerBase& server = *made;
    still.addTo(server, false);
    moving.addTo(server, true);
    constexpr int numThreads = 8;
    server.build(numThreads, &manager, nullptr, nullptr);
    std::vector<int> bad(numThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; t++)
      threads.emplace_back([&, t] { bad[size_t(t)] = mismatches(server, all, t, 100 + unsigned(t), slowBuild ? 150 : 600); });
    for (auto& th : threads) th.join();
    for (int t = 0; t < numThreads; t++) EXPECT_EQ(bad[size_t(t)], 0) << "thread " << t;
    if (c.policy.maxExpanded >= 0) {
      EXPECT_GT(manager.getCollapses(), 0);
      EXPECT_LE(manager.getExpandedCount(), c.policy.maxExpanded);
    } else if (embree) {
      EXPECT_GT(embreeRaycaster(server)->snapshotsMade(), 1);
    }
    server.freeMem();
  }
}

}  // namespace
}  // namespace TeskRaycast
