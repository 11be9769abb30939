/*
 * Checks matrices and transforms, edge solvers, boxes at rest and in motion, the narrowing of
 * double-precision points, colours, and the squaring of sample counts. The solvers get solvable
 * and degenerate input; a failed inverse or edge mapping must leave its output matrix as it was,
 * while failed basis coordinates come back as zeros. Results are compared within a tolerance where
 * rounding error can build up, and exactly where the expected value is well defined.
 */
#include "framework/base/Box.h"
#include "framework/base/Matrix.h"
#include "framework/base/Subdivisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TUtils;

namespace {

void expectNear(const Vector& a, const Vector& b, float eps = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(Matrix, ColumnsRowsAndInverse) {
  Matrix m(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 10));
  // The constructor takes columns, so replacing row 1 changes the y of each column: (1, 2, 3)
  // becomes (1, -1, 3).
  m.setRow(1, Vector(-1, -2, -3));
  EXPECT_EQ(m[0], Vector(1, -1, 3));
  EXPECT_EQ(m[2], Vector(7, -3, 10));
  Matrix inverse;
  ASSERT_TRUE(m.tryInverse(inverse));
  Matrix product = m * inverse;
  for (int c = 0; c < 3; c++) expectNear(product[c], Matrix::identity()[c]);

  // The second column is twice the first, so the determinant is 0 and no inverse exists.
  Matrix singular(Vector(1, 2, 3), Vector(2, 4, 6), Vector(0, 0, 1));
  Matrix untouched = Matrix::zero();
  EXPECT_FALSE(singular.tryInverse(untouched));
  EXPECT_EQ(untouched, Matrix::zero());
  Transform t(Matrix(0.0f), Vector(1, 2, 3)), out;
  EXPECT_FALSE(t.tryInverse(out));
}

TEST(Solvers, BasisCoordinates) {
  float st[2];
  // 3 * (1, 0, 0) + 2 * (0, 2, 0) gives (3, 4, 0). The remaining z of 5 lies outside the plane of
  // the two basis vectors and does not affect the coordinates.
  getBasisCoords(Vector(1, 0, 0), Vector(0, 2, 0), Vector(3, 4, 5), st);
  EXPECT_FLOAT_EQ(st[0], 3);
  EXPECT_FLOAT_EQ(st[1], 2);
  getBasisCoords(Vector(1, 1, 0), Vector(2, 2, 0), Vector(3, 4, 5), st);  // parallel
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[1], 0);
}

TEST(Solvers, EdgeMappingMapsEdgesAndRefusesDegeneratePairs) {
  Vector e1(1, 0, 0), e2(0, 1, 0), f1(0, 2, 0), f2(-2, 0, 0);
  Matrix m;
  // The mapping turns the edges a quarter turn about z and doubles them. The cross product of e1
  // and e2 is (0, 0, 1) and that of f1 and f2 is (0, 0, 4), yet z is scaled by 2, the square root
  // of 4: the normal grows like a length and not like an area.
  ASSERT_EQ(computeEdgeMapping(e1, e2, f1, f2, m), 1);
  expectNear(m * e1, f1);
  expectNear(m * e2, f2);
  expectNear(m * Vector(0, 0, 1), Vector(0, 0, 2));  // scaled normals: |n| grows with the edges

  Matrix untouched = Matrix::identity();
  // First the source edges are parallel, then the target edges; either case is refused.
  EXPECT_EQ(computeEdgeMapping(e1, e1 * 2, f1, f2, untouched), 0);
  EXPECT_EQ(computeEdgeMapping(e1, e2, f1, f1 * -3, untouched), 0);
  EXPECT_EQ(untouched, Matrix::identity());
}

TEST(Boxes, EmptyGrowAndMove) {
  StaticBox box;
  EXPECT_TRUE(box.isEmpty());
  box.addPoint(Vector(1, 2, 3));
  box.addPoint(Vector(-1, 0, 5));
  EXPECT_FALSE(box.isEmpty());
  EXPECT_EQ(box.pmin, Vector(-1, 0, 3));
  EXPECT_EQ(box.pmax, Vector(1, 2, 5));
  MovingBox moving;
  moving.addMovingPoint(Vector(1, 0, 0), Vector(2, 0, 0), 1.0f);  // at 1 it is at x = 1, moving +2
  // The position at time 3 is 1 + (3 - 1) * 2 = 5.
  StaticBox at3 = moving.at(3.0f);
  EXPECT_FLOAT_EQ(at3.pmin.x, 5.0f);
  moving.setEmpty();
  EXPECT_TRUE(moving.isEmpty());
  // Empty is stored as crossed bounds, the lower at 1e20 and the upper at -1e20, so the first
  // ordinary value added replaces both.
  EXPECT_EQ(moving.t0, 1e20f);
  EXPECT_EQ(moving.t1, -1e20f);
  EXPECT_EQ(moving.vbox.pmin, Vector(1e20f));
  EXPECT_EQ(moving.pbox.pmax, Vector(-1e20f));
}

