// The cut of a closed polygon of the parameter domain by an axis line
// (x = c or y = c) into closed pieces on either side: side 1 holds the
// points whose across coordinate exceeds c by the domain tolerance, side 0
// the rest; a point on the line keeps the side the walk came from. The
// crossings are paired along the line, so a loop crossing it 2k times gives
// pieces joined along the line between its arms. Pieces are appended to the
// outputs, never cleared; the input is left as it was.
//
// Pure functions of their arguments; any thread for outputs it owns.
#pragma once
#include "geometry/nurbs/PlanarPredicates.h"

namespace TUtils {

struct DomainNode;

void splitLoopAtY(double c, const Polyline& loop, PolylineList& low, PolylineList& high);
void splitLoopAtX(double c, const Polyline& loop, PolylineList& low, PolylineList& high);

// Resizes both children's regions to the node's count and cuts region i's
// hole pieces, then its outer pieces, into region i of child0 (below c) and
// child1 (above c).
void splitRegionsAtY(double c, const DomainNode& node, DomainNode& child0, DomainNode& child1);
void splitRegionsAtX(double c, const DomainNode& node, DomainNode& child0, DomainNode& child1);

}  // namespace TUtils
