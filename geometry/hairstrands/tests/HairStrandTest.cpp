// The strands as on-demand primitives: their boxes and splits against
// points sampled on their ribbons, identifiers kept over collapse and
// expansion, the same hits under a manager that collapses at once and from
// eight threads, and strands with too few or broken vertices.
#include "geometry/hairstrands/tests/HairTestStrands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

namespace HairTest {
namespace {

// A point of the hull of a segment's eight corners, with its velocity:
// the same convex combination of base corners and of velocity corners.
struct HullPoint {
  Vector p, v;
};

// Segment k runs between vertices k and k + 1, so both must exist in the shape. Bit 2 of c picks
// the vertex, bit 0 the sign of side1 and bit 1 the sign of side2: c = 6 is vertex k + 1 with sa =
// 1 and sb = -1. Dividing by the sum makes the weights add up to one, which keeps the point in the
// hull.
HullPoint hullPoint(std::mt19937& rng, const StrandShape& s, int k) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  float w[8], sum = 0;
  for (float& x : w) sum += x = unit(rng) * unit(rng) * unit(rng);  // favour the corners
  HullPoint h;
  for (int c = 0; c < 8; c++) {
    const int vertex = k + c / 4;
    const float sa = (c & 1) ? -1.0f : 1.0f, sb = (c & 2) ? -1.0f : 1.0f;
    const float f = w[c] / sum;
    h.p += (s.points[size_t(vertex)] + s.side1[size_t(vertex)] * sa + s.side2[size_t(vertex)] * sb) * f;
    if (s.moving())
      h.v += (s.pointVelocities[size_t(vertex)] + s.side1Velocities[size_t(vertex)] * sa +
              s.side2Velocities[size_t(vertex)] * sb) *
             f;
  }
  return h;
}

// Grows a copy of the box, so the caller's box stays as it was; the slack absorbs float rounding
// in the sampled points.
bool inside(const StaticBox& box, const Vector& p, float slack) {
  StaticBox b = box;
  b.expand(slack);
  return b.contains(p);
}
// Position and velocity must both fit. The time range of the box is not looked at here.
bool inside(const MovingBox& box, const HullPoint& h, float slack) {
  return inside(box.pbox, h.p, slack) && inside(box.vbox, h.v, slack);
}
// Two opposite corners are enough for axis-aligned boxes. The slack is zero, so an inner box that
// sticks out by one rounding step fails.
bool within(const StaticBox& inner, const StaticBox& outer) {
  return inside(outer, inner.pmin, 0) && inside(outer, inner.pmax, 0);
}
bool within(const MovingBox& inner, const MovingBox& outer) {
  return within(inner.pbox, outer.pbox) && within(inner.vbox, outer.vbox) && inner.t0 >= outer.t0 &&
         inner.t1 <= outer.t1;
}

// The last shape is the only moving one, with the time range 0 to 1; the caller picks the strand
// type from that.
std::vector<StrandShape> boxShapes() {
  return {straightStrand(Vector(0, 0, 0), Vector(1, 0.5f, 0.2f), 9, 0.03f, 0.03f),
          bentStrand(Vector(0, 0, 0), 9, 0.15f, 25.0f, 0.02f),
          straightStrand(Vector(0.2f, 0, 0), Vector(0.4f, 1, -0.3f), 6, 0.05f, 0.005f),
          moving(bentStrand(Vector(0, 0, 0), 5, 0.2f, 20.0f, 0.03f), Vector(0.3f, -0.2f, 0.1f), 0.2f, 0.5f, 0.0f,
                 1.0f)};
}

// Expands the strand, samples points in the hull of each recorded segment, and checks them against
// the segment's box, the strand's box and both halves of random splits. The shape must be the one
// the strand was made from, because the points are computed from its vertices by segment index.
// The strand is collapsed again at the end.
template <class Strand>
void checkBoxesAndSplits(Strand& strand, const StrandShape& shape) {
  using Box = typename Strand::Box;
  using Segment = typename Strand::Segment;
  constexpr bool movingBoxes = std::is_same_v<Box, MovingBox>;
  RecordingRaycaster raycaster;
  // A failed ASSERT leaves only this helper; the calling test goes on with its next shape.
  ASSERT_GT(strand.expand(0, &raycaster), 0);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const Box strandBox = strand.box;
  int checked = 0;
  for (GenericPrimitive* p : raycaster.inserted) {
    // The recorder stores generic pointers. The cast holds because this strand alone has inserted
    // into this recorder.
    auto* seg = static_cast<Segment*>(p);
    SCOPED_TRACE(seg->vertexIndex());
    Box box;
    seg->getBBox(box);
    EXPECT_TRUE(within(box, strandBox));
    const int k = seg->vertexIndex();
    std::vector<HullPoint> points;
    for (int n = 0; n < 200; n++) points.push_back(hullPoint(rng, shape, k));
    for (const HullPoint& h : points) {
      if constexpr (movingBoxes) {
        EXPECT_TRUE(inside(box, h, 1e-5f));
        EXPECT_TRUE(inside(strandBox, h, 1e-5f));
      } else {
        EXPECT_TRUE(inside(box, h.p, 1e-5f));
        EXPECT_TRUE(inside(strandBox, h.p, 1e-5f));
      }
    }
    // Dimensions 0 to 2 are the position axes and 4 to 6 the velocity axes; 3 names no axis and is
    // left out. So dim 5 gives axis 5 % 4 = 1, the y of the velocity box.
    for (int dim : movingBoxes ? std::vector<int>{0, 1, 2, 4, 5, 6} : std::vector<int>{0, 1, 2}) {
      SCOPED_TRACE(dim);
      // The explicit return type makes the lambda hand back a reference into box instead of a
      // copy. The constexpr branch is needed because a static box has no pbox or vbox to name.
      const StaticBox& which = [&]() -> const StaticBox& {
        if constexpr (movingBoxes) return dim < 4 ? box.pbox : box.vbox;
        else return box;
      }();
      const int axis = dim % 4;
      // The plane lies between 20 and 80 percent of the extent, so it cuts the box well away from
      // both faces: over an extent from 0 to 1, a draw of 0.5 puts it at 0.5.
      const float x = which.pmin[axis] + (which.pmax[axis] - which.pmin[axis]) * (0.2f + 0.6f * unit(rng));
      Box left, right;
      seg->split(dim, x, left, right);
      EXPECT_TRUE(within(left, box));
      EXPECT_TRUE(within(right, box));
      // A point must be in the half on its own side of the plane, and a point exactly on the plane
      // in both. For a velocity dimension the side follows from the point's velocity, yet its
      // position must lie in that half as well, which is why each sample carries the pair.
      for (const HullPoint& h : points) {
        const float c = dim < 4 ? h.p[axis] : h.v[axis];
        if constexpr (movingBoxes) {
          if (c <= x) EXPECT_TRUE(inside(left, h, 1e-5f));
          if (c >= x) EXPECT_TRUE(inside(right, h, 1e-5f));
        } else {
          if (c <= x) EXPECT_TRUE(inside(left, h.p, 1e-5f));
          if (c >= x) EXPECT_TRUE(inside(right, h.p, 1e-5f));
        }
        checked++;
      }
    }
  }
  // Without this the test would pass even if no segment had been inserted and no point compared.
  EXPECT_GT(checked, 0);
  strand.collapse(0, &raycaster);
}

TEST(HairStrand, BoxesAndSplitsHoldTheRibbons) {
  for (const StrandShape& shape : boxShapes()) {
    SCOPED_TRACE(shape.moving() ? "moving" : "static");
    MadeStrands made({shape});
    auto& [hair, list, strands] = made;
    if (shape.moving()) {
      auto& strand = *static_cast<MovingHairStrand*>(strands[0]);
      // At every time of the range the box holds every vertex's corners.
      for (float t : {0.0f, 0.37f, 1.0f})
        for (int k = 0; k < shape.count(); k++) {
          // The corners are taken from the vertex as it stands at time t and compared with the
          // strand's box at that same time, covering both ends and one inner moment.
          const HairVertex v = shape.at(k, t);
          for (float sa : {-1.0f, 1.0f})
            for (float sb : {-1.0f, 1.0f}) EXPECT_TRUE(inside(strand.box.at(t), v.p + v.a * sa + v.b * sb, 1e-5f));
        }
      EXPECT_EQ(strand.box.t0, shape.t0);
      EXPECT_EQ(strand.box.t1, shape.t1);
      checkBoxesAndSplits(strand, shape);
    } else {
      checkBoxesAndSplits(*static_cast<StaticHairStrand*>(strands[0]), shape);
    }
  }
}

TEST(HairStrand, StrandBoxesAreClippedAndSplitWithoutTheVertices) {
  TestHair hair;
  hair.shapes = {straightStrand(Vector(0, 0, 0), Vector(2, 1, 0), 5, 0.1f, 0.1f),
                 moving(straightStrand(Vector(0, 0, 0), Vector(2, 1, 0), 5, 0.1f, 0.1f), Vector(1, 0, 0), 0, 0, 0.25f,
                        0.75f)};
  HairStrandList list;
  std::vector<GenericPrimitive*> strands;
  hair.makeStrands(list, strands);
  auto& still = *static_cast<StaticHairStrand*>(strands[0]);
  auto& moves = *static_cast<MovingHairStrand*>(strands[1]);
  const StaticBox own = still.box;
  // The expected value is about -0.071 and the tolerance 0.1, so this is a rough check of where
  // the box starts. The exact checks below compare with the box itself.
  EXPECT_NEAR(own.pmin.x, -0.1f * std::sqrt(2.0f) * 0.5f, 0.1f);
  // A clip box narrower than the strand shrinks it (fur keeps to its face).
  const StaticBox clip(Vector(0.5f, -5, -5), Vector(1.5f, 5, 5));
  // Initialises the same strand again, now with a clip. The clip is wider than the strand in y and
  // z, so only the x bounds may change.
  still.init(&hair, hair.shapes[0].points.data(), hair.shapes[0].side1.data(), hair.shapes[0].side2.data(), &clip);
  EXPECT_EQ(still.box.pmin, Vector(0.5f, own.pmin.y, own.pmin.z));
  EXPECT_EQ(still.box.pmax, Vector(1.5f, own.pmax.y, own.pmax.z));
  // Starting from the strand's own box leaves just two limits that cut: the start time, raised
  // from 0.25 to 0.5, and the upper y. The end time must stay at 0.75.
  MovingBox movingClip = moves.box;
  movingClip.t0 = 0.5f;
  movingClip.pbox.pmax.y = 0.5f;
  const StrandShape& m = hair.shapes[1];
  moves.init(&hair, m.t0, m.points.data(), m.side1.data(), m.side2.data(), m.t1, m.pointVelocities.data(),
             m.side1Velocities.data(), m.side2Velocities.data(), &movingClip);
  EXPECT_EQ(moves.box.t0, 0.5f);
  EXPECT_EQ(moves.box.t1, 0.75f);
  EXPECT_EQ(moves.box.pbox.pmax.y, 0.5f);

  // Splits cut the stored box and read no vertex.
  hair.shapes[0].points.assign(hair.shapes[0].points.size(), Vector(NAN, NAN, NAN));
  StaticBox left, right;
  // The still strand's points are all NaN by now. A split that recomputed bounds from them would
  // not give the expected corners, since NaN compares unequal to everything.
  still.split(1, 0.25f, left, right);
  StaticBox expectLeft = still.box, expectRight = still.box;
  expectLeft.pmax.y = 0.25f;
  expectRight.pmin.y = 0.25f;
  EXPECT_EQ(left.pmin, expectLeft.pmin);
  EXPECT_EQ(left.pmax, expectLeft.pmax);
  EXPECT_EQ(right.pmin, expectRight.pmin);
  EXPECT_EQ(right.pmax, expectRight.pmax);
  MovingBox ml, mr;
  // Only the velocity box may change; the checks below hold the left half's position box and start
  // time to the original values.
  moves.split(4, 0.5f, ml, mr);  // the velocity box's x
  EXPECT_EQ(ml.vbox.pmax.x, 0.5f);
  EXPECT_EQ(mr.vbox.pmin.x, 0.5f);
  EXPECT_EQ(ml.pbox.pmin, moves.box.pbox.pmin);
  EXPECT_EQ(ml.pbox.pmax, moves.box.pbox.pmax);
  EXPECT_EQ(ml.t0, moves.box.t0);
}

TEST(HairStrand, SegmentsKeepTheirIdentifiersOverCollapse) {
  // Two vertices are the fewest that make a segment; nine make eight.
  for (int n : {2, 9}) {
    SCOPED_TRACE(n);
    MadeStrands made({straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), n, 0.1f, 0.1f)});
    auto& [hair, list, strands] = made;
    auto& strand = *static_cast<StaticHairStrand*>(strands[0]);
    // A new strand holds no identifiers; -1 stands for that until the first expansion reserves
    // them.
    EXPECT_EQ(strand.firstSegmentId, -1);
    RecordingRaycaster raycaster;
    const int64_t bytes = int64_t(sizeof(StaticHairSegmentLine)) * (n - 1);
    EXPECT_EQ(strand.expand(0, &raycaster), bytes);
    ASSERT_EQ(int(raycaster.inserted.size()), n - 1);
    EXPECT_EQ(raycaster.reserved, n - 1);
    const std::vector<int> first = raycaster.insertedIds;
    std::set<int> ids(first.begin(), first.end());
    EXPECT_EQ(int(ids.size()), n - 1);
    // The set is sorted, so its first element is the lowest identifier, and the strand's range
    // must start there.
    EXPECT_EQ(*ids.begin(), strand.firstSegmentId);
    for (GenericPrimitive* s : raycaster.inserted) {
      EXPECT_EQ(s->owner, &strand);
      EXPECT_EQ(s->getType(), 2336);
    }
    // Collapse must report the same byte count as expand, so that amounts added and subtracted by
    // a caller cancel out.
    EXPECT_EQ(strand.collapse(0, &raycaster), bytes);
    EXPECT_EQ(raycaster.forgotten, raycaster.inserted);
    EXPECT_EQ(strand.segments, nullptr);
    // The recorded pointers refer to segments that are gone after the collapse. Clearing both
    // lists leaves only the second expansion to compare with the saved identifiers.
    raycaster.inserted.clear();
    raycaster.insertedIds.clear();
    EXPECT_EQ(strand.expand(0, &raycaster), bytes);
    EXPECT_EQ(raycaster.insertedIds, first);
    EXPECT_EQ(raycaster.reserved, n - 1);  // reserved once
    EXPECT_EQ(strand.getType(), 2337);
  }
}

