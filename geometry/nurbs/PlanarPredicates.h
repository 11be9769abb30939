// The planar kernel of the trimmed-surface code: orientation and crossing
// tests with one absolute tolerance, point-in-polygon and point-in-triangle,
// signed area, duplicate removal, and homogeneous points to vectors. A
// polygon is a Polyline closed implicitly (its last point joins its first).
//
// Pure functions of their arguments (removeConsecutiveDuplicates shrinks its
// argument in place); none allocates, any thread may call them.
#pragma once
#include "framework/base/Vector.h"

#include <vector>

namespace TUtils {

// A point of a surface's parameter domain: x holds a v value, y a u value.
struct DomainPoint {
  double x = 0, y = 0;
};

using Polyline = std::vector<DomainPoint>;
using PolylineList = std::vector<Polyline>;

struct HomogeneousPoint {
  double x = 0, y = 0, z = 0, w = 1;
};

// The one absolute tolerance of domain geometry; never scaled.
inline constexpr double EPS = 1e-12;

// 0 inside the dead band (-EPS, EPS) and for NaN, else the sign of v.
inline int toleranceSign(double v) {
  if (v > -EPS && v < EPS) return 0;
  if (v < 0) return -1;
  return v > 0 ? 1 : 0;
}

// +1 when p -> q -> r turns counter-clockwise, -1 clockwise, 0 collinear.
int orientationSign(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r);
bool pointsCoincide(const DomainPoint& a, const DomainPoint& b);
// r on the segment p-q, strictly between its ends.
bool pointStrictlyInsideSegment(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r);
// p-q and r-s cross at one interior point of both (touching, overlap, parallel: false).
bool segmentsCrossProperly(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r, const DomainPoint& s);
// The intersection of the lines a-b and c-d into out; false (out untouched) when parallel.
bool lineIntersection(const DomainPoint& a, const DomainPoint& b, const DomainPoint& c, const DomainPoint& d,
                      DomainPoint& out);
// Boundary A (aPrev -> v -> aNext) passes from one side of boundary B
// (bPrev -> v -> bNext) to the other at their shared vertex v.
bool boundariesCrossAtVertex(const DomainPoint& v, const DomainPoint& bPrev, const DomainPoint& bNext,
                             const DomainPoint& aPrev, const DomainPoint& aNext);
// p inside the closed polygon or on its boundary; false for an empty polygon.
bool pointInPolygon(const Polyline& polygon, const DomainPoint& p);
bool pointStrictlyInsideTriangle(const DomainPoint& a, const DomainPoint& b, const DomainPoint& c,
                                 const DomainPoint& p);
// Twice the signed area: positive counter-clockwise, 0 for an empty polygon.
double doubledSignedArea(const Polyline& polygon);
// Collapses each run of coinciding points to its first point (the closing
// point is not compared with the first).
void removeConsecutiveDuplicates(Polyline& polyline);
// Divides by w unless w is exactly 0 or 1.
Vector homogeneousToVector(const HomogeneousPoint& h);
// Always divides by w (w = 0 gives infinities or NaN).
Vector homogeneousToVectorDivided(const HomogeneousPoint& h);

}  // namespace TUtils
