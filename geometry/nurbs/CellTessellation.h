// The tessellation walk that turns the final cells below a partition node
// into counter-clockwise triangles of the parameter domain, handed to the
// partition's triangleSink. Nodes that are not final are split on the fly
// (transient children). An untrimmed cell is stitched as a ladder between
// its two border chains, which hold every corner of a finer neighbour on the
// cell's edges and every trim point a crossed neighbour has there, so
// neighbours share every vertex of their common edge and the mesh has no
// cracks at T-junctions. A cell that trim loops cross is clipped by its
// regions, takes the same side points into its edges along the sides, and
// is ear-clipped.
//
// The caller holds the partition's lock and has set its sink: the walks
// change the tree (transient splits anywhere along the stitched edges) and
// prune the transient nodes when done unless keepTransient is set.
#pragma once
#include "geometry/nurbs/DomainPartition.h"

#include <vector>

namespace TUtils {

// A point of the integer cell grid.
struct CellPoint {
  int32_t x = 0, y = 0;
  bool operator==(const CellPoint&) const = default;
};
using CellChain = std::vector<CellPoint>;

// Triangles of every final cell at or below node that the trims let through.
void tessellateSubtree(DomainPartition& partition, DomainNode* node);
// The ladder of one final cell between its border chains, the corner chains
// of collectCellBorder with the trim points of crossed neighbours merged in.
void stitchCell(DomainPartition& partition, DomainNode& node);
// For each region: its outer pieces minus its hole pieces, ear-clipped.
void tessellateCrossedCell(DomainPartition& partition, DomainNode& node);
// Maps the grid points to the domain and hands them to the sink, if any.
void emitCellTriangle(const DomainPartition& partition, CellPoint p0, CellPoint p1, CellPoint p2);
// Both chains run from corner 0 to corner 2: l0 along the x0 then the y1
// side, l1 along the y0 then the x1 side.
void collectCellBorder(DomainPartition& partition, const DomainNode& node, CellChain& l0, CellChain& l1);
// Edge k of the box (corners k and k + 1 mod 4), low corner first.
CellBox cellEdge(const CellBox& box, int k);
// The corners of final cells strictly inside the edge, ascending along it.
CellChain gatherEdgePoints(DomainPartition& partition, const CellBox& edge);

}  // namespace TUtils
