// Test fixture for the domain partition: a flat bicubic patch over the unit
// domain lying 10 units in front of a fixed-view pixel evaluator (fov 1,
// 1000 pixels wide, so one domain unit is about 100 pixels), its trims
// evaluator, trim curves built from points, and a leaf recorder. One test
// thread; the fixture owns what it makes and is not copied.
#pragma once
#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "geometry/nurbs/TrimPolygonizer.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskFrameData.h"

#include <cmath>
#include <vector>

namespace TUtils::Testing {

inline constexpr double SURFACE_DISTANCE = 10;

// The surface point (v, u, 10 + bump) for control point (i, j) of a 4 x 4
// Bezier patch, so that the surface is the plane z = 10 over the domain
// when every bump is 0.
template <class Bump>
SurfacePatch planePatch(Bump bump) {
  SurfacePatch s;
  allocatePatch(s, 3, 3, 4, 4, false, false);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) s.at(i, j) = {j / 3.0, i / 3.0, SURFACE_DISTANCE + bump(i, j), 1};
  return s;
}
inline SurfacePatch planePatch() {
  return planePatch([](int, int) { return 0.0; });
}

struct PartitionFixture {
  explicit PartitionFixture(SurfacePatch p = planePatch()) : patch(std::move(p)) {
    view.fov = 1;
    view.output.imgWidth = 1000;
    buildSurfaceEvaluator(patch, evaluator);
    trims.bind(&patch, &evaluator, &pixels);
    rootPatch(tree) = patch;
  }
  PartitionFixture(const PartitionFixture&) = delete;

  void build(const TrimRegionList& regions, double flatness = 0.5, int depth = 5) {
    buildAdaptivePartition(tree, depth, flatness, regions, &pixels, trims, 0, {&log, "surface 'plate'"});
  }
  // Pixels per domain unit at the surface (the camera looks down z).
  double pixelsPerUnit() const { return 1 / (SURFACE_DISTANCE * std::tan(1.0 / 1000.0)); }
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
    return out;
  }

  SurfacePatch patch;
  SurfaceEvaluator evaluator;
  TeskFrameData view;
  ProjectedPixelLengthEvaluator pixels{view};
  TrimsFlatnessEvaluator trims;
  DomainPartition tree;
  RecordingProgress log;
};

struct LeafRecorder : PartitionCallback {
  void leaf(DomainNode* node) override { leaves.push_back(node); }
  std::vector<DomainNode*> leaves;
};

inline std::vector<DomainNode*> leavesOf(DomainPartition& tree) {
  LeafRecorder r;
  forEachLeaf(tree, r);
  return r.leaves;
}

// Degree-1 curve through the points (weights 1).
inline TrimCurve polylineCurve(const std::vector<DomainPoint>& points) {
  TrimCurve c;
  c.degree = 1;
  for (const DomainPoint& p : points) c.cvs.push_back({float(p.x), float(p.y), 1});
  c.knots.push_back(0);
  for (size_t i = 0; i < points.size(); i++) c.knots.push_back(double(i));
  c.knots.push_back(double(points.size() - 1));
  return c;
}

// A closed loop of one degree-1 curve per side.
inline TrimLoop sidesLoop(const std::vector<DomainPoint>& corners) {
  TrimLoop loop;
  for (size_t i = 0; i < corners.size(); i++) loop.push_back(polylineCurve({corners[i], corners[(i + 1) % corners.size()]}));
  return loop;
}

// The rational quadratic nine-point circle, one curve.
inline TrimCurve circleCurve(double cx, double cy, double r) {
  const double h = std::sqrt(0.5);
  const double pts[9][3] = {{1, 0, 1}, {1, 1, h}, {0, 1, 1}, {-1, 1, h}, {-1, 0, 1},
                            {-1, -1, h}, {0, -1, 1}, {1, -1, h}, {1, 0, 1}};
  TrimCurve c;
  c.degree = 2;
  for (const auto& p : pts)
    c.cvs.push_back({float((cx + r * p[0]) * p[2]), float((cy + r * p[1]) * p[2]), float(p[2])});
  c.knots = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
  c.boundary = true;
  return c;
}

inline TrimRegion regionOf(TrimLoop outer, std::vector<TrimLoop> holes = {}) {
  TrimRegion r;
  r.outer = std::move(outer);
  r.holes = std::move(holes);
  return r;
}

inline double totalDoubledArea(const PolylineList& pieces) {
  double s = 0;
  for (const Polyline& p : pieces) s += doubledSignedArea(p);
  return s;
}

}  // namespace TUtils::Testing
