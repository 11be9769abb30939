/*
 * Answers ray hits, boxes, splits and normals for one triangle displaced by a 2D map, at rest or
 * moving linearly over a time span. A moving triangle is stored as corners and normals at time 0
 * plus velocities, and at() rebuilds the surface for a ray's time before the ray is tested or a
 * normal taken. The map does the intersection; the cell it reports is packed into the hit's extra
 * words, from which the normal methods later find the sub-triangle again. Boxes and splits use the
 * prism between hmin and hmax along the corner normals.
 */
#include "geometry/displacedmesh/DisplacedTri2d.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

constexpr double singularUV = 1e-12;
constexpr float degenerateUV = 1e-6f;
constexpr float degenerateNormalSqr = 1e-12f;

// The six corners of the prism: the triangle at hmin, then at hmax.
void prismCorners(const Vector p[3], const Vector n[3], float hmin, float hmax, Vector Q[6]) {
  for (int k = 0; k < 3; k++) {
    Q[k] = p[k] + n[k] * hmin;
    Q[k + 3] = p[k] + n[k] * hmax;
  }
}

// Indices follow prismCorners: three edges at hmin, three at hmax, then the three joining them.
constexpr int prismEdges[9][2] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {0, 3}, {1, 4}, {2, 5}};

}  // namespace

// Solves the two edges for the position derivatives and answers 1 when their cross product opposes
// the triangle's normal, as in a mirrored uv layout. Corners (0,0,0), (1,0,0), (0,1,0) with uvs
// (0,0), (0,1), (1,0) give D = -1, dPdu = e2 and dPdv = e1, hence 1.
int computeUVFlip(const Vector p[3], const float u[3], const float v[3], Vector* dPduOut, Vector* dPdvOut) {
  const Vector e1 = p[1] - p[0], e2 = p[2] - p[0], n = crossf(e1, e2);
  const float du1 = u[1] - u[0], du2 = u[2] - u[0], dv1 = v[1] - v[0], dv2 = v[2] - v[0];
  const double D = double(du1) * dv2 - double(du2) * dv1;
  Vector dPdu(0, 0, 0), dPdv(0, 0, 0);
  if (std::fabs(D) >= singularUV) {
    dPdu = (e1 * dv2 - e2 * dv1) / float(D);
    dPdv = (e2 * du1 - e1 * du2) / float(D);
  } else {
    // With collinear uvs each derivative comes from the first edge along which its coordinate
    // changes; if none does it stays zero, and the flip is then 0.
    if (std::fabs(du1) > degenerateUV) dPdu = e1 / du1;
    else if (std::fabs(du2) > degenerateUV) dPdu = e2 / du2;
    if (std::fabs(dv1) > degenerateUV) dPdv = e1 / dv1;
    else if (std::fabs(dv2) > degenerateUV) dPdv = e2 / dv2;
  }
  if (dPduOut) *dPduOut = dPdu;
  if (dPdvOut) *dPdvOut = dPdv;
  return dotf(n, crossf(dPdu, dPdv)) < 0 ? 1 : 0;
}

// Six floats fill the three 64-bit words exactly; the normal methods read them by position, so
// this order is fixed.
void packTri2dCell(const Tri2dHit& hit, uint64_t extra[3]) {
  const float cell[6] = {hit.localU, hit.localV, hit.zero, hit.cellU, hit.cellV, hit.half};
  std::memcpy(extra, cell, sizeof(cell));
}

void unpackTri2dCell(const uint64_t extra[3], float cell[6]) { std::memcpy(cell, extra, 6 * sizeof(float)); }

template <class Motion>
void DisplacedTri2d<Motion>::setMotion(const Vector p0[3], const Vector n0[3], const Vector p1[3],
                                       const Vector n1[3], float t0, float t1, GeometryGenerator* owner, int id) {
  this->owner = owner;
  this->id = id;
  if constexpr (Motion::moving) {
    motion.t0 = t0;
    motion.t1 = t1;
    const float span = t1 - t0;
    for (int k = 0; k < 3; k++) {
      // A segment of no length gets zero velocity and keeps its start pose instead of dividing by
      // zero.
      const Vector pv = span != 0 ? (p1[k] - p0[k]) / span : Vector(0, 0, 0);
      const Vector nv = span != 0 ? (n1[k] - n0[k]) / span : Vector(0, 0, 0);
      motion.positionVelocities[k] = pv;
      motion.normalVelocities[k] = nv;
      // Taken back to time 0, so that at() needs only one product and sum. For x going from 2 to 3
      // over times 0.5 to 1, the velocity is 2 and the stored value 1; time 1 gives 3 again.
      surface.p[k] = p0[k] - pv * t0;
      surface.n[k] = n0[k] - nv * t0;
    }
  } else {
    for (int k = 0; k < 3; k++) {
      surface.p[k] = p0[k];
      surface.n[k] = n0[k];
    }
  }
}