// Strands whose owner reports too few vertices or whose values are not
// finite: an empty box, no identifiers, no segment; the arrays are sized to
// the vertex count, so a read past them shows under the address sanitizer.
TEST(HairStrand, BrokenStrandsMakeNoSegment) {
  const StrandShape good = straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), 4, 0.1f, 0.1f);
  const StrandShape goodMoving = moving(good, Vector(0, 1, 0), 0, 0, 0, 1);
  struct Broken {
    const char* name;
    StrandShape shape;
  };
  std::vector<Broken> cases;
  cases.push_back({"no vertex", straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), 2, 0.1f, 0.1f)});
  for (auto* v : {&cases.back().shape.points, &cases.back().shape.side1, &cases.back().shape.side2}) v->clear();
  // The braces copy the previous, emptied shape into a temporary before the vector grows, so
  // reading from back() here does not depend on the old storage.
  cases.push_back({"one vertex", cases.back().shape});
  cases.back().shape.points = {Vector(0, 0, 0)};
  cases.back().shape.side1 = {Vector(0, 0.1f, 0)};
  cases.back().shape.side2 = {Vector(0, 0, 0.1f)};
  // The remaining cases spoil a single value of an otherwise good strand, at an inner vertex, the
  // last vertex, a velocity or the start time. One such value must empty the whole strand.
  cases.push_back({"a point not a number", good});
  cases.back().shape.points[2].y = NAN;
  cases.push_back({"an infinite width", good});
  cases.back().shape.side2[3].z = INFINITY;
  cases.push_back({"a velocity not a number", goodMoving});
  cases.back().shape.side1Velocities[1].x = NAN;
  cases.push_back({"a start time not a number", goodMoving});
  cases.back().shape.t0 = NAN;
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.name);
    MadeStrands made({c.shape});
    auto& [hair, list, strands] = made;
    RecordingRaycaster raycaster;
    if (c.shape.moving()) {
      auto& strand = *static_cast<MovingHairStrand*>(strands[0]);
      EXPECT_TRUE(MovingHairMotion::isEmpty(strand.box));
      EXPECT_EQ(strand.expand(0, &raycaster), 0);
    } else {
      auto& strand = *static_cast<StaticHairStrand*>(strands[0]);
      EXPECT_TRUE(strand.box.isEmpty());
      EXPECT_EQ(strand.expand(0, &raycaster), 0);
      EXPECT_EQ(strand.firstSegmentId, -1);
    }
    // Identifiers must not be used up by a strand that never gets a segment.
    EXPECT_EQ(raycaster.reserved, 0);
    EXPECT_TRUE(raycaster.inserted.empty());
  }
  // Beside a good strand in the server: the good one is hit, nothing else.
  std::vector<StrandShape> shapes{good};
  // Most of the broken shapes are copies of the good one and lie in the same place, so a segment
  // made from one of them would be in the way of these rays. The good strand comes first, hence
  // its tag is firstId.
  for (const Broken& c : cases) shapes.push_back(c.shape);
  HairScene scene(shapes);
  scene.build();
  std::mt19937 rng(2);
  int hits = 0;
  for (int r = 0; r < 500; r++) {
    const RayHit h = scene.trace(rayNear(rng, good));
    // A negative distance means the ray hit nothing.
    if (h.distance < 0) continue;
    hits++;
    EXPECT_EQ(h.surfaceTag, scene.hair.firstId);
  }
  EXPECT_GT(hits, 50);
}

