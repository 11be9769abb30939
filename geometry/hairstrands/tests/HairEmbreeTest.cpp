// The strands in the default ray server beside the same strands as Embree 3
// flat linear curves. Embree's ribbons are its own: round caps past the
// strand's ends and hit distances anywhere across the hair's thickness. Away
// from the ends, edges and joints both see the same hits, within the hair's
// width of each other (all but a few in a thousand). And the strands in the
// core's main ray server on Embree (EmbreeRayServer), beside the default one.
#include "geometry/hairstrands/tests/HairTestStrands.h"
#include "platform/renderer/EmbreeRayServer.h"
#include "platform/testing/EmbreeCurves.h"
#include "platform/testing/RecordingRaycaster.h"
#include "platform/testing/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace HairTest {
namespace {

EmbreeStrand asCurve(const StrandShape& s, float time) {
  EmbreeStrand c;
  for (int k = 0; k < s.count(); k++) {
    c.points.push_back(s.at(k, time).p);
    c.radii.push_back(s.radius(k, time));
  }
  return c;
}

// The squared length of segment k at the time.
double dot3(const StrandShape& s, int k, float time) {
  return (s.at(k + 1, time).p - s.at(k, time).p).lengthSqr();
}

TEST(HairEmbree, SameHitsAsEmbreeFlatCurves) {
  RTCDevice device = rtcNewDevice("threads=1");
  const std::vector<StrandShape> shapes{
      straightStrand(Vector(0, 0, 0), Vector(1, 0.5f, 0.2f), 9, 0.03f, 0.03f),
      straightStrand(Vector(0.2f, 0, 0), Vector(0.4f, 1, -0.3f), 6, 0.05f, 0.005f),
      moving(straightStrand(Vector(0, 0, 0), Vector(0, 0.2f, 1), 5, 0.02f, 0.04f), Vector(0.3f, 0.1f, 0), 0.2f, 0.5f,
             0.0f, 1.0f)};
  for (const StrandShape& shape : shapes) {
    SCOPED_TRACE(shape.count());
    HairScene scene({shape});
    scene.build();
    std::vector<EmbreeStrand> start{asCurve(shape, 0)}, end{asCurve(shape, 1)};
    EmbreeCurves curves(device, start, shape.moving() ? &end : nullptr);
    std::mt19937 rng(23);
    int compared = 0, hits = 0, differ = 0;
    for (int r = 0; r < 20000; r++) {
      const RayRecord ray = rayNear(rng, shape);
      // Only rays clearly inside or outside a segment's middle, crossing it
      // steeply, and clear of the strand's ends.
      bool clear = true;
      double maxRadius = 0;
      for (int k = 0; k + 1 < shape.count(); k++) {
        const SegmentView view = viewSegment(shape.at(k, ray.time), shape.at(k + 1, ray.time), ray);
        const double radius =
            shape.radius(k, ray.time) * (1 - view.along) + shape.radius(k + 1, ray.time) * view.along;
        maxRadius = std::max({maxRadius, double(shape.radius(k, ray.time)), double(shape.radius(k + 1, ray.time))});
        const bool end = (k == 0 && view.along < 0) || (k + 2 == shape.count() && view.along > 1);
        const double past = view.along < 0 ? -view.along : view.along - 1;
        if (end && past * std::sqrt(dot3(shape, k, ray.time)) < 2 * maxRadius) clear = false;
        if (view.sine < 0.3 || (view.along > -0.1 && view.along < 1.1 &&
                                (view.along < 0.05 || view.along > 0.95 || std::fabs(view.gap - radius) < 0.05 * radius)))
          clear = false;
      }
      if (!clear) continue;
      compared++;
      const RayHit ours = scene.trace(ray);
      const EmbreeScene::Hit theirs =
          curves.nearest(Vector(float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])),
                         Vector(ray.direction[0], ray.direction[1], ray.direction[2]), 0,
                         std::numeric_limits<float>::infinity(), ray.time);
      if ((ours.distance >= 0) != theirs.hit) {
        differ++;
        continue;
      }
      if (!theirs.hit) continue;
      hits++;
      if (std::fabs(ours.distance - theirs.distance) > 2.5 * maxRadius) differ++;
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(hits, 500);
    // Embree's joints and tapers are drawn its own way: a few rays in a
    // thousand may see them differently.
    EXPECT_LE(differ, compared / 500);
  }
  rtcReleaseDevice(device);
}

