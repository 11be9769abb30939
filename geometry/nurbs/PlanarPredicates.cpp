/*
 * Decides sidedness, crossing and containment in the parameter plane from the signs of cross
 * products. A product inside the dead band counts as collinear or touching, not as a side. These
 * products scale with area while the tolerance is absolute, so the same shape drawn smaller falls
 * into the band sooner. The last two functions turn homogeneous points into float vectors.
 */
#include "geometry/nurbs/PlanarPredicates.h"

#include <cmath>

namespace TUtils {

namespace {

double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
// cross(b - a, c - a)
double turn(const DomainPoint& a, const DomainPoint& b, const DomainPoint& c) {
  return cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
}
double squaredDistance(const DomainPoint& a, const DomainPoint& b) {
  const double dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The far end of pointInPolygon's test segment: off every axis-parallel and
// diagonal line through p, so that it rarely grazes a vertex.
constexpr double farOffsetX = 12341341.12345;
constexpr double farOffsetY = 13343434.14541;

}  // namespace

int orientationSign(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r) {
  return toleranceSign((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y));
}

bool pointsCoincide(const DomainPoint& a, const DomainPoint& b) {
  return std::fabs(a.x - b.x) < EPS && std::fabs(a.y - b.y) < EPS;
}

bool pointStrictlyInsideSegment(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r) {
  const double c = (p.x - q.x) * (p.y - r.y) - (p.x - r.x) * (p.y - q.y);
  if (c <= -EPS || c >= EPS) return false;
  // A collinear r lies between the ends exactly when it is nearer to each end than they are to
  // each other. With p (0,0) and q (4,0), r (1,0) passes with 16 > 1 and 16 > 9, while r (5,0)
  // fails on 16 > 25.
  const double length = squaredDistance(p, q);
  return length > squaredDistance(p, r) + EPS && length > squaredDistance(q, r) + EPS;
}

bool segmentsCrossProperly(const DomainPoint& p, const DomainPoint& q, const DomainPoint& r, const DomainPoint& s) {
  const int s1 = toleranceSign(turn(p, q, r)), s2 = toleranceSign(turn(p, q, s));
  const int s3 = toleranceSign(turn(r, s, p)), s4 = toleranceSign(turn(r, s, q));
  // Each segment must have the other's ends on opposite sides; an end on the other's line has sign
  // 0, which makes the product 0 and the answer false.
  return s1 * s2 < 0 && s3 * s4 < 0;
}

bool lineIntersection(const DomainPoint& a, const DomainPoint& b, const DomainPoint& c, const DomainPoint& d,
                      DomainPoint& out) {
  const double den = (b.y - a.y) * (d.x - c.x) - (b.x - a.x) * (d.y - c.y);
  if (den > -EPS && den < EPS) return false;
  // num / den is the position along a-b and is not limited to 0..1, so the result may lie beyond
  // either segment. For a (0,0), b (2,0), c (1,-1), d (1,1), den is -4 and num is -2, giving (1,0)
  // at 0.5.
  const double num = (c.y - a.y) * (d.x - c.x) - (c.x - a.x) * (d.y - c.y);
  out.x = a.x + (b.x - a.x) * num / den;
  out.y = a.y + (b.y - a.y) * num / den;
  return true;
}

bool boundariesCrossAtVertex(const DomainPoint& v, const DomainPoint& bPrev, const DomainPoint& bNext,
                             const DomainPoint& aPrev, const DomainPoint& aNext) {
  const double ex = v.x - bPrev.x, ey = v.y - bPrev.y;      // v - bPrev
  const double fx = bNext.x - v.x, fy = bNext.y - v.y;      // bNext - v
  const int s1 = toleranceSign(cross(ex, ey, bNext.x - bPrev.x, bNext.y - bPrev.y));
  const int s2 = toleranceSign(cross(ex, ey, aPrev.x - bPrev.x, aPrev.y - bPrev.y));
  const int s3 = toleranceSign(cross(ex, ey, aNext.x - bPrev.x, aNext.y - bPrev.y));
  const int s4 = toleranceSign(cross(fx, fy, aPrev.x - v.x, aPrev.y - v.y));
  const int s5 = toleranceSign(cross(fx, fy, aNext.x - v.x, aNext.y - v.y));
  // Where B bends at v, a neighbour of A is in the wedge if it lies on the bend's side of both B
  // edges. A crosses when exactly one neighbour does.
  const bool prevInWedge = s2 == s1 && s4 == s1;
  const bool nextInWedge = s3 == s1 && s5 == s1;
  return prevInWedge != nextInWedge;
}

bool pointInPolygon(const Polyline& polygon, const DomainPoint& p) {
  const DomainPoint f{p.x + farOffsetX, p.y + farOffsetY};
  const size_t n = polygon.size();
  int count = 0;
  for (size_t i = 0; i < n; i++) {
    const DomainPoint& a = polygon[i];
    const DomainPoint& b = polygon[(i + 1) % n];
    // Boundary points return here or at the edge test below, whatever the count so far; parity
    // decides only for the rest. Parity means inside only while f is outside the polygon, which
    // holds for a p within its bounds if those are narrower than about 12 million.
    if (std::fabs(p.x - a.x) < EPS && std::fabs(p.y - a.y) < EPS) return true;
    const double c = turn(a, b, p);
    const double edge = squaredDistance(b, a);
    if (c > -EPS && c < EPS && edge > squaredDistance(p, a) + EPS && squaredDistance(b, p) + EPS < edge) return true;
    const int s1 = toleranceSign(c), s2 = toleranceSign(turn(a, b, f));
    const int s3 = toleranceSign(turn(p, f, a)), s4 = toleranceSign(turn(p, f, b));
    if (s1 * s2 < 0 && s3 * s4 < 0) count++;
  }
  return (count & 1) != 0;
}

bool pointStrictlyInsideTriangle(const DomainPoint& a, const DomainPoint& b, const DomainPoint& c,
                                 const DomainPoint& p) {
  // Comparing with the triangle's own turn accepts either winding.
  const int s0 = toleranceSign(turn(a, b, c));
  return toleranceSign(turn(a, b, p)) == s0 && toleranceSign(turn(b, c, p)) == s0 &&
         toleranceSign(turn(c, a, p)) == s0;
}

double doubledSignedArea(const Polyline& polygon) {
  const size_t n = polygon.size();
  double sum = 0;
  for (size_t i = 0; i < n; i++) {
    const DomainPoint& a = polygon[i];
    const DomainPoint& b = polygon[(i + 1) % n];
    // Each edge adds twice the signed area between itself and the y axis. The counter-clockwise
    // unit square from (0,0) sums 0 + 2 + 0 + 0 = 2.
    sum += (b.x + a.x) * (b.y - a.y);
  }
  return sum;
}

void removeConsecutiveDuplicates(Polyline& polyline) {
  const size_t n = polyline.size();
  size_t w = 0;
  for (size_t j = 0; j < n;) {
    size_t k = j + 1;
    while (k < n && pointsCoincide(polyline[j], polyline[k])) k++;
    // Runs are measured from their first point, not from neighbour to neighbour. w never passes j,
    // so this write cannot overwrite a point still to be read.
    polyline[w++] = polyline[j];
    j = k;
  }
  polyline.resize(w);
}

Vector homogeneousToVector(const HomogeneousPoint& h) {
  if (h.w == 0.0 || h.w == 1.0) return Vector(float(h.x), float(h.y), float(h.z));
  return homogeneousToVectorDivided(h);
}

Vector homogeneousToVectorDivided(const HomogeneousPoint& h) {
  return Vector(float(h.x / h.w), float(h.y / h.w), float(h.z / h.w));
}

}  // namespace TUtils
