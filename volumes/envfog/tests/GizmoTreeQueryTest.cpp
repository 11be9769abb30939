// The gizmo tree's queries against independent answers: rays against
// Embree's rtcIntersect1 and a double-precision brute-force scan, points
// against Embree's rtcPointQuery and a brute-force nearest point, on the
// Stanford bunny and on a random soup; the query rules case by case; eight
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/RandomSoup.h"
#include "platform/testing/TestData.h"
#include "volumes/envfog/tests/GizmoTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace TeskEnvFog::Testing {
namespace {

struct Mesh {
  std::string name;
  ObjMesh mesh;
  std::vector<SimpleStaticTriangle> tris;
  std::unique_ptr<GizmoTree> tree;
};

Mesh makeMesh(const std::string& name, ObjMesh m, int stacks = 8) {
  Mesh out{name, std::move(m), {}, nullptr};
  out.tris = trianglesOf(out.mesh);
  out.tree = buildTree(out.tris, stacks);
  return out;
}

class GizmoTreeQueries : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    device = rtcNewDevice(nullptr);
    meshes = new std::vector<Mesh>;
    meshes->push_back(makeMesh("soup", TUtils::randomSoup(20000, 11)));
    if (!teskTestDataAvailable()) return;
    ObjMesh bunny;
    std::string error;
    if (TUtils::readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", bunny, error))
      meshes->push_back(makeMesh("bunny", std::move(bunny)));
    else
      bunnyError = new std::string(error);
  }
  static void TearDownTestSuite() {
    delete meshes;
    delete bunnyError;
    rtcReleaseDevice(device);
  }
  // The soup runs either way; without the bunny the test then skips (fails under CI).
  void TearDown() override {
    if (bunnyError) ADD_FAILURE() << *bunnyError;
    if (meshes->size() < 2) TESK_REQUIRE_TEST_DATA();
  }
  static RTCDevice device;
  static std::vector<Mesh>* meshes;
  static std::string* bunnyError;
};
RTCDevice GizmoTreeQueries::device = nullptr;
std::vector<Mesh>* GizmoTreeQueries::meshes = nullptr;
std::string* GizmoTreeQueries::bunnyError = nullptr;

TEST_F(GizmoTreeQueries, RaysAgreeWithEmbreeAndTheBruteForceScan) {
  for (const Mesh& m : *meshes) {
    SCOPED_TRACE(m.name);
    TUtils::EmbreeScene embree(device, m.mesh.vertices, m.mesh.faces, RTC_BUILD_QUALITY_HIGH);
    const auto rays = randomRays(m.tree->getRootBox(), queriesPerMesh, 5);
    const RayScan scan(m.tris);
    int hits = 0, settled = 0;
    for (size_t i = 0; i < rays.size(); i++) {
      const TestRay& r = rays[i];
      const RayAnswer tree = traceTree(*m.tree, queryRay(r.o, r.d));
      const auto e = embree.nearest(Vector(float(r.o[0]), float(r.o[1]), float(r.o[2])), r.d, 0);
      hits += tree.hit;
      const bool same = tree.hit == e.hit && (!e.hit || (tree.id == int(e.face) + 1 &&
                                                         std::fabs(tree.t - e.distance) <= 1e-4 * e.distance + 1e-6));
      // Where Embree's single-precision answer differs (grazing hits, rounding
      // of the origin), the double-precision scan decides; a sample of the
      // other rays is scanned as well.
      if (same && i % (rays.size() / (bruteForceSamples / 10)) != 0) continue;
      const RayAnswer brute = scan.nearest(r.o, r.d);
      settled += !same;
      ASSERT_EQ(tree.hit, brute.hit) << "ray " << i;
      if (!brute.hit) continue;
      // The two double-precision forms of one distance differ by rounding alone.
      EXPECT_NEAR(tree.t, brute.t, 1e-7 * brute.t + 1e-9) << "ray " << i;
    }
    EXPECT_GT(hits, int(rays.size()) / 4);
    EXPECT_LT(settled, int(rays.size()) / 100) << "rays where Embree disagreed";
  }
}

