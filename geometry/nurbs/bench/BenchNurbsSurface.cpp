// bench_nurbssurface: the surface evaluator's points and points with first
// derivatives per second, at degrees 2 and 3 on random rational 8 x 8
// patches, beside OCCT's Geom_BSplineSurface D0 and D1 (the yardstick only)
// on the same surfaces and parameters, best of five each, as ratios.
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/testing/BenchTiming.h"
#include "geometry/nurbs/tests/OcctSurface.h"
#include "geometry/nurbs/tests/SurfaceTestKit.h"

#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

volatile double sink;

void benchDegree(int p) {
  std::mt19937 rng(41 + p);
  const SurfacePatch patch = randomPatch(rng, p, p, 8, 8, KnotKind::clamped, KnotKind::clamped);
  SurfaceEvaluator e;
  buildSurfaceEvaluator(patch, e);
  const Handle(Geom_BSplineSurface) occt = occtSurface(patch);
  const PatchDomain d = patchDomain(patch);
  const int count = 200000;
  std::vector<std::pair<double, double>> uv(count);
  for (auto& [u, v] : uv) u = within(rng, d.uMin, d.uMax), v = within(rng, d.vMin, d.vMax);

  const double ours0 = bestSeconds([&] {
    double s = 0;
    for (const auto& [u, v] : uv) s += evaluateSurfacePoint(e, u, v).x;
    sink = s;
  });
  const double theirs0 = bestSeconds([&] {
    double s = 0;
    gp_Pnt P;
    for (const auto& [u, v] : uv) occt->D0(u, v, P), s += P.X();
    sink = s;
  });
  const double ours1 = bestSeconds([&] {
    double s = 0;
    Vector n, du, dv;
    // The weighted point is evaluated within, as D1 evaluates its point.
    for (const auto& [u, v] : uv) evaluateSurfaceDerivatives(e, u, v, n, du, dv), s += n.x + du.x + dv.y;
    sink = s;
  });
  const double theirs1 = bestSeconds([&] {
    double s = 0;
    gp_Pnt P;
    gp_Vec Du, Dv;
    for (const auto& [u, v] : uv) occt->D1(u, v, P, Du, Dv), s += P.X() + Du.X() + Dv.Y();
    sink = s;
  });
  const std::string degree = "degree " + std::to_string(p);
  report(("surface points, " + degree).c_str(), count, "points", ours0, "OCCT Geom_BSplineSurface::D0", theirs0);
  report(("derivatives and normal, " + degree).c_str(), count, "points", ours1,
         "OCCT Geom_BSplineSurface::D1", theirs1);
}

}  // namespace

int main() {
  std::printf("bench_nurbssurface (ratio: our time / the yardstick's)\n");
  benchDegree(2);
  benchDegree(3);
  return 0;
}
