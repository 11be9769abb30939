/*
 * Turns trim curves into closed polygons. An outer boundary of one curve is cut at knots of full
 * multiplicity and handled piece by piece; a chain is taken curve by curve. Straight pieces on the
 * domain border become detours outside it, while curved pieces and the holes go through adaptive
 * sampling, which measures chords on the surface through the trims evaluator. join drops the first
 * point of a piece, so pieces must arrive in order and run end to end.
 */
#include "geometry/nurbs/TrimPolygonizer.h"

#include "geometry/nurbs/TrimWorkCurve.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Pieces join into a loop without their first point, which repeats the
// previous piece's last (and the first piece's the last piece's).
void join(Polyline& loop, const Polyline& piece) {
  if (piece.size() > 1) loop.insert(loop.end(), piece.begin() + 1, piece.end());
}

// Divided in float as TrimsFlatnessEvaluator::map does, so the polygon point matches the
// parameters at which the surface was evaluated.
DomainPoint divided(const TrimVertex& v) { return {double(v.x / v.w), double(v.y / v.w)}; }

// The run from a to b with the interior points between them.
bool runIsStraight(const TrimVertex& a, const TrimVertex& b, std::span<const TrimVertex> interior) {
  // A run with no interior points counts as straight. Otherwise an interior point must give the
  // same slope from a as b does: (0,0) to (4,2) with (2,1) between gives 0.5 twice. Runs with
  // almost no x extent are compared on x, as their slope would divide by nearly zero.
  const double dx = double(b.x - a.x);
  if (std::fabs(dx) < EPS) {
    return std::all_of(interior.begin(), interior.end(),
                       [&](const TrimVertex& p) { return std::fabs(double(p.x - a.x)) < EPS; });
  }
  const double slope = double(b.y - a.y) / dx;
  return std::all_of(interior.begin(), interior.end(), [&](const TrimVertex& p) {
    const double px = double(p.x - a.x);
    return std::fabs(px) >= EPS && std::fabs(double(p.y - a.y) / px - slope) < EPS;
  });
}

// The detour of a straight run on the border, or false when it is not on one.
bool detour(const TrimVertex& a, const TrimVertex& b, const CellRect& domain, Polyline& piece) {
  // In a unit domain the run (0,0.2) to (0,0.8) becomes (0,0.2), (-1,0.2), (-1,0.8), (0,0.8). Both
  // ends must lie on the same border. On failure piece is left alone, so callers clear it
  // beforehand.
  double ox = 0, oy = 0;
  if (nearlyEqual(a.x, domain.x0) && nearlyEqual(b.x, domain.x0)) ox = -1.0;
  if (nearlyEqual(a.x, domain.x1) && nearlyEqual(b.x, domain.x1)) ox = 1.0;
  if (nearlyEqual(a.y, domain.y0) && nearlyEqual(b.y, domain.y0)) oy = -1.0;
  if (nearlyEqual(a.y, domain.y1) && nearlyEqual(b.y, domain.y1)) oy = 1.0;
  if (ox == 0 && oy == 0) return false;
  piece = {{a.x, a.y}, {a.x + ox, a.y + oy}, {b.x + ox, b.y + oy}, {b.x, b.y}};
  return true;
}

bool finite(const TrimCurve& c) {
  return std::all_of(c.cvs.begin(), c.cvs.end(),
                     [](const TrimVertex& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.w); }) &&
         std::all_of(c.knots.begin(), c.knots.end(), [](double k) { return std::isfinite(k); });
}

// The knot list with an extra copy after every interior run of multiplicity
// equal to the degree (K), and the indices of those copies followed by K's
// last index (E).
struct Decomposition {
  std::vector<double> K;
  std::vector<int> E;
};

// Degree 2 with knots 0 0 0 1 1 2 2 2: the run of two ones gains a copy, giving K = 0 0 0 1 1 1 2
// 2 2 and E = 5. The final run makes no entry here; callers append K's last index themselves.
Decomposition decompose(const TrimCurve& c) {
  Decomposition d;
  d.K.reserve(c.knots.size() * 2);
  int m = 0;
  double prev = c.knots.empty() ? 0.0 : c.knots[0];
  for (size_t i = 0; i < c.knots.size(); i++) {
    const double k = c.knots[i];
    if (std::fabs(k - prev) < EPS) {
      m++;
    } else {
      if (m == c.degree) {
        d.K.push_back(prev);
        // Earlier copies have shifted K by one each, hence i + E.size().
        d.E.push_back(int(i + d.E.size()));
      }
      m = 1;
    }
    prev = k;
    d.K.push_back(k);
  }
  return d;
}