// Far from the origin a point keeps its double precision until it is
// narrowed; each component goes to its nearest float.
TEST(TracePoints, NarrowedToTheNearestFloat) {
  // Floats near 100000 are 0.0078125 apart, so x narrows to 100000.125.
  const TracePoint p(1e5 + 0.123456789, -2.5, 1.0 / 3.0);
  const Vector v = p.toVector();
  EXPECT_EQ(v.x, float(1e5 + 0.123456789));
  EXPECT_EQ(v.y, -2.5f);
  EXPECT_EQ(v.z, float(1.0 / 3.0));
  EXPECT_EQ(TracePoint(Vector(0.25f, -8, 3)).toVector(), Vector(0.25f, -8, 3));
}

// A NaN fails both of clamp's comparisons, x > hi and x > lo, and so ends at lo.
TEST(Colors, ClampBringsEachComponentIntoTheBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    float in, lo, hi, expected;
  } cases[] = {
      {"inside", 0.5f, 0, 1, 0.5f},
      {"the bounds themselves", 1, 0, 1, 1},
      {"below", -0.25f, 0, 1, 0},
      {"above", 1.5f, 0, 1, 1},
      {"NaN: the low bound", nan, 0, 1, 0},
      {"NaN with other bounds: the low bound", nan, 0.2f, 0.8f, 0.2f},
      {"infinity: the high bound", inf, 0, 1, 1},
      {"minus infinity: the low bound", -inf, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The component in each place in turn, the others inside.
    for (int k = 0; k < 3; k++) {
      Color in(0.5f, 0.5f, 0.5f);
      (k == 0 ? in.r : k == 1 ? in.g : in.b) = c.in;
      const Color out = Color::clamp(in, c.lo, c.hi);
      const float got = k == 0 ? out.r : k == 1 ? out.g : out.b;
      EXPECT_EQ(got, c.expected) << "component " << k;
      const float other = k == 0 ? out.g : out.r;
      EXPECT_EQ(other, std::fmin(std::fmax(0.5f, c.lo), c.hi)) << "component " << k;
    }
  }
}

// The largest component wherever it stands (ties and negatives too), and
// a vector divided in place by a number.
TEST(Colors, MaxComponentAndDivision) {
  struct Case {
    Color c;
    float max;
  } cases[] = {{{3, 1, 2}, 3}, {{1, 3, 2}, 3}, {{1, 2, 3}, 3}, {{2, 2, 1}, 2}, {{-1, -3, -2}, -1}};
  for (const Case& k : cases) EXPECT_EQ(k.c.maxComponent(), k.max) << k.c.r << " " << k.c.g << " " << k.c.b;
  Vector v(1, -2, 4);
  Vector& same = (v /= 4);
  EXPECT_EQ(&same, &v);
  EXPECT_EQ(v, Vector(0.25f, -0.5f, 1));
}

// A count whose square would pass what an int holds asks for the most
// samples, not for none: 65,536 squared wrapped to 0.
TEST(Subdivisions, SquaresStayWithinAnInt) {
  // 46340 squared is 2147395600, which fits below the int maximum of 2147483647; 46341 squared is
  // 2147488281, which does not.
  const int most = TUtils::maxSubdivs * TUtils::maxSubdivs;
  const struct {
    int subdivs, samples;
  } cases[] = {{0, 0},          {1, 1},         {8, 64},         {-3, 9},          {46340, most},
               {46341, most},   {65536, most},  {std::numeric_limits<int>::max(), most},
               {-65536, most},  {std::numeric_limits<int>::min(), most}};
  // Negative counts square like positive ones, -3 giving 9. The smallest int has no positive
  // counterpart in an int, so it tests the handling of the sign as well as the bound.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subdivs);
    EXPECT_EQ(TUtils::squaredSubdivs(c.subdivs), c.samples);
  }
  // Together with the row for 46340 this fixes the limit as the largest that works. The product is
  // formed in 64 bits because it is expected to pass the int range.
  EXPECT_GT(int64_t(TUtils::maxSubdivs + 1) * (TUtils::maxSubdivs + 1), int64_t(std::numeric_limits<int>::max()));
}

}  // namespace