// The strands reach a server only through the ray-server protocol: the
// core's main ray server on Embree answers as the default one does.
TEST(HairEmbree, TheMainRayServerGivesTheDefaultServersHits) {
  // Straight strands: where a bent strand's ribbons overlap at a joint, which
  // of the two a tree finds first depends on its leaves.
  std::vector<StrandShape> shapes;
  for (int i = 0; i < 30; i++) {
    const Vector root(0.1f * float(i), 0, 0.05f * float(i % 3)), tip = root + Vector(0.3f, 1, 0.2f * float(i % 5));
    shapes.push_back(i % 2 ? moving(straightStrand(root, tip, 6, 0.02f, 0.01f), Vector(0, 0.3f, 0), 0.1f, 0.2f, 0, 1)
                           : straightStrand(root, tip, 6, 0.015f, 0.015f));
  }
  HairScene ours(shapes), main(shapes);
  ours.build();
  DynamicMemoryPolicy few;
  few.maxExpanded = 5;
  main.build(few, 1, std::make_unique<EmbreeRayServer>(1));
  std::mt19937 rng(12);
  int hits = 0, differ = 0;
  for (int r = 0; r < 2000; r++) {
    const RayRecord ray = rayNear(rng, shapes[rng() % shapes.size()]);
    const RayHit a = ours.trace(ray), b = main.trace(ray);
    hits += a.distance >= 0;
    if ((a.distance < 0) != (b.distance < 0) || (a.distance >= 0 && (a.distance != b.distance ||
                                                                      a.surfaceTag != b.surfaceTag)))
      differ++;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(hits, 200);
  EXPECT_GT(main.manager->getCollapses(), 0);
}

// The same strands apart, every segment made at once: the brute-force
// answer is every segment's own test (`all.testAll`).
struct EverySegment {
  TestHair hair;
  HairStrandList list;
  std::vector<GenericPrimitive*> strands;
  RecordingRaycaster all;

  explicit EverySegment(const std::vector<StrandShape>& shapes) {
    hair.shapes = shapes;
    hair.makeStrands(list, strands);
    for (GenericPrimitive* strand : strands) static_cast<StaticHairStrand*>(strand)->expand(0, &all);
  }
  ~EverySegment() {
    for (GenericPrimitive* strand : strands) static_cast<StaticHairStrand*>(strand)->collapse(0, &all);
    list.freeAll();
  }
};

// Enough strands that the core's server flattens their segments' records
// into new snapshots, under a budget that collapses strands while rays go
// on (snapshot records of collapsed strands passed over): every ray's hit
// is the nearest of every segment's own hits, with or without the budget.
TEST(HairEmbree, SegmentRecordsInSnapshotsGiveEverySegmentsOwnHitsOverCollapses) {
  // Straight strands, their sides across their axis: every hit lies in its
  // segment's box.
  std::vector<StrandShape> shapes;
  for (int i = 0; i < 200; i++) {
    const Vector root(0.05f * float(i % 20), 0.01f * float(i % 7), 0.05f * float(i / 20));
    shapes.push_back(straightStrand(root, root + Vector(0.1f * float(i % 3), 1, 0.05f * float(i % 4)), 6, 0.012f,
                                    0.006f));
  }
  EverySegment apart(shapes);
  DynamicMemoryPolicy unlimited, tight;
  tight.maxExpanded = 40;
  for (const DynamicMemoryPolicy* policy : {&unlimited, &tight}) {
    SCOPED_TRACE(policy == &tight ? "at most 40 strands expanded" : "no budget");
    HairScene main(shapes);
    main.build(*policy, 1, std::make_unique<EmbreeRayServer>(1));
    std::mt19937 rng(31);
    int hits = 0, wrong = 0;
    for (int r = 0; r < (TESK_TEST_SANITIZED ? 1500 : 5000); r++) {
      const RayRecord ray = rayNear(rng, shapes[rng() % shapes.size()]);
      const RayHit got = main.trace(ray);
      RayRecord brute = ray;
      const bool any = apart.all.testAll(brute);
      hits += any;
      // The same strand: its index among the shapes.
      if (got.distance != (any ? brute.hit.distance : -1) ||
          (any && got.surfaceTag - main.hair.firstId != brute.hit.surfaceTag - apart.hair.firstId))
        wrong++;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(hits, 500);
    const auto& server = static_cast<EmbreeRayServer&>(*main.server);
    ASSERT_NE(server.dynamicRaycaster(), nullptr);
    EXPECT_GT(server.dynamicRaycaster()->snapshotsMade(), 1);
    if (policy == &tight) EXPECT_GT(main.manager->getCollapses(), 0);
  }
}

// A ray running nearly along a bent segment meets the plane through it, the
// distance a ribbon hit reports, outside the segment's box: the core's
// server tests a strand's few segments where the ray's line, not its
// interval so far, meets their boxes, and so finds every hit that lies in
// its strand's box, as every segment's own test over the whole ray says.
// (A hit beyond even its strand's box is past what any walk over boxes
// sees: such rays are left out.)
TEST(HairEmbree, GrazingRaysFindTheNearestOfEverySegmentsOwnHits) {
  std::vector<StrandShape> shapes;
  for (int i = 0; i < 12; i++)
    shapes.push_back(bentStrand(Vector(0.04f * float(i % 4), 0.03f * float(i / 4), 0.01f * float(i)), 9, 0.05f,
                                14.0f + 2.0f * float(i % 3), 0.012f));
  HairScene main(shapes);
  main.build(DynamicMemoryPolicy(), 1, std::make_unique<EmbreeRayServer>(1));
  EverySegment apart(shapes);
  std::mt19937 rng(21);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int hits = 0, wrong = 0;
  for (int r = 0; r < (TESK_TEST_SANITIZED ? 1500 : 6000); r++) {
    // Back along a random segment's direction, a little off its axis and its line.
    const StrandShape& shape = shapes[rng() % shapes.size()];
    const int k = int(rng() % unsigned(shape.count() - 1));
    const Vector s = normalize(shape.points[size_t(k) + 1] - shape.points[size_t(k)]);
    const Vector off = Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    const Vector dir = normalize(s + off * 0.3f);
    const Vector target = shape.points[size_t(k)] + s * (0.05f * unit(rng)) + off * 0.03f;
    const Vector from = target - dir * 2.0f;
    const double origin[3] = {from.x, from.y, from.z};
    RayRecord ray;
    ray.setRay(origin, dir, 1e-6, 1e18);
    const RayHit got = main.trace(ray);
    RayRecord brute = ray;
    const bool any = apart.all.testAll(brute);
    const double expected = any ? brute.hit.distance : -1;
    hits += any;
    if (got.distance == expected) continue;
    if (!any) {
      wrong++;
      continue;
    }
    StaticBox box;
    static_cast<GenericPrimitive*>(brute.hit.primitive->owner)->getBBox(box);
    bool inStrandBox = true;
    for (int axis = 0; axis < 3; axis++) {
      const double at = ray.origin[axis] + expected * double(ray.direction[axis]);
      inStrandBox = inStrandBox && at >= box.pmin[axis] && at <= box.pmax[axis];
    }
    wrong += inStrandBox;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(hits, 500);
}

}  // namespace
}  // namespace HairTest