// Each piece's control range c0..c1 lies in the curve's points, and its knot
// range k0..e holds (c1 - c0 + 1) + degree + 1 knots.
bool piecesFit(const TrimCurve& c, const Decomposition& d) {
  // In the example above, with its 5 points, the ends 5 and 8 give points 0..2 with knots 0..5,
  // then points 2..4 with knots 3..8. polygonizeClosedCurve repeats this arithmetic unchecked,
  // relying on trimCurveDefect, so the two must stay in step.
  std::vector<int> E = d.E;
  E.push_back(int(d.K.size()) - 1);
  int c0 = 0, k0 = 0;
  const int n = int(c.cvs.size());
  for (size_t k = 0; k < E.size(); k++) {
    const int e = E[k];
    const int c1 = e - (c.degree + 1) - int(k);
    if (c1 < c0 || c1 >= n || k0 < 0 || e - k0 != c1 - c0 + c.degree + 1) return false;
    c0 = c1;
    k0 = e - c.degree;
  }
  return true;
}

struct TrimSample {
  double t;
  TrimVertex point;
  Vector mapped;
};

}  // namespace

bool nearlyEqual(double a, double b) { return -EPS < a - b && a - b < EPS; }

const char* trimCurveDefect(const TrimCurve& c, bool closedAlone) {
  if (c.degree < 0) return "a negative degree";
  if (c.cvs.size() < size_t(c.degree) + 1) return "fewer control points than degree + 1";
  if (c.knots.size() != c.cvs.size() + size_t(c.degree) + 1) return "a knot count other than points + degree + 1";
  if (!finite(c)) return "control points or knots that are not finite";
  if (closedAlone) {
    const Decomposition d = decompose(c);
    if (!d.E.empty() && !piecesFit(c, d)) return "knot runs whose pieces fall outside its lists";
  }
  return nullptr;
}

void polygonizeCurveAdaptive(int degree, std::span<const TrimVertex> points, std::span<const double> knots,
                             TrimsFlatnessEvaluatorInterface& trims, double tolerance, Polyline& out) {
  out.clear();
  if (degree < 0 || knots.size() != points.size() + size_t(degree) + 1) return;
  TrimWorkCurve curve;
  if (!curve.allocate(degree, int(points.size()), false)) return;
  std::copy(points.begin(), points.end(), curve.cvs.begin());
  std::copy(knots.begin(), knots.end(), curve.knots.begin());
  const TrimWorkCurve::Domain domain = curve.domain();
  const double t0 = domain.lo, t1 = domain.hi;
  const double minStep = TRIM_MIN_STEP * std::fabs(t1 - t0);

  auto sample = [&](double t) {
    TrimSample s{t, evaluateTrimCurve(curve, t), {}};
    trims.map(s.mapped, s.point);
    return s;
  };
  // The highest parameter is on top: the loop looks at the interval from B up to A and either
  // accepts it or puts new samples between them. Points therefore come out from end to start and
  // are reversed at the close.
  std::vector<TrimSample> stack;
  for (int i = 0; i < TRIM_INITIAL_SAMPLES; i++)
    stack.push_back(sample(double(i) / double(TRIM_INITIAL_SAMPLES - 1) * (t1 - t0) + t0));
  size_t samples = stack.size();
  while (stack.size() > 1) {
    const TrimSample A = stack.back();
    stack.pop_back();
    // B refers into the stack, so both samples and both errors must be computed before the pushes,
    // which may move its storage.
    const TrimSample& B = stack.back();
    bool refined = false;
    // One round may add two samples, hence + 2. Once an interval is too short or the limit is
    // reached, A is emitted as it stands.
    if (A.t - B.t > minStep && samples + 2 <= TRIM_MAX_SAMPLES) {
      const double h = (A.t - B.t) * 0.3333333333333333;
      const TrimSample C = sample(B.t + h), D = sample(A.t - h);
      const double eC = trims.error(B.mapped, A.mapped, C.mapped);
      const double eD = trims.error(B.mapped, A.mapped, D.mapped);
      // NaN compares false: within tolerance.
      if (eC >= tolerance) stack.push_back(C), refined = true, samples++;
      if (eD >= tolerance) stack.push_back(D), refined = true, samples++;
      if (refined) stack.push_back(A);
    }
    if (!refined) out.push_back(divided(A.point));
  }
  out.push_back(divided(stack.back().point));
  std::reverse(out.begin(), out.end());
}