// Many strands in the server: nearest hits per ray, from a stream of rays
// aimed at random strands.
struct Forest {
  std::vector<StrandShape> shapes;
  // The fixed seed repeats the same forest in every run. With movingOnes set, strands of odd index
  // move and even ones stand still, so both kinds share a scene.
  explicit Forest(int count, bool movingOnes) {
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < count; i++) {
      // Straight: the ribbons of a bent strand overlap at its joints, and
      // which of the two a tree finds first depends on how its leaves grew.
      const Vector root(unit(rng) * 4, unit(rng) * 4, 0);
      const Vector tip = root + Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, 1);
      StrandShape s = straightStrand(root, tip, 6, 0.01f + 0.02f * unit(rng), 0.005f + 0.01f * unit(rng));
      if (movingOnes && i % 2) s = moving(s, Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, 0), 0.1f, 0.3f, 0, 1);
      shapes.push_back(s);
    }
  }
  // Needs at least one shape, since the strand is picked by a remainder of the count. The same
  // seed gives the same rays again.
  std::vector<RayRecord> rays(int n, unsigned seed) const {
    std::mt19937 rng(seed);
    std::vector<RayRecord> out;
    for (int r = 0; r < n; r++) out.push_back(rayNear(rng, shapes[size_t(rng() % shapes.size())]));
    return out;
  }
};

