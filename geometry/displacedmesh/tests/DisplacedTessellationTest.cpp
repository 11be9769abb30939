// The adaptive tessellation of displaced triangles against closed-form
// displacements: subdivision counts and ids, presampling, vertices on the
// analytic surface, boxes that hold their children, shading normals and the
// moving form at the ray time.
#include "geometry/displacedmesh/MovingDisplacedTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include "platform/testing/RecordingRaycaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace TUtils;

namespace {

constexpr double tessPi = 3.14159265358979323846;

// A displacement of closed form over the face weights (u, v): height
// h(u, v, time) along the normal; edge levels are edge lengths over
// `edgeLength`, clamped to [1, maxSubdivs].
struct ClosedFormDisplacement : StaticDisplacementFunc, MovingDisplacementFunc {
  // Heights are set per test as a function of (u, v, time). The static overrides call it with time
  // 0, so one displacement object serves both triangle kinds.
  std::function<float(float, float, float)> height = [](float, float, float) { return 0.0f; };
  // lo and hi are what getMinBound and getMaxBound report for the normal direction, so a test
  // whose heights leave [-1, 1] must widen them too. The default water level lies below the
  // heights used here, which leaves nothing cut away.
  float edgeLength = 1, water = -1e30f, lo = -1, hi = 1;
  float maxSubdivs = 1e9f;
  int progressBegun = 0;

