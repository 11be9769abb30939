// The planar predicates: their edge cases as tables, and for random simple
// polygons the point-in-polygon answer and the signed area against Clipper's
// PointInPolygon and Area (an independent implementation on integer points).
#include "geometry/nurbs/PlanarPredicates.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace TUtils;

namespace {

// Pins down how the planar predicates behave at the edges of their tolerance and where shapes
// merely touch, then checks them at random. Each table row carries a label that SCOPED_TRACE
// prints on failure, so a broken case can be found without a debugger. The random test builds
// integer paths for Clipper and converts them to Polyline, so both sides judge the same
// coordinates. The tests share only this constant square, so they can run in any order.
const Polyline unitSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};

// The sign is that of the cross product of q - p and r - p, with 0 for anything within the
// tolerance. In the large-coordinates row the product is about 1e-9: a limit of 1e-12 scaled by
// 1e6 would become 1e-6 and wrongly call the points collinear.
TEST(PlanarPredicates, OrientationAndCoincidenceUseOneAbsoluteTolerance) {
  struct Case {
    const char* label;
    DomainPoint p, q, r;
    int sign;
  } cases[] = {
      {"counter-clockwise", {0, 0}, {1, 0}, {0, 1}, 1},
      {"clockwise", {0, 0}, {0, 1}, {1, 0}, -1},
      {"cross 5e-13 is collinear", {0, 0}, {1, 0}, {0, 5e-13}, 0},
      {"cross 2e-12 turns", {0, 0}, {1, 0}, {0, 2e-12}, 1},
      {"large coordinates, tolerance not scaled", {1e6, 1e6}, {1e6 + 1, 1e6}, {1e6, 1e6 + 1e-9}, 1},
      {"NaN", {0, 0}, {1, 0}, {0, std::nan("")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(orientationSign(c.p, c.q, c.r), c.sign);
  }
  EXPECT_TRUE(pointsCoincide({0, 0}, {5e-13, -5e-13}));
  // The limit itself is excluded: points 1e-12 apart are already distinct.
  EXPECT_FALSE(pointsCoincide({0, 0}, {1e-12, 0}));
}

TEST(PlanarPredicates, SegmentsAndLines) {
  // Only a crossing interior to both segments counts as proper, so sharing an end point,
  // overlapping or touching in a T must all answer false.
  struct Case {
    const char* label;
    DomainPoint p, q, r, s;
    bool cross;
  } cases[] = {
      {"X-shaped", {0, 0}, {1, 1}, {0, 1}, {1, 0}, true},
      {"shared end point", {0, 0}, {1, 1}, {1, 1}, {2, 0}, false},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, false},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
      {"T touching the middle", {0, 0}, {2, 0}, {1, 0}, {1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(segmentsCrossProperly(c.p, c.q, c.r, c.s), c.cross);
  }
  // The 7s are markers: parallel lines must answer false and leave the output as it was.
  DomainPoint out{7, 7};
  EXPECT_FALSE(lineIntersection({0, 0}, {1, 0}, {0, 1}, {1, 1}, out));
  EXPECT_EQ(out.x, 7);
  EXPECT_EQ(out.y, 7);
  // The lines y = x and x + y = 2 meet at (1, 1).
  ASSERT_TRUE(lineIntersection({0, 0}, {2, 2}, {0, 2}, {2, 0}, out));
  EXPECT_DOUBLE_EQ(out.x, 1);
  EXPECT_DOUBLE_EQ(out.y, 1);

  EXPECT_TRUE(pointStrictlyInsideSegment({0, 0}, {2, 0}, {1, 0}));
  EXPECT_FALSE(pointStrictlyInsideSegment({0, 0}, {2, 0}, {0, 0}));
  EXPECT_FALSE(pointStrictlyInsideSegment({0, 0}, {2, 0}, {3, 0}));
  EXPECT_FALSE(pointStrictlyInsideSegment({0, 0}, {2, 0}, {1, 0.1}));
}

TEST(PlanarPredicates, BoundariesCrossOrTouchAtAVertex) {
  // B turns left at v = (0, 0): from (-1, 0) to (0, 1).
  const DomainPoint v{0, 0}, bPrev{-1, 0}, bNext{0, 1};
  // The wedge to the left of B is the quadrant x < 0, y > 0. A crosses only when its two
  // neighbours lie on different sides of it: (-1, 1) is inside and (1, -1) outside, while (-1, 2)
  // and (-2, 1) are both inside.
  struct Case {
    const char* label;
    DomainPoint aPrev, aNext;
    bool cross;
  } cases[] = {
      {"passes through", {-1, 1}, {1, -1}, true},
      {"both ends outside the wedge", {1, -1}, {1, -2}, false},
      {"both ends inside the wedge", {-1, 2}, {-2, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(boundariesCrossAtVertex(v, bPrev, bNext, c.aPrev, c.aNext), c.cross);
  }
}

TEST(PlanarPredicates, PointInPolygonCountsTheBoundaryAsInside) {
  // The point (2, 0) guards the boundary test: it is collinear with the bottom edge but beyond its
  // end, so collinearity alone must not count as touching.
  struct Case {
    const char* label;
    Polyline polygon;
    DomainPoint p;
    bool inside;
  } cases[] = {
      {"interior", unitSquare, {0.5, 0.5}, true},
      {"vertex", unitSquare, {1, 1}, true},
      {"middle of an edge", unitSquare, {0.5, 0}, true},
      {"exterior", unitSquare, {1.5, 0.5}, false},
      {"exterior on an edge's line", unitSquare, {2, 0}, false},
      {"empty polygon", {}, {0, 0}, false},
      {"clockwise square, interior", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {0.25, 0.75}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(pointInPolygon(c.polygon, c.p), c.inside);
  }
  // Unlike pointInPolygon, the triangle test excludes its corners and edges.
  EXPECT_FALSE(pointStrictlyInsideTriangle({0, 0}, {1, 0}, {0, 1}, {0, 0}));
  EXPECT_FALSE(pointStrictlyInsideTriangle({0, 0}, {1, 0}, {0, 1}, {0.5, 0}));
  EXPECT_TRUE(pointStrictlyInsideTriangle({0, 0}, {1, 0}, {0, 1}, {0.25, 0.25}));
  EXPECT_TRUE(pointStrictlyInsideTriangle({0, 0}, {0, 1}, {1, 0}, {0.25, 0.25}));  // either orientation
}

TEST(PlanarPredicates, AreaDuplicatesAndHomogeneousPoints) {
  EXPECT_EQ(doubledSignedArea(unitSquare), 2);
  EXPECT_EQ(doubledSignedArea({{0, 0}, {0, 1}, {1, 1}, {1, 0}}), -2);
  EXPECT_EQ(doubledSignedArea({}), 0);

  // Only neighbours are merged, so the last point stays although it equals the first, leaving (0,
  // 0), (1, 0), (0, 0).
  Polyline p{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {0, 0}};
  removeConsecutiveDuplicates(p);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[1].x, 1);
  EXPECT_EQ(p[2].x, 0);
  // A run is compared with its first point: a slow drift is not one run.
  Polyline drift{{0, 0}, {0.8e-12, 0}, {1.6e-12, 0}};
  // 0.8e-12 is dropped as too near 0, but 1.6e-12 is beyond the limit from 0 and stays. Comparing
  // each point with its predecessor would leave one point.
  removeConsecutiveDuplicates(drift);
  EXPECT_EQ(drift.size(), 2u);

  struct Case {
    const char* label;
    HomogeneousPoint h;
    Vector v;
  } cases[] = {
      {"w = 1", {2, 4, 6, 1}, {2, 4, 6}},
      {"w = 0 is not divided", {2, 4, 6, 0}, {2, 4, 6}},
      {"w = 2", {2, 4, 6, 2}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Vector v = homogeneousToVector(c.h);
    EXPECT_EQ(v.x, c.v.x);
    EXPECT_EQ(v.y, c.v.y);
    EXPECT_EQ(v.z, c.v.z);
  }
  // This variant divides even by a zero weight, so 2 / 0 gives infinity where homogeneousToVector
  // returns the coordinates unchanged.
  EXPECT_TRUE(std::isinf(homogeneousToVectorDivided({2, 4, 6, 0}).x));
}

// A random simple polygon: points at random radii around the centre, sorted by angle.
ClipperLib::Path randomStarPolygon(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(100, 10000);
  std::vector<double> angles(static_cast<size_t>(n));
  for (double& a : angles) a = angle(rng);
  std::sort(angles.begin(), angles.end());
  ClipperLib::Path path;
  for (double a : angles) {
    const double r = radius(rng);
    // Clipper works on integers, so the points are rounded here, before either side sees them.
    path.push_back({ClipperLib::cInt(std::lround(r * std::cos(a))), ClipperLib::cInt(std::lround(r * std::sin(a)))});
  }
  return path;
}

// Coordinates of this size convert to double exactly, so no rounding difference can enter the
// comparison.
Polyline toPolyline(const ClipperLib::Path& path) {
  Polyline out;
  for (const auto& p : path) out.push_back({double(p.X), double(p.Y)});
  return out;
}

TEST(PlanarPredicates, AgreeWithClipperOnRandomPolygons) {
  std::mt19937 rng(106);
  // The range reaches past the largest radius, 10000, so queries also fall clear of the polygon.
  std::uniform_int_distribution<int> coordinate(-11000, 11000);
  int compared = 0, inside = 0;
  for (int polygonIndex = 0; polygonIndex < 40; polygonIndex++) {
    SCOPED_TRACE(polygonIndex);
    // Sizes run from 3 to 198 points.
    ClipperLib::Path path = randomStarPolygon(rng, 3 + polygonIndex * 5);
    // Every second polygon is reversed, so both windings, and hence both signs of the area, are
    // compared.
    if (polygonIndex % 2) std::reverse(path.begin(), path.end());
    const Polyline polygon = toPolyline(path);
    EXPECT_DOUBLE_EQ(doubledSignedArea(polygon), 2 * ClipperLib::Area(path));
    for (int k = 0; k < 200; k++) {
      const ClipperLib::IntPoint q{coordinate(rng), coordinate(rng)};
      // Clipper answers 1 for inside, 0 for outside and -1 for on the boundary; with -1 skipped
      // below, adding the answer counts the inside points.
      const int answer = ClipperLib::PointInPolygon(q, path);
      if (answer < 0) continue;  // on the boundary: within 1e-9 of an edge
      compared++;
      inside += answer;
      EXPECT_EQ(pointInPolygon(polygon, {double(q.X), double(q.Y)}), answer == 1) << q.X << ", " << q.Y;
    }
  }
  EXPECT_GT(inside, compared / 20);  // both answers were exercised
}

}  // namespace
