// The cell-noise kit: the hash and its first steps at the cells whose
// values are known; the 343-row search order (every offset once, sorted by
// bound, squared length and dx, dy, dz, its known first and last rows, the
// bound a true lower bound of the distance); the 21-row 2D order; the cell
// index of coordinates far out or not a number; feature points at the
// centres without jitter.
#include "textures/standalone/cellnoise/CellNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace TUtils;

namespace {

TEST(CellNoise, SeedsAndFirstSteps) {
  struct Case {
    int x, y, z;
    uint32_t seed, r1;
  };
  const Case cases[] = {{0, 0, 0, 1068213667u, 3115334018u}, {1, 0, 0, 2202227692u, 230933131u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
    EXPECT_EQ(cellSeed(c.x, c.y, c.z), c.seed);
    EXPECT_EQ(cellRandomStep(c.seed), c.r1);
  }
  // The uniforms lie in [0, 1): the largest number stays below 1.
  EXPECT_LT(cellUniform(0xFFFFFFFFu), 1.0);
  EXPECT_EQ(cellUniform(0), 0.0);
}

int boundOf(int d) { return std::max(std::abs(d) - 1, 0) * std::max(std::abs(d) - 1, 0); }

TEST(CellNoise, SearchOrder3D) {
  std::set<std::tuple<int, int, int>> seen;
  std::set<int> bounds;
  for (int k = 0; k < cellSearchRows3D; k++) {
    const CellOffset3D& o = cellSearchOrder3D[k];
    SCOPED_TRACE(k);
    ASSERT_TRUE(std::abs(o.dx) <= 3 && std::abs(o.dy) <= 3 && std::abs(o.dz) <= 3);
    EXPECT_TRUE(seen.insert({o.dx, o.dy, o.dz}).second);
    EXPECT_EQ(o.bound, boundOf(o.dx) + boundOf(o.dy) + boundOf(o.dz));
    bounds.insert(o.bound);
    if (k == 0) continue;
    const CellOffset3D& p = cellSearchOrder3D[k - 1];
    auto key = [](const CellOffset3D& r) {
      return std::make_tuple(r.bound, r.dx * r.dx + r.dy * r.dy + r.dz * r.dz, r.dx, r.dy, r.dz);
    };
    EXPECT_LT(key(p), key(o));
  }
  EXPECT_EQ(seen.size(), 343u);
  EXPECT_EQ(bounds, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 8, 9, 12}));
  const CellOffset3D first[] = {{0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0},
                                {0, 0, 1, 0}, {0, 1, 0, 0},  {1, 0, 0, 0},  {-1, -1, 0, 0}};
  for (int k = 0; k < 8; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(std::make_tuple(cellSearchOrder3D[k].dx, cellSearchOrder3D[k].dy, cellSearchOrder3D[k].dz,
                              cellSearchOrder3D[k].bound),
              std::make_tuple(first[k].dx, first[k].dy, first[k].dz, first[k].bound));
  }
  // The rows of bound 1 begin at (-2, 0, 0); the last eight are the corners.
  int firstOne = 0;
  while (cellSearchOrder3D[firstOne].bound < 1) firstOne++;
  EXPECT_EQ(firstOne, 27);
  EXPECT_EQ(std::make_tuple(cellSearchOrder3D[firstOne].dx, cellSearchOrder3D[firstOne].dy,
                            cellSearchOrder3D[firstOne].dz),
            std::make_tuple(-2, 0, 0));
  for (int k = 335; k < 343; k++) {
    SCOPED_TRACE(k);
    const CellOffset3D& o = cellSearchOrder3D[k];
    EXPECT_EQ(std::abs(o.dx) + std::abs(o.dy) + std::abs(o.dz), 9);
    EXPECT_EQ(o.bound, 12);
  }
}

// The bound is the least squared distance between the centre cell and the
// offset cell: the nearest pair of points of two unit cells lies at their
// corners (or along a shared face, as near as a corner).
TEST(CellNoise, BoundsAreLeastDistances) {
  for (const CellOffset3D& o : cellSearchOrder3D) {
    SCOPED_TRACE(testing::Message() << o.dx << " " << o.dy << " " << o.dz);
    int least = 1 << 30;
    for (int a = 0; a < 8; a++)
      for (int b = 0; b < 8; b++) {
        const int d[3] = {o.dx + (b & 1) - (a & 1), o.dy + ((b >> 1) & 1) - ((a >> 1) & 1),
                          o.dz + ((b >> 2) & 1) - ((a >> 2) & 1)};
        least = std::min(least, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      }
    EXPECT_EQ(o.bound, least);
  }
}

TEST(CellNoise, SearchOrder2D) {
  const int expected[21][3] = {{0, 0, 0},  {-1, 0, 0},  {1, 0, 0},  {0, -1, 0}, {0, 1, 0},  {-1, 1, 0},  {-1, -1, 0},
                               {1, -1, 0}, {1, 1, 0},   {-1, 2, 1}, {0, 2, 1},  {1, 2, 1},  {-1, -2, 1}, {0, -2, 1},
                               {1, -2, 1}, {-2, 1, 1},  {-2, 0, 1}, {-2, -1, 1}, {2, 1, 1}, {2, 0, 1},   {2, -1, 1}};
  for (int k = 0; k < cellSearchRows2D; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(cellSearchOrder2D[k].dx, expected[k][0]);
    EXPECT_EQ(cellSearchOrder2D[k].dy, expected[k][1]);
    EXPECT_EQ(cellSearchOrder2D[k].bound, expected[k][2]);
  }
}

TEST(CellNoise, CellIndexOfAnyCoordinate) {
  struct Case {
    float q;
    int32_t cell;
  };
  const Case cases[] = {{0.5f, 0},           {-0.5f, -1},           {-1.0f, -1},         {2.999f, 2},
                        {3e9f, 1073741824},  {-3e9f, -1073741824},  {INFINITY, 1073741824},
                        {-INFINITY, -1073741824}, {NAN, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.q);
    EXPECT_EQ(cellFloor(c.q), c.cell);
  }
}

// Without jitter every feature point is its cell's centre: at a centre F1
// is 0 and F2 the squared distance 1 to the six face neighbours.
TEST(CellNoise, NoJitterPutsThePointsAtTheCentres) {
  const Vector centres[] = {Vector(0.5f, 0.5f, 0.5f), Vector(-3.5f, 7.5f, 12.5f)};
  for (const Vector& c : centres) {
    SCOPED_TRACE(c.x);
    const NearestTwo r = cellularNearestTwo(c, 0);
    EXPECT_EQ(r.f1, 0.0f);
    EXPECT_EQ(r.f2, 1.0f);
    EXPECT_EQ(r.id1, cellFeaturePoint(cellFloor(c.x), cellFloor(c.y), cellFloor(c.z), 0).id);
  }
  // A point far out still ends, with finite distances.
  const NearestTwo far = cellularNearestTwo(Vector(3e9f, -3e9f, INFINITY), 1);
  EXPECT_GE(far.f2, far.f1);
}

}  // namespace
