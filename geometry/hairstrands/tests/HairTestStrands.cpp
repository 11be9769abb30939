/*
 * Builds hair strands of known geometry, places them in a ray server, and supplies random rays
 * with a separately computed answer to compare hits against. A shape gets its side vectors from
 * strandThrough and, if it is to move, its velocities from moving. HairScene::build must run
 * before trace, because it creates the server and assigns the strand ids. rayNear stores its
 * chosen time in the ray, and viewSegment expects vertices taken from StrandShape::at for that
 * same time.
 */
#include "geometry/hairstrands/tests/HairTestStrands.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace HairTest {

namespace {

struct D3 {
  double x = 0, y = 0, z = 0;
  D3() = default;
  D3(double x, double y, double z) : x(x), y(y), z(z) {}
  explicit D3(const Vector& v) : x(v.x), y(v.y), z(v.z) {}
  D3 operator+(const D3& b) const { return {x + b.x, y + b.y, z + b.z}; }
  D3 operator-(const D3& b) const { return {x - b.x, y - b.y, z - b.z}; }
  D3 operator*(double s) const { return {x * s, y * s, z * s}; }
};
double dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(const D3& a, const D3& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double len(const D3& a) { return std::sqrt(dot(a, a)); }

Vector unitPerpendicular(const Vector& t) {
  // The helper axis must stay clear of t: for a unit t the cross product is at least 0.6 long
  // whichever axis is chosen, so normalize gets no near-zero vector.
  const Vector helper = std::fabs(t.x) < 0.6f ? Vector(1, 0, 0) : Vector(0, 1, 0);
  return normalize(crossf(t, helper));
}

}  // namespace

// Velocities count from time 0, not from t0: the stored arrays are the pose at time 0.
HairVertex StrandShape::at(int k, float time) const {
  if (!moving()) return {points[k], side1[k], side2[k]};
  return {points[k] + pointVelocities[k] * time, side1[k] + side1Velocities[k] * time,
          side2[k] + side2Velocities[k] * time};
}

StrandShape strandThrough(const std::vector<Vector>& points, const std::vector<float>& radii) {
  StrandShape s;
  s.points = points;
  const int n = int(points.size());
  for (int k = 0; k < n; k++) {
    // A central difference inside the strand, one-sided at the ends through the clamped indices.
    // The two points used must differ.
    const Vector t = normalize(points[std::min(k + 1, n - 1)] - points[std::max(k - 1, 0)]);
    const Vector a = unitPerpendicular(t);
    s.side1.push_back(a * radii[size_t(k)]);
    s.side2.push_back(normalize(crossf(t, a)) * radii[size_t(k)]);
  }
  return s;
}

StrandShape straightStrand(const Vector& a, const Vector& b, int n, float r0, float r1) {
  std::vector<Vector> points;
  std::vector<float> radii;
  for (int k = 0; k < n; k++) {
    // Needs n >= 2. With n = 5, r0 = 0.1 and r1 = 0.3, vertex 2 has s = 0.5 and radius 0.2.
    const float s = float(k) / float(n - 1);
    points.push_back(a + (b - a) * s);
    radii.push_back(r0 + (r1 - r0) * s);
  }
  return strandThrough(points, radii);
}

StrandShape bentStrand(const Vector& start, int n, float length, float degrees, float r) {
  std::vector<Vector> points{start};
  std::vector<float> radii(size_t(n), r);
  float angle = 0;
  for (int k = 1; k < n; k++) {
    // The z term lifts the strand out of the xy plane and makes a segment up to about half a
    // percent longer than length.
    points.push_back(points.back() + Vector(std::cos(angle), std::sin(angle), 0.1f * std::sin(3 * angle)) * length);
    angle += degrees * float(M_PI / 180);
  }
  return strandThrough(points, radii);
}

StrandShape moving(StrandShape s, const Vector& velocity, float stretch, float widen, float t0, float t1) {
  const int n = s.count();
  const Vector axis = s.points.back() - s.points.front();
  s.t0 = t0;
  s.t1 = t1;
  for (int k = 0; k < n; k++) {
    // The stretch part grows linearly from the first vertex to the last, so n must be at least 2.
    // With stretch 0.5 and n = 5, vertex 2 gains 0.25 of the end-to-end axis per unit time.
    s.pointVelocities.push_back(velocity + axis * (stretch * float(k) / float(n - 1)));
    s.side1Velocities.push_back(s.side1[size_t(k)] * widen);
    s.side2Velocities.push_back(s.side2[size_t(k)] * widen);
  }
  return s;
}

int TestHair::getVertexCount(int strandId) {
  const int index = strandId - firstId;
  return index >= 0 && index < int(shapes.size()) ? shapes[size_t(index)].count() : 0;
}

// firstId must be final before this runs, since the strand ids are computed from it. Strands are
// appended in shape order, which lets HairScene::build pair strands[i] with shapes[i].
void TestHair::makeStrands(HairStrandList& list, std::vector<GenericPrimitive*>& strands) {
  for (size_t i = 0; i < shapes.size(); i++) {
    const StrandShape& s = shapes[i];
    const int id = firstId + int(i);
    if (s.moving()) {
      MovingHairStrand* strand = list.addMovingHairStrand(this, id);
      strand->init(this, s.t0, s.points.data(), s.side1.data(), s.side2.data(), s.t1, s.pointVelocities.data(),
                   s.side1Velocities.data(), s.side2Velocities.data());
      strands.push_back(strand);
    } else {
      StaticHairStrand* strand = list.addStaticHairStrand(this, id);
      strand->init(this, s.points.data(), s.side1.data(), s.side2.data());
      strands.push_back(strand);
    }
  }
}

HairScene::~HairScene() {
  // server is null if build was never called. The list is freed last, because the server was given
  // pointers to its strands.
  if (server) {
    server->freeMem();
    server->clear();
  }
  list.freeAll();
}

RayServerInterface& HairScene::build(DynamicMemoryPolicy policy, int threads,
                                     std::unique_ptr<RayServerInterface> with) {
  manager = std::make_unique<DynamicMemoryManager>(policy);
  server = with ? std::move(with) : std::make_unique<TeskRaycast::DefaultRayServer>();
  RayServerInterface& rs = *server;
  hair.firstId = rs.reserveIds(int(hair.shapes.size()));
  hair.makeStrands(list, strands);
  for (size_t i = 0; i < strands.size(); i++) {
    const int id = hair.firstId + int(i);
    if (hair.shapes[i].moving())
      rs.addMovingDynamicPrimitive(strands[i], &hair, id);
    else
      rs.addStaticDynamicPrimitive(strands[i], &hair, id);
  }
  rs.build(threads, manager.get(), nullptr, nullptr);
  return rs;
}

RayHit HairScene::trace(RayRecord ray, int thread) { return nearestHit(*server, ray, thread); }

RayRecord rayNear(std::mt19937& rng, const StrandShape& shape) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
  const float time = shape.moving() ? shape.t0 + (shape.t1 - shape.t0) * unit(rng) : 0.0f;
  const int n = shape.count();
  // Reaches 5 percent past either end, so some rays aim beyond the tips. With n = 5 it spans -0.2
  // to 4.2; k is clamped to 0..3, which leaves s between -0.2 and 1.2.
  const float along = unit(rng) * float(n - 1) * 1.1f - 0.05f * float(n - 1);
  const int k = std::clamp(int(along), 0, n - 2);
  const float s = along - float(k);
  const HairVertex v0 = shape.at(k, time), v1 = shape.at(k + 1, time);
  const float r = std::max(v0.a.length(), v1.a.length());
  Vector offset;
  do offset = Vector(sym(rng), sym(rng), sym(rng));
  while (offset.lengthSqr() > 1);
  const Vector target = v0.p + (v1.p - v0.p) * s + offset * (2.5f * r);
  Vector dir;
  do dir = Vector(sym(rng), sym(rng), sym(rng));
  while (dir.lengthSqr() > 1 || dir.lengthSqr() < 1e-4f);
  dir = normalize(dir);
  const Vector from = target - dir * (2.0f + 2.0f * unit(rng));
  const double origin[3] = {from.x, from.y, from.z};
  RayRecord ray;
  ray.setRay(origin, dir, 0.0, 1e18);
  ray.time = time;
  return ray;
}

