// The lens profile fit: a Nelder-Mead simplex over the six model parameters,
// from the current parameters and six deterministic neighbours, exactly 220
// iterations without a convergence test, so that a file and a start always
// give the same result. The result is the centroid of the six best vertices
// of the last iteration.
#include "cameras/physical/LensProfileFit.h"

#include "cameras/physical/LensFileText.h"
#include "cameras/physical/MeasuredCameraDistortion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr uint64_t stateMask = (uint64_t(1) << 48) - 1;
constexpr int fitIterations = 220;
constexpr int dims = LensModelParams::count;
constexpr int vertices = dims + 1;

// The upper 32 bits of sin(x) as an IEEE double.
uint64_t sineBits(double x) {
  const double s = std::sin(x);
  uint64_t bits;
  std::memcpy(&bits, &s, sizeof(bits));
  return bits >> 32;
}

struct Vertex {
  LensModelParams p;
  double error = 0;
};

// Orders by residual, a NaN residual last (so the sort's order stays strict).
bool better(const Vertex& a, const Vertex& b) {
  const double ea = std::isnan(a.error) ? INFINITY : a.error, eb = std::isnan(b.error) ? INFINITY : b.error;
  return ea < eb;
}

// a + s (b - a), parameter by parameter.
LensModelParams along(const LensModelParams& a, const LensModelParams& b, double s) {
  LensModelParams r;
  for (int k = 0; k < dims; k++) r.values[k] = a.values[k] + s * (b.values[k] - a.values[k]);
  return r;
}

}  // namespace

LensFitRandom::LensFitRandom() : state((sineBits(double(0xCBA4B97)) + 0xCBA4B978E5AULL) & stateMask) {}

float LensFitRandom::next() {
  const uint64_t t = state * 0x5DEECE66DULL + 11;
  const int64_t a = int64_t(t) >> 16;
  state = (t + sineBits(double(a))) & stateMask;
  return float(double(state >> 18) * 0x1p-30);
}

double MeasuredCameraDistortion::fitError(const Table<LensProfilePoint>& points, const LensModelParams& set) {
  params = set;
  EAFSumSquaredDistances sum;
  for (int i = 0; i < points.count(); i++) {
    const LensProfilePoint& p = points[i];
    if (hasGrid && (p.gridX == gridFirstX || p.gridX == gridLastX || p.gridY == gridFirstY || p.gridY == gridLastY))
      continue;
    double predicted[2];
    distortPoint(predicted, p.screen, set);
    sum.add(p.expected, predicted);
  }
  return sum.total();
}

void MeasuredCameraDistortion::fit(const Table<LensProfilePoint>& points) {
  static const double centre[dims] = {1, 0, 0, 1, 0, 0};
  static const double spread[dims] = {0.5, 0.5, 0.2, 0.1, 0.2, 0.2};
  Vertex simplex[vertices];
  simplex[0].p = params;
  simplex[0].error = fitError(points, simplex[0].p);
  lensDiagnostic(verbose, "error at default params: %.10lf\n", simplex[0].error);
  LensFitRandom random;
  for (int v = 1; v < vertices; v++) {
    for (int k = 0; k < dims; k++) simplex[v].p.values[k] = centre[k] + spread[k] * (2 * double(random.next()) - 1);
    simplex[v].error = fitError(points, simplex[v].p);
  }
  LensModelParams c;
  for (int iteration = 0; iteration < fitIterations; iteration++) {
    std::stable_sort(simplex, simplex + vertices, better);
    for (int k = 0; k < dims; k++) {
      double sum = 0;
      for (int v = 0; v < dims; v++) sum += simplex[v].p.values[k];
      c.values[k] = sum * (1.0 / dims);
    }
    Vertex& worst = simplex[dims];
    const double e0 = simplex[0].error, e5 = simplex[dims - 1].error, e6 = worst.error;
    const LensModelParams r = along(worst.p, c, 2);  // c + (c - w)
    const double er = fitError(points, r);
    if (e0 <= er && er < e5) {
      worst = {r, er};
    } else if (er < e0) {
      const LensModelParams x = along(worst.p, c, 3);  // c + 2 (c - w)
      const double ex = fitError(points, x);
      worst = ex < er ? Vertex{x, ex} : Vertex{r, er};
    } else {
      const LensModelParams x = along(worst.p, c, 0.5);
      const double ex = fitError(points, x);
      if (ex < e6) {
        worst = {x, ex};
      } else {
        for (int v = 1; v < vertices; v++) {
          simplex[v].p = along(simplex[0].p, simplex[v].p, 0.5);
          simplex[v].error = fitError(points, simplex[v].p);
        }
      }
    }
  }
  const double error = fitError(points, c);
  params = c;
  lensDiagnostic(verbose, "landed on (%8.5lf, %8.5lf, %8.5lf, %8.5lf, %8.5lf, %8.5lf), error = %.10lf\n", c.values[0],
                 c.values[1], c.values[2], c.values[3], c.values[4], c.values[5], error);
}

}  // namespace TUtils