  Vector getDisplacement(int, int, float u, float v) override { return Vector(0, 0, height(u, v, 0)); }
  Vector getNormal(int, int, float, float) override { return Vector(0, 0, 1); }
  float getWaterLevel() override { return water; }
  // The level is the edge's length in units of edgeLength, never below 1: with edgeLength 0.1 an
  // edge of length 3.4 asks for level 34.
  float getEdgeLevel(const Vector& p0, const Vector& p1) override {
    return std::min(maxSubdivs, std::max(1.0f, (p1 - p0).length() / edgeLength));
  }
  int isAborted(int, int, int) override { return 0; }
  void forwardToProgressA(const char*, int, int) override { progressBegun++; }
  void forwardToProgressB(int, int, int) override {}
  int getFlagA() override { return 1; }
  Vector getMinBound() override { return Vector(0, 0, lo); }
  Vector getMaxBound() override { return Vector(0, 0, hi); }
  int getFlagB() override { return 1; }
  Vector getDisplacement(int, int, float u, float v, int, float time) override {
    return Vector(0, 0, height(u, v, time));
  }
  Vector getNormal(int, int, float, float, float) override { return Vector(0, 0, 1); }
};

// The face (0,0,0), (S,0,0), (0,S,0) with normals +z.
struct Face {
  float size;
  Vector p[3], n[3];
  explicit Face(float s) : size(s) {
    // Corner 1 carries weight u and corner 2 weight v, so on a face of size 1 a base point's x is
    // u and its y is v. Tests below rely on that when they pass x and y straight to height.
    p[0] = Vector(0, 0, 0), p[1] = Vector(s, 0, 0), p[2] = Vector(0, s, 0);
    for (Vector& x : n) x = Vector(0, 0, 1);
  }
};

// Walks the triangle's two linked lists, so the counts mean something just between expand and
// collapse. The piece count is returned; children is an output that is reset first.
int countPieces(const StaticDisplacedTriangle& t, int& children) {
  int subs = 0;
  for (auto* s = t.firstSubTriangle(); s; s = s->nextPiece) subs++;
  children = 0;
  for (auto* c = t.firstChild(); c; c = c->nextChild) children++;
  return subs;
}

TEST(StaticDisplacedTriangle, SubdivisionFollowsTheEdgeLevels) {
  struct Case {
    float size;  // edge levels: size for the legs, size·√2 for the hypotenuse
    // Splitting halves the levels until all three are at most 16. Size 10 has a hypotenuse of 14.1
    // and stays whole. Size 170 starts at 170 and 240.4; after three halvings the legs are still
    // 21.3, after four they are 10.6 and 15.0, giving 4^4 = 256 pieces.
    int subs, children;
  } cases[] = {{10, 1, 0}, {170, 256, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    ClosedFormDisplacement disp;
    disp.height = [](float u, float v, float) { return 0.1f * u * v; };
    Face face(c.size);
    StaticDisplacedTriangle tri;
    tri.init(&disp, face.p, face.n, 0, nullptr, 1);
    RecordingRaycaster target;
    const int bytes = tri.expand(nullptr, 0, &target);
    int children = 0;
    const int subs = countPieces(tri, children);
    EXPECT_EQ(subs, c.subs);
    EXPECT_EQ(children, c.children);
    EXPECT_EQ(target.reserved, subs + children);  // the counting pass reserves what the emitting pass makes
    EXPECT_EQ(bytes, int(subs * sizeof(StaticDisplacedSubTriangle)));
    for (auto* s = tri.firstSubTriangle(); s; s = s->nextPiece)
      for (float l : {s->levels[0], s->levels[1], s->levels[2]}) EXPECT_LE(l, 16.0f);
    const std::vector<int> ids = target.insertedIds;
    EXPECT_EQ(tri.collapse(nullptr, 0, &target), bytes);
    // A fresh raycaster starts with its own counters, so reserved staying 0 shows that the second
    // expansion takes up the ids from the first. They must also come back in the same order, since
    // the vectors are compared element by element.
    RecordingRaycaster again;
    tri.expand(nullptr, 0, &again);
    EXPECT_EQ(again.reserved, 0);
    EXPECT_EQ(again.insertedIds, ids);
    tri.collapse(nullptr, 0, &again);
  }
}

TEST(StaticDisplacedTriangle, ChildrenAppearFromDepthSixAtLevel512) {
  ClosedFormDisplacement disp;
  disp.height = [](float u, float v, float) { return 0.01f * u; };
  // Six halvings divide by 64, so the face starts with legs of 38400. At depth 6 the legs have
  // level 600 and the hypotenuses about 849, above 512, so every branch ends in a child and the
  // list of sub-triangles stays empty.
  Face face(600.0f * 64);  // depth 6 pieces have legs of level 600
  StaticDisplacedTriangle tri;
  tri.init(&disp, face.p, face.n, 0, nullptr, 1);
  RecordingRaycaster target;
  tri.expand(nullptr, 0, &target);
  int children = 0;
  EXPECT_EQ(countPieces(tri, children), 0);
  EXPECT_EQ(children, 4096);  // 4^6
  tri.collapse(nullptr, 0, &target);
}

// Children come only from depth 6 and only at level 512: a level of 300
// down to depth 6 is split on, one of 600 makes children there.
TEST(DisplacementSubdivCallback, ChildrenNeedDepthSixAndLevel512) {
  // Replaces just the two hooks that subdivide calls, so the splitting rule is tested without
  // triangles, raycaster or memory.
  struct Counting : DisplacementSubdivCallback {
    float coarseLevel = 0;
    int leaves = 0, children = 0;
    void emit(const float[3], const Vector[3], int leaf) override { (leaf ? leaves : children)++; }
    // Edges longer than 0.012 (down to depth 6 of a unit face) are coarse.
    float edgeLevel(const Vector& p0, const Vector& p1) override {
      // At depth 6 the legs are 1/64 = 0.0156 long and still coarse; at depth 7 the longest edge
      // is √2/128 = 0.011 and drops to level 10. A coarse level of 300 is therefore split once
      // more, into 4^7 = 16384 leaves, while 600 stops at depth 6 with 4^6 = 4096 children.
      return (p1 - p0).length() > 0.012f ? coarseLevel : 10.0f;
    }
  };
  struct Case {
    float level;
    int leaves, children;
  } cases[] = {{300, 16384, 0}, {600, 0, 4096}};
  const Vector unit[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The recursion works on face weights, here the whole face, and positions supplies the corners
  // from which the edge lengths are measured.
  const Vector whole[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Counting cb;
    cb.positions = unit;
    cb.coarseLevel = c.level;
    cb.subdivide(whole, 0);
    EXPECT_EQ(cb.leaves, c.leaves);
    EXPECT_EQ(cb.children, c.children);
  }
}

// A grid of resolution n has n² cells and (n+1)(n+2)/2 vertices: 256 and 153 at 16. A constant
// height needs no detail, so the requested 16 falls to 1, leaving one cell and three vertices.
// With the water above all heights the 15 vertices of level 4 remain, but no cell is inserted.
TEST(StaticDisplacedSubTriangle, PresamplingSetsLevelsAndTheMask) {
  struct Case {
    const char* name;
    float l[3];
    float water;
    bool constant;
    int cells, vertices;
  } cases[] = {
      {"constant", {16, 16, 16}, -1e30f, true, 1, 3},
      {"fine", {16, 16, 16}, -1e30f, false, 256, 153},
      {"water above everything", {4, 4, 4}, 10, false, 0, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosedFormDisplacement disp;
    disp.water = c.water;
    if (!c.constant) disp.height = [](float u, float v, float) { return 0.2f * u * v; };
    Face face(1);
    StaticDisplacedTriangle tri;
    tri.init(&disp, face.p, face.n, 0, nullptr, 1);
    // The piece is built by hand with tri as its parent, but tri is never expanded and does not
    // hold it in its list, so the test deletes it itself after collapsing it.
    StaticDisplacedSubTriangle* sub = new StaticDisplacedSubTriangle;
    const Vector ids[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    sub->init(&disp, c.l, face.p, face.n, ids, 0, &tri, 7);
    EXPECT_EQ(disp.progressBegun, 1);
    RecordingRaycaster target;
    const int bytes = sub->expand(nullptr, 0, &target);
    EXPECT_EQ(int(target.inserted.size()), c.cells);
    EXPECT_EQ(gridVertexCount(sub->res), c.vertices);
    // A lower bound only: the vertex array must be in the answer, and other storage may be counted
    // with it. The collapse must then return exactly the same number.
    EXPECT_GE(bytes, int(c.vertices * sizeof(Vector)));
    EXPECT_EQ(sub->collapse(nullptr, 0, &target), bytes);
    delete sub;
  }
}

// The grid takes the finest of the three levels as its resolution, and an edge with a coarser
// level has its extra vertices placed on the line between its own samples. Two pieces sharing that
// edge at the same level then get matching vertices, whatever their inner resolutions.
TEST(StaticDisplacedSubTriangle, VerticesTakeTheSamplesTheirLevelAsksFor) {
  struct Case {
    const char* name;
    float l[3];
  } cases[] = {{"(16, 16, 16)", {16, 16, 16}}, {"(16, 4, 4)", {16, 4, 4}}};
  // A height whose linear interpolation shows: h = u² + 2v².
  auto h = [](double u, double v) { return u * u + 2 * v * v; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosedFormDisplacement disp;
    disp.lo = 0, disp.hi = 3;
    disp.height = [&h](float u, float v, float) { return float(h(u, v)); };
    Face face(1);
    StaticDisplacedTriangle tri;
    tri.init(&disp, face.p, face.n, 0, nullptr, 1);
    auto* sub = new StaticDisplacedSubTriangle;
    const Vector ids[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    sub->init(&disp, c.l, face.p, face.n, ids, 0, &tri, 7);
    RecordingRaycaster target;
    sub->expand(nullptr, 0, &target);
    ASSERT_EQ(sub->res, 16);
    EXPECT_EQ(sub->mask, nullptr);  // no water level
    EXPECT_EQ(target.inserted.size(), 256u);
    const bool coarseSides = c.l[1] == 4;
    for (int i = 0; i <= 16; i++)
      for (int j = 0; j <= 16 - i; j++) {
        // Row i runs along v and column j along u, so i == 0 is the edge from corner 0 to corner
        // 1, and j == 0 the edge between corners 2 and 0.
        const double u = j / 16.0, v = i / 16.0;
        const float z = sub->vertices[gridVertexIndex(16, i, j)].z;
        if (i == 0 || !coarseSides) {
          // Edge (c0, c1), or any vertex at level 16 everywhere: its own sample.
          EXPECT_FLOAT_EQ(z, float(h(u, v))) << i << "," << j;
        } else if (j == 0) {
          // Edge (c2, c0) at level 4: linear between the resolution-4 samples.
          const int r = i / 4;
          // For i = 2, r is 0 and f is 0.5: the expected height is halfway between h(0, 0) = 0 and
          // h(0, 0.25) = 0.125, thus 0.0625. The vertex's own sample would be 0.03125, far outside
          // the tolerance. At i = 16, f is 0 and the sample past the end has no weight.
          const double f = (i - 4 * r) / 4.0;
          EXPECT_NEAR(z, (1 - f) * h(0, r / 4.0) + f * h(0, (r + 1) / 4.0), 1e-5) << i;
        }
      }
    sub->collapse(nullptr, 0, &target);
    delete sub;
  }
}

// A ray reaches a cell by way of the boxes around it, so a cell sticking out of its piece's box,
// or a piece out of the face's, could be missed. Both levels are checked, with tilted corner
// normals and sideways displacement included.
TEST(StaticDisplacedTriangle, PiecesAndCellsLieInsideTheirParentsBox) {
  // A rotated, scaled, shifted face; scalar and vector displacements.
  const Vector p[3] = {{2, 1, -1}, {2.5f, 4, 0.5f}, {-1, 2, 3}};
  const Vector N = normalize(crossf(p[1] - p[0], p[2] - p[0]));
  const Vector n[3] = {N, normalize(N + Vector(0.2f, 0, 0)), normalize(N + Vector(0, -0.3f, 0.1f))};
  struct Case {
    const char* name;
    float a, b, h;  // amplitudes of the three components
  } cases[] = {{"scalar", 0, 0, 0.4f}, {"vector", 0.05f, -0.08f, 0.3f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct VectorDisplacement : ClosedFormDisplacement {
      float a, b, h;
      Vector getDisplacement(int, int, float u, float v) override {
        return Vector(a * std::sin(9 * u), b * std::cos(7 * v), h * std::sin(5 * u + 3 * v));
      }
      // The amplitudes may be negative, as b is in the vector case, so the bounds use their
      // magnitudes; otherwise minimum and maximum would swap.
      Vector getMinBound() override { return Vector(-std::fabs(a), -std::fabs(b), -std::fabs(h)); }
      Vector getMaxBound() override { return Vector(std::fabs(a), std::fabs(b), std::fabs(h)); }
    } disp;
    disp.a = c.a, disp.b = c.b, disp.h = c.h;
    disp.edgeLength = 0.1f;
    StaticDisplacedTriangle tri;
    tri.init(&disp, p, n, 0, nullptr, 1);
    StaticBox whole;
    tri.getBBox(whole);
    RecordingRaycaster target;
    tri.expand(nullptr, 0, &target);
    int pieces = 0;
    for (auto* s = tri.firstSubTriangle(); s; s = s->nextPiece, pieces++) {
      StaticBox own;
      s->getBBox(own);
      // For axis-aligned boxes, holding the two extreme corners is the same as holding the whole
      // box.
      EXPECT_TRUE(whole.contains(own.pmin) && whole.contains(own.pmax)) << pieces;
      RecordingRaycaster cells;
      s->expand(nullptr, 0, &cells);
      for (GenericPrimitive* cell : cells.inserted) {
        StaticBox box;
        cell->getBBox(box);
        EXPECT_TRUE(own.contains(box.pmin) && own.contains(box.pmax)) << pieces;
      }
      s->collapse(nullptr, 0, &cells);
    }
    EXPECT_GT(pieces, 1);
    tri.collapse(nullptr, 0, &target);
  }
}

TEST(StaticDisplacedTriangle, APlaneDisplacedBySinesIsFollowedWithinTheBoxes) {
  const float A = 0.05f;
  ClosedFormDisplacement disp;
  disp.lo = -A, disp.hi = A;
  disp.edgeLength = 1.0f / 40;
  // The curvature along u or v is at most 0.05·(2π)², about 1.97, so a chord over a cell side of
  // 1/64 sags by about 1.97/64²/8 = 6e-5, well inside the 2e-3 allowed below.
  disp.height = [A](float u, float v, float) {
    return float(A * std::sin(2 * tessPi * u) * std::sin(2 * tessPi * v));
  };
  Face face(1);
  StaticDisplacedTriangle tri;
  tri.init(&disp, face.p, face.n, 0, nullptr, 1);
  RecordingRaycaster target;
  tri.expand(nullptr, 0, &target);
  StaticBox parent;
  tri.getBBox(parent);
  double worst = 0;
  int hits = 0, rays = 0;
  for (auto* s = tri.firstSubTriangle(); s; s = s->nextPiece) {
    StaticBox own;
    s->getBBox(own);
    EXPECT_TRUE(parent.contains(own.pmin) && parent.contains(own.pmax));
    RecordingRaycaster cells;
    s->expand(nullptr, 0, &cells);
    for (int k = 0; k < int(gridVertexCount(s->res)); k++) {
      const Vector& x = s->vertices[k];
      EXPECT_TRUE(own.contains(x));
      // The vertex's height against the surface at its base point.
      worst = std::max(worst, std::fabs(double(x.z) - disp.height(x.x, x.y, 0)));
    }
    for (GenericPrimitive* cell : cells.inserted) {
      Vector v[3];
      // Turns the inserted cell back into its grid index and that into its corners at time 0. A
      // vertical ray through their centroid meets the cell away from its edges, so each cell must
      // be hit by its own ray, which the final comparison of hits and rays demands.
      s->getTriangleVertices(s->cellIndex(cell), 0, v);
      const Vector mid = (v[0] + v[1] + v[2]) / 3.0f;
      RayRecord ray;
      const double o[3] = {mid.x, mid.y, 1};
      ray.setRay(o, Vector(0, 0, -1), 0, 10);
      rays++;
      if (!cell->intersect(ray)) continue;
      hits++;
      // The weights refer to the whole face, not to the cell or the piece; y belongs to corner 1
      // and so equals the hit's x on this unit face.
      const Vector w = s->getFaceBarycentrics(ray);
      EXPECT_NEAR(w.y, mid.x, 1e-4);
      // Linear interpolation error of the sines over a cell of side 1/64.
      EXPECT_NEAR(1 - ray.hit.distance, disp.height(mid.x, mid.y, 0), 2e-3);
    }
    s->collapse(nullptr, 0, &cells);
  }
  EXPECT_LT(worst, 2e-3);
  EXPECT_EQ(hits, rays);
  tri.collapse(nullptr, 0, &target);
}

TEST(StaticDisplacedSubTriangle, DisplacedNormalsFollowTheSlope) {
  struct Case {
    const char* name;
    float slope;  // h = slope·u on a unit face
  } cases[] = {{"flat", 0}, {"ramp", 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClosedFormDisplacement disp;
    disp.height = [&c](float u, float, float) { return c.slope * u; };
    Face face(1);
    StaticDisplacedTriangle tri;
    tri.init(&disp, face.p, face.n, 0, nullptr, 1);
    RecordingRaycaster target;
    tri.expand(nullptr, 0, &target);
    // With edgeLength 1 the unit face has levels 1 and √2, so it yields a single piece and the
    // first one covers the ray.
    StaticDisplacedSubTriangle* s = tri.firstSubTriangle();
    RecordingRaycaster cells;
    s->expand(nullptr, 0, &cells);
    RayRecord ray;
    const double o[3] = {0.3, 0.2, 2};
    ray.setRay(o, Vector(0, 0, -1), 0, 10);
    // The same record goes through all the cells and carries the hit along, so the cell struck
    // need not be known beforehand.
    for (GenericPrimitive* cell : cells.inserted) cell->intersect(ray);
    ASSERT_NE(ray.hit.primitive, nullptr);
    const Vector n = normalize(s->getDisplacedNormal(ray, 1e-3f));
    // The surface z = slope·x has the normal (-slope, 0, 1): for slope 0.5 that is about (-0.447,
    // 0, 0.894) once normalized.
    const Vector expected = normalize(Vector(-c.slope, 0, 1));
    EXPECT_NEAR(n.x, expected.x, 1e-3);
    EXPECT_NEAR(n.z, expected.z, 1e-3);
    s->collapse(nullptr, 0, &cells);
    tri.collapse(nullptr, 0, &target);
  }
}

TEST(MovingDisplacedTriangle, CellsMoveWithTheRayTime) {
  ClosedFormDisplacement disp;
  disp.height = [](float u, float, float time) { return 0.1f * u + 0.2f * time; };
  Face face(1);
  Vector p1[3];
  // The base face rises by 1 over the frame on top of its displacement. At time 0.5 the ray at x =
  // 0.3 meets z = 0.5 + 0.03 + 0.1 = 0.63, at distance 4.37.
  for (int k = 0; k < 3; k++) p1[k] = face.p[k] + Vector(0, 0, 1);
  const float levels[3] = {4, 4, 4};
  MovingDisplacedTriangle tri;
  tri.init(&disp, levels, face.p, face.n, p1, face.n, 0, 1, 0, 3, nullptr, 1);
  EXPECT_EQ(tri.getType(), 4128);
  RecordingRaycaster target;
  const int bytes = tri.expand(nullptr, 0, &target);
  EXPECT_EQ(int(target.inserted.size()), 16);
  struct Case {
    float time;
  } cases[] = {{0}, {0.5f}, {0.99f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    RayRecord ray;
    const double o[3] = {0.3, 0.2, 5};
    ray.setRay(o, Vector(0, 0, -1), 0, 10);
    ray.time = c.time;
    for (GenericPrimitive* cell : target.inserted) cell->intersect(ray);
    ASSERT_NE(ray.hit.primitive, nullptr);
    EXPECT_NEAR(5 - ray.hit.distance, c.time + 0.1 * 0.3 + 0.2 * c.time, 1e-4);
    const Vector n = normalize(tri.getDisplacedNormal(ray, 1e-3f));
    EXPECT_NEAR(n.x, normalize(Vector(-0.1f, 0, 1)).x, 1e-3);
  }
  // The end of the motion interval is excluded: at time 1 no cell answers, which is why the cases
  // above stop at 0.99.
  RayRecord late;
  const double o[3] = {0.3, 0.2, 5};
  late.setRay(o, Vector(0, 0, -1), 0, 10);
  late.time = 1;
  for (GenericPrimitive* cell : target.inserted) EXPECT_EQ(cell->intersect(late), 0);
  Vector ignored;
  // Returning normally counts as a failure, and the exception must be a std::logic_error with
  // exactly this text; a type not derived from it would escape the handler and fail the test.
  try {
    tri.getGNormalEx(&ignored, nullptr, nullptr, 0);
    ADD_FAILURE() << "the packet's shading normal answered";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Not implemented!");
  }
  EXPECT_EQ(tri.collapse(nullptr, 0, &target), bytes);
}

// Only the time-0 height decides the mask; a face that degenerates during
// its motion still shades with a finite normal.
TEST(MovingDisplacedTriangle, MaskAtTimeZeroAndFiniteNormalsOfADegeneratingFace) {
  ClosedFormDisplacement disp;
  disp.water = 0.5f;
  disp.height = [](float u, float, float time) { return u > 0.7f ? time : 1.0f; };
  Face face(1);
  // Corner 2 moves onto the middle of edge (c0, c1) at time 1.
  Vector p1[3] = {face.p[0], face.p[1], Vector(0.5f, 0, 0)};
  const float levels[3] = {4, 4, 4};
  MovingDisplacedTriangle tri;
  tri.init(&disp, levels, face.p, face.n, p1, face.n, 0, 1, 0, 0, nullptr, 1);
  RecordingRaycaster target;
  tri.expand(nullptr, 0, &target);
  ASSERT_NE(tri.mask, nullptr);
  for (int i = 0; i <= tri.res; i++)
    for (int j = 0; j <= tri.res - i; j++) {
      const int k = gridVertexIndex(tri.res, i, j);
      const bool above = float(j) / tri.res <= 0.7f;  // height 1 at time 0; the rest rises to 1 only later
      // The mask packs one bit per vertex, eight to a byte, lowest bit first: vertex 10 is bit 2
      // of byte 1. At resolution 4 the columns u = 0.75 and 1 have height 0 at time 0, under the
      // water level of 0.5, so their bits are clear.
      EXPECT_EQ((tri.mask[k >> 3] >> (k & 7)) & 1, above ? 1 : 0) << i << "," << j;
    }
  ASSERT_FALSE(target.inserted.empty());
  RayRecord hit;
  const double o[3] = {0.3, 0.1, 5};
  hit.setRay(o, Vector(0, 0, -1), 0, 10);
  hit.time = 1;  // the face is a segment now
  // The hit is filled in by hand, at the centre of the first cell, because no cell can be struck
  // at time 1. The base face has no area there and its cross product vanishes, so only finiteness
  // is asked for, not a direction.
  hit.hit.primitive = target.inserted[0];
  hit.hit.coords[0] = hit.hit.coords[1] = hit.hit.coords[2] = 1.0f / 3;
  const Vector n = tri.getDisplacedNormal(hit, 1e-3f);
  EXPECT_TRUE(std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z));
  tri.collapse(nullptr, 0, &target);
}

TEST(MovingDisplacedTriangle, NonFiniteDisplacementsTakeTheClampedBound) {
  ClosedFormDisplacement disp;
  disp.lo = -0.5f, disp.hi = 0.25f;
  // At level 2 the columns lie at u = 0, 0.5 and 1, and 0.5 itself is not above the limit, so of
  // the six grid vertices just corner 1 gets a NaN.
  disp.height = [](float u, float, float) { return u > 0.5f ? NAN : 0.0f; };
  Face face(1);
  const float levels[3] = {2, 2, 2};
  MovingDisplacedTriangle tri;
  tri.init(&disp, levels, face.p, face.n, face.p, face.n, 0, 1, 0, 0, nullptr, 1);
  MovingBox box;
  tri.getBBox(box);
  EXPECT_TRUE(std::isfinite(box.pbox.pmax.z));
  // The finite heights are all 0, so a top of 0.25 can only come from disp.hi. A NaN let through
  // would spoil the box and every comparison made with it.
  EXPECT_NEAR(box.pbox.pmax.z, 0.25f, 1e-4);
  RecordingRaycaster target;
  tri.expand(nullptr, 0, &target);
  for (int k = 0; k < int(gridVertexCount(tri.res)); k++) EXPECT_TRUE(std::isfinite(tri.positions[k].z));
  tri.collapse(nullptr, 0, &target);
}

}  // namespace
