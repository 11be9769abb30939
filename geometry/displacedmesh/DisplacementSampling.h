// The arithmetic the displaced triangles share while they sample and place
// their grid vertices: the resolution rule, the level blended from the edge
// levels, the displacement of a vertex as a coarser grid sees it, the guard
// that keeps non-finite displacements out of boxes and vertices, and the box
// widening that absorbs rounding.
#pragma once
#include "framework/base/Box.h"
#include "framework/base/Vector.h"

namespace TUtils {

class StaticDisplacementFunc;

// Displacement vectors live in (a, b, h): the displaced point is
// P + a*e1 + b*e2 + h*N with the face edges e1, e2 and the normal N at P.
inline Vector displacedPoint(const Vector& P, const Vector& d, const Vector& e1, const Vector& e2, const Vector& N) {
  return P + e1 * d.x + e2 * d.y + N * d.z;
}

// Level at grid parameters (s, t) of a triangle with edge levels l0 (c0,c1),
// l1 (c1,c2), l2 (c2,c0): each edge's level dominates near that edge.
float blendedLevel(const float levels[3], double s, double t);

// The displacement of vertex (i, j) of a grid of resolution n (samples in
// grid order) as a grid of resolution c sees it; c >= n gives the sample.
Vector coarseSample(const Vector* samples, int n, int i, int j, int c);

// The vertex's displacement blended between the two sampling densities its
// level falls between.
Vector blendedSample(const Vector* samples, int n, int i, int j, const float levels[3]);

// Non-finite components replaced by the clamped bound (lo, hi).
Vector finiteDisplacement(const Vector& d, const Vector& lo, const Vector& hi);

// Every minimum m moves to m - (|m| + 1) * 1e-5, every maximum likewise up.
void widenBox(StaticBox& box);

// Component-wise running minimum and maximum of displacement vectors.
struct DisplacementRange {
  Vector lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
  void add(const Vector& d) {
    lo = vmin(lo, d);
    hi = vmax(hi, d);
  }
  // Nothing sampled, or the same vector everywhere.
  bool flat() const { return lo.x > hi.x || (hi - lo).lengthSqr() < 1e-12f; }
};

}  // namespace TUtils
