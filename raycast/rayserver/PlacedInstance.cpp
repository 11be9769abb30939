/*
 * Turns queries about a placed copy into arithmetic on the shared geometry's triangles and box, so
 * no world-space triangle is stored. setPlace must run first, since the other methods read the
 * transforms, times, identifier range and box it records. A hit then passes through claim, which
 * stores the triangle's address and the copy's own identifier, and getGNormal later follows that
 * address to rebuild the placed triangle at the ray's time. The box and split methods give a tree
 * conservative bounds for still or moving copies.
 */
#include "raycast/rayserver/PlacedInstance.h"

#include <algorithm>

namespace TeskRaycast {

namespace {

// A point placed by a trace transform, in double precision.
void placeExactly(const TraceTransform& T, const Vector& p, double out[3]) {
  const double o[3] = {T.offs.x, T.offs.y, T.offs.z};
  for (int a = 0; a < 3; a++)
    out[a] = double(T.m[0][a]) * p.x + double(T.m[1][a]) * p.y + double(T.m[2][a]) * p.z + o[a];
}

Vector corner(const StaticBox& b, int c) {
  return Vector(c & 1 ? b.pmax.x : b.pmin.x, c & 2 ? b.pmax.y : b.pmin.y, c & 4 ? b.pmax.z : b.pmin.z);
}

}  // namespace

// The base, span and box are copied here, so later changes to the shared record do not reach them.
// The identifier is not set here, yet placedId and sharedSkipTag depend on it.
void PlacedInstance::setPlace(const SharedGeometry& g, const TraceTransform& a, const TraceTransform& b, float t0,
                              float t1) {
  geometry = &g;
  start = a;
  end = b;
  time0 = t0;
  time1 = t1;
  base = g.base;
  span = g.span;
  localBox = g.box;
}

TraceTransform PlacedInstance::at(float time) const {
  if (!moves()) return start;
  // The early return above keeps this division from meeting a zero interval. With times 0.25 and
  // 0.75, a ray at 0.5 gives u = 0.5; times outside the interval clamp to an end.
  const double u = std::clamp((double(time) - time0) / (double(time1) - time0), 0.0, 1.0);
  TraceTransform T = start;
  for (int c = 0; c < 3; c++)
    for (int a = 0; a < 3; a++) T.m[c][a] = float(start.m[c][a] + (double(end.m[c][a]) - start.m[c][a]) * u);
  T.offs = TracePoint(start.offs.x + (end.offs.x - start.offs.x) * u, start.offs.y + (end.offs.y - start.offs.y) * u,
                      start.offs.z + (end.offs.z - start.offs.z) * u);
  return T;
}

// Each corner between its two placed points, as the copy moves.
void PlacedInstance::plane(const SimpleStaticTriangle& triangle, float time, double p0[3], Vector& normal) const {
  double w[3][3];
  for (int k = 0; k < 3; k++) placeExactly(start, triangle.vertex(k), w[k]);
  if (moves()) {
    const double u = std::clamp((double(time) - time0) / (double(time1) - time0), 0.0, 1.0);
    for (int k = 0; k < 3; k++) {
      double q[3];
      placeExactly(end, triangle.vertex(k), q);
      for (int a = 0; a < 3; a++) w[k][a] += (q[a] - w[k][a]) * u;
    }
  }
  double e1[3], e2[3];
  for (int a = 0; a < 3; a++) {
    p0[a] = w[0][a];
    e1[a] = w[1][a] - w[0][a];
    e2[a] = w[2][a] - w[0][a];
  }
  // Edges are subtracted in double and narrowed only here, so a small triangle far from the origin
  // keeps its precision. The normal is not unit length.
  normal = Vector(float(e1[1] * e2[2] - e1[2] * e2[1]), float(e1[2] * e2[0] - e1[0] * e2[2]),
                  float(e1[0] * e2[1] - e1[1] * e2[0]));
}

Vector PlacedInstance::getGNormal(const RayRecord& ray) const {
  const auto* triangle = reinterpret_cast<const SimpleStaticTriangle*>(uintptr_t(ray.hit.extra[0]));
  if (!triangle) return Vector(0, 0, 0);
  double p0[3];
  Vector n;
  plane(*triangle, ray.time, p0, n);
  return n;
}

void PlacedInstance::claim(RayHit& hit, const SimpleStaticTriangle* triangle) const {
  hit.primitive = const_cast<PlacedInstance*>(this);
  hit.surfaceTag = int64_t(placedId(triangle->id));
  hit.extra[0] = uint64_t(uintptr_t(triangle));
}

int64_t PlacedInstance::sharedSkipTag(int64_t skipTag) const {
  // Unsigned wraparound lets one comparison reject both sides of the range. With id 500, base 40
  // and span 12, tag 503 gives k = 3 and returns 43, while 499 wraps to a huge k and returns 0.
  const uint32_t k = uint32_t(int32_t(skipTag)) - uint32_t(id);
  if (skipTag == 0 || int64_t(int32_t(skipTag)) != skipTag || k >= span) return 0;
  return int64_t(int32_t(uint32_t(base) + k));
}

void PlacedInstance::getBBox(StaticBox& box) const {
  box.init();
  if (localBox.isEmpty()) return;
  // Points move in straight lines, so bounding both end positions covers the times between.
  for (const TraceTransform* T : {&start, &end})
    for (int c = 0; c < 8; c++) box.addPoint(place(*T, corner(localBox, c)));
}

// The corners move linearly; the box of the placed shared box at a time lies
// within the box of its corners then.
void PlacedInstance::getBBox(MovingBox& box) const {
  box.setEmpty();
  if (localBox.isEmpty()) return;
  // A length of 1 avoids dividing by zero for a still copy.
  const float length = moves() ? time1 - time0 : 1.0f;
  for (int c = 0; c < 8; c++) {
    const Vector p = place(start, corner(localBox, c)), q = place(end, corner(localBox, c));
    box.addMovingPoint(p, (q - p) / length, time0);
  }
  box.setTimes(time0, moves() ? time1 : time0);
}

void PlacedInstance::split(int dim, float position, StaticBox& left, StaticBox& right) {
  getBBox(left);
  right = left;
  if (dim < 0 || dim > 2) return;
  // Clamping keeps a plane outside the box from enlarging either half.
  left.pmax[dim] = std::min(left.pmax[dim], position);
  right.pmin[dim] = std::max(right.pmin[dim], position);
}

// Codes 0-2 cut the positions at time 0, 4-6 the velocities, as the moving
// raycaster chooses them.
void PlacedInstance::split(int code, float position, MovingBox& left, MovingBox& right) {
  getBBox(left);
  right = left;
  // Code 5 gives axis 1 of the velocities; codes 3 and 7 name no axis and leave both halves whole.
  const int a = code & 3;
  if (a > 2) return;
  StaticBox& l = code < 4 ? left.pbox : left.vbox;
  StaticBox& r = code < 4 ? right.pbox : right.vbox;
  l.pmax[a] = std::min(l.pmax[a], position);
  r.pmin[a] = std::max(r.pmin[a], position);
}

}  // namespace TeskRaycast
