// The displaced triangle grids driven by hand through a recording raycaster:
// numbering, masks, ray tests, face barycentrics and the original points.
#include "geometry/displacedmesh/StaticGrid.h"

#include "platform/core/TeskRayPacket.h"
#include "platform/testing/RecordingRaycaster.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TUtils;

namespace {

// A flat grid over the unit right triangle in z = 0, with its own corners.
struct PlacedGrid : StaticGrid {
  std::vector<Vector> points;
  // Points go in row by row, row i holding n + 1 - i of them: for n = 2 that is 3 + 2 + 1 = 6.
  // vertices points into the member vector, so points must not grow after this.
  explicit PlacedGrid(int n) {
    reset();
    res = n;
    for (int i = 0; i <= n; i++)
      for (int j = 0; j <= n - i; j++) points.push_back(Vector(float(j) / n, float(i) / n, 0));
    vertices = points.data();
  }
  bool pieceCorners(float, Vector out[3]) const override {
    out[0] = Vector(0, 0, 0), out[1] = Vector(1, 0, 0), out[2] = Vector(0, 1, 0);
    return true;
  }
};

// The ray starts at z = 1 and looks straight down, so it meets the grid's plane at distance
// exactly 1. The tests on tmin and tmax rely on that.
RayRecord downRay(float x, float y, double tmin = 0, double tmax = 10) {
  RayRecord ray;
  const double o[3] = {x, y, 1};
  ray.setRay(o, Vector(0, 0, -1), tmin, tmax);
  return ray;
}

TEST(StaticGrid, CellsAreNumberedAndRegisteredByResolution) {
  struct Case {
    int n;
  } cases[] = {{1}, {2}, {4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    PlacedGrid grid(c.n);
    RecordingRaycaster target;
    const int64_t bytes = grid.expandCells(&target, 0);
    // Twice as many ids are reserved as there are cells: upward cells number from 0 and downward
    // ones from n * n, each as row * n + column, which leaves gaps. For n = 2, 8 ids serve 4
    // cells.
    EXPECT_EQ(target.reserved, 2 * c.n * c.n);
    EXPECT_EQ(grid.firstId, 100);
    EXPECT_EQ(int(target.inserted.size()), c.n * c.n);
    EXPECT_EQ(bytes, int64_t(c.n) * c.n * int64_t(sizeof(StaticGridTriangle)));
    // Every registered cell decodes to a triangle of the grid with area 1/(2n²).
    for (GenericPrimitive* p : target.inserted) {
      const int k = grid.cellIndex(p);
      Vector v[3];
      ASSERT_TRUE(grid.getTriangleVertices(k, 0, v)) << k;
      // The cross product's z is twice the cell's area, 1/16 for n = 4. Its positive sign also
      // checks that upward and downward cells wind the same way.
      EXPECT_NEAR(crossf(v[1] - v[0], v[2] - v[0]).z, 1.0 / (c.n * c.n), 1e-6) << k;
      EXPECT_EQ(p->getType(), 768);
    }
    EXPECT_EQ(grid.collapseCells(&target, 0), bytes);
    EXPECT_EQ(target.forgotten.size(), target.inserted.size());
    // A second expansion keeps the ids.
    RecordingRaycaster again;
    grid.expandCells(&again, 0);
    EXPECT_EQ(again.reserved, 0);
    EXPECT_EQ(again.insertedIds, target.insertedIds);
    grid.collapseCells(&again, 0);
  }
}

TEST(StaticGrid, AMaskKeepsCellsWithAFlaggedCorner) {
  PlacedGrid grid(2);
  uint8_t bits[1] = {0};
  grid.mask = bits;
  RecordingRaycaster target;
  EXPECT_EQ(grid.expandCells(&target, 0), 0);
  EXPECT_TRUE(target.inserted.empty());
  // Vertex (0, 0) only: the upward cell (0, 0) exists, its neighbours not.
  bits[0] = 1;
  // With resolution 2 this cell's number is 0 * 2 + 0, and its corner at the origin is the one
  // whose bit is set.
  EXPECT_TRUE(grid.hasTriangle(0));
  EXPECT_FALSE(grid.hasTriangle(1 * 2 + 0));  // upward (1, 0)
  EXPECT_FALSE(grid.hasTriangle(4 + 1));      // downward (0, 1)
  grid.collapseCells(&target, 0);
}

TEST(StaticGrid, RayTestsHitInsideAndMissOnTheBounds) {
  PlacedGrid grid(2);
  RecordingRaycaster target;
  grid.expandCells(&target, 0);
  struct Case {
    const char* name;
    RayRecord ray;
    bool hit;
  } cases[] = {
      {"inside", downRay(0.1f, 0.1f), true},
      {"on an edge", downRay(0.25f, 0.0f), true},
      {"exactly at tmax", downRay(0.1f, 0.1f, 0, 1), false},
      {"exactly at tmin", downRay(0.1f, 0.1f, 1, 5), false},
      {"outside", downRay(0.8f, 0.8f), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int hits = 0;
    for (GenericPrimitive* p : target.inserted) {
      // Each cell gets a fresh copy, so a hit stored in the ray by one cell cannot shorten it for
      // the next.
      RayRecord r = c.ray;
      hits += p->intersect(r);
    }
    EXPECT_EQ(hits > 0, c.hit);
  }
  // This ray runs inside the grid's own plane, where no single hit distance exists, so every cell
  // has to report a miss.
  RayRecord parallel;
  const double o[3] = {0.1, 0.1, 0};
  parallel.setRay(o, Vector(1, 0, 0), 0, 10);
  for (GenericPrimitive* p : target.inserted) EXPECT_EQ(p->intersect(parallel), 0);
  RayRecord skipped = downRay(0.1f, 0.1f);
  // The ray would hit cell 0 at (0.1, 0.1), as the first case above shows; only the matching id
  // turns it into a miss.
  skipped.skipTag = grid.firstId;  // cell 0
  EXPECT_EQ(target.inserted.back()->id, grid.firstId);
  EXPECT_EQ(target.inserted.back()->intersect(skipped), 0);
  grid.collapseCells(&target, 0);
}

TEST(StaticGrid, AHitMapsToFaceBarycentricsAndTheOriginalPoint) {
  PlacedGrid grid(4);
  // These are the face weights of the piece's three corners. Corner 0 is the midpoint between face
  // corners 1 and 2, so x = 0.3, y = 0.2 gives w.y = 0.25 + 0.3 = 0.55 and w.z = 0.25 + 0.2 =
  // 0.45.
  grid.corners[0] = Vector(0, 0.5f, 0.5f), grid.corners[1] = Vector(0, 1, 0), grid.corners[2] = Vector(0, 0, 1);
  RecordingRaycaster target;
  grid.expandCells(&target, 0);
  struct Case {
    float x, y;
  } cases[] = {{0.01f, 0.01f}, {0.3f, 0.2f}, {0.6f, 0.1f}, {0.1f, 0.85f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    RayRecord ray = downRay(c.x, c.y);
    // Here one ray is shared by all cells on purpose, so that its hit record is left with the cell
    // it struck.
    for (GenericPrimitive* p : target.inserted) p->intersect(ray);
    ASSERT_NE(ray.hit.primitive, nullptr);
    const Vector w = grid.getFaceBarycentrics(ray);
    // Grid point (x, y) of the face span corners 0.5 (e1 + e2) .. e1, e2.
    EXPECT_NEAR(w.y, 0.5f * (1 - c.x - c.y) + c.x, 1e-5);
    EXPECT_NEAR(w.z, 0.5f * (1 - c.x - c.y) + c.y, 1e-5);
    Vector P;
    const Vector cellWeights(ray.hit.coords[0], ray.hit.coords[1], ray.hit.coords[2]);
    ASSERT_TRUE(grid.getOriginalPoint(grid.cellIndex(ray.hit.primitive), cellWeights, 0, P));
    // pieceCorners returns the unit triangle, so the original point has the same x and y as the
    // ray.
    EXPECT_NEAR(P.x, c.x, 1e-5);
    EXPECT_NEAR(P.y, c.y, 1e-5);
  }
  // A hit on the grid vertex at face corner 1 gives weight 1 there.
  grid.corners[0] = Vector(1, 0, 0);
  RayRecord corner = downRay(1.0f, 0.0f);
  for (GenericPrimitive* p : target.inserted) p->intersect(corner);
  ASSERT_NE(corner.hit.primitive, nullptr);
  EXPECT_NEAR(grid.getFaceBarycentrics(corner).y, 1.0f, 1e-6);
  grid.collapseCells(&target, 0);
}

TEST(MovingGrid, ACellIsHitAtItsStartTimeAndMissedAtItsEnd) {
  MovingGrid grid;
  grid.reset();
  grid.res = 1;
  // All three vertices move by 5 in x per unit of time, so the cell keeps its shape and only
  // slides.
  std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, v(3, Vector(5, 0, 0));
  grid.positions = p.data();
  grid.velocities = v.data();
  grid.t0 = 0.25f, grid.t1 = 0.75f;
  RecordingRaycaster target;
  grid.expandCells(&target, 0);
  ASSERT_EQ(target.inserted.size(), 1u);
  EXPECT_EQ(target.reserved, 2);
  struct Case {
    float time, x;
    int hit;
  } cases[] = {{0.25f, 1.25f + 0.1f, 1}, {0.75f, 3.75f + 0.1f, 0}, {0.5f, 2.6f, 1}, {0.5f, 0.1f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    RayRecord ray = downRay(c.x, 0.1f);
    ray.time = c.time;
    EXPECT_EQ(target.inserted[0]->intersect(ray), c.hit);
  }
  MovingBox box;
  target.inserted[0]->getBBox(box);
  EXPECT_EQ(box.t0, 0.25f);
  EXPECT_EQ(box.vbox.pmin.x, 5.0f);
  grid.collapseCells(&target, 0);
}

}  // namespace
