// The ray test, normals and hit parameter of one hair segment: a flat ribbon
// between two strand vertices that always faces the ray, its half-width at
// each vertex given by the vertex's two side vectors. Plain functions over
// values the segment primitives evaluate (at the ray's time when they move);
// any thread.
#pragma once
#include "framework/base/Vector.h"

#include <cstdint>

namespace TUtils {

// A strand vertex: the point P and the side vectors A, B (their lengths carry
// the hair's width; A x B is the tangent direction there).
struct HairVertex {
  Vector p, a, b;
};

// What a ribbon hit writes: the distance, u across (-1 at the P - W edge, +1
// at P + W), v along (0 at the first vertex, 1 at the second) and the two
// ray-facing half-width vectors (the first one again when the second vertex
// has no width).
struct RibbonHit {
  double distance;
  float u, v;
  Vector w0, w1;
};

// Tests the ray origin + t dir against the ribbon from v0 to v1 for start <
// t < end and t < best (all open). Direction, cross products and edge values
// are single precision; the plane distance is double, with the double origin.
bool intersectRibbon(const HairVertex& v0, const HairVertex& v1, const double origin[3], const Vector& dir,
                     double start, double end, double best, RibbonHit& hit);

// The ray-facing half-width vector at a vertex: tangent x dir, scaled to the
// root mean square of the side lengths (left as it is where the vertex has
// no width, or the ray runs along the tangent).
Vector ribbonWidth(const HairVertex& v, const Vector& dir);

// The two width vectors in a hit's own words (RayHit::extra, RayPacketHit::extra).
void storeRibbonWidths(uint64_t words[3], const Vector& w0, const Vector& w1);
void loadRibbonWidths(const uint64_t words[3], Vector& w0, Vector& w1);

// s x (s x dir) with s the segment direction: perpendicular to the segment,
// in the plane of segment and ray, against the ray; not normalised. With
// unitSegment false the segment vector is used as it is (|S|^2 times larger).
Vector ribbonGeometricNormal(const Vector& segment, const Vector& dir, bool unitSegment);

// The shading normal at (u, v) of a hit with width vectors w0, w1: the
// blended vertex normals, or with flat false the normal of a round hair
// seen through the ribbon.
Vector ribbonShadingNormal(const HairVertex& v0, const HairVertex& v1, const Vector& dir, float u, float v,
                           const Vector& w0, const Vector& w1, bool flat);

// The parameter along p0 + s (p1 - p0) of the point nearest to the ray's
// line, not clamped; 0 for a ray (nearly) parallel to the segment: the
// cross product of the two directions shorter than 0.001, or the system's
// denominator below denominatorLimit.
float ribbonHitParameter(const Vector& p0, const Vector& p1, const double origin[3], const Vector& dir,
                         double denominatorLimit = 1e-6);

}  // namespace TUtils
