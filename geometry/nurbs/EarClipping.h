// Ear clipping of one simple clockwise polygon of a parameter domain into
// counter-clockwise triangles.
//
// A pure function of its arguments: the triangles go to the sink on the
// calling thread.
#pragma once
#include "geometry/nurbs/DomainPartition.h"

namespace TUtils {

// Cuts off, n - 2 times, the first remaining vertex (in polygon order) whose
// corner is convex and holds no other remaining vertex strictly inside, and
// emits it as (ear, previous, next). A polygon that runs out of ears early
// (not simple, counter-clockwise, collinear runs) keeps the triangles made
// so far; the area left over (the absolute area of the remaining vertices'
// polygon) is returned so that a caller can count it. Fewer than three
// points emit nothing.
//
// With KEEP_EDGE_VERTICES an ear whose cut (previous to next) would pass
// over a remaining vertex waits while any other ear exists, so that a
// vertex on a straight run (a finer neighbour's corner on a cell side) ends
// up in the triangles and no T-junction opens there.
enum class EarCuts { MAY_PASS_VERTICES, KEEP_EDGE_VERTICES };
double earClipTriangulate(const Polyline& polygon, TriCallback& sink, EarCuts cuts = EarCuts::MAY_PASS_VERTICES);

}  // namespace TUtils
