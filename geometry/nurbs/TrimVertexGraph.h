// The difference of two clockwise polygons of a parameter domain on a
// Weiler-Atherton vertex graph: both boundaries become doubly linked chains
// in one vertex array, every contact of the two (a proper crossing, a
// vertex on the other's edge, a shared vertex, so also both ends of an edge
// along the other's edge) becomes one vertex of both chains, each stretch
// of a chain between shared vertices is kept or dropped as a whole, and the
// kept edges are traced into loops. A hole that lies wholly inside a
// polygon is joined to it by a bridge edge, so the result is always a list
// of clockwise polygons that ear clipping accepts.
//
// Pure functions over values the caller owns; any thread may call them.
#pragma once
#include "geometry/nurbs/PlanarPredicates.h"

#include <cstdint>
#include <vector>

namespace TUtils {

// A vertex of polygon A has prevB = nextB = -1, one of B prevA = nextA = -1;
// a vertex of both boundaries has all four links set. keptA and keptB say
// whether the edge to nextA, or to nextB, lies on the boundary of A minus B.
struct ClipVertex {
  int32_t prevA = -1, nextA = -1, prevB = -1, nextB = -1;
  DomainPoint point;
  bool keptA = false, keptB = false;
};

struct VertexGraph {
  std::vector<ClipVertex> vertices;  // A's, then B's, then the inserted ones
  bool crossed = false;              // a proper crossing was inserted
  bool touched = false;              // a touching vertex was spliced
};

inline bool isIntersectionVertex(const ClipVertex& v) {
  return v.prevA != -1 && v.nextA != -1 && v.prevB != -1 && v.nextB != -1;
}

// The graph of A and B with every contact on both chains and the edges of
// A minus B marked (keptA: A edges outside B, or along a B edge running the
// other way; keptB: B edges inside A); empty (no vertices, no flags) when
// either loop is empty. Repeated points are taken as they come: edges of no
// length are the caller's to remove.
void buildVertexGraph(const Polyline& a, const Polyline& b, VertexGraph& graph);

struct TracedLoop {
  Polyline points;
  double doubledArea = 0;
};
// Every loop of kept edges, from each kept A edge not yet walked (then each
// kept B edge), following A forwards and B backwards; at a shared vertex
// the walk takes the kept edge that leaves it, and where two leave (two
// pieces of the difference meet there) the one bounding the piece it came
// along. A walk that does not return to its first edge within twice the
// vertex count is dropped.
void traceVertexGraph(const VertexGraph& graph, std::vector<TracedLoop>& loops);

// polygonDifference results.
inline constexpr int32_t DIFFERENCE_TRACED = 0;       // the boundaries cross or touch
inline constexpr int32_t DIFFERENCE_A_IN_B = 1;       // nothing of A is left
inline constexpr int32_t DIFFERENCE_B_IN_A = 2;       // A with B as a bridged hole
inline constexpr int32_t DIFFERENCE_DISJOINT = 3;     // A unchanged

// Appends the polygons of A minus B to out. With interiorHoles set, a B
// wholly inside A (result 2) appends A unchanged and B to interiorHoles, so
// that the caller can bridge several holes at once (bridgeHoles); otherwise
// the bridged polygon is appended. Repeated points are dropped first; an A
// of fewer than three corners appends nothing (result 1), a B of fewer than
// three leaves A unchanged (result 3). Boundaries that meet only where one
// touches the other, or along shared edges, are traced (result 0) and give
// the exact difference: a hole piece along a cell's sides or through its
// corners removes its own area.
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
