// bench_nurbstessellation: polygonDifference of two crossing 1k-vertex loops
// beside Clipper's difference of the same loops, and the triangles per
// second of a trimmed cell's tessellation (a cell less a crossing 256-gon
// and an interior 64-gon, ear-clipped) beside the ladder stitch of the
// untrimmed cells of the same run. Clipper is the yardstick only. Best of
// five each, as ratios.
#include "geometry/nurbs/CellTessellation.h"
#include "geometry/nurbs/TrimVertexGraph.h"
#include "platform/testing/BenchTiming.h"

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <numbers>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

volatile double sink;

// Clockwise wavy loop of n vertices.
Polyline wavyLoop(double cx, double cy, double r, double wave, int n) {
  Polyline p;
  for (int k = 0; k < n; k++) {
    const double a = -2 * std::numbers::pi * k / n, rk = r + wave * std::sin(17 * a);
    p.push_back({cx + rk * std::cos(a), cy + rk * std::sin(a)});
  }
  return p;
}

struct CountingSink : TriCallback {
  void triangle(const DomainPoint*, const DomainPoint*, const DomainPoint*) override { count++; }
  size_t count = 0;
};

void benchDifference() {
  const Polyline a = wavyLoop(0.45, 0.5, 0.3, 0.02, 1000), b = wavyLoop(0.6, 0.5, 0.25, 0.03, 1000);
  const int runs = 20;
  size_t pieces = 0;
  const double ours = bestSeconds([&] {
    for (int i = 0; i < runs; i++) {
      PolylineList out;
      polygonDifference(a, b, out);
      pieces = out.size();
    }
  });
  const double scale = 1 << 30;
  auto path = [&](const Polyline& p) {
    ClipperLib::Path out;
    for (const DomainPoint& q : p) out.push_back({ClipperLib::cInt(q.x * scale), ClipperLib::cInt(q.y * scale)});
    return out;
  };
  const ClipperLib::Path pa = path(a), pb = path(b);
  const double theirs = bestSeconds([&] {
    for (int i = 0; i < runs; i++) {
      ClipperLib::Clipper clipper;
      clipper.AddPath(pa, ClipperLib::ptSubject, true);
      clipper.AddPath(pb, ClipperLib::ptClip, true);
      ClipperLib::Paths out;
      clipper.Execute(ClipperLib::ctDifference, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
      sink = double(out.size());
    }
  });
  std::printf("  (two crossing loops of 1000 vertices: %zu pieces)\n", pieces);
  report("polygonDifference, 1k x 1k vertices", runs, "differences", ours, "Clipper difference", theirs);
}

void benchCellTriangles() {
  // A crossed cell: the unit square less a crossing and an interior hole.
  DomainPartition crossed;
  crossed.hasTrims = 1;
  crossed.root->splitState = SPLIT_NEVER;
  crossed.root->trimClass = TRIMS_CROSS_CELL;
  const TrimRegionPolygons region{{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
                                  {wavyLoop(1, 0.5, 0.3, 0.01, 256), wavyLoop(0.3, 0.5, 0.1, 0.01, 64)}};
  CountingSink trimmed;
  crossed.setTriangleSink(&trimmed);
  const int runs = 50;
  const double ours = bestSeconds([&] {
    for (int i = 0; i < runs; i++) {
      crossed.root->regions = {region};
      tessellateSubtree(crossed, crossed.root);
    }
  });
  const double trimmedPerRun = double(trimmed.count) / (5.0 * runs);

  // The yardstick: untrimmed final cells of a uniform grid, stitched.
  DomainPartition grid;
  std::vector<DomainNode*> stack{grid.root};
  while (!stack.empty()) {
    DomainNode* n = stack.back();
    stack.pop_back();
    n->splitState = n->depth == 10 ? SPLIT_NEVER : (n->depth % 2 ? SPLIT_ACROSS_Y : SPLIT_ACROSS_X);
    if (n->splitState == SPLIT_NEVER) continue;
    n->child0 = new DomainNode(n, &grid);
    n->child1 = new DomainNode(n, &grid);
    if (n->splitState == SPLIT_ACROSS_X)
      n->box.halveAlongX(n->child0->box, n->child1->box);
    else
      n->box.halveAlongY(n->child0->box, n->child1->box);
    stack.push_back(n->child0);
    stack.push_back(n->child1);
  }
  CountingSink stitched;
  grid.setTriangleSink(&stitched);
  const double theirs = bestSeconds([&] { tessellateSubtree(grid, grid.root); });
  const double stitchedPerRun = double(stitched.count) / 5.0;
  std::printf("  (trimmed cell: %.0f triangles, lost area %.1e; grid: 1024 cells, %.0f triangles)\n", trimmedPerRun,
              crossed.lostTrimArea, stitchedPerRun);
  // The yardstick's time scaled to as many triangles as ours made.
  report("trimmed cell, ear clipping", trimmedPerRun * runs, "triangles", ours, "ladder stitch, per triangle",
         theirs / stitchedPerRun * trimmedPerRun * runs);
}

}  // namespace

int main() {
  std::printf("bench_nurbstessellation (ratio: our time / the yardstick's)\n");
  benchDifference();
  benchCellTriangles();
  return 0;
}