template <class Motion>
const Tri2dSurface* DisplacedTri2d<Motion>::at(float time, Tri2dSurface& scratch) const {
  if constexpr (Motion::moving) {
    // The negated test also turns away a NaN time.
    if (!(time >= motion.t0 && time <= motion.t1)) return nullptr;
    // Map, uvs and height range are carried over unchanged. The result points into the caller's
    // scratch, which must outlive its use.
    scratch = surface;
    for (int k = 0; k < 3; k++) {
      scratch.p[k] = surface.p[k] + motion.positionVelocities[k] * time;
      scratch.n[k] = surface.n[k] + motion.normalVelocities[k] * time;
    }
    return &scratch;
  } else {
    (void)time;
    (void)scratch;
    return &surface;
  }
}

template <class Motion>
void DisplacedTri2d<Motion>::getBBox(Box& out) const {
  if constexpr (Motion::moving) {
    out = MovingBox();
    out.setTimes(motion.t0, motion.t1);
    Vector Q[6], V[6];
    prismCorners(surface.p, surface.n, surface.hmin, surface.hmax, Q);
    // A prism corner is linear in position and normal, so the same formula on the velocities gives
    // the corner's velocity.
    prismCorners(motion.positionVelocities, motion.normalVelocities, surface.hmin, surface.hmax, V);
    for (int k = 0; k < 6; k++) {
      out.pbox.addPoint(Q[k]);
      out.vbox.addPoint(V[k]);
    }
  } else {
    out.init();
    Vector Q[6];
    prismCorners(surface.p, surface.n, surface.hmin, surface.hmax, Q);
    for (const Vector& q : Q) out.addPoint(q);
  }
}

template <class Motion>
void DisplacedTri2d<Motion>::split(int axis, float position, Box& left, Box& right) {
  Vector Q[6], V[6];
  prismCorners(surface.p, surface.n, surface.hmin, surface.hmax, Q);
  int a = axis;
  bool onVelocity = false;
  if constexpr (Motion::moving) {
    prismCorners(motion.positionVelocities, motion.normalVelocities, surface.hmin, surface.hmax, V);
    onVelocity = axis >= 4;
    a = axis % 4;
    left = right = MovingBox();
  } else {
    left.init();
    right.init();
  }
  // Codes such as 3 and 7 name no spatial axis and leave both boxes empty.
  if (a < 0 || a > 2) return;
  const Vector* chosen = onVelocity ? V : Q;
  float d[6];
  for (int k = 0; k < 6; k++) d[k] = chosen[k][a] - position;
  const auto add = [&](Box& box, const Vector& q, const Vector& v) {
    if constexpr (Motion::moving) {
      box.pbox.addPoint(q);
      box.vbox.addPoint(v);
      box.setTimes(motion.t0, motion.t1);
    } else {
      (void)v;
      box.addPoint(q);
    }
  };
  for (int k = 0; k < 6; k++) {
    const Vector vk = Motion::moving ? V[k] : Vector(0, 0, 0);
    // A corner exactly on the plane goes to both sides.
    if (d[k] <= 0) add(left, Q[k], vk);
    if (d[k] >= 0) add(right, Q[k], vk);
  }
  for (const auto& e : prismEdges) {
    const int i = e[0], j = e[1];
    // Only edges that truly cross add a point; corners on the plane are already in both boxes.
    if (!(d[i] * d[j] < 0)) continue;
    // Distances -1 and 3 give 0.25. Position and velocity share this fraction, so they describe
    // the same point of the edge.
    const float f = -d[i] / (d[j] - d[i]);
    const Vector q = Q[i] + (Q[j] - Q[i]) * f;
    const Vector v = Motion::moving ? V[i] + (V[j] - V[i]) * f : Vector(0, 0, 0);
    add(left, q, v);
    add(right, q, v);
  }
  // Interpolated points may round to either side of the plane, so the cut face is set to the exact
  // position.
  if constexpr (Motion::moving) {
    (onVelocity ? left.vbox : left.pbox).pmax[a] = position;
    (onVelocity ? right.vbox : right.pbox).pmin[a] = position;
  } else {
    left.pmax[a] = position;
    right.pmin[a] = position;
  }
}

