// FloatMatrix: the buffer rules of copy, resize and multiply, and the
// non-negative factorisation on a 1 x 1 matrix (exact after one round), a
// rank-2 product it must recover, and the degenerate inputs whose 0 / 0
// must not reach the factors.
#include "shading/materials/brdfsampled/FloatMatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace TUtils;

namespace {

// The result starts empty and takes its size from multiply, so a mismatch of the inner sizes comes
// back as an empty matrix.
FloatMatrix product(const FloatMatrix& a, const FloatMatrix& b) {
  FloatMatrix p;
  a.multiply(b, p);
  return p;
}

// An empty matrix passes, since there is no element to reject.
bool allFinite(const FloatMatrix& m) {
  for (int i = 0; i < m.rows(); i++)
    for (int j = 0; j < m.cols(); j++)
      if (!std::isfinite(m.at(i, j))) return false;
  return true;
}

// The generalised Kullback-Leibler divergence of `approx` from `v`,
// relative to v's total.
double relativeKL(const FloatMatrix& v, const FloatMatrix& approx) {
  double d = 0, total = 0;
  for (int i = 0; i < v.rows(); i++)
    for (int j = 0; j < v.cols(); j++) {
      const double x = v.at(i, j), y = approx.at(i, j);
      // An element with x = 0 adds just y, the limit of x log(x / y) being 0; skipping the
      // logarithm avoids 0 * -inf. Where x > 0 and y = 0 the sum becomes infinite, so a lost
      // element fails the caller's bound.
      d += (x > 0 ? x * std::log(x / y) : 0) - x + y;
      total += x;
    }
  // The total must be positive: an all-zero v would give 0 / 0 here.
  return d / total;
}

TEST(FloatMatrixTest, BufferRules) {
  FloatMatrix a(2, 3), b(2, 3), r(1, 1);
  // The inner sizes differ (3 columns against 2 rows), so r must lose its earlier 1 x 1 content.
  a.multiply(b, r);
  EXPECT_EQ(r.rows(), 0);
  EXPECT_EQ(r.cols(), 0);
  EXPECT_EQ(r.data(), nullptr);

  FloatMatrix big(2, 3);
  FloatMatrix small(2, 2);
  small.at(1, 1) = 7;
  const float* buffer = big.data();
  // Four elements fit in the six already allocated, so the assignment keeps the buffer and its
  // capacity while the shape becomes 2 x 2.
  big = small;
  EXPECT_EQ(big.data(), buffer);
  EXPECT_EQ(big.capacity(), 6);
  EXPECT_EQ(big.rows(), 2);
  EXPECT_EQ(big.at(1, 1), 7);
  FloatMatrix& same = big;
  // Self-assignment must leave the elements intact.
  big = same;
  EXPECT_EQ(big.at(1, 1), 7);

  FloatMatrix copy(small);
  EXPECT_NE(copy.data(), small.data());
  EXPECT_EQ(copy.at(1, 1), 7);

  // A size with no elements releases the buffer, yet the column count asked for is still recorded.
  big.resize(0, 5);
  EXPECT_EQ(big.data(), nullptr);
  EXPECT_EQ(big.capacity(), 0);
  EXPECT_EQ(big.cols(), 5);

  // Row-major product, each element summed in order.
  FloatMatrix x(2, 2), y(2, 1);
  // The rows give 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39; row 1 of x sums to 3 + 4 = 7.
  x.at(0, 0) = 1, x.at(0, 1) = 2, x.at(1, 0) = 3, x.at(1, 1) = 4;
  y.at(0, 0) = 5, y.at(1, 0) = 6;
  const FloatMatrix p = product(x, y);
  EXPECT_EQ(p.at(0, 0), 17);
  EXPECT_EQ(p.at(1, 0), 39);
  EXPECT_EQ(x.rowSum(1), 7);
}

TEST(FloatMatrixTest, FactorsOneByOne) {
  FloatMatrix v(1, 1), w, h;
  v.at(0, 0) = 4;
  EXPECT_EQ(v.factorizeNonNegative(1, 0.001f, 150, w, h), 3);
  // Only the product is determined: scaling w up and h down by the same factor fits equally well.
  EXPECT_NEAR(w.at(0, 0) * h.at(0, 0), 4, 1e-5f);
}

TEST(FloatMatrixTest, RecoversARankTwoProduct) {
  std::srand(86);
  const int rows = 12, cols = 9;
  FloatMatrix a(rows, 2), b(2, cols);
  for (int i = 0; i < rows; i++) {
    a.at(i, 0) = 1 + std::sin(0.7f * float(i));
    a.at(i, 1) = 0.5f + 0.4f * float(i % 3);
  }
  // Both rows of b stay positive: at j = 8 they are 1.0 and 0.3. With a also non-negative, v has
  // an exact non-negative factorisation of rank 2.
  for (int j = 0; j < cols; j++) {
    b.at(0, j) = 0.2f + float(j) * 0.1f;
    b.at(1, j) = 1.5f - float(j) * 0.15f;
  }
  const FloatMatrix v = product(a, b);
  FloatMatrix w, h;
  const int iterations = v.factorizeNonNegative(2, 1e-5f, 3000, w, h);
  EXPECT_GT(iterations, 2);
  ASSERT_EQ(w.rows(), rows);
  ASSERT_EQ(h.cols(), cols);
  for (int i = 0; i < rows; i++)
    for (int k = 0; k < 2; k++) EXPECT_GE(w.at(i, k), 0);
  // The products are compared, not the factors, which may come back rescaled or with their two
  // terms swapped.
  EXPECT_LT(relativeKL(v, product(w, h)), 1e-3);
}

TEST(FloatMatrixTest, DegenerateInputsKeepFiniteFactors) {
  struct Case {
    const char* label;
    int zeroRow;  // -1: every element zero
  } cases[] = {{"all zero", -1}, {"zero row", 2}, {"zero row first", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FloatMatrix v(5, 4);
    // The rows left nonzero hold 1 + i * j, so row 1 is 1, 2, 3, 4.
    for (int i = 0; i < 5; i++)
      for (int j = 0; j < 4; j++) v.at(i, j) = (c.zeroRow < 0 || i == c.zeroRow) ? 0 : 1 + float(i * j);
    FloatMatrix w, h;
    v.factorizeNonNegative(2, 0.001f, 150, w, h);
    EXPECT_TRUE(allFinite(w));
    EXPECT_TRUE(allFinite(h));
    const FloatMatrix p = product(w, h);
    ASSERT_TRUE(allFinite(p));
    for (int j = 0; j < 4; j++) {
      if (c.zeroRow < 0)
        for (int i = 0; i < 5; i++) EXPECT_EQ(p.at(i, j), 0);
      else
        EXPECT_NEAR(p.at(c.zeroRow, j), 0, 1e-6f);
    }
  }
  // Rank 0: no elements, one round.
  FloatMatrix v(3, 3), w, h;
  EXPECT_EQ(v.factorizeNonNegative(0, 0.001f, 150, w, h), 2);
  EXPECT_EQ(w.data(), nullptr);
}

}  // namespace
