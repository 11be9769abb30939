// The grids' cell addressing and the undisplaced point of a hit in a cell.
#include "geometry/displacedmesh/StaticGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

TEST(StaticGrid, CellsPerSideIsTheSmallestPowerOfTwoNotBelowTheLargestLevel) {
  struct Case {
    float levels[3];
    int m;
  } cases[] = {{{5, 1, 2}, 8}, {{4, 4, 1}, 4}, {{1, 1, 1}, 1}, {{0.5f, 0, 1}, 1}, {{1.01f, 1, 1}, 2},
               {{NAN, NAN, NAN}, 1}, {{3, 2, 16}, 16}};
  for (const Case& c : cases) EXPECT_EQ(gridCellsPerSide(c.levels), c.m) << c.levels[0] << " " << c.levels[2];
}

Vector at(const Vector c[3], double a, double b) {
  return c[0] * float(1 - a - b) + c[1] * float(a) + c[2] * float(b);
}

double distanceToPlane(const Vector c[3], const Vector& p) {
  const Vector n = crossf(c[1] - c[0], c[2] - c[0]);
  return std::fabs(dotd(n, p - c[0])) / std::sqrt(dotd(n, n));
}

// A grid of n segments displaced along the base normal by a bumpy function.
struct Bumpy {
  int n;
  Vector base[3] = {{0.5f, -1, 2}, {3, 0.25f, 1}, {-0.5f, 2.5f, 0}};
  std::vector<Vector> vertices;
  explicit Bumpy(int n) : n(n) {
    const Vector N = crossf(base[1] - base[0], base[2] - base[0]);
    const Vector unitN = N * float(1 / std::sqrt(dotd(N, N)));
    for (int r = 0; r <= n; r++)
      for (int c = 0; c <= n - r; c++) {
        const double a = double(c) / n, b = double(r) / n;
        vertices.push_back(at(base, a, b) + unitN * float(0.3 * std::sin(7 * a + 3 * b)));
      }
  }
};

TEST(StaticGrid, AHitInADisplacedCellMapsOntoTheBaseTriangle) {
  const int n = 8;
  Bumpy bumpy(n);
  ASSERT_EQ(int(bumpy.vertices.size()), (n + 1) * (n + 2) / 2);
  StaticGrid grid;
  grid.n = n;
  grid.vertices = bumpy.vertices.data();
  for (int i = 0; i < 3; i++) grid.corners[i] = bumpy.base[i];
  grid.edgeLevels[0] = 5;  // m = 8 = n
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> u(0, 1);
  int cells = 0;
  for (int k = 0; k < 2 * n * n; k++) {
    Vector K[3];
    if (!grid.getTriangleVertices(k, K)) continue;
    cells++;
    for (int trial = 0; trial < 5; trial++) {
      float w1 = u(rng), w2 = u(rng);
      if (w1 + w2 > 1) w1 = 1 - w1, w2 = 1 - w2;
      const Vector hit = K[0] * (1 - w1 - w2) + K[1] * w1 + K[2] * w2;
      // The weights as the shade instance recovers them from the hit point.
      float b[2];
      getBasisCoords(K[1] - K[0], K[2] - K[0], hit - K[0], b);
      Vector p;
      ASSERT_TRUE(grid.getOriginalPoint(k, Vector(1 - b[0] - b[1], b[0], b[1]), p));
      EXPECT_LT(distanceToPlane(bumpy.base, p), 1e-5) << "cell " << k;
      // And it is the base point under the displaced one: the same blend of
      // the base points below the cell's three grid points.
      const float wk[3] = {1 - w1 - w2, w1, w2};
      double A = 0, B = 0;
      for (int i = 0; i < 3; i++) {
        int found = -1;
        for (int r = 0; r <= n && found < 0; r++)
          for (int c = 0; c <= n - r; c++)
            if (bumpy.vertices[size_t(gridVertexIndex(n, r, c))] == K[i]) {
              found = 1;
              A += wk[i] * double(c) / n;
              B += wk[i] * double(r) / n;
              break;
            }
        ASSERT_EQ(found, 1);
      }
      const Vector expected = at(bumpy.base, A, B);
      for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], expected[i], 1e-5) << "cell " << k;
    }
  }
  EXPECT_EQ(cells, n * n);  // n(n+1)/2 upright and n(n-1)/2 inverted
}