template <class Motion>
int DisplacedTri2d<Motion>::search(const Tri2dSurface& s, const float origin[3], const float direction[3], float time,
                                   double tmin, double tmax, double nearest, int64_t skipTag, Tri2dHit& hit) const {
  if (!s.map) return 0;
  Tri2dRay ray;
  ray.origin = Vector(origin[0], origin[1], origin[2]);
  ray.direction = Vector(direction[0], direction[1], direction[2]);
  ray.time = time;
  ray.triangle = &s;
  ray.tmin = tmin;
  ray.tmax = tmax;
  hit.distance = std::min(nearest, tmax);
  // The field carries the tag to skip into the map; after a hit it is read back as the tag of the
  // surface hit.
  hit.tag = reinterpret_cast<const void*>(static_cast<intptr_t>(skipTag));
  ray.hit = &hit;
  // The comparison is strict, so a hit at the same distance does not replace the earlier one.
  return s.map->intersect(ray) && hit.distance < nearest;
}

template <class Motion>
int DisplacedTri2d<Motion>::intersect(RayRecord& ray) {
  Tri2dSurface scratch;
  const Tri2dSurface* s = at(ray.time, scratch);
  if (!s) return 0;
  const float origin[3] = {float(ray.origin[0]), float(ray.origin[1]), float(ray.origin[2])};
  Tri2dHit hit;
  if (!search(*s, origin, ray.direction, ray.time, ray.testStart, ray.testEnd, ray.hit.distance, ray.skipTag, hit))
    return 0;
  // The ray is written only after a successful search, so a miss keeps the nearer hit it already
  // had.
  ray.hit.distance = hit.distance;
  ray.hit.primitive = this;
  for (int k = 0; k < 3; k++) ray.hit.coords[k] = hit.weights[k];
  packTri2dCell(hit, ray.hit.extra);
  ray.hit.surfaceTag = static_cast<int64_t>(reinterpret_cast<intptr_t>(hit.tag));
  return 1;
}

template <class Motion>
int DisplacedTri2d<Motion>::intersectPacket(const RayPacket& packet, RayPacketHits& hits, const double* starts,
                                            const double* ends, const uint8_t* lanes, int count) {
  int any = 0;
  for (int i = 0; i < count; i++) {
    const int lane = lanes[i];
    const RayPacketLane& r = packet.lanes[lane];
    RayPacketHit& out = hits.lanes[lane];
    Tri2dSurface scratch;
    // Lanes may differ in time, so the surface is rebuilt for each; a lane outside the time span
    // is passed over.
    const Tri2dSurface* s = at(r.time, scratch);
    if (!s) continue;
    Tri2dHit hit;
    if (!search(*s, r.origin, r.direction, r.time, starts[lane], ends[i], out.distance, r.skipTag, hit)) continue;
    out.distance = hit.distance;
    out.primitive = this;
    out.hitTag = static_cast<int64_t>(reinterpret_cast<intptr_t>(hit.tag));
    for (int k = 0; k < 3; k++) out.coords[k] = hit.weights[k];
    packTri2dCell(hit, out.extra);
    out.hit = 1;
    any = 1;
  }
  return any;
}

template <class Motion>
Vector DisplacedTri2d<Motion>::geometricNormal(const Tri2dSurface& s, const float cell[6]) const {
  Vector n(0, 0, 0);
  if (s.map && s.map->getN() > 0) {
    const int ci = int(cell[3]), cj = int(cell[4]);
    int A[2] = {ci, cj}, B[2] = {ci + 1, cj}, C[2] = {ci, cj + 1};
    // The second half starts from the opposite corner, which keeps both halves wound alike in uv.
    // Cell (4, 7) gives (5, 8), (4, 8), (5, 7).
    if (cell[5] != 0) {
      A[0] = ci + 1, A[1] = cj + 1;
      B[0] = ci, B[1] = cj + 1;
      C[0] = ci + 1, C[1] = cj;
    }
    const Vector a = s.map->getSamplePoint(s, A[0], A[1]);
    n = crossf(s.map->getSamplePoint(s, B[0], B[1]) - a, s.map->getSamplePoint(s, C[0], C[1]) - a);
  }
  // A collapsed or non-finite cell falls back to the flat base triangle.
  if (!(dotf(n, n) >= degenerateNormalSqr) || !std::isfinite(dotf(n, n)))
    n = crossf(s.p[1] - s.p[0], s.p[2] - s.p[0]);
  return s.flip ? -n : n;
}

