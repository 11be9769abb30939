#include "geometry/nurbs/RationalCurve.h"

#include "geometry/nurbs/KnotVector.h"

#include <algorithm>

namespace TUtils {

void RationalCurve::clear() {
  points = {};
  knots = {};
  pointCount = 0;
  lastPoint = -1;
  lastKnot = -1;
  degree = 0;
}

void RationalCurve::resize(int p, int count) {
  degree = p;
  pointCount = count;
  lastPoint = count - 1;
  lastKnot = count + p;
  points.assign(size_t(count), HomogeneousPoint{});
  knots.assign(size_t(lastKnot) + 1, 0.0);
}

bool curveIsWellFormed(const RationalCurve& c) {
  return c.degree >= 0 && c.pointCount >= c.degree + 1 && c.lastPoint == c.pointCount - 1 &&
         c.lastKnot == c.lastPoint + c.degree + 1 && c.points.size() == size_t(c.pointCount) &&
         c.knots.size() == size_t(c.lastKnot) + 1;
}

bool RationalCurve::splitAt(double x, RationalCurve& low, RationalCurve& high) const {
  if (!curveIsWellFormed(*this)) return false;
  const int p = degree, n = lastPoint, m = lastKnot;
  const double* U = knots.data();
  if (!(x > U[p] - knotEps && x < U[n + 1] + knotEps)) return false;
  // At the end of a clamped domain the span search lands on the last knot
  // of the end run; the span that ends the valid domain is n + 1.
  int k = std::clamp(findKnotSpan(U, m, x), p, n + 1);
  const int s = p > 0 && knotCoincides(U, k, x) ? 1 : 0;
  // A degree-0 curve inserts nothing: its point k must exist.
  if (k - s > n) k = n;

  // Boehm insertion of x, p - s times, in one column: d[j] holds T[j][r] for
  // j = s .. p - r after pass r (computed upwards, so T[j + 1][r - 1] is still there).
  DeBoorScratch scratch(p);
  HomogeneousPoint* d = scratch.data();
  for (int j = s; j <= p; j++) d[j] = points[size_t(k - j)];
  const int inserted = p - s;
  std::vector<HomogeneousPoint> firstNew(size_t(inserted) + 1), lastNew(size_t(inserted) + 1);
  for (int r = 1; r <= inserted; r++) {
    for (int j = s; j <= p - r; j++) {
      const int i = k - j;
      const double a = (x - U[i]) / (U[i + p - r + 1] - U[i]);
      HomogeneousPoint& t = d[j];
      const HomogeneousPoint& up = d[j + 1];
      t.x = (1 - a) * up.x + a * t.x;
      t.y = (1 - a) * up.y + a * t.y;
      t.z = (1 - a) * up.z + a * t.z;
      t.w = (1 - a) * up.w + a * t.w;
    }
    firstNew[size_t(r)] = d[p - r];
    lastNew[size_t(r)] = d[s];
  }

  RationalCurve lo, hi;
  lo.resize(p, k - s + 1);
  int w = 0;
  for (int i = 0; i <= k - p; i++) lo.points[size_t(w++)] = points[size_t(i)];
  for (int r = 1; r <= inserted; r++) lo.points[size_t(w++)] = firstNew[size_t(r)];
  std::copy(U, U + (k - s + 1), lo.knots.begin());
  std::fill(lo.knots.begin() + (k - s + 1), lo.knots.end(), x);

  hi.resize(p, n - k + p + 1);
  w = 0;
  for (int r = inserted; r >= 1; r--) hi.points[size_t(w++)] = lastNew[size_t(r)];
  for (int i = k - s; i <= n; i++) hi.points[size_t(w++)] = points[size_t(i)];
  std::fill(hi.knots.begin(), hi.knots.begin() + (p + 1), x);
  std::copy(U + k + 1, U + m + 1, hi.knots.begin() + (p + 1));

  low = std::move(lo);
  high = std::move(hi);
  return true;
}

void derivativeCurve(const RationalCurve& source, RationalCurve& destination) {
  const int p = source.degree, n = source.lastPoint;
  if (p == 0) {
    destination.resize(0, source.pointCount);
    destination.knots = source.knots;
    return;
  }
  RationalCurve d;
  d.resize(p - 1, n);
  const std::vector<double>& k = source.knots;
  for (int i = 0; i < n; i++) {
    const double span = k[size_t(i + p + 1)] - k[size_t(i + 1)];
    const double f = span > 0 ? p / span : 0.0;
    const HomogeneousPoint &a = source.points[size_t(i)], &b = source.points[size_t(i + 1)];
    d.points[size_t(i)] = {f * (b.x - a.x), f * (b.y - a.y), f * (b.z - a.z), f * (b.w - a.w)};
  }
  std::copy(k.begin() + 1, k.begin() + (n + p + 1), d.knots.begin());
  destination = std::move(d);
}

HomogeneousPoint evaluateCurvePoint(const RationalCurve& c, double t) {
  const double* K = c.knots.data();
  if (t <= K[0] + knotEps) return c.points.front();
  if (t >= K[c.lastKnot] - knotEps) return c.points[size_t(c.lastPoint)];
  const int p = c.degree;
  // Keeping the span within [p, n] keeps the points read within the list
  // (beyond the valid domain of an unclamped curve).
  const int lo = std::clamp(findKnotSpan(K, c.lastKnot, t), p, c.lastPoint);
  const int s = p > 0 && knotCoincides(K, lo, t) ? 1 : 0;
  DeBoorScratch scratch(p);
  HomogeneousPoint* d = scratch.data();
  std::copy(c.points.begin() + (lo - p), c.points.begin() + (lo - s + 1), d);
  return deBoorLevels(d, K, lo, p, s, t);
}

}  // namespace TUtils
