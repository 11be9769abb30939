// CellularContext linked in: the count table of the densities that matter
// (the default's T[1], every density below 0.05 drawing the table of
// 0.05, densities so large that exp overflows), and a search before the
// first frame start, which finds nothing.
#include "textures/standalone/cellular/CellularContext.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace TUtils;

namespace {

TEST(CellularContext, CountTable) {
  CellularContext c;
  c.frameBegin(0.25f, 0.2f, 0.5f, false);
  EXPECT_NEAR(c.T[1], std::exp(-0.25) * 1.25, 1e-12);
  EXPECT_NEAR(c.T[1], 0.9735, 1e-4);
  EXPECT_EQ(c.T[10], 1.0);
  for (int k = 1; k <= 9; k++) EXPECT_GE(c.T[k], c.T[k - 1]) << k;

  // The table of the least density drawn, 0.05 (as a double).
  CellularContext least;
  least.frameBegin(1.5e-6f, 0.2f, 0.5f, false);
  EXPECT_NEAR(least.T[1], std::exp(-0.05) * 1.05, 1e-15);
  for (float d : {1e-3f, 0.01f, 0.049f}) {
    SCOPED_TRACE(d);
    CellularContext other;
    other.frameBegin(d, 0.2f, 0.5f, false);
    for (int k = 0; k <= 10; k++) EXPECT_EQ(other.T[k], least.T[k]) << k;
  }
  // Past exp's range every weight is 0: every cell holds nine points,
  // however large the density (no weight is 0 x inf).
  for (float d : {800.0f, 1e30f, 3e38f}) {
    SCOPED_TRACE(d);
    CellularContext full;
    full.frameBegin(d, 0.2f, 0.5f, false);
    for (int k = 0; k <= 9; k++) EXPECT_EQ(full.T[k], 0.0) << k;
  }
}

TEST(CellularContext, NothingBeforeTheFirstFrame) {
  CellularContext c;
  double F[3];
  int ids[3];
  c.getDistances(Vector(0.3f, 0.1f, 0.7f), F, ids);
  // The default spread 0.5 doubles the unfound distances.
  EXPECT_EQ(F[0], 2e97);
  EXPECT_EQ(F[1], 2e98);
  EXPECT_EQ(F[2], 2e99);
  EXPECT_EQ(ids[0], 0);
  c.frameBegin(100, 0.2f, 0.5f, false);
  c.getDistances(Vector(0.3f, 0.1f, 0.7f), F, ids);
  EXPECT_LT(F[2], 10);
}

}  // namespace
