// The segments' ray test against references written here: a ray-facing quad
// tested in double precision in the plane across the ray, with the distance
// of the ray's closest approach to the segment's line; and the capped
// cylinder (a cone where the strand tapers) of the strand's radius. Then the
// packet test against the single-ray test, and the corner cases of the test.
#include "geometry/hairstrands/tests/HairTestStrands.h"
#include "platform/core/TeskRayPacket.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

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

// The ray's view of one segment, in double precision.
struct SegmentView {
  bool hit = false;
  double distance = 0;  // of the ray's closest approach to the segment's line
  double along = 0;     // the closest approach's parameter on the segment
  double gap = 0;       // the closest approach's distance from the line
  double across = 0;    // signed by the first width vector, over its length
  double margin = 0;    // distance in the view plane from the nearest quad edge or diagonal
  double sine = 0;      // of the angle between ray and segment
};

SegmentView viewSegment(const HairVertex& v0, const HairVertex& v1, const RayRecord& ray) {
  const D3 o(ray.origin[0], ray.origin[1], ray.origin[2]);
  const D3 d = D3(Vector(ray.direction[0], ray.direction[1], ray.direction[2]));
  const D3 p0(v0.p), p1(v1.p), s = p1 - p0;
  SegmentView view;
  view.sine = len(cross(d, s)) / (len(d) * len(s));
  // Closest approach of the two lines.
  const D3 w = o - p0;
  const double a = dot(d, d), b = dot(d, s), c = dot(s, s), e = dot(d, w), f = dot(s, w);
  const double den = a * c - b * b;
  if (den <= 0) return view;
  view.distance = (b * f - c * e) / den;
  view.along = (a * f - b * e) / den;
  const D3 onRay = o + d * view.distance, onLine = p0 + s * view.along;
  view.gap = len(onRay - onLine);
  // The ribbon's corners seen along the ray.
  auto widthAt = [&](const HairVertex& v) {
    const D3 t = cross(D3(v.a), D3(v.b));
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
  auto flat = [&](const D3& q) { return std::array<double, 2>{dot(q - o, u1), dot(q - o, u2)}; };
  const auto qa = flat(p0 + w0), qb = flat(p1 + w1), qc = flat(p1 - w1), qd = flat(p0 - w0);
  auto side = [](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    return p[0] * q[1] - p[1] * q[0];  // the ray's point (0, 0) against the edge p -> q
  };
  auto inside = [&](const std::array<double, 2>& p, const std::array<double, 2>& q, const std::array<double, 2>& r) {
    const double s1 = side(p, q), s2 = side(q, r), s3 = side(r, p);
    return (s1 > 0 && s2 > 0 && s3 > 0) || (s1 < 0 && s2 < 0 && s3 < 0);
  };
  view.hit = inside(qa, qb, qc) != inside(qc, qd, qa);
  auto edgeDistance = [](const std::array<double, 2>& p, const std::array<double, 2>& q) {
    const double ex = q[0] - p[0], ey = q[1] - p[1], l2 = ex * ex + ey * ey;
    const double t = l2 > 0 ? std::clamp(-(p[0] * ex + p[1] * ey) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p[0] + ex * t, p[1] + ey * t);
  };
  view.margin = std::min({edgeDistance(qa, qb), edgeDistance(qb, qc), edgeDistance(qc, qd), edgeDistance(qd, qa),
                          edgeDistance(qc, qa)});
  return view;
}

struct TableCase {
  const char* name;
  StrandShape shape;
  bool tiltedJoints;  // bent: the ribbon's ends follow the vertex tangents, not the segment
  bool parallelogram; // straight and even: u and v are the quad's own coordinates
};

std::vector<TableCase> table() {
  return {
      {"straight", straightStrand(Vector(0, 0, 0), Vector(1, 0.5f, 0.2f), 9, 0.03f, 0.03f), false, true},
      {"bent", bentStrand(Vector(0, 0, 0), 9, 0.15f, 10.0f, 0.012f), true, false},
      {"tapered", straightStrand(Vector(0.2f, 0, 0), Vector(0.4f, 1, -0.3f), 6, 0.05f, 0.005f), false, false},
      {"moving", moving(straightStrand(Vector(0, 0, 0), Vector(0, 0.2f, 1), 5, 0.02f, 0.04f), Vector(0.3f, 0.1f, 0),
                        0.2f, 0.5f, 0.0f, 1.0f),
       false, false},
  };
}

TEST(HairRibbon, HitsMatchTheQuadAndTheCylinderReferences) {
  constexpr int rays = 100000;
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.name);
    HairScene scene({c.shape});
    scene.build();
    std::mt19937 rng(17);
    int hits = 0, compared = 0, cylinderHits = 0, cylinderMisses = 0;
    int distanceErrors = 0, quadErrors = 0, cylinderErrors = 0, coordinateErrors = 0;
    for (int r = 0; r < rays; r++) {
      const RayRecord ray = rayNear(rng, c.shape);
      const RayHit got = scene.trace(ray);
      // Quad reference: the nearest segment the ray passes through.
      double nearest = -1, uRef = 0, vRef = 0;
      bool ambiguous = false, mustHit = false, mayHit = false, judged = true;
      for (int k = 0; k + 1 < c.shape.count(); k++) {
        const HairVertex v0 = c.shape.at(k, ray.time), v1 = c.shape.at(k + 1, ray.time);
        const SegmentView view = viewSegment(v0, v1, ray);
        const double radius = v0.a.length() + (v1.a.length() - v0.a.length()) * view.along;
        // Near an edge single precision decides; near-parallel rays see a
        // plane the float normal pins down poorly.
        if (view.margin < 1e-4 * radius || view.sine < 0.05) ambiguous = true;
        if (view.hit && view.distance > 0 && (nearest < 0 || view.distance < nearest)) {
          nearest = view.distance;
          uRef = view.across;
          vRef = view.along;
          // A grazing ray meets the plane through the segment far from the
          // ribbon, outside the segment's box, where no tree looks.
          StaticBox box;
          addHairCorners(box, v0.p, v0.a, v0.b);
          addHairCorners(box, v1.p, v1.a, v1.b);
          box.expand(1e-4f * float(radius));
          Vector at;
          for (int a = 0; a < 3; a++) at[a] = float(ray.origin[a] + nearest * ray.direction[a]);
          if (!box.contains(at)) ambiguous = true;
        }
        if (c.tiltedJoints && view.sine < 0.7) judged = false;
        if (view.distance > 0 && view.along > 0.02 && view.along < 0.98 && view.gap < 0.99 * radius) mustHit = true;
        if (view.distance > 0 && view.along > -0.02 && view.along < 1.02 && view.gap <= 1.01 * radius) mayHit = true;
      }
      if (got.distance >= 0) hits++;
      if (judged && mustHit) {
        cylinderHits++;
        if (got.distance < 0) cylinderErrors++;
      }
      if (judged && !mayHit) {
        cylinderMisses++;
        if (got.distance >= 0) cylinderErrors++;
      }
      if (ambiguous) continue;
      compared++;
      if ((nearest >= 0) != (got.distance >= 0)) {
        quadErrors++;
        continue;
      }
      if (nearest < 0) continue;
      if (std::fabs(got.distance - nearest) > 1e-6 * nearest) distanceErrors++;
      const float u = got.coords[0], v = got.coords[1];
      if (!(u >= -1 && u <= 1 && v >= 0 && v <= 1)) coordinateErrors++;
      if (c.parallelogram) {
        // u across over the half-width, v the hit segment's own parameter.
        if (std::fabs(u - uRef) > 2e-3 || std::fabs(v - vRef) > 2e-3) coordinateErrors++;
      }
      if (got.surfaceTag != scene.hair.firstId) coordinateErrors++;
    }
    EXPECT_GT(hits, rays / 10);
    EXPECT_GT(compared, rays * 8 / 10);
    EXPECT_GT(cylinderHits, rays / 20);
    EXPECT_GT(cylinderMisses, rays / 20);
    EXPECT_EQ(quadErrors, 0);
    EXPECT_EQ(distanceErrors, 0);
    EXPECT_EQ(coordinateErrors, 0);
    EXPECT_EQ(cylinderErrors, 0);
  }
}

}  // namespace
}  // namespace HairTest
