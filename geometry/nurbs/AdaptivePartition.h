// The persistent partition of one surface at one time sample: the domain and
// settings are recorded, the trim regions are polygonised into clockwise
// loops clipped to the domain and stored in the root, and the tree is refined
// worst error first for at most PARTITION_SPLIT_BUDGET splits (so at most
// one more leaf), whatever the maximum depth.
//
// The caller puts the surface's patch into the root (rootPatch) first.
// Malformed trim curves are dropped with one warning each naming the
// surface, the rest of their region is used; a maximum depth outside
// 0..MAX_PARTITION_DEPTH is clamped. Runs on the thread that compiles the
// surface, before the tree is shared; takes no lock.
#pragma once
#include "geometry/nurbs/DomainPartition.h"
#include "geometry/nurbs/TessellationEvaluators.h"
#include "geometry/nurbs/TrimCurve.h"

namespace TUtils {

class ProgressCallback;

inline constexpr int PARTITION_SPLIT_BUDGET = 18;
// A loop whose doubled signed area is at most this (1e-12 in single
// precision, widened) is degenerate and skipped.
inline constexpr double DEGENERATE_LOOP_AREA = double(1e-12f);

// Who to warn about dropped trim curves, and the surface's name in the text.
struct PartitionDiagnostics {
  ProgressCallback* log = nullptr;
  const char* surface = "";
};

int32_t buildAdaptivePartition(DomainPartition& tree, int32_t maxSubdivDepth, double flatnessCoef,
                               const TrimRegionList& trims, FlatnessEvaluator* errorEvaluator,
                               TrimsFlatnessEvaluatorInterface& trimsEvaluator, int32_t keepTransient,
                               const PartitionDiagnostics& diagnostics = {});

void prepareTrimRegions(DomainPartition& tree, const TrimRegionList& trims, TrimsFlatnessEvaluatorInterface& evaluator,
                        double tolerance, const PartitionDiagnostics& diagnostics = {});
// Clip the loop to the tree's domain and append the pieces to region i's
// outer (hole) list; i must index the node's regions.
void addRegionOuterLoop(DomainNode& node, size_t region, const Polyline& loop);
void addRegionHoleLoop(DomainNode& node, size_t region, const Polyline& loop);
// Appends the pieces of the loop inside the tree's domain: first the two x
// lines, then the two y lines.
void clipLoopAgainstDomain(const DomainNode& node, const Polyline& loop, PolylineList& out);
void splitPolylinesAtX(double value, const PolylineList& polylines, PolylineList& low, PolylineList& high);
void splitPolylinesAtY(double value, const PolylineList& polylines, PolylineList& low, PolylineList& high);

SurfacePatch& rootPatch(DomainPartition& tree);
// Componentwise max of the lower corners and min of the upper; may be empty.
void cellBoxIntersection(const CellBox& a, const CellBox& b, CellBox& out);

}  // namespace TUtils
