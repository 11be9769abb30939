// cellularNearestTwo against a search without tables: every cell of the
// 9 x 9 x 9 block around the point, its feature point formed the same way,
// the two nearest kept by the same strict comparisons. At 10^5 random
// points (in cell units, over negative and positive cells, jitters in
// [0, 1]) distances and ids agree bit for bit.
#include "textures/standalone/cellnoise/CellNoise.h"

#include <gtest/gtest.h>

#include <random>

using namespace TUtils;

namespace {

NearestTwo bruteForce(const Vector& p, float jitter) {
  const int32_t ix = cellFloor(p.x), iy = cellFloor(p.y), iz = cellFloor(p.z);
  NearestTwo r{1e10f, 1e10f, 0, 0};
  for (int dx = -4; dx <= 4; dx++)
    for (int dy = -4; dy <= 4; dy++)
      for (int dz = -4; dz <= 4; dz++) {
        const CellPoint c = cellFeaturePoint(ix + dx, iy + dy, iz + dz, jitter);
        const float d2 = cellDistance2(p, c.p);
        if (d2 < r.f1) {
          r.f2 = r.f1, r.id2 = r.id1;
          r.f1 = d2, r.id1 = c.id;
        } else if (d2 < r.f2) {
          r.f2 = d2, r.id2 = c.id;
        }
      }
  return r;
}

TEST(CellNoise, NearestTwoEqualsBruteForce) {
  std::mt19937 rng(132);
  std::uniform_real_distribution<float> at(-40, 40), jitter(0, 1);
  const float jitters[] = {0, 0.5f, 1};
  int mismatches = 0;
  for (int i = 0; i < 100000; i++) {
    const Vector p(at(rng), at(rng), at(rng));
    const float j = i % 4 == 3 ? jitter(rng) : jitters[i % 3];
    const NearestTwo a = cellularNearestTwo(p, j), b = bruteForce(p, j);
    if (a.f1 != b.f1 || a.f2 != b.f2 || a.id1 != b.id1 || a.id2 != b.id2) {
      if (++mismatches <= 5)
        ADD_FAILURE() << "point (" << p.x << ", " << p.y << ", " << p.z << ") jitter " << j << ": " << a.f1 << " "
                      << a.f2 << " " << a.id1 << " " << a.id2 << " against " << b.f1 << " " << b.f2 << " " << b.id1
                      << " " << b.id2;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
