// The difference of two clockwise polygons of a parameter domain on a
// Weiler-Atherton vertex graph: both boundaries become doubly linked chains
// in one vertex array, every proper crossing and every touching vertex is
// spliced into both, and loops are traced by switching chains at every
// shared vertex. A hole that lies wholly inside a polygon is joined to it by
// a bridge edge, so the result is always a list of simple clockwise polygons
// that ear clipping accepts.
//
// Pure functions over values the caller owns; any thread may call them.
#pragma once
#include "geometry/nurbs/PlanarPredicates.h"

#include <cstdint>
#include <vector>

namespace TUtils {

// A vertex of polygon A has prevB = nextB = -1, one of B prevA = nextA = -1;
// a vertex of both boundaries has all four links set.
struct ClipVertex {
  int32_t prevA = -1, nextA = -1, prevB = -1, nextB = -1;
  DomainPoint point;
};

struct VertexGraph {
  std::vector<ClipVertex> vertices;  // A's, then B's, then the inserted ones
  bool crossed = false;              // a proper crossing was inserted
  bool touched = false;              // a touching vertex was spliced
};

inline bool isIntersectionVertex(const ClipVertex& v) {
  return v.prevA != -1 && v.nextA != -1 && v.prevB != -1 && v.nextB != -1;
}

// The graph of A and B with their crossings and touching vertices; empty
// (no vertices, no flags) when either loop is empty.
void buildVertexGraph(const Polyline& a, const Polyline& b, VertexGraph& graph);

struct TracedLoop {
  Polyline points;
  double doubledArea = 0;
};
// Every loop from an A vertex not yet walked along A, following A forwards
// and B backwards and switching at intersection vertices. A walk that does
// not return to its start within twice the vertex count is dropped.
void traceVertexGraph(const VertexGraph& graph, std::vector<TracedLoop>& loops);

// polygonDifference results.
inline constexpr int32_t DIFFERENCE_TRACED = 0;       // the boundaries cross or touch
inline constexpr int32_t DIFFERENCE_A_IN_B = 1;       // nothing of A is left
inline constexpr int32_t DIFFERENCE_B_IN_A = 2;       // A with B as a bridged hole
inline constexpr int32_t DIFFERENCE_DISJOINT = 3;     // A unchanged

// Appends the polygons of A minus B to out. With interiorHoles set, a B
// wholly inside A (result 2) appends A unchanged and B to interiorHoles, so
// that the caller can bridge several holes at once (bridgeHoles); otherwise
// the bridged polygon is appended. An empty A appends nothing (result 1),
// an empty B leaves A unchanged (result 3).
int32_t polygonDifference(const Polyline& a, const Polyline& b, PolylineList& out,
                          PolylineList* interiorHoles = nullptr);

// Joins each clockwise hole lying inside the clockwise polygon to it by a
// bridge edge (walked both ways) into one clockwise polygon whose area is
// the polygon's minus the holes'. A hole that no straight bridge reaches
// without crossing a boundary is left out and its area returned.
double bridgeHoles(Polyline& polygon, const PolylineList& holes);

// Appends the polygon, cut into simple clockwise loops at every vertex the
// boundary passes twice where both halves are clockwise (two pieces of a
// difference that meet at one point); bridges are kept.
void splitAtPinches(Polyline polygon, PolylineList& out);

}  // namespace TUtils