TEST(StaticGrid, TheOwnersMatrixPlacesTheBasePoint) {
  GridOwner owner;
  owner.matrix = Matrix(Vector(0, 2, 0), Vector(-2, 0, 0), Vector(0, 0, 2));
  StaticGrid grid;
  grid.owner = &owner;
  grid.corners[0] = Vector(0, 0, 0);
  grid.corners[1] = Vector(1, 0, 0);
  grid.corners[2] = Vector(0, 1, 0);
  Vector p;
  // One cell (all levels 1): the weights are the base weights.
  ASSERT_TRUE(grid.getOriginalPoint(0, Vector(0.5f, 0.25f, 0.25f), p));
  EXPECT_EQ(p, Vector(-0.5f, 0.5f, 0));
}

TEST(StaticGrid, CellIndicesOutsideTheTriangleAnswerNothing) {
  Bumpy bumpy(4);
  StaticGrid grid;
  grid.n = 4;
  grid.vertices = bumpy.vertices.data();
  grid.edgeLevels[1] = 4;
  Vector K[3] = {};
  const int bad[] = {-1, 7, 11, 16, 20, 31, 32, 1 << 30};  // beyond the diagonal, or no cell at all
  for (int k : bad) {
    SCOPED_TRACE(k);
    Vector p(7, 7, 7);
    EXPECT_FALSE(grid.getTriangleVertices(k, K));
    EXPECT_FALSE(grid.getOriginalPoint(k, Vector(1, 0, 0), p));
    EXPECT_EQ(p, Vector(7, 7, 7));
  }
  StaticGrid empty;
  EXPECT_FALSE(empty.getTriangleVertices(0, K));
}

TEST(MovingGrid, TheBasePointMovesWithTheCornersOverTheSegment) {
  const int n = 4;
  Bumpy bumpy(n);
  std::vector<Vector> deltas(bumpy.vertices.size(), Vector(1, 0, 0));
  MovingGrid grid;
  grid.n = n;
  grid.positions = bumpy.vertices.data();
  grid.deltas = deltas.data();
  for (int i = 0; i < 3; i++) {
    grid.corners[i] = bumpy.base[i];
    grid.cornerDeltas[i] = Vector(1, 0, 0);
  }
  grid.edgeLevels[2] = 3;  // m = 4
  grid.startTime = 0.5f;
  grid.endTime = 1.0f;
  struct Case {
    double time;
    float s;
  } cases[] = {{0.5, 0}, {0.75, 0.5f}, {1.0, 1}, {1.25, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    Vector K[3];
    ASSERT_TRUE(grid.getTriangleVertices(5, c.s, K));
    EXPECT_EQ(K[0], bumpy.vertices[size_t(gridVertexIndex(n, 1, 1))] + Vector(c.s, 0, 0));
    Vector p;
    ASSERT_TRUE(grid.getOriginalPoint(5, Vector(0.2f, 0.3f, 0.5f), c.time, p));
    Vector moved[3];
    for (int i = 0; i < 3; i++) moved[i] = bumpy.base[i] + Vector(c.s, 0, 0);
    EXPECT_LT(distanceToPlane(moved, p), 1e-5);
  }
  grid.endTime = grid.startTime;  // no length: no motion, and no NaN
  Vector p;
  ASSERT_TRUE(grid.getOriginalPoint(0, Vector(1, 0, 0), 3.0, p));
  EXPECT_EQ(p, bumpy.base[0]);
}

}  // namespace
