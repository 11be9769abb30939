/*
 * Turns the direction of the shaded ray into uvw by projecting it onto a sphere, cylinder or cube
 * and unfolding the surface it meets. Look-ups go through mapDirection, which applies the input
 * matrix, and then mapTurned, which picks the shape from mapping_type; the cube layouts share
 * cubeFace and differ in where they put each face. mapTurned clears the validity flag first and
 * sets it once a hit is certain, so its early exits give an invalid (0, 0, 0). The look-ups only
 * read the parameters, while frameBegin may rewrite mapping_type and so has to come before them.
 */
#include "textures/xsistyle/xsiUVWGenEnvironment.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float twoPi = 6.2831855f, pi = 3.1415927f;
constexpr float oneThird = 0.33333334f, twoThirds = 0.6666667f;

// A dot product taken in double precision and rounded.
float dot64(const Vector& a, const Vector& b) {
  return float(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z);
}

// (c0.v, c1.v, c2.v) for the columns c of m.
Vector columnDots(const Matrix& m, const Vector& v) { return Vector(dot64(m[0], v), dot64(m[1], v), dot64(m[2], v)); }

// A whole number gives 0, so a face coordinate of exactly 1 lands on the 0 side of its tile.
float fraction(float x) { return x - std::floor(x); }

// The cube face a ray from q along D leaves the unit cube centred on the
// origin through, and the face coordinates (s, t); false when none.
bool cubeFace(const Vector& q, Vector D, int& face, float& s, float& t) {
  const float length = D.length();
  if (length > 1e-12f) D = D / length;
  struct Side {
    int axis;
    float sign;
    int face;
  };
  // The order in which faces are tried decides edges and corners.
  static constexpr Side sides[6] = {{0, 1, 1}, {0, -1, 0}, {1, -1, 5}, {1, 1, 4}, {2, 1, 2}, {2, -1, 3}};
  auto coordinate = [](float c) { return (c / 0.5f + 1) / 2; };
  for (const Side& side : sides) {
    const float along = D[side.axis];
    // Only a face the ray heads towards can be its exit. D normally has unit length here, so the
    // threshold means nearly parallel whatever the ray's length, and it keeps the division below
    // bounded.
    if (std::fabs(along) < 1e-6f || along * side.sign <= 0) continue;
    const float param = (side.sign * 0.5f - q[side.axis]) / along;
    // Negative when q lies outside the cube, already beyond this face's plane.
    if (param < 0) continue;
    const Vector hit = q + D * param;
    bool inside = true;
    for (int k = 0; k < 3; k++)
      if (k != side.axis && !(hit[k] >= -0.5f && hit[k] <= 0.5f)) inside = false;
    if (!inside) continue;
    const float x = coordinate(hit.x), y = coordinate(hit.y), z = coordinate(hit.z);
    face = side.face;
    // From q = 0 along +x the hit is (0.5, 0, 0), so x = 1 and y = z = 0.5: face 1 with s = t =
    // 0.5.
    switch (face) {
      case 1: s = z, t = 1 - (1 - y); break;
      case 0: s = 1 - z, t = y; break;
      case 5: s = 1 - x, t = z; break;
      case 4: s = 1 - x, t = 1 - z; break;
      case 2: s = 1 - x, t = y; break;
      default: s = x, t = y; break;
    }
    return true;
  }
  return false;
}

// The angle of (x, y) in [0, 2 pi], by the quadrant rules of the mapping.
float cylinderAngle(float x, float y) {
  // Taken out first because the branches below divide by x; the point (0, 0) gets pi / 2.
  if (x == 0) return y >= 0 ? 1.5707964f : 4.712389f;
  // Each atan sees a non-negative ratio and the offset restores the quadrant: (-1, 1) gives pi -
  // pi / 4, (-1, -1) gives pi / 4 + pi.
  if (y >= 0) return x > 0 ? std::atan(y / x) : pi - std::atan(y / -x);
  return x > 0 ? twoPi - std::atan(-y / x) : std::atan(y / x) + pi;
}

}  // namespace

