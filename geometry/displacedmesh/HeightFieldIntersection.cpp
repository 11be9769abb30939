// DisplacementMap2d::intersect: where a ray first meets the height field
// above one triangle. Four stages: clip the ray against the triangle's
// prism (its corners swept along the vertex normals over [hmin, hmax]);
// cut each inside interval into `precision` straight pieces in (u, v, h);
// walk each piece over the map's periodic tiles; descend the min/max tree
// front to back and test the two planes of each leaf cell reached. The
// first accepted cell hit ends the search. Nothing is allocated; the stack
// lives on the calling thread.
#include "geometry/displacedmesh/DisplacementMap2d.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

struct Vec3d {
  double x, y, z;
};
inline Vec3d toVec3d(const Vector& v) { return {v.x, v.y, v.z}; }
inline Vec3d operator-(const Vec3d& a, const Vec3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3d operator+(const Vec3d& a, const Vec3d& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3d operator*(const Vec3d& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double dotd3(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3d crossd3(const Vec3d& a, const Vec3d& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct PrismCrossing {
  double b1, b2, h, t;
};

// Tolerances of the prism clip: a root or weight counts in [low, high].
constexpr double crossingLow = -1e-6;
constexpr double crossingHigh = 1.0000009536743164;  // 1 + 2^-20
constexpr double parallelLimit = 1e-12;
constexpr double heightSlack = 1e-6;
// Interval ends closer in height than this are walked as one piece.
constexpr double flatInterval = 1e-6;
constexpr double minStep = 1e-6;
// How far outside its piece or its half of the cell a plane crossing counts.
constexpr double cellSlack = 1e-7;
constexpr int traversalStack = 64;

SegmentPoint lerpPoint(const SegmentPoint& a, const SegmentPoint& b, double f) {
  return {a.u + f * (b.u - a.u), a.v + f * (b.v - a.v), a.h + f * (b.h - a.h), a.t + f * (b.t - a.t)};
}

// Crossings of the ray with the ruled side from vertex a to vertex b:
// P(s) + h M(s), s along the side. Appends (s, h, t) turned into weights.
void intersectPrismSide(int side, const Vector& pa, const Vector& na, const Vector& pb, const Vector& nb,
                        const Vec3d& o, const Vec3d& d, PrismCrossing* out, int& count, double hmin, double hmax) {
  const Vec3d Pa = toVec3d(pa), Na = toVec3d(na), E = toVec3d(pb) - Pa, F = toVec3d(nb) - Na;
  const Vec3d Fd = crossd3(F, d), Nd = crossd3(Na, d);
  const double alpha = dotd3(E, Fd), beta = dotd3(Pa - o, Fd) + dotd3(E, Nd), gamma = dotd3(Pa - o, Nd);
  double roots[2];
  int n = 0;
  if (std::fabs(alpha) < parallelLimit) {
    if (std::fabs(beta) < 1e-6) return;
    roots[n++] = -gamma / beta;
  } else {
    const double disc = beta * beta - 4 * alpha * gamma;
    if (!(disc >= 0)) return;
    const double root = std::sqrt(disc);
    roots[n++] = -(beta + root) / (2 * alpha);
    roots[n++] = (root - beta) / (2 * alpha);
  }
  for (int r = 0; r < n; r++) {
    const double s = double(float(roots[r]));
    if (!(s >= crossingLow && s <= crossingHigh)) continue;
    const Vec3d M = Na + F * s, P = Pa + E * s;
    const double g = dotd3(d, d), m = dotd3(d, M), k = dotd3(M, M), den = m * m - k * g;
    if (std::fabs(den) < parallelLimit) continue;
    const double e = dotd3(M, P - o), f = dotd3(d, P - o);
    const double h = (g * e - m * f) / den, t = (m * e - k * f) / den;
    if (!(h >= hmin - heightSlack && h <= hmax + heightSlack)) continue;
    PrismCrossing& c = out[count++];
    c.h = h;
    c.t = t;
    if (side == 0) {
      c.b1 = s;
      c.b2 = 0;
    } else if (side == 1) {
      c.b1 = 1 - s;
      c.b2 = s;
    } else {
      c.b1 = 0;
      c.b2 = 1 - s;
    }
  }
}

// The ray against the offset triangle at height h: weights and distance;
// false when the ray runs parallel to it.
bool offsetPlaneCrossing(const Tri2dSurface& tri, double h, const Vec3d& o, const Vec3d& d, double& b1, double& b2,
                         double& t, bool tolerant) {
  Vec3d Q[3];
  for (int k = 0; k < 3; k++) Q[k] = toVec3d(tri.p[k] + tri.n[k] * float(h));
  const Vec3d e1 = Q[1] - Q[0], e2 = Q[2] - Q[0], m = crossd3(e1, e2);
  const double det = dotd3(d, m);
  // The caps take the fixed threshold; the precision cuts one relative to
  // the sizes, so that a ray nearly parallel to the plane is not sent far.
  const double limit = tolerant ? parallelLimit
                                : 1e-9 * std::sqrt(dotd3(d, d) * dotd3(m, m));
  if (!(std::fabs(det) >= limit) || det == 0) return false;
  const Vec3d r = crossd3(Q[0] - o, d);
  b1 = dotd3(e2, r) / det;
  b2 = -dotd3(e1, r) / det;
  t = dotd3(m, Q[0] - o) / det;
  return std::isfinite(b1) && std::isfinite(b2) && std::isfinite(t);
}

}  // namespace

int DisplacementMap2d::intersect(Tri2dRay& ray) const {
  const Tri2dSurface& tri = *ray.triangle;
  if (!root || !tri.node || N <= 0) return 0;
  const Vec3d o = toVec3d(ray.origin), d = toVec3d(ray.direction);
  PrismCrossing x[8];
  int count = 0;
  for (int side = 0; side < 3; side++) {
    const int a = side, b = (side + 1) % 3;
    intersectPrismSide(side, tri.p[a], tri.n[a], tri.p[b], tri.n[b], o, d, x, count, tri.hmin, tri.hmax);
  }
  for (const float h : {tri.hmin, tri.hmax}) {
    double b1, b2, t;
    if (!offsetPlaneCrossing(tri, h, o, d, b1, b2, t, true)) continue;
    if (b1 >= crossingLow && b1 <= crossingHigh && b2 >= crossingLow && b1 + b2 <= crossingHigh)
      x[count++] = {b1, b2, double(h), t};
  }
  if (count < 2) return 0;
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (x[i].t > x[j].t) std::swap(x[i], x[j]);
  const auto toPoint = [&](const PrismCrossing& c) {
    return SegmentPoint{tri.u[0] + (double(tri.u[1]) - tri.u[0]) * c.b1 + (double(tri.u[2]) - tri.u[0]) * c.b2,
                        tri.v[0] + (double(tri.v[1]) - tri.v[0]) * c.b1 + (double(tri.v[2]) - tri.v[0]) * c.b2, c.h,
                        c.t};
  };
  for (int k = 0; k + 1 < count; k++) {
    const PrismCrossing &a = x[k], &b = x[k + 1];
    if (ray.tmin > b.t || a.t > ray.tmax) continue;
    const double m1 = 0.5 * (a.b1 + b.b1), m2 = 0.5 * (a.b2 + b.b2);
    if (!(m1 >= 0 && m1 <= 1 && m2 >= 0 && m2 <= 1 && m1 + m2 <= 1)) continue;
    if (intersectSegment(ray, toPoint(a), toPoint(b))) return 1;
  }
  return 0;
}

int DisplacementMap2d::intersectSegment(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b) const {
  const int P = precision;
  if (P <= 1 || std::fabs(b.h - a.h) < flatInterval) return walkTiles(ray, a, b);
  // Each cut is made as the walk reaches it, so any precision takes no
  // room. A cut plane the ray runs parallel to has no crossing: the rest of
  // the interval is then walked as one piece.
  const Tri2dSurface& tri = *ray.triangle;
  const Vec3d o = toVec3d(ray.origin), d = toVec3d(ray.direction);
  SegmentPoint from = a;
  for (int i = 1; i < P; i++) {
    const double h = a.h + (double(i) / P) * (b.h - a.h);
    double b1, b2, t;
    if (!offsetPlaneCrossing(tri, h, o, d, b1, b2, t, false)) break;
    const SegmentPoint cut{tri.u[0] + (double(tri.u[1]) - tri.u[0]) * b1 + (double(tri.u[2]) - tri.u[0]) * b2,
                           tri.v[0] + (double(tri.v[1]) - tri.v[0]) * b1 + (double(tri.v[2]) - tri.v[0]) * b2, h, t};
    if (walkTiles(ray, from, cut)) return 1;
    from = cut;
  }
  return walkTiles(ray, from, b);
}

int DisplacementMap2d::tileStepLimit(const Tri2dSurface& tri) const {
  const double span = std::max(std::max({tri.u[0], tri.u[1], tri.u[2]}) - std::min({tri.u[0], tri.u[1], tri.u[2]}),
                               std::max({tri.v[0], tri.v[1], tri.v[2]}) - std::min({tri.v[0], tri.v[1], tri.v[2]}));
  const double tiles = std::ceil(span / N) + 3;
  return tiles < 1e6 ? int(tiles) : 1000000;
}

int DisplacementMap2d::walkTiles(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b) const {
  const double n = N, ta = std::floor(a.u / n), tb = std::floor(b.u / n), du = b.u - a.u;
  if (!(ta != tb && std::fabs(du) >= minStep && std::isfinite(du))) return walkV(ray, a, b, ta);
  double tile = ta, x = du > 0 ? n * (tile + 1) : n * tile;
  SegmentPoint prev = a;
  for (int steps = 0, limit = tileStepLimit(*ray.triangle); steps < limit; steps++) {
    const double f = std::min(1.0, (x - a.u) / du);
    const SegmentPoint c = lerpPoint(a, b, f);
    if (walkV(ray, prev, c, tile)) return 1;
    if (f >= 1) return 0;
    tile += du > 0 ? 1 : -1;
    x += du > 0 ? n : -n;
    prev = c;
  }
  return 0;
}

int DisplacementMap2d::walkV(Tri2dRay& ray, const SegmentPoint& c, const SegmentPoint& e, double tu) const {
  const double n = N, ta = std::floor(c.v / n), tb = std::floor(e.v / n), dv = e.v - c.v;
  if (!(ta != tb && std::fabs(dv) >= minStep && std::isfinite(dv))) return traverseTile(ray, c, e, tu, ta);
  double tile = ta, x = dv > 0 ? n * (tile + 1) : n * tile;
  SegmentPoint prev = c;
  for (int steps = 0, limit = tileStepLimit(*ray.triangle); steps < limit; steps++) {
    const double f = std::min(1.0, (x - c.v) / dv);
    const SegmentPoint bit = lerpPoint(c, e, f);
    if (traverseTile(ray, prev, bit, tu, tile)) return 1;
    if (f >= 1) return 0;
    tile += dv > 0 ? 1 : -1;
    x += dv > 0 ? n : -n;
    prev = bit;
  }
  return 0;
}

int DisplacementMap2d::traverseTile(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b, double tu,
                                    double tv) const {
  if (!std::isfinite(tu) || !std::isfinite(tv)) return 0;
  ray.tileU = N * tu;
  ray.tileV = N * tv;
  const double ou = double(float(ray.tileU)), ov = double(float(ray.tileV));
  return traverse(ray, {a.u - ou, a.v - ov, a.h, a.t}, {b.u - ou, b.v - ov, b.h, b.t});
}

int DisplacementMap2d::traverse(Tri2dRay& ray, const SegmentPoint& start, const SegmentPoint& end) const {
  struct Entry {
    const MinMaxNode* node;
    SegmentPoint a, b;
    int r[4];
  };
  Entry stack[traversalStack];
  int top = 0;
  const Tri2dSurface& tri = *ray.triangle;
  const MinMaxNode* node = tri.node;
  SegmentPoint a = start, b = end;
  int r[4] = {tri.region[0], tri.region[1], tri.region[2], tri.region[3]};
  for (;;) {
    const bool culled = !node || (a.h < node->min && b.h < node->min) || (a.h > node->max && b.h > node->max) ||
                        b.t < ray.tmin || a.t > ray.hit->distance;
    if (!culled) {
      if (node->leaf) {
        if (node != ray.hit->tag && testCell(ray, node, r[0], r[1], a, b)) return 1;
      } else {
        const int k = node->axis;
        const int m = (r[k] + r[k + 2]) >> 1;
        const float split = float(m);
        const double xa = k == 0 ? a.u : a.v, xb = k == 0 ? b.u : b.v;
        if (xa <= split && xb <= split) {
          node = node->left;
          r[k + 2] = m;
          continue;
        }
        if (xa >= split && xb >= split) {
          node = node->right;
          r[k] = m;
          continue;
        }
        const SegmentPoint c = lerpPoint(a, b, (m - xa) / (xb - xa));
        if (top < traversalStack) {
          Entry& e = stack[top++];
          e.a = c;
          e.b = b;
          std::copy(r, r + 4, e.r);
          if (xa < split) {
            e.node = node->right;
            e.r[k] = m;
          } else {
            e.node = node->left;
            e.r[k + 2] = m;
          }
        }
        b = c;
        if (xa < split) {
          node = node->left;
          r[k + 2] = m;
        } else {
          node = node->right;
          r[k] = m;
        }
        continue;
      }
    }
    if (top == 0) return 0;
    const Entry& e = stack[--top];
    node = e.node;
    a = e.a;
    b = e.b;
    std::copy(e.r, e.r + 4, r);
  }
}

int DisplacementMap2d::testCell(Tri2dRay& ray, const MinMaxNode* leaf, int i, int j, const SegmentPoint& a,
                                const SegmentPoint& b) const {
  const double H = height(i, j), I = height(i + 1, j), J = height(i, j + 1), G = height(i + 1, j + 1);
  // In double about the cell's corner: a piece that ends where the ray
  // meets a plane and the piece after it see that point through different
  // ends, so each takes a crossing a hair outside itself (cellSlack) rather
  // than both missing it; the same for the diagonal between the planes.
  const double du = b.u - a.u, dv = b.v - a.v, dh = b.h - a.h;
  const double pa = a.u - i, qa = a.v - j, ah = a.h;
  const auto dry = [&](double l) { return !waterFlag || ah + dh * l >= waterLevel; };
  const auto within = [](double l) { return l >= -cellSlack && l <= 1 + cellSlack; };
  bool accepted = false;
  double lambda = 0;
  float cell[3] = {0, 0, 0};
  const double K = dh - (I - H) * du - (J - H) * dv;
  if (std::fabs(K) > 1e-12) {
    const double l = (H - ah + pa * (I - H) + qa * (J - H)) / K;
    if (within(l)) {
      const double p = pa + du * l, q = qa + dv * l;
      if (p + q <= 1 + cellSlack && dry(l)) {
        accepted = true;
        lambda = l;
        cell[0] = float(p);
        cell[1] = float(q);
        cell[2] = 0;
      }
    }
  }
  const double K2 = dh - (G - J) * du - (G - I) * dv;
  if (std::fabs(K2) > 1e-12) {
    const double l = (G - ah + (pa - 1) * (G - J) + (qa - 1) * (G - I)) / K2;
    if ((!accepted || l < lambda) && within(l)) {
      const double p = pa + du * l, q = qa + dv * l;
      if (p + q >= 1 - cellSlack && dry(l)) {
        accepted = true;
        lambda = l;
        cell[0] = float(1 - p);
        cell[1] = float(1 - q);
        cell[2] = 1;
      }
    }
  }
  if (!accepted) return 0;
  lambda = std::clamp(lambda, 0.0, 1.0);
  const double t = a.t + (b.t - a.t) * lambda;
  if (!(t >= ray.tmin && t <= ray.tmax)) return 0;
  Tri2dHit& hit = *ray.hit;
  hit.distance = t;
  hit.localU = cell[0];
  hit.localV = cell[1];
  hit.zero = 0;
  hit.cellU = float(i + ray.tileU);
  hit.cellV = float(j + ray.tileV);
  hit.half = cell[2];
  hit.tag = leaf;
  const Tri2dSurface& tri = *ray.triangle;
  const double U = ray.tileU + a.u + (b.u - a.u) * lambda, V = ray.tileV + a.v + (b.v - a.v) * lambda;
  const double du1 = double(tri.u[1]) - tri.u[0], du2 = double(tri.u[2]) - tri.u[0];
  const double dv1 = double(tri.v[1]) - tri.v[0], dv2 = double(tri.v[2]) - tri.v[0];
  const double D = du1 * dv2 - du2 * dv1;
  if (D == 0) {
    hit.weights[0] = hit.weights[1] = 0;
    hit.weights[2] = 1;
  } else {
    const double w1 = (dv2 * (U - tri.u[0]) - du2 * (V - tri.v[0])) / D;
    const double w2 = (du1 * (V - tri.v[0]) - (U - tri.u[0]) * dv1) / D;
    hit.weights[0] = float(1 - w1 - w2);
    hit.weights[1] = float(w1);
    hit.weights[2] = float(w2);
  }
  return 1;
}

}  // namespace TUtils
