// MeasuredBRDFTable against a bitmap the test writes in the tile layout:
// every texel reads back at its centre and at points around it (the
// unfiltered read), the edges of the layout land where they must, and
// without a bitmap the table is black.
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace TUtils;

namespace {

constexpr float pi = float(M_PI);

// The pair whose table position is (x, y) in texels of a bitmap of ntd tile
// columns of nth pixels and nph tile rows of npd pixels.
void pairAtTexel(float x, float y, int ntd, int nth, int nph, int npd, Vector& a, Vector& b) {
  const int itd = int(x) / nth, iph = int(y) / npd;
  const float thetaH = (x - float(itd * nth)) / float(nth) * (pi / 2);
  const float phiD = (y - float(iph * npd)) / float(npd) * pi;
  // The middle of the difference-angle and azimuth bins.
  const float thetaD = (float(itd) + 0.5f) / float(ntd) * (pi / 2);
  const float phiH = (float(iph) + 0.5f) / float(nph) * 2 * pi;
  pairOfAngles(thetaH, phiH, thetaD, phiD, a, b);
}

TEST(MeasuredBRDFTableTest, ReadsEveryTexelOfTheLayout) {
  // 3 tile columns of 5 pixels, 2 tile rows of 4 pixels: anisotropic.
  const int ntd = 3, nth = 5, nph = 2, npd = 4;
  TexelBitmap bitmap(ntd * nth, nph * npd);
  for (int j = 0; j < bitmap.texels.height; j++)
    for (int i = 0; i < bitmap.texels.width; i++) bitmap.texels.at(i, j) = AColor(float(i), float(j), 0.5f, 1);
  const MeasuredBRDFTable table = tableOver(bitmap, ntd, npd);
  ASSERT_EQ(table.halfPhiCells, nph);
  // At the centre and on both sides of it inside the texel.
  for (float offset : {0.5f, 0.2f, 0.8f})
    for (int j = 0; j < bitmap.texels.height; j++)
      for (int i = 0; i < bitmap.texels.width; i++) {
        SCOPED_TRACE("texel " + std::to_string(i) + "," + std::to_string(j) + " at +" + std::to_string(offset));
        Vector a, b;
        pairAtTexel(float(i) + offset, float(j) + offset, ntd, nth, nph, npd, a, b);
        const Color c = table.eval(a, b);
        EXPECT_EQ(c.r, float(i));
        EXPECT_EQ(c.g, float(j));
        EXPECT_EQ(c.b, 0.5f);
        EXPECT_EQ(bitmap.lastFilter, 0);
        if (offset == 0.5f) {
          EXPECT_NEAR(bitmap.lastX, (float(i) + 0.5f) / float(bitmap.texels.width), 1e-5f);
          EXPECT_NEAR(bitmap.lastY, (float(j) + 0.5f) / float(bitmap.texels.height), 1e-5f);
        }
      }
}

TEST(MeasuredBRDFTableTest, EdgesOfTheLayout) {
  // 256 x 64, 4 difference-theta columns of 64 pixels, isotropic.
  TexelBitmap bitmap(256, 64);
  const MeasuredBRDFTable table = tableOver(bitmap, 4, 64);
  ASSERT_EQ(table.halfThetaCells, 64);
  ASSERT_EQ(table.halfPhiCells, 1);
  const Vector n(0, 0, 1);

  table.eval(n, n);
  EXPECT_EQ(bitmap.lastX, 0);
  EXPECT_EQ(bitmap.lastY, 0);

  Vector a, b;
  // thetaD just under pi/2: the last tile column.
  pairOfAngles(0.3f, 1.0f, pi / 2 - 1e-3f, 0.7f, a, b);
  table.eval(a, b);
  EXPECT_GE(bitmap.lastX, 3 * 64 / 256.0f);
  EXPECT_LT(bitmap.lastX, 1.0f);

  // thetaH = pi/2 reads the right edge of its tile: the left edge of the
  // next column.
  pairOfAngles(pi / 2, 0.4f, 0.2f, 1.0f, a, b);
  table.eval(a, b);
  EXPECT_NEAR(bitmap.lastX, (0 * 64 + 64) / 256.0f, 1e-6f);

  // h the normal: y_in 0 and tile row 0 whatever the azimuths.
  for (float phi : {0.0f, 1.0f, 2.5f, -2.0f}) {
    SCOPED_TRACE("azimuth " + std::to_string(phi));
    const Vector side(std::cos(phi), std::sin(phi), 0);
    a = normalize(n + side * 0.4f);
    b = normalize(n - side * 0.4f);
    table.eval(a, b);
    EXPECT_EQ(bitmap.lastY, 0);
  }

  // Swapping x and y of both directions: x unchanged, y_in mirrored.
  pairOfAngles(0.5f, 0.3f, 0.4f, 0.9f, a, b);
  table.eval(a, b);
  const float x0 = bitmap.lastX, y0 = bitmap.lastY;
  table.eval(Vector(a.y, a.x, a.z), Vector(b.y, b.x, b.z));
  EXPECT_NEAR(bitmap.lastX, x0, 1e-6f);
  EXPECT_NEAR(bitmap.lastY, 1 - y0, 1e-5f);
}

TEST(MeasuredBRDFTableTest, NoBitmapIsBlack) {
  MeasuredBRDFTable table;
  Vector a, b;
  pairOfAngles(0.5f, 0.3f, 0.4f, 0.9f, a, b);
  EXPECT_EQ(table.eval(a, b), Color());
}

}  // namespace