void xsiUVWGenEnvironment::declareParams(ParamBlock<xsiUVWGenEnvironment> p) {
  using G = xsiUVWGenEnvironment;
  p.Matrix("uvw_matrix", Matrix::identity(), "Transformation of the input directions").bind(&G::uvw_matrix);
  // mapTurned reads this as the frame of the sphere, cylinder or cube before mapping; the finished
  // uvw is not multiplied by it.
  p.Transform("uvw_transform", Transform::identity(), "Transformation of the resulting UVW coordinates")
      .bind(&G::uvw_transform);
  p.Int("mapping_type", cylindrical,
        "spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), cubic cross(4)")
      .bind(&G::mapping_type);
}

void xsiUVWGenEnvironment::frameBegin(TeskRenderer* renderer) {
  TeskUVWGen::frameBegin(renderer);
  if (mapping_type >= 0 && mapping_type <= lastAcceptedType) return;
  // Fails the range test in mapTurned, so look-ups give an invalid (0, 0, 0); set even when there
  // is no log to write to.
  mapping_type = -1;
  if (renderer)
    if (ProgressCallback* log = renderer->getSequenceData().progress)
      log->warning("%s\n", "[xsiUVWGenEnvironment] Unknown mapping type");
}

Vector xsiUVWGenEnvironment::mapTurned(const Vector& d, bool* valid) const {
  *valid = false;
  const Vector none(0, 0, 0);
  const float W = d.length();
  // NaN counts as no direction.
  if (!(W > 0)) return none;
  if (mapping_type < spherical || mapping_type > cubicCross) return none;
  const Matrix& c = uvw_transform.m;
  const Vector o = uvw_transform.offs.toVector();
  const Vector q = columnDots(c, o);

  switch (mapping_type) {
    case spherical: {
      const Vector P = o + d;
      const float a = dot64(c[0], P), b = dot64(c[2], P);
      // atan2 spans half a turn either way, and the floor below moves negative values up by 1:
      // with an identity frame, d = (1, 0, 0) gives -0.25, hence u = 0.75 and v = 0.5. On the
      // pole, where a and b are both 0, u is fixed at 0.
      const float f = (a == 0 && b == 0) ? 0.0f : -std::atan2(a, b) / twoPi;
      const float sine = std::clamp(dot64(c[1], P) / W, -1.0f, 1.0f);
      *valid = true;
      return Vector(f - std::floor(f), std::asin(sine) / pi + 0.5f, 0);
    }
    case cylindrical: {
      // Swaps the axes so that the direction's y runs along the cylinder's z; q is not swapped. A
      // ray parallel to that axis has F = 0 and never crosses the side.
      const Vector e = columnDots(c, Vector(d.x, -d.z, d.y));
      const float F = e.x * e.x + e.y * e.y;
      if (F == 0) return none;
      // The side is x^2 + y^2 = 1; dividing its quadratic by F leaves t^2 + B t + C = 0, with
      // roots -B / 2 -+ sqrt(D) and t0 <= t1.
      const float B = 2 * (e.x * q.x + e.y * q.y) / F;
      const float C = (q.x * q.x - 1 + q.y * q.y) / F;
      const float D = 0.25f * B * B - C;
      if (D < 0) return none;
      const float root = std::sqrt(D);
      const float t1 = root - 0.5f * B, t0 = -0.5f * B - root;
      if (t1 < 0) return none;
      // The nearest hit not behind the origin: t1 when q is inside the cylinder, t0 when the ray
      // enters from outside.
      float t = t0 >= 0 ? t0 : t1;
      const float other = t0 >= 0 ? t1 : t0;
      float h = q.z + e.z * t;
      // A ray from outside can pass over the rim and still meet the far wall, so the second root
      // gets a try. From inside, the other root is negative and the point is invalid.
      if (h < -1 || h > 1) {
        const float hOther = q.z + e.z * other;
        if (!(other >= 0 && hOther >= -1 && hOther <= 1)) return none;
        t = other;
        h = hOther;
      }
      const float alpha = cylinderAngle(q.x + e.x * t, q.y + e.y * t);
      if (alpha < 0 || alpha > twoPi) return none;
      *valid = true;
      return Vector(alpha * 0.15915494f, (h + 1) * 0.5f, 0);
    }
    default: break;
  }

  int face = 0;
  float s = 0, t = 0;
  if (!cubeFace(q, columnDots(c, d), face, s, t)) return none;
  *valid = true;
  const float w = 0;  // the cube's third face coordinate is always 0
  // Face n fills the sixth from n / 6 to (n + 1) / 6 with s mirrored: face 1 at s = 0.5 gives U =
  // 1.5 / 6 = 0.25.
  if (mapping_type == cubicStrip) return Vector((face + 1 - fraction(s)) / 6, fraction(t), w);
  if (mapping_type == cubicCrossSideways) {
    // Four columns by three rows, s mirrored: face 1 at s = t = 0.5 gives U = 0.125 + 0.5 and V =
    // 1/6 + 1/3 = 0.5.
    float U = (1 - fraction(s)) * 0.25f, V = fraction(t) * oneThird;
    switch (face) {
      case 0: V += oneThird; break;
      case 1: U += 0.5f, V += oneThird; break;
      case 2: U += 0.25f, V += oneThird; break;
      case 3: U += 0.75f, V += oneThird; break;
      case 4: U += 0.25f, V += twoThirds; break;
      default: U += 0.25f; break;
    }
    return Vector(U, V, w);
  }
  float S = fraction(s), T = fraction(t);
  // The upright cross has three columns and four rows and does not mirror s; face 3 alone is
  // turned by half a turn.
  if (face == 3) S = 1 - S, T = 1 - T;
  float U = S * oneThird, V = T * 0.25f;
  switch (face) {
    case 0: U += twoThirds, V += 0.5f; break;
    case 1: V += 0.5f; break;
    case 2: U += oneThird, V += 0.5f; break;
    case 3: U += oneThird; break;
    case 4: U += oneThird, V += 0.75f; break;
    default: U += oneThird, V += 0.25f; break;
  }
  return Vector(U, V, w);
}