void borderLineDetour(const TrimCurve& c, const CellRect& domain, Polyline& out) {
  out.clear();
  if (c.degree < 0 || c.cvs.size() <= size_t(c.degree) || c.cvs.size() < 2) return;
  const std::span<const TrimVertex> cvs(c.cvs);
  if (!runIsStraight(cvs.front(), cvs.back(), cvs.subspan(1, cvs.size() - 2))) return;
  // If this fails, out stays empty, which polygonizeOuterBoundary takes as the sign to sample the
  // curve.
  detour(cvs.front(), cvs.back(), domain, out);
}

void polygonizeClosedCurve(const TrimCurve& c, const CellRect& domain, TrimsFlatnessEvaluatorInterface& trims,
                           double tolerance, Polyline& out) {
  out.clear();
  if (trimCurveDefect(c, true)) return;
  Decomposition d = decompose(c);
  if (d.E.empty()) {
    polygonizeCurveAdaptive(c.degree, c.cvs, c.knots, trims, tolerance, out);
    if (!out.empty()) out.erase(out.begin());
    return;
  }
  d.E.push_back(int(d.K.size()) - 1);
  const std::span<const TrimVertex> cvs(c.cvs);
  const std::span<const double> K(d.K);
  int c0 = 0, k0 = 0;
  Polyline piece;
  for (size_t k = 0; k < d.E.size(); k++) {
    const int e = d.E[k];
    const int c1 = e - (c.degree + 1) - int(k);
    const TrimVertex& a = cvs[size_t(c0)];
    const TrimVertex& b = cvs[size_t(c1)];
    const auto interior = c1 > c0 ? cvs.subspan(size_t(c0) + 1, size_t(c1 - c0 - 1)) : cvs.subspan(0, 0);
    piece.clear();
    if (runIsStraight(a, b, interior)) {
      if (!detour(a, b, domain, piece))
        for (int i = c0; i <= c1; i++) piece.push_back(divided(cvs[size_t(i)]));
    } else {
      polygonizeCurveAdaptive(c.degree, cvs.subspan(size_t(c0), size_t(c1 - c0 + 1)),
                              K.subspan(size_t(k0), size_t(e - k0 + 1)), trims, tolerance, piece);
    }
    join(out, piece);
    // The next piece starts at the shared control point c1 and at the first of the degree + 1 knot
    // copies that end at e.
    c0 = c1;
    k0 = e - c.degree;
  }
}

void polygonizeOuterBoundary(const TrimRegion& region, const CellRect& domain, TrimsFlatnessEvaluatorInterface& trims,
                             double tolerance, Polyline& out) {
  out.clear();
  if (region.outer.size() == 1) {
    polygonizeClosedCurve(region.outer[0], domain, trims, tolerance, out);
    return;
  }
  Polyline piece;
  for (const TrimCurve& c : region.outer) {
    borderLineDetour(c, domain, piece);
    if (piece.empty()) polygonizeCurveAdaptive(c.degree, c.cvs, c.knots, trims, tolerance, piece);
    join(out, piece);
  }
}

void polygonizeHole(const TrimRegion& region, size_t hole, TrimsFlatnessEvaluatorInterface& trims, double tolerance,
                    Polyline& out) {
  out.clear();
  // Holes get no border detour, so even straight curves are sampled. hole must be a valid index; a
  // curve the sampler refuses adds nothing to the loop.
  Polyline piece;
  for (const TrimCurve& c : region.holes[hole]) {
    polygonizeCurveAdaptive(c.degree, c.cvs, c.knots, trims, tolerance, piece);
    join(out, piece);
  }
}

}  // namespace TUtils