template <class Motion>
Vector DisplacedTri2d<Motion>::shadingNormal(const Tri2dSurface& s, const float cell[6], int threadIndex) const {
  // The second half measures its local coordinates back from the far corner: cell 4 with local
  // 0.25 gives 4.75 there and 4.25 in the first half.
  const float u = cell[5] != 0 ? cell[3] + 1 - cell[0] : cell[3] + cell[0];
  const float v = cell[5] != 0 ? cell[4] + 1 - cell[1] : cell[4] + cell[1];
  Vector n = s.map ? s.map->getSmoothNormal(s, u, v, threadIndex) : Vector(0, 0, 0);
  if (!(dotf(n, n) >= degenerateNormalSqr) || !std::isfinite(dotf(n, n))) {
    // The vertex normals, weighted with the sign of the uv determinant so
    // that the flip below puts them on the side they face.
    const float du1 = s.u[1] - s.u[0], du2 = s.u[2] - s.u[0], dv1 = s.v[1] - s.v[0], dv2 = s.v[2] - s.v[0];
    const float D = du1 * dv2 - du2 * dv1;
    // With a zero determinant no weights exist, and the third corner's normal is taken alone.
    float w[3] = {0, 0, 1};
    if (D != 0) {
      // Barycentrics multiplied by D, left undivided because only direction and sign matter. For
      // uvs (0,0), (0,1), (1,0) and the point (0.25, 0.25), D is -1 and the weights are -0.5,
      // -0.25, -0.25.
      w[1] = dv2 * (u - s.u[0]) - du2 * (v - s.v[0]);
      w[2] = du1 * (v - s.v[0]) - (u - s.u[0]) * dv1;
      w[0] = D - w[1] - w[2];
    }
    n = s.n[0] * w[0] + s.n[1] * w[1] + s.n[2] * w[2];
    if (!std::isfinite(dotf(n, n))) n = s.n[0] + s.n[1] + s.n[2];
  }
  return s.flip ? -n : n;
}

template <class Motion>
Vector DisplacedTri2d<Motion>::getGNormal(const RayRecord& ray) const {
  Tri2dSurface scratch;
  const Tri2dSurface* s = at(ray.time, scratch);
  // A time outside the span still gets an answer, from the stored surface.
  if (!s) s = &surface;
  float cell[6];
  unpackTri2dCell(ray.hit.extra, cell);
  return geometricNormal(*s, cell);
}

template <class Motion>
Vector* DisplacedTri2d<Motion>::getGNormal(Vector* result, const RayPacket* packet, void* hits, int lane) {
  // A missing packet or hit block gives the zero vector, which callers must not normalise blindly.
  if (!packet || !hits) {
    *result = Vector(0, 0, 0);
    return result;
  }
  Tri2dSurface scratch;
  const Tri2dSurface* s = at(packet->lanes[lane].time, scratch);
  if (!s) s = &surface;
  float cell[6];
  unpackTri2dCell(static_cast<RayPacketHits*>(hits)->lanes[lane].extra, cell);
  *result = geometricNormal(*s, cell);
  return result;
}

template <class Motion>
Vector* DisplacedTri2d<Motion>::getNormal(Vector* result, const RayRecord& ray) {
  Tri2dSurface scratch;
  const Tri2dSurface* s = at(ray.time, scratch);
  if (!s) s = &surface;
  float cell[6];
  unpackTri2dCell(ray.hit.extra, cell);
  *result = shadingNormal(*s, cell, int(ray.threadIndex));
  return result;
}

template <class Motion>
Vector DisplacedTri2d<Motion>::getNormalBunch(const RayPacket& packet, const RayPacketHits& hits, int lane,
                                              int threadIndex) const {
  Tri2dSurface scratch;
  const Tri2dSurface* s = at(packet.lanes[lane].time, scratch);
  if (!s) s = &surface;
  float cell[6];
  unpackTri2dCell(hits.lanes[lane].extra, cell);
  return shadingNormal(*s, cell, threadIndex);
}

// The method bodies live here, so a further motion type needs its own instantiation to link.
template class DisplacedTri2d<StaticTri2dMotion>;
template class DisplacedTri2d<MovingTri2dMotion>;

}  // namespace TUtils