Vector xsiUVWGenEnvironment::mapDirection(const Vector& d, bool* valid) const {
  return mapTurned(columnDots(uvw_matrix, d), valid);
}

Vector xsiUVWGenEnvironment::getUVW(TeskContext& rc, bool* valid) { return mapDirection(rc.rayDir, valid); }

Vector xsiUVWGenEnvironment::getUVWFootprint(TeskContext& rc, bool* valid) {
  const Vector& d = rc.rayDir;
  const Vector& a = rc.rayDirDx;
  const Vector& b = rc.rayDirDy;
  // In this order: the last map decides the validity.
  const Vector plusA = mapDirection(d + a, valid);
  const Vector minusA = mapDirection(d - a, valid);
  const Vector plusB = mapDirection(d + b, valid);
  const Vector minusB = mapDirection(d - b, valid);
  const Vector da = plusA - minusA, db = plusB - minusB;
  Vector f;
  // The extent per axis of 0 and the two central differences, each spanning two ray steps: 0.02
  // and -0.01 give 0.03. Including 0 keeps it non-negative.
  for (int k = 0; k < 3; k++) f[k] = std::max({0.0f, da[k], db[k]}) - std::min({0.0f, da[k], db[k]});
  return f;
}

Transform xsiUVWGenEnvironment::getUVWTransform(TeskContext&, bool* valid) {
  *valid = true;
  return Transform::identity();
}

}  // namespace TUtils