SegmentView viewSegment(const HairVertex& v0, const HairVertex& v1, const RayRecord& ray) {
  const D3 o(ray.origin[0], ray.origin[1], ray.origin[2]);
  const D3 d = D3(Vector(ray.direction[0], ray.direction[1], ray.direction[2]));
  const D3 p0(v0.p), p1(v1.p), s = p1 - p0;
  SegmentView view;
  view.sine = len(cross(d, s)) / (len(d) * len(s));
  // Closest approach of the two lines.
  const D3 w = o - p0;
  // Solves for the closest points of both lines. With o = (0, 1, -3), d = (0, 0, 1), p0 = (-1, 0,
  // 0) and s = (2, 0, 0), den is 4, distance 12 / 4 = 3, along 2 / 4 = 0.5 and gap 1.
  const double a = dot(d, d), b = dot(d, s), c = dot(s, s), e = dot(d, w), f = dot(s, w);
  const double den = a * c - b * b;
  // den is the squared length of cross(d, s), zero for parallel lines; the view then keeps its
  // defaults except for sine.
  if (den <= 0) return view;
  view.distance = (b * f - c * e) / den;
  view.along = (a * f - b * e) / den;
  const D3 onRay = o + d * view.distance, onLine = p0 + s * view.along;
  view.gap = len(onRay - onLine);
  // The ribbon's corners seen along the ray.
  auto widthAt = [&](const HairVertex& v) {
    const D3 t = cross(D3(v.a), D3(v.b));
    // Perpendicular to both axis and ray, so the ribbon faces the ray. Its length becomes the root
    // mean square of the two side lengths, which is the radius when they are equal.
    D3 wv = cross(t, d);
    const double e2 = (dot(D3(v.a), D3(v.a)) + dot(D3(v.b), D3(v.b))) / 2;
    if (e2 > 0 && len(wv) > 0) wv = wv * (std::sqrt(e2) / len(wv));
    return wv;
  };
  const D3 w0 = widthAt(v0), w1 = widthAt(v1);
  if (len(w0) > 0) view.across = dot(onRay - onLine, w0) / (len(w0) * len(w0));
  const D3 dn = d * (1 / len(d));
  const D3 e1 = len(cross(dn, D3(1, 0, 0))) > 0.5 ? cross(dn, D3(1, 0, 0)) : cross(dn, D3(0, 1, 0));
  const D3 u1 = e1 * (1 / len(e1)), u2 = cross(dn, u1);
  // Coordinates relative to the origin put the ray at (0, 0) and drop depth, so hit does not tell
  // whether the segment lies ahead of the origin; distance does.
  auto flat = [&](const D3& q) { return std::array<double, 2>{dot(q - o, u1), dot(q - o, u2)}; };
  const auto qa = flat(p0 + w0), qb = flat(p1 + w1), qc = flat(p1 - w1), qd = flat(p0 - w0);
  auto side = [](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    return p[0] * q[1] - p[1] * q[0];  // the ray's point (0, 0) against the edge p -> q
  };
  auto inside = [&](const std::array<double, 2>& p, const std::array<double, 2>& q, const std::array<double, 2>& r) {
    const double s1 = side(p, q), s2 = side(q, r), s3 = side(r, p);
    return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
  };
  // The quad is split along the diagonal qc-qa. A point inside both triangles, possible when the
  // quad is folded, counts as a miss.
  view.hit = inside(qa, qb, qc) != inside(qc, qd, qa);
  auto edgeDistance = [](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    const double ex = q[0] - p[0], ey = q[1] - p[1], l2 = ex * ex + ey * ey;
    const double t = l2 > 0 ? std::clamp(-(p[0] * ex + p[1] * ey) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] + ex * t, p[1] + ey * t);
  };
  // The margin is unsigned, so a small value can belong to a hit or a miss. The diagonal is
  // included because a point exactly on it lies in neither triangle.
  view.margin = std::min({edgeDistance(qa, qb), edgeDistance(qb, qc), edgeDistance(qc, qd), edgeDistance(qd, qa),
                          edgeDistance(qc, qa)});
  return view;
}

}  // namespace HairTest
