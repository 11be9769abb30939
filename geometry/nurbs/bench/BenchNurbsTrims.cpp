// bench_nurbstrims: the trims sources of GeomStaticNURBS and the planar
// predicates, best of five each, every figure beside a yardstick of the same
// run as a ratio:
// - decoding a trims complex of 10^4 curves (curves per second) beside one
//   plain pass over the same three lists;
// - nesting 1000 loose curves (curves per second) beside Clipper's
//   PointInPolygon over the same control vertices and polygons;
// - pointInPolygon on 1k-vertex loops beside Clipper's PointInPolygon on the
//   same points.
#include "geometry/nurbs/PlanarPredicates.h"
#include "platform/testing/BenchTiming.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

// Writing each result to a volatile keeps the compiler from dropping the timed loops, whose sums
// nothing else reads.
volatile double sink;

// The list lengths must match the headers: each curve takes 4 (u, v) pairs and 6 knots, so 10000
// curves need 80000 floats in cvs and 60000 in knots. Shorter lists would stop the decoding early,
// which the region count check reports.
void benchDecoding() {
  // 1000 regions, each an outer curve and 9 holes of one cubic curve: 10^4 curves.
  const int regions = 1000, holes = 9, c = 4, k = 6;
  std::vector<int> count{regions};
  for (int r = 0; r < regions; r++) {
    // Kind 1 (outer), one group, one header of 4 pairs, 6 knots and a 3, then -1 to end the group.
    // The holes differ only in kind 0. A region thus takes 6 + 9 * 6 + 1 = 61 entries, its last -1
    // closing the boundaries.
    count.insert(count.end(), {1, 1, c, k, 3, -1});
    for (int h = 0; h < holes; h++) count.insert(count.end(), {0, 1, c, k, 3, -1});
    count.push_back(-1);
  }
  const int curves = regions * (holes + 1);
  std::vector<double> cvs(size_t(curves) * c * 2), knots(size_t(curves) * k);
  for (size_t i = 0; i < cvs.size(); i++) cvs[i] = double(i % 97) / 97;
  // Each curve takes k values in a row, so i % k gives every one the same rising knots 0 to 5.
  for (size_t i = 0; i < knots.size(); i++) knots[i] = double(i % k);
  NurbsObjects objects;
  TrimsComplexPlugin* packed = objects.complex("packed", count, cvs, knots);
  TrimRegionList decoded;
  const double ours = bestSeconds([&] { packed->getTrims(decoded, 0, nullptr); });
  if (decoded.size() != size_t(regions)) std::fprintf(stderr, "bench_nurbstrims: decoded %zu regions\n", decoded.size());
  auto* countParam = new TeskPluginParameter("count", ints(count));
  auto* cvsParam = new TeskPluginParameter("cvs", floats(cvs));
  auto* knotsParam = new TeskPluginParameter("knots", floats(knots));
  // The lists are fetched inside the timed call, since getTrims also fetches them on each call.
  const double plain = bestSeconds([&] {
    double sum = 0;
    SharedArray<int> a = countParam->getIntList(0);
    SharedArray<float> b = cvsParam->getFloatList(0), d = knotsParam->getFloatList(0);
    for (int i = 0; i < a.size(); i++) sum += a[i];
    for (int i = 0; i < b.size(); i++) sum += b[i];
    for (int i = 0; i < d.size(); i++) sum += d[i];
    sink = sum;
  });
  delete countParam;
  delete cvsParam;
  delete knotsParam;
  report("trims complex, 10^4 curves decoded", curves, "curves", ours, "one pass over the lists", plain);
}

// The corners run counterclockwise with y up, and the first is not repeated at the end.
std::vector<Vector> square(float x0, float y0, float size) {
  return {{x0, y0, 1}, {x0 + size, y0, 1}, {x0 + size, y0 + size, 1}, {x0, y0 + size, 1}};
}

