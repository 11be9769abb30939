// Exact rational shapes written as GeomStaticNURBS parameters of a scene
// file: the 9-point circle (degree 2, weights 1 and sqrt(1/2)) swept into a
// cylinder, revolved into a sphere and a torus, the bilinear unit plane, and
// the circle as a NURBSCurve trim. Control points are given in the plug-in's
// homogeneous form (x w, y w, z w) beside their weights.
#pragma once
#include "platform/core/TeskParamValue.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils::Testing {

struct WeightedPoint {
  double x, y, z, w;
};
using ControlGrid = std::vector<std::vector<WeightedPoint>>;  // row i: u index i

// The unit circle: 9 points around, and the half circle from (0, 1) to (0, -1) through (1, 0).
inline std::vector<WeightedPoint> unitCircle() {
  const double s = std::sqrt(0.5);
  return {{1, 0, 0, 1}, {1, 1, 0, s}, {0, 1, 0, 1}, {-1, 1, 0, s}, {-1, 0, 0, 1},
          {-1, -1, 0, s}, {0, -1, 0, 1}, {1, -1, 0, s}, {1, 0, 0, 1}};
}
inline std::vector<WeightedPoint> halfCircle() {
  const double s = std::sqrt(0.5);
  return {{0, 1, 0, 1}, {1, 1, 0, s}, {1, 0, 0, 1}, {1, -1, 0, s}, {0, -1, 0, 1}};
}
inline const char* circleKnots = "[0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4]";
inline const char* halfCircleKnots = "[0, 0, 0, 1, 1, 2, 2, 2]";

// The surface's cvs, weights, degrees and knots as scene parameters.
inline std::string surfaceParams(const ControlGrid& grid, int uDegree, int vDegree, const std::string& uKnots,
                                 const std::string& vKnots) {
  std::ostringstream cvs, weights;
  cvs.precision(17);
  weights.precision(17);
  for (size_t i = 0; i < grid.size(); i++) {
    cvs << (i ? ", [" : "[");
    weights << (i ? ", [" : "[");
    for (size_t j = 0; j < grid[i].size(); j++) {
      const WeightedPoint& p = grid[i][j];
      cvs << (j ? ", " : "") << "[" << p.x * p.w << ", " << p.y * p.w << ", " << p.z * p.w << "]";
      weights << (j ? ", " : "") << p.w;
    }
    cvs << "]";
    weights << "]";
  }
  return "\"cvs\": [" + cvs.str() + "], \"weights\": [" + weights.str() + "], \"uDegree\": " +
         std::to_string(uDegree) + ", \"vDegree\": " + std::to_string(vDegree) + ", \"uKnots\": " + uKnots +
         ", \"vKnots\": " + vKnots;
}

// Radius r around the z axis, z from z0 to z1: u around, v along the axis.
inline std::string cylinderParams(double r, double z0, double z1) {
  ControlGrid g;
  for (const WeightedPoint& c : unitCircle()) g.push_back({{r * c.x, r * c.y, z0, c.w}, {r * c.x, r * c.y, z1, c.w}});
  return surfaceParams(g, 2, 1, circleKnots, "[0, 0, 1, 1]");
}

// The surface of revolution about z of the rational profile curve
// (distance from the axis, height) along u; v around z.
inline ControlGrid revolve(const std::vector<WeightedPoint>& profile) {
  ControlGrid g;
  for (const WeightedPoint& m : profile) {
    std::vector<WeightedPoint> row;
    for (const WeightedPoint& c : unitCircle()) row.push_back({m.x * c.x, m.x * c.y, m.y, m.w * c.w});
    g.push_back(row);
  }
  return g;
}

// Radius r about the origin: u from the north pole to the south, v around z,
// so that Su x Sv points out.
inline std::string sphereParams(double r) {
  std::vector<WeightedPoint> profile = halfCircle();
  for (WeightedPoint& m : profile) m.x *= r, m.y *= r;
  return surfaceParams(revolve(profile), 2, 2, halfCircleKnots, circleKnots);
}

// Tube radius r about a circle of radius R around z: u around the tube, v around z.
inline ControlGrid torusGrid(double R, double r) {
  std::vector<WeightedPoint> profile = unitCircle();
  for (WeightedPoint& m : profile) m = {R + r * m.x, r * m.y, 0, m.w};
  return revolve(profile);
}
inline std::string torusParams(double R, double r) { return surfaceParams(torusGrid(R, r), 2, 2, circleKnots, circleKnots); }

// A control grid's rows as the plug-in's cvs (homogeneous points) or its
// weights, for surfaces made in-process.
inline TeskParamValue cvRows(const ControlGrid& g, bool weights) {
  std::vector<TeskParamValue> rows;
  for (const auto& row : g) {
    std::vector<TeskParamValue> items;
    for (const WeightedPoint& p : row)
      items.push_back(weights ? TeskParamValue::ofFloat(p.w)
                              : TeskParamValue::ofVector(Vector(float(p.x * p.w), float(p.y * p.w), float(p.z * p.w))));
    rows.push_back(TeskParamValue::ofList(std::move(items)));
  }
  return TeskParamValue::ofList(std::move(rows));
}

// The unit square [0, 1]^2 of the plane z = 0, x along u and y along v.
inline std::string planeParams() {
  return surfaceParams({{{0, 0, 0, 1}, {0, 1, 0, 1}}, {{1, 0, 0, 1}, {1, 1, 0, 1}}}, 1, 1, "[0, 0, 1, 1]",
                       "[0, 0, 1, 1]");
}

// A NURBSCurve of the circle of radius r about (u, v) = (cu, cv) in the domain.
inline std::string circleCurve(const std::string& name, double cu, double cv, double r, bool boundary) {
  std::ostringstream cvs;
  cvs.precision(17);
  bool first = true;
  for (const WeightedPoint& c : unitCircle()) {
    cvs << (first ? "" : ", ") << "[" << (cu + r * c.x) * c.w << ", " << (cv + r * c.y) * c.w << ", " << c.w << "]";
    first = false;
  }
  return R"({"type": "NURBSCurve", "name": ")" + name + R"(", "params": {"degree": 2, "boundary": [)" +
         (boundary ? "true" : "false") + R"(], "cvs": [)" + cvs.str() + R"(], "knotVector": )" + circleKnots + "}}";
}

}  // namespace TUtils::Testing