// Two misses are equal whatever else they hold. Hits are compared exactly, without tolerance,
// because expanding a strand again must rebuild the same segments.
bool sameHit(const RayHit& a, const RayHit& b) {
  if ((a.distance < 0) != (b.distance < 0)) return false;
  return a.distance < 0 || (a.distance == b.distance && a.surfaceTag == b.surfaceTag && a.coords[0] == b.coords[0] &&
                            a.coords[1] == b.coords[1]);
}

TEST(HairStrand, CollapsingAtOnceGivesTheSameHits) {
  const Forest forest(60, true);
  const std::vector<RayRecord> rays = forest.rays(3000, 4);
  HairScene kept(forest.shapes), dropped(forest.shapes);
  kept.build();
  DynamicMemoryPolicy atOnce;
  // With a limit of zero nothing may stay expanded, so strands are built anew over and over while
  // the rays run; the other scene keeps the default policy.
  atOnce.maxExpanded = 0;
  dropped.build(atOnce);
  int hits = 0, differ = 0;
  for (const RayRecord& ray : rays) {
    const RayHit a = kept.trace(ray), b = dropped.trace(ray);
    hits += a.distance >= 0;
    differ += !sameHit(a, b);
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(hits, 300);
  // There are 60 strands, so more than 100 collapses means that some were expanded and dropped
  // repeatedly. The next check shows the reference scene never collapsed one.
  EXPECT_GT(dropped.manager->getCollapses(), 100);
  EXPECT_EQ(kept.manager->getCollapses(), 0);
}

TEST(HairStrand, EightThreadsExpandAndTraceAtOnce) {
  constexpr int threads = 8;
  const Forest forest(120, true);
  const std::vector<RayRecord> rays = forest.rays(1000, 6);
  std::vector<RayHit> expected;
  {
    // The expected hits come from a scene traced by one thread, which is gone before the threaded
    // scene is built. Afterwards the threads only read them.
    HairScene reference(forest.shapes);
    reference.build();
    for (const RayRecord& ray : rays) expected.push_back(reference.trace(ray));
  }
  DynamicMemoryPolicy some;
  // The limit is well below the 120 strands, so collapses happen while other threads are still
  // tracing.
  some.maxExpanded = 40;
  HairScene scene(forest.shapes);
  scene.build(some, threads);
  // Atomic because all the threads may count a difference at the same time.
  std::atomic<int> differ{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      // Every thread walks all rays from its own start, so strands are
      // expanded by several threads at once.
      for (size_t i = 0; i < rays.size(); i++) {
        // Multiplying before dividing spreads the starts evenly: thread 3 begins at 3 * 1000 / 8 =
        // 375, and the remainder wraps it from ray 999 back to 0.
        const size_t r = (i + size_t(t) * rays.size() / threads) % rays.size();
        // Each thread passes its own index, from 0 to 7, matching the thread count given to build.
        if (!sameHit(scene.trace(rays[r], t), expected[r])) differ++;
      }
    });
  // All threads must have finished before the counters are read and before the scene they use goes
  // out of scope.
  for (auto& th : pool) th.join();
  EXPECT_EQ(differ.load(), 0);
  EXPECT_GT(scene.manager->getExpansions(), 120);  // more than one per strand: collapsed and expanded again
}

}  // namespace
}  // namespace HairTest
