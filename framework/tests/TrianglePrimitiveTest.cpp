// The static and moving triangle primitives: single-ray and packet tests,
// bounds, splits, their pools and lists, and the primitive defaults that
// pass hit questions to the owner.
#include "framework/MovingTriangle.h"
#include "framework/PrimitiveList.h"
#include "framework/PrimitivePools.h"
#include "framework/StaticTriangle.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;

namespace {

constexpr double inf = INFINITY;

// The triangle (0,0,0) (1,0,0) (0,1,0) of face 7: e1 x e2 = +z.
struct TriangleFixture {
  // The fixture keeps the list for as long as both triangles are used, because a list gives their
  // pool pages back when it goes.
  PrimitiveList list;
  StaticTriangle* st;
  MovingTriangle* mt;
  TriangleFixture() {
    st = list.addStaticTriangle(nullptr, 7);
    st->setVertices(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
    // Moves by +2 in x over [1, 3): at time 1 it is the static triangle.
    mt = list.addMovingTriangle(nullptr, 7);
    const Vector a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const Vector b[3] = {{2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
    // The ends lie 2 apart over 2 units of time, so the motion is +1 in x per unit: at time 2 the
    // triangle stands one unit along, which the halfway rows below rely on.
    mt->setFromEnds(a, b, 1.0f, 3.0f);
  }
};

RayRecord makeRay(double ox, double oy, double oz, Vector d, double start = 0, double end = inf) {
  RayRecord ray;
  const double o[3] = {ox, oy, oz};
  ray.setRay(o, d, start, end);
  return ray;
}

// One row of the table. Distance and weights are read only when hit is true, so rows that miss
// leave them zero.
struct RayCase {
  const char* what;
  bool moving;
  double o[3];
  Vector d;
  double start, end;
  float time;
  uint8_t culling;
  int64_t skip;
  bool hit;
  double distance;
  Vector weights;  // of P0, P1, P2
};

// The weight of P1 is the x of the hit point, that of P2 its y, and P0 takes the rest: (0.25,
// 0.25) gives 0.5, 0.25, 0.25. A plane met exactly at the start or end of the interval is a miss.
// The row at t1 aims at x = 2.2, where the motion would have brought the triangle by time 3, so
// only the open end of its time range explains the miss.
const RayCase rayCases[] = {
    {"inside", false, {0.25, 0.25, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, true, 1, {0.5f, 0.25f, 0.25f}},
    {"on edge P0-P1", false, {0.5, 0, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, true, 1, {0.5f, 0.5f, 0}},
    {"on edge P1-P2", false, {0.5, 0.5, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, true, 1, {0, 0.5f, 0.5f}},
    {"on edge P2-P0", false, {0, 0.5, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, true, 1, {0.5f, 0, 0.5f}},
    {"at vertex P2", false, {0, 1, 2}, {0, 0, -1}, 0, inf, 0, 0, 0, true, 2, {0, 0, 1}},
    {"just outside an edge", false, {0.5, -1e-4, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, false, 0, {}},
    {"beyond the hypotenuse", false, {0.6, 0.6, 1}, {0, 0, -1}, 0, inf, 0, 0, 0, false, 0, {}},
    {"parallel above", false, {0.2, 0.2, 1}, {1, 0, 0}, 0, inf, 0, 0, 0, false, 0, {}},
    {"parallel in the plane", false, {-1, 0.2, 0}, {1, 0, 0}, 0, inf, 0, 0, 0, false, 0, {}},
    {"starts in the plane", false, {0.2, 0.2, 0}, {0, 0, 1}, 0, inf, 0, 0, 0, false, 0, {}},
    {"behind the origin", false, {0.2, 0.2, 1}, {0, 0, 1}, 0, inf, 0, 0, 0, false, 0, {}},
    {"beyond the end", false, {0.2, 0.2, 1}, {0, 0, -1}, 0, 0.5, 0, 0, 0, false, 0, {}},
    {"end exactly at the plane", false, {0.2, 0.2, 1}, {0, 0, -1}, 0, 1, 0, 0, 0, false, 0, {}},
    {"inside a narrowed interval", false, {0.2, 0.2, 1}, {0, 0, -1}, 0.5, 1.5, 0, 0, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    // d . n > 0 meets the back side: culled by either low flag bit.
    {"back side, no culling", false, {0.2, 0.2, -1}, {0, 0, 1}, 0, inf, 0, 0, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    {"back side, cull bit 1", false, {0.2, 0.2, -1}, {0, 0, 1}, 0, inf, 0, 1, 0, false, 0, {}},
    {"back side, cull bit 2", false, {0.2, 0.2, -1}, {0, 0, 1}, 0, inf, 0, 2, 0, false, 0, {}},
    {"back side, higher bits only", false, {0.2, 0.2, -1}, {0, 0, 1}, 0, inf, 0, 4, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    {"front side, both cull bits", false, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 0, 3, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    {"skip this face", false, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 0, 0, 7, false, 0, {}},
    {"skip another face", false, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 0, 0, 8, true, 1, {0.6f, 0.2f, 0.2f}},
    {"moving at t0", true, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 1.0f, 0, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    {"moving at t1", true, {2.2, 0.2, 1}, {0, 0, -1}, 0, inf, 3.0f, 0, 0, false, 0, {}},
    {"moving before t0", true, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 0.99f, 0, 0, false, 0, {}},
    {"moving halfway, moved", true, {1.2, 0.2, 1}, {0, 0, -1}, 0, inf, 2.0f, 0, 0, true, 1, {0.6f, 0.2f, 0.2f}},
    {"moving halfway, left behind", true, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 2.0f, 0, 0, false, 0, {}},
    {"moving, skip this face", true, {0.2, 0.2, 1}, {0, 0, -1}, 0, inf, 1.0f, 0, 7, false, 0, {}},
    {"moving, back side culled", true, {0.2, 0.2, -1}, {0, 0, 1}, 0, inf, 1.0f, 1, 0, false, 0, {}},
};

TEST(TrianglePrimitive, SingleRayTable) {
  TriangleFixture f;
  for (const RayCase& c : rayCases) {
    SCOPED_TRACE(c.what);
    // A new record for each row keeps an earlier hit from showing up in a row that misses.
    RayRecord ray = makeRay(c.o[0], c.o[1], c.o[2], c.d, c.start, c.end);
    ray.time = c.time;
    ray.faceCulling = c.culling;
    ray.skipTag = c.skip;
    GenericPrimitive* prim = c.moving ? static_cast<GenericPrimitive*>(f.mt) : f.st;
    const int r = prim->intersect(ray);
    EXPECT_EQ(r, c.hit ? 1 : 0);
    if (!c.hit) {
      EXPECT_EQ(ray.hit.primitive, nullptr);
      continue;
    }
    EXPECT_DOUBLE_EQ(ray.hit.distance, c.distance);
    EXPECT_EQ(ray.hit.primitive, prim);
    EXPECT_EQ(ray.hit.surfaceTag, 7);
    EXPECT_NEAR(ray.hit.coords[0], c.weights.x, 1e-6f);
    EXPECT_NEAR(ray.hit.coords[1], c.weights.y, 1e-6f);
    EXPECT_NEAR(ray.hit.coords[2], c.weights.z, 1e-6f);
  }
}

TEST(TrianglePrimitive, NormalsAreTheUnnormalisedEdgeProduct) {
  PrimitiveList list;
  StaticTriangle* st = list.addStaticTriangle(nullptr, 0);
  // The edges from the first vertex are (2,0,0) and (0,3,0); their cross product is (0,0,6), twice
  // the area of 3, with no scaling to unit length.
  st->setVertices(Vector(1, 1, 1), Vector(3, 1, 1), Vector(1, 4, 1));
  Vector n;
  EXPECT_EQ(*st->getGNormal(&n, nullptr, nullptr, 0), Vector(0, 0, 6));
  EXPECT_EQ(*st->getNormal(&n, RayRecord()), Vector(0, 0, 6));
  EXPECT_EQ(*st->getGNormalEx(&n, nullptr, nullptr, 0), Vector(0, 0, 6));
  // The moving triangle grows in y: its normal at each lane's or ray's time.
  MovingTriangle* mt = list.addMovingTriangle(nullptr, 1);
  const Vector a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Vector b[3] = {{0, 0, 0}, {1, 0, 0}, {0, 3, 0}};
  mt->setFromEnds(a, b, 0.0f, 1.0f);
  RayPacket packet{};
  // Only lane 5 gets a time of its own. At 0.5 the third vertex is at y = 2 and the normal is 2
  // long; a read of another lane would use time 0 and give 1.
  packet.lanes[5].time = 0.5f;
  EXPECT_EQ(*mt->getGNormal(&n, &packet, nullptr, 5), Vector(0, 0, 2));
  RayRecord ray = makeRay(0, 0, 0, Vector(0, 0, 1));
  // Time 1 is the end of the motion, where a hit no longer counts, yet the normal is still worked
  // out: the third vertex is at y = 3.
  ray.time = 1.0f;
  EXPECT_EQ(*mt->getNormal(&n, ray), Vector(0, 0, 3));
  EXPECT_EQ(st->getType(), 0x300);
  EXPECT_EQ(mt->getType(), 0x500);
}

// The packet answers exactly what 64 single rays answer, lane by lane.
template <class Tri>
void checkPacketAgainstSingleRays(Tri* tri, bool moving, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  RayPacket packet{};
  RayPacketHits hits{};
  // starts is indexed by lane number, but ends by place in the list of active lanes. Mixing the
  // two would give lanes after the first inactive one the wrong interval.
  double starts[64], ends[64];
  uint8_t lanes[64];
  int count = 0;
  for (int l = 0; l < 64; l++) {
    RayPacketLane& lane = packet.lanes[l];
    lane.origin[0] = u(rng);
    lane.origin[1] = u(rng);
    lane.origin[2] = 2.0f + u(rng);
    lane.direction[0] = 0.2f * u(rng);
    lane.direction[1] = 0.2f * u(rng);
    lane.direction[2] = l % 9 == 0 ? 0.0f : -1.0f;  // some lanes run parallel
    // Times run from 0.5 to 3.5 while the moving triangle passed in lives from 0.5 to 2, so lanes
    // can fall outside its range and must then miss.
    lane.time = moving ? 0.5f + std::abs(u(rng)) * 2 : 0.0f;
    // The callers use ids 3 and 4, so the 0 in the other lanes matches neither, and just lanes 0,
    // 11, 22 and so on skip the triangle.
    lane.skipTag = l % 11 == 0 ? tri->id : 0;
    hits.lanes[l].distance = l % 7 == 0 ? 0.5 : 1e18;  // some lanes already hold a nearer hit
    hits.lanes[l].hit = l % 7 == 0;
    hits.lanes[l].primitive = nullptr;
    starts[l] = l % 13 == 0 ? 2.5 : 0.0;
    if (l % 5 != 4) lanes[count++] = uint8_t(l);  // lanes 4, 9, ... are not active
  }
  for (int i = 0; i < count; i++) ends[i] = i % 6 == 0 ? 1.5 : 100.0;
  RayPacketHits before = hits;
  int anyHit = tri->intersectPacket(packet, hits, starts, ends, lanes, count);

  int expectedAny = 0;
  int active[64] = {};
  // Places are stored plus one so that 0 can mean inactive. Lane 10 sits at place 8, so active[10]
  // is 9 and its end is ends[8].
  for (int i = 0; i < count; i++) active[lanes[i]] = i + 1;
  for (int l = 0; l < 64; l++) {
    SCOPED_TRACE(l);
    const RayPacketLane& lane = packet.lanes[l];
    if (!active[l]) {
      EXPECT_EQ(hits.lanes[l].distance, before.lanes[l].distance);
      EXPECT_EQ(hits.lanes[l].hit, before.lanes[l].hit);
      continue;
    }
    // A single ray has no earlier hit to compare with, so its interval ends at the nearer of the
    // packet's end and the distance the lane already held. A lane holding 0.5 thus misses unless
    // the triangle is nearer than that.
    RayRecord ray = makeRay(lane.origin[0], lane.origin[1], lane.origin[2],
                            Vector(lane.direction[0], lane.direction[1], lane.direction[2]), starts[l],
                            std::min(ends[active[l] - 1], before.lanes[l].distance));
    ray.time = lane.time;
    ray.skipTag = lane.skipTag;
    const int single = tri->intersect(ray);
    expectedAny |= single;
    if (single) {
      EXPECT_EQ(hits.lanes[l].hit, 1);
      EXPECT_DOUBLE_EQ(hits.lanes[l].distance, ray.hit.distance);
      EXPECT_EQ(hits.lanes[l].primitive, tri);
      EXPECT_EQ(hits.lanes[l].hitTag, tri->id);
      for (int k = 0; k < 3; k++) EXPECT_FLOAT_EQ(hits.lanes[l].coords[k], ray.hit.coords[k]);
    } else {
      EXPECT_EQ(hits.lanes[l].hit, before.lanes[l].hit);
      EXPECT_EQ(hits.lanes[l].distance, before.lanes[l].distance);
      // Every lane began with a null primitive, including those that already held a hit, so null
      // shows that this triangle wrote nothing here.
      EXPECT_EQ(hits.lanes[l].primitive, nullptr);
    }
  }
  EXPECT_EQ(anyHit, expectedAny);
  EXPECT_EQ(expectedAny, 1);  // the draw does hit something
}

TEST(TrianglePrimitive, PacketEqualsSingleRays) {
  PrimitiveList list;
  StaticTriangle* st = list.addStaticTriangle(nullptr, 3);
  st->setVertices(Vector(-1, -1, 0.25f), Vector(1.5f, -1, -0.25f), Vector(-1, 1.5f, 0));
  MovingTriangle* mt = list.addMovingTriangle(nullptr, 4);
  const Vector a[3] = {{-1, -1, 0}, {1.5f, -1, 0}, {-1, 1.5f, 0.5f}};
  // Each vertex moves its own way, so the triangle changes shape and tilt with time and each lane
  // needs the vertices of its own time.
  const Vector b[3] = {{-0.5f, -1, 0.5f}, {1.5f, -0.5f, 0}, {-1, 1, 0}};
  mt->setFromEnds(a, b, 0.5f, 2.0f);
  for (unsigned seed = 1; seed <= 20; seed++) {
    checkPacketAgainstSingleRays(st, false, seed);
    checkPacketAgainstSingleRays(mt, true, seed);
  }
}

// The tolerance is absolute and covers a few float steps at the coordinates used here, up to 4 in
// size, since points where edges cross the plane are rounded.
bool inside(const StaticBox& inner, const StaticBox& outer, float eps = 1e-6f) {
  for (int a = 0; a < 3; a++)
    if (inner.pmin[a] < outer.pmin[a] - eps || inner.pmax[a] > outer.pmax[a] + eps) return false;
  return true;
}

TEST(TrianglePrimitive, SplitBoxesLieInsideTheTrianglesBox) {
  PrimitiveList list;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-4, 4);
  for (int n = 0; n < 300; n++) {
    StaticTriangle* st = list.addStaticTriangle(nullptr, n);
    st->setVertices(Vector(u(rng), u(rng), u(rng)), Vector(u(rng), u(rng), u(rng)), Vector(u(rng), u(rng), u(rng)));
    StaticBox box;
    st->getBBox(box);
    const int axis = n % 3;
    const float x =
        box.pmin[axis] + (box.pmax[axis] - box.pmin[axis]) * std::uniform_real_distribution<float>(0, 1)(rng);
    StaticBox left, right;
    st->split(axis, x, left, right);
    EXPECT_TRUE(inside(left, box)) << n;
    EXPECT_TRUE(inside(right, box)) << n;
    EXPECT_EQ(left.pmax[axis], x);
    EXPECT_EQ(right.pmin[axis], x);
    // Together they still hold every vertex.
    for (int k = 0; k < 3; k++) EXPECT_TRUE(left.contains(st->vertex(k)) || right.contains(st->vertex(k)));
  }
}

TEST(TrianglePrimitive, StaticSplitEdgeCases) {
  PrimitiveList list;
  StaticTriangle* st = list.addStaticTriangle(nullptr, 0);
  st->setVertices(Vector(1, 0, 0), Vector(3, 0, 0), Vector(2, 2, 1));
  StaticBox left, right;
  st->split(0, 1.0f, left, right);  // vertex 0 on the plane, the rest to the right
  EXPECT_TRUE(left.contains(Vector(1, 0, 0)));
  EXPECT_TRUE(right.contains(Vector(1, 0, 0)));
  EXPECT_EQ(left.pmin, Vector(1, 0, 0));
  st->split(0, 0.5f, left, right);  // wholly on the right: the left box stays empty
  // pmin keeps the 1e20 of an empty box while pmax.x is still set to the plane, so pmin lies above
  // pmax.
  EXPECT_EQ(left.pmin.x, 1e20f);
  EXPECT_EQ(left.pmax.x, 0.5f);
  EXPECT_TRUE(left.isEmpty());
  // The right box starts at the plane, 0.5, and not at the nearest vertex, x = 1: a split does not
  // tighten the box along the axis.
  EXPECT_EQ(right.pmin, Vector(0.5f, 0, 0));
  EXPECT_EQ(right.pmax, Vector(3, 2, 1));
  st->split(0, 2.0f, left, right);  // the edges cross at x = 2
  // The edge from vertex 0 to vertex 1 meets the plane at (2,0,0), and vertex 2 lies on it, so
  // both points count for both boxes.
  EXPECT_EQ(left.pmax, Vector(2, 2, 1));
  EXPECT_EQ(left.pmin, Vector(1, 0, 0));
  EXPECT_EQ(right.pmin, Vector(2, 0, 0));
}

TEST(TrianglePrimitive, MovingBoundsAndSplits) {
  PrimitiveList list;
  MovingTriangle* mt = list.addMovingTriangle(nullptr, 0);
  const Vector a[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
  const Vector b[3] = {{0, 0, 1}, {2, 0, 3}, {0, 2, -1}};  // motions (0,0,1) (0,0,3) (0,0,-1) per unit time
  mt->setFromEnds(a, b, 0.0f, 1.0f);
  MovingBox box;
  mt->getBBox(box);
  EXPECT_EQ(box.t0, 0.0f);
  EXPECT_EQ(box.t1, 1.0f);
  EXPECT_EQ(box.pbox.pmin, Vector(0, 0, 0));
  EXPECT_EQ(box.pbox.pmax, Vector(2, 2, 0));
  EXPECT_EQ(box.vbox.pmin, Vector(0, 0, -1));
  EXPECT_EQ(box.vbox.pmax, Vector(0, 0, 3));
  for (float t : {0.0f, 0.3f, 1.0f})
    for (int k = 0; k < 3; k++) EXPECT_TRUE(box.at(t).contains(mt->vertexAt(k, t)));

  // Code 6 splits the z motion at 0: positions stay as the vertices give them.
  MovingBox left, right;
  // Vertex 2 has motion -1 and the other two have 1 and 3, so the plane at 0 cuts two edges and
  // both halves get a share.
  mt->split(6, 0.0f, left, right);
  EXPECT_EQ(left.vbox.pmin.z, -1.0f);
  EXPECT_EQ(left.vbox.pmax.z, 0.0f);
  EXPECT_EQ(right.vbox.pmin.z, 0.0f);
  EXPECT_EQ(right.vbox.pmax.z, 3.0f);
  EXPECT_EQ(left.t0, 0.0f);
  EXPECT_EQ(left.t1, 1.0f);
  // x and y are only bounded, since the cut edges may narrow them, while z is exact: all three
  // vertices start at z = 0.
  for (const MovingBox* half : {&left, &right}) {
    EXPECT_GE(half->pbox.pmin.x, 0.0f);
    EXPECT_LE(half->pbox.pmax.x, 2.0f);
    EXPECT_GE(half->pbox.pmin.y, 0.0f);
    EXPECT_LE(half->pbox.pmax.y, 2.0f);
    EXPECT_EQ(half->pbox.pmin.z, 0.0f);
    EXPECT_EQ(half->pbox.pmax.z, 0.0f);
  }
  // Code 0 splits the time-zero x positions at 1.
  mt->split(0, 1.0f, left, right);
  EXPECT_EQ(left.pbox.pmax.x, 1.0f);
  EXPECT_EQ(right.pbox.pmin.x, 1.0f);
  EXPECT_EQ(right.pbox.pmax.x, 2.0f);
  EXPECT_EQ(left.vbox.pmin.z, -1.0f);  // vertex 2 (motion -1) lies left
  EXPECT_EQ(right.vbox.pmax.z, 3.0f);  // vertex 1 (motion 3) lies right
  mt->split(3, 0.0f, left, right);     // not a split code: nothing in either box
  // The boxes still held the halves of the split before, so split has to empty them even for a
  // code it does not know.
  EXPECT_TRUE(left.isEmpty());
  EXPECT_TRUE(right.isEmpty());
}

TEST(TrianglePrimitive, ListsLinkNewestFirstAndGiveTheirPagesBack) {
  FixedBlockPool& pool = primitivePool(poolStaticTriangle);
  const int pagesBefore = pool.getPageCount();
  {
    PrimitiveList list;
    StaticTriangle* a = list.addStaticTriangle(nullptr, 1);
    MovingTriangle* b = list.addMovingTriangle(nullptr, 2);
    StaticTriangle* c = list.addStaticTriangle(nullptr, 3);
    // first stays at the oldest primitive and head moves to the newest; the links run from head to
    // first across both types.
    EXPECT_EQ(list.first, a);
    EXPECT_EQ(list.head, c);
    EXPECT_EQ(PrimitiveList::nextOf(c), b);
    EXPECT_EQ(PrimitiveList::nextOf(b), a);
    EXPECT_EQ(PrimitiveList::nextOf(a), nullptr);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    for (int i = 0; i < 2000; i++) list.addStaticTriangle(nullptr, i);  // spans pages
    EXPECT_GE(pool.getPageCount(), pagesBefore + 2);
  }
  EXPECT_EQ(pool.getPageCount(), pagesBefore);
  // This count is absolute, so it also needs every other list with moving triangles to be gone by
  // now.
  EXPECT_EQ(primitivePool(poolMovingTriangle).getPageCount(), 0);
}

// An owner that records which hit questions reach it.
struct RecordingOwner : GeometryGenerator {
  int calls = 0;
  // The running count is the answer, so a test that expects 1 has to ask this question before the
  // others.
  int setupHit(const RayRecord&, IntersectionData&) override { return ++calls; }
  TeskShadeData* getShadeData(const RayRecord&) override {
    calls++;
    // The owner's address is only a value to compare; it must not be read as shade data.
    return reinterpret_cast<TeskShadeData*>(this);
  }
  void* getExtraData(const RayRecord&, int which) override {
    calls++;
    // Only 3 gets an answer, so a primitive that passed on another value would return null.
    return which == 3 ? this : nullptr;
  }
};

// Just removeChildren keeps what it was given; the other overrides do nothing or return 0, enough
// to make an object for collapse and expand.
struct RecordingRaycaster : Raycaster {
  int collapsedIndex = -1;
  GenericPrimitive* collapsed = nullptr;
  void removeChildren(int index, GenericPrimitive* p) override {
    collapsedIndex = index;
    collapsed = p;
  }
  void insertPrimitive(int, GenericPrimitive*, GeometryGenerator*, int) override {}
  void forgetPrimitive(int, GenericPrimitive*) override {}
  int newId() override { return 0; }
  int newIds(int) override { return 0; }
};

TEST(TrianglePrimitive, HitQuestionsGoToTheOwner) {
  RecordingOwner owner;
  PrimitiveList list;
  StaticTriangle* st = list.addStaticTriangle(&owner, 9);
  RayRecord ray;
  IntersectionData info;
  EXPECT_EQ(st->setupHit(ray, info), 1);
  EXPECT_EQ(st->getShadeData(ray), reinterpret_cast<TeskShadeData*>(&owner));
  EXPECT_EQ(st->getExtraData(ray, 3), &owner);
  EXPECT_EQ(owner.calls, 3);
  EXPECT_EQ(st->getShadeInstance(ray), nullptr);  // the owner's own default
  EXPECT_EQ(st->getIndex(), -1);
  EXPECT_EQ(st->getSize(), 0);
  EXPECT_EQ(st->isDynamic(), 0);
  EXPECT_EQ(st->isSplittable(), 1);
  RecordingRaycaster raycaster;
  EXPECT_EQ(st->collapse(nullptr, 12, &raycaster), 0);
  EXPECT_EQ(raycaster.collapsedIndex, 12);
  EXPECT_EQ(raycaster.collapsed, st);
  EXPECT_EQ(st->expand(nullptr, 12, &raycaster), 0);
  // Without an owner the questions answer nothing.
  StaticTriangle* orphan = list.addStaticTriangle(nullptr, 1);
  EXPECT_EQ(orphan->getShadeData(ray), nullptr);
}

}  // namespace