void benchNesting() {
  // 100 islands side by side, each with 9 holes inside: 1000 curves, islands first.
  NurbsObjects objects;
  std::vector<PluginBase*> list;
  std::vector<std::vector<Vector>> polygons;
  for (int i = 0; i < 100; i++) polygons.push_back(square(float(i) * 10, 0, 9));
  // Holes sit in a 3 x 3 grid at offsets 0.5, 3.5 and 6.5 with side 2, so they end at 8.5,
  // strictly inside their island of side 9. Hole h of island i has index 100 + 9 * i + h.
  for (int i = 0; i < 100; i++)
    for (int h = 0; h < 9; h++) polygons.push_back(square(float(i) * 10 + 0.5f + float(h % 3) * 3, 0.5f + float(h / 3) * 3, 2));
  char name[32];
  for (size_t i = 0; i < polygons.size(); i++) {
    std::snprintf(name, sizeof name, "c%zu", i);
    list.push_back(objects.curve(name, polygons[i], i < 100));
  }
  GeomStaticNURBS* surface = objects.surface();
  NurbsObjects::set(surface, "listTrimCurves", plugins(list));
  // Debug messages go to an empty function while compile is timed, so printing them does not
  // count.
  setDebugOutputSink([](const char*) {});
  const double ours = bestSeconds([&] {
    objects.frameBegin();
    surface->compile(0);
  });
  setDebugOutputSink(nullptr);
  if (surface->regions.size() != 100) std::fprintf(stderr, "bench_nurbstrims: nested %zu regions\n", surface->regions.size());
  // The same containment tests through Clipper: each hole against the islands
  // until its own, on polygons scaled to integers.
  auto path = [](const std::vector<Vector>& p) {
    ClipperLib::Path out;
    // At 1000 units per unit, the halves in the hole offsets become whole numbers and rounding
    // moves no corner.
    for (const Vector& v : p) out.push_back({ClipperLib::cInt(std::lround(v.x * 1000)), ClipperLib::cInt(std::lround(v.y * 1000))});
    return out;
  };
  std::vector<ClipperLib::Path> paths;
  for (const auto& p : polygons) paths.push_back(path(p));
  // A hole of island i fails against i islands at its first vertex, then passes its own with four,
  // so a run makes 900 * (49.5 + 4) = 48150 calls.
  const double clipper = bestSeconds([&] {
    int found = 0;
    for (size_t h = 100; h < paths.size(); h++)
      for (size_t i = 0; i < 100; i++) {
        bool inside = true;
        // PointInPolygon gives 0 outside, 1 inside and -1 on the edge, so a vertex on the edge
        // counts as inside.
        for (const auto& q : paths[h]) inside = inside && ClipperLib::PointInPolygon(q, paths[i]) != 0;
        if (inside) {
          found++;
          break;
        }
      }
    sink = found;
  });
  report("loose curves, 1000 nested", double(polygons.size()), "curves", ours, "Clipper PointInPolygon, same tests",
         clipper);
}

void benchPointInPolygon() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(0, 2 * std::numbers::pi), radius(5000, 10000);
  std::uniform_int_distribution<int> coordinate(-10000, 10000);
  std::vector<ClipperLib::Path> loops;
  std::vector<Polyline> polylines;
  for (int l = 0; l < 8; l++) {
    std::vector<double> angles(1000);
    for (double& a : angles) a = angle(rng);
    // Sorted angles make the loop go once round the origin, so the random radii do not make it
    // cross itself, rounding aside.
    std::sort(angles.begin(), angles.end());
    ClipperLib::Path loop;
    Polyline polyline;
    for (double a : angles) {
      const double r = radius(rng);
      // The vertex is rounded once and the polyline copies the rounded values, so both sides test
      // identical loops.
      const ClipperLib::IntPoint p{ClipperLib::cInt(std::lround(r * std::cos(a))), ClipperLib::cInt(std::lround(r * std::sin(a)))};
      loop.push_back(p);
      polyline.push_back({double(p.X), double(p.Y)});
    }
    loops.push_back(loop);
    polylines.push_back(polyline);
  }
  std::vector<ClipperLib::IntPoint> points(2000);
  for (auto& p : points) p = {coordinate(rng), coordinate(rng)};
  const double ours = bestSeconds([&] {
    int inside = 0;
    for (const Polyline& loop : polylines)
      for (const auto& p : points) inside += pointInPolygon(loop, {double(p.X), double(p.Y)});
    sink = inside;
  });
  const double clipper = bestSeconds([&] {
    int inside = 0;
    for (const auto& loop : loops)
      for (const auto& p : points) inside += ClipperLib::PointInPolygon(p, loop) != 0;
    sink = inside;
  });
  report("pointInPolygon, 1k-vertex loops", double(points.size() * loops.size()), "tests", ours,
         "Clipper PointInPolygon", clipper);
}

}  // namespace

// A failed count check only prints to stderr: the ratios still follow and the exit code stays 0.
int main() {
  std::printf("bench_nurbstrims (ratio: our time / the yardstick's)\n");
  benchDecoding();
  benchNesting();
  benchPointInPolygon();
  return 0;
}
