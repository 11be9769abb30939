// bench_nurbspartition: adaptive partitions per second of a curved bicubic
// surface trimmed by a circle and a 1k-vertex loop, beside Clipper
// intersecting the same trim loops with the same leaf cells; and the trim
// polygonisation of a rational quadratic circle (points and time) beside
// OCCT's GCPnts_TangentialDeflection of the same 2D curve at the same chord
// tolerance in the domain (the fixed view maps the screen tolerance to it).
// Clipper and OCCT are the yardsticks only. Best of five each, as ratios.
#include "platform/testing/BenchTiming.h"
#include "geometry/nurbs/tests/PartitionTestKit.h"

#include <Geom2dAdaptor_Curve.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <GCPnts_TangentialDeflection.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <polyclipping/clipper.hpp>

#include <numbers>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

volatile double sink;

TrimRegionList benchTrims() {
  std::vector<DomainPoint> star;
  for (int k = 0; k < 1000; k++) {
    const double a = 2 * std::numbers::pi * k / 1000, r = 0.3 + 0.05 * std::sin(23 * a);
    star.push_back({0.5 + r * std::cos(a), 0.5 + r * std::sin(a)});
  }
  star.push_back(star.front());
  return {regionOf({polylineCurve(star)}, {{circleCurve(0.5, 0.5, 0.1)}})};
}

void benchPartition() {
  const SurfacePatch curved = planePatch([](int i, int j) { return 0.3 * ((i % 3) * (j % 3) != 0); });
  PartitionFixture f(curved);
  const TrimRegionList trims = benchTrims();
  const int builds = 200;
  size_t leaves = 0;
  const double ours = bestSeconds([&] {
    for (int i = 0; i < builds; i++) {
      DomainPartition tree;
      rootPatch(tree) = f.patch;
      buildAdaptivePartition(tree, 5, 0.5, trims, &f.pixels, f.trims, 0);
      leaves = leavesOf(tree).size();
    }
  });

  // The yardstick: the same loops (as polygonised) intersected with the
  // same cells by Clipper.
  DomainPartition tree;
  rootPatch(tree) = f.patch;
  buildAdaptivePartition(tree, 5, 0.5, trims, &f.pixels, f.trims, 0);
  const double scale = 1 << 30;
  ClipperLib::Paths loops;
  for (const TrimRegion& r : trims) {
    Polyline loop;
    polygonizeOuterBoundary(r, {0, 0, 1, 1}, f.trims, 0.5, loop);
    for (size_t h = 0; h <= r.holes.size(); h++) {
      ClipperLib::Path path;
      for (const DomainPoint& p : loop) path.push_back({ClipperLib::cInt(p.x * scale), ClipperLib::cInt(p.y * scale)});
      loops.push_back(path);
      if (h < r.holes.size()) polygonizeHole(r, h, f.trims, 0.5, loop);
    }
  }
  std::vector<ClipperLib::Path> cells;
  for (DomainNode* leaf : leavesOf(tree)) {
    const CellRect c = cellRectangle(tree, leaf->box);
    auto at = [&](double x, double y) { return ClipperLib::IntPoint{ClipperLib::cInt(x * scale), ClipperLib::cInt(y * scale)}; };
    cells.push_back({at(c.x0, c.y0), at(c.x1, c.y0), at(c.x1, c.y1), at(c.x0, c.y1)});
  }
  const double theirs = bestSeconds([&] {
    double area = 0;
    for (int i = 0; i < builds; i++) {
      for (const ClipperLib::Path& cell : cells) {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(loops, ClipperLib::ptSubject, true);
        clipper.AddPath(cell, ClipperLib::ptClip, true);
        ClipperLib::Paths out;
        clipper.Execute(ClipperLib::ctIntersection, out, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
        area += double(out.size());
      }
    }
    sink = area;
  });
  std::printf("  (%zu leaves, trims of %zu and a circle)\n", leaves, size_t(1000));
  report("partitions, bicubic with 1k-vertex and circle trims", builds, "trees", ours,
         "Clipper: loops x the same leaf cells", theirs);
}

void benchPolygonisation() {
  PartitionFixture f;
  const double r = 0.25, tolerance = 0.5;
  const TrimCurve circle = circleCurve(0.5, 0.5, r);
  const TrimRegion region = regionOf({circle});
  Polyline loop;
  const int runs = 2000;
  const double ours = bestSeconds([&] {
    for (int i = 0; i < runs; i++) polygonizeOuterBoundary(region, {0, 0, 1, 1}, f.trims, tolerance, loop);
  });

  TColgp_Array1OfPnt2d poles(1, 9);
  TColStd_Array1OfReal weights(1, 9);
  for (int i = 0; i < 9; i++) {
    const TrimVertex& v = circle.cvs[size_t(i)];
    poles.SetValue(i + 1, gp_Pnt2d(v.x / v.w, v.y / v.w));
    weights.SetValue(i + 1, v.w);
  }
  TColStd_Array1OfReal knots(1, 5);
  TColStd_Array1OfInteger mults(1, 5);
  for (int i = 0; i < 5; i++) knots.SetValue(i + 1, i), mults.SetValue(i + 1, (i == 0 || i == 4) ? 3 : 2);
  Handle(Geom2d_BSplineCurve) curve = new Geom2d_BSplineCurve(poles, weights, knots, mults, 2);
  Geom2dAdaptor_Curve adaptor(curve);
  const double chord = tolerance / f.pixelsPerUnit();  // the screen tolerance in the domain
  int theirPoints = 0;
  const double theirs = bestSeconds([&] {
    for (int i = 0; i < runs; i++) {
      GCPnts_TangentialDeflection points(adaptor, std::numbers::pi / 2, chord);
      theirPoints = points.NbPoints();
    }
  });
  std::printf("  (circle r %.2f, %.1f px = %.2e in the domain: %zu points, OCCT %d)\n", r, tolerance, chord,
              loop.size(), theirPoints);
  report("trim polygonisation, rational circle", double(runs) * double(loop.size()), "points", ours,
         "OCCT GCPnts_TangentialDeflection", theirs);
}

}  // namespace

int main() {
  std::printf("bench_nurbspartition (ratio: our time / the yardstick's)\n");
  benchPartition();
  benchPolygonisation();
  return 0;
}