TEST_F(GizmoTreeQueries, NearestPointsAgreeWithEmbreeAndTheBruteForce) {
  for (const Mesh& m : *meshes) {
    SCOPED_TRACE(m.name);
    TUtils::EmbreeScene embree(device, m.mesh.vertices, m.mesh.faces, RTC_BUILD_QUALITY_HIGH);
    StaticBox around = m.tree->getRootBox();
    const float size = around.size().length();
    around.expand(0.1f * size);
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0, 1);
    const float radius = 0.05f * size;
    const Vector extent = around.size();
    int found = 0;
    for (int i = 0; i < pointsPerMesh; i++) {
      const Vector p = around.pmin + Vector(u(rng) * extent.x, u(rng) * extent.y, u(rng) * extent.z);
      const GizmoTree::Query q = nearestOf(*m.tree, p, radius);
      const auto e = embree.nearestPoint(p, radius);
      const bool check = i % (pointsPerMesh / bruteForcePoints) == 0;
      const PointAnswer brute = check ? bruteForcePoint(m.tris, p, radius) : PointAnswer{e.found, e.distanceSqr};
      for (const PointAnswer& ref : {PointAnswer{e.found, e.distanceSqr}, brute}) {
        const double d = ref.distanceSqr;
        // Each accepted candidate lets the next one in within its own
        // tolerance (a power of two near d/512), so the answer may lie a few
        // tolerances beyond the nearest point, and beyond the radius.
        if (q.found == 1 && !ref.found) {
          EXPECT_LE(q.bestSqr, radius * radius + 4 * nearestTolerance(radius * radius, -9)) << "point " << i;
          continue;
        }
        ASSERT_EQ(q.found == 1, ref.found) << "point " << i;
        if (!ref.found) {
          EXPECT_EQ(q.nearestTriangle, nullptr);
          continue;
        }
        const double tol = 4 * nearestTolerance(float(d), -9) + 1e-6 * size * size;
        EXPECT_NEAR(q.bestSqr, d, tol) << "point " << i;
      }
      found += q.found == 1;
    }
    EXPECT_GT(found, pointsPerMesh / 10);
  }
}

// Rays against a single triangle and a unit cube, each rule of the query on its own.
TEST(GizmoTreeRayRules, TheQueryFollowsItsRules) {
  const auto cube = trianglesOf(cubeMesh());
  auto cubeTree = buildTree(cube);
  const auto tri = triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), 7);
  auto triTree = buildTree({tri});
  const Vector down(0, 0, -1), up(0, 0, 1);
  struct Case {
    const char* name;
    const GizmoTree* tree;
    Vector origin, dir;
    double limit;
    int skip;
    double floor;
    bool hit;
    double t;
  };
  const Case cases[] = {
      {"front side", triTree.get(), Vector(0.2f, 0.2f, 1), down, 1e20, 0, 0, true, 1},
      {"back side", triTree.get(), Vector(0.2f, 0.2f, -1), up, 1e20, 0, 0, true, 1},
      {"through an edge", triTree.get(), Vector(0.5f, 0, 2), down, 1e20, 0, 0, true, 2},
      {"through a vertex", triTree.get(), Vector(0, 0, 3), down, 1e20, 0, 0, true, 3},
      {"just outside the hypotenuse", triTree.get(), Vector(0.5f, 0.5001f, 1), down, 1e20, 0, 0, false, 0},
      {"parallel in the plane", triTree.get(), Vector(-1, 0.2f, 0), Vector(1, 0, 0), 1e20, 0, 0, false, 0},
      {"beyond the limit", triTree.get(), Vector(0.2f, 0.2f, 1), down, 0.999, 0, 0, false, 0},
      {"at the limit", triTree.get(), Vector(0.2f, 0.2f, 1), down, 1, 0, 0, true, 1},
      {"skipped", triTree.get(), Vector(0.2f, 0.2f, 1), down, 1e20, 7, 0, false, 0},
      {"below the floor", triTree.get(), Vector(0.2f, 0.2f, 1), down, 1e20, 0, 1.5, false, 0},
      {"cube from outside", cubeTree.get(), Vector(0.3f, 0.4f, 3), down, 1e20, 0, 0, true, 2},
      {"cube from inside", cubeTree.get(), Vector(0.3f, 0.4f, 0.5f), down, 1e20, 0, 0, true, 0.5},
      {"cube beyond the first face", cubeTree.get(), Vector(0.3f, 0.4f, 3), down, 1e20, 0, 2.5, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double o[3] = {c.origin.x, c.origin.y, c.origin.z};
    GizmoTree::Ray r = queryRay(o, c.dir);
    r.limit = c.limit;
    r.skipId = c.skip;
    r.floor = r.nearDistance = c.floor;
    const RayAnswer a = traceTree(*c.tree, r);
    EXPECT_EQ(a.hit, c.hit);
    if (c.hit) EXPECT_NEAR(a.t, c.t, 1e-6);
  }
}

TEST(GizmoTreeRayRules, TheSkipIdentifierGivesTheNextCrossing) {
  const auto cube = trianglesOf(cubeMesh());
  auto tree = buildTree(cube);
  const double o[3] = {-1, 0.3, 0.6};
  const Vector d(1, 0, 0);
  GizmoTree::Ray r = queryRay(o, d);
  RayAnswer first = traceTree(*tree, r);
  ASSERT_TRUE(first.hit);
  EXPECT_NEAR(first.t, 1, 1e-9);
  r.nearDistance = r.floor = first.t;
  r.skipId = first.id;
  RayAnswer second = traceTree(*tree, r);
  ASSERT_TRUE(second.hit);
  EXPECT_NEAR(second.t, 2, 1e-9);
  const RayAnswer brute = RayScan(cube).nearest(o, d, first.t + 1e-9, first.id);
  EXPECT_EQ(second.id, brute.id);
}

// Nearest points on one triangle and on two sharing an edge.
TEST(GizmoTreeNearestRules, NearestPointsAndTheSharedEdgeRule) {
  const auto tri = triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0), 1);
  auto single = buildTree({tri});
  struct PointCase {
    const char* name;
    Vector p;
    Vector nearest;
  };
  const PointCase points[] = {
      {"above the face", Vector(0.25f, 0.25f, 0.5f), Vector(0.25f, 0.25f, 0)},
      {"beyond a corner", Vector(1.5f, -0.5f, 0.1f), Vector(1, 0, 0)},
      {"beside an edge", Vector(0.5f, -0.3f, 0.2f), Vector(0.5f, 0, 0)},
      {"beside the hypotenuse", Vector(0.75f, 0.75f, 0), Vector(0.5f, 0.5f, 0)},
  };
  for (const PointCase& c : points) {
    SCOPED_TRACE(c.name);
    const GizmoTree::Query q = nearestOf(*single, c.p, 2);
    ASSERT_EQ(q.found, 1);
    EXPECT_NEAR((q.nearestPoint - c.nearest).length(), 0, 1e-6f);
    EXPECT_NEAR(q.bestSqr, (c.p - c.nearest).lengthSqr(), 1e-6f);
  }
  EXPECT_EQ(nearestOf(*single, Vector(0.2f, 0.2f, 3), 2).found, -1) << "nothing within the radius";
  // A small triangle (its projection's determinant 2.5e-7) still has a face:
  // only a sliver's (determinant below 1e-6 of its squared edges) is skipped.
  const float k = 5e-4f;
  auto small = buildTree({triangle(Vector(0, 0, 0), Vector(k, 0, 0), Vector(0, k, 0), 1)});
  const GizmoTree::Query above = nearestOf(*small, Vector(0.25f * k, 0.25f * k, k), 1);
  EXPECT_NEAR((above.nearestPoint - Vector(0.25f * k, 0.25f * k, 0)).length(), 0, 1e-9f);
  auto sliver = buildTree({triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0.5f, 1e-7f, 0), 1)});
  const GizmoTree::Query overSliver = nearestOf(*sliver, Vector(0.5f, 0.5e-7f, 1), 2);
  EXPECT_EQ(overSliver.found, 1) << "its edges are still tested";
  EXPECT_NEAR(overSliver.nearestPoint.y, 0, 1e-9f) << "the edge point, not the face's";

  // Two triangles sharing the edge (0,0,0)-(1,0,0) on the y <= 0 side: a
  // flat, b rising to z = 1. Both lie in the tree's first leaf, b tested
  // first; a point beside the edge is equally near to both. a replaces b
  // only when it lies on the point's side of b's plane.
  const auto a = triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0.5f, -1, 0), 1);
  const auto b = triangle(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0.5f, -1, 1), 2);
  auto book = buildTree({a, b});
  struct EdgeCase {
    const char* name;
    Vector p;
    int nearestId;
    float bestSqr;
  };
  const EdgeCase edges[] = {
      {"a lies across b's plane from the point: b stays", Vector(0.5f, 0.5f, 0.5f), 2, 0.5f},
      {"a lies on the point's side of b's plane: a replaces b", Vector(0.5f, 0.5f, -0.8f), 1, 0.89f},
  };
  for (const EdgeCase& c : edges) {
    SCOPED_TRACE(c.name);
    const GizmoTree::Query q = nearestOf(*book, c.p, 2);
    ASSERT_EQ(q.found, 1);
    ASSERT_NE(q.nearestTriangle, nullptr);
    EXPECT_EQ(q.nearestTriangle->id, c.nearestId);
    EXPECT_NEAR(q.bestSqr, c.bestSqr, 1e-6f);
    EXPECT_NEAR((q.nearestPoint - Vector(0.5f, 0, 0)).length(), 0, 1e-6f);
  }
}

// Faces above the point at heights rising by less than one tolerance each:
// every one ties with the one before, but the search must not walk up the
// chain; it ends within one tolerance of the nearest, whatever order the
// faces come in and whichever tolerance the search uses.
TEST(GizmoTreeNearestRules, AChainOfNearTiesStaysAtTheNearest) {
  for (int exponent : {NearestQuery<SimpleStaticTriangle>::defaultToleranceExponent, -19})
    for (bool rising : {true, false}) {
      SCOPED_TRACE(testing::Message() << "exponent " << exponent << (rising ? ", rising" : ", falling"));
      const float tol = nearestTolerance(1.0f, exponent);  // at a squared distance of about 1
      std::vector<SimpleStaticTriangle> tris;
      const int n = 16;
      for (int k = 0; k < n; k++) {
        const int step = rising ? k : n - 1 - k;
        const float h = 1.0f + 0.2f * tol * float(step);  // squared: about 1 + 0.4 tol per step
        tris.push_back(triangle(Vector(-1, -1, h), Vector(1, -1, h), Vector(0, 1, h), k + 1));
      }
      auto tree = buildTree(tris);
      GizmoTree::Query q;
      q.start(Vector(0, 0, 0), 4, tree->getRootBox(), exponent);
      ASSERT_EQ(tree->traverseNode(tree->getRoot(), q), 1);
      EXPECT_LE(q.bestSqr, 1.0f + tol) << "the best went up the chain";
      EXPECT_GE(q.bestSqr, 1.0f);
    }
}

}  // namespace
}  // namespace TeskEnvFog::Testing
