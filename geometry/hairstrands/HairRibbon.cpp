#include "geometry/hairstrands/HairRibbon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// unit(v), or v itself when its length is not above 1e-12.
Vector unitOrSelf(const Vector& v) {
  const float len = v.length();
  return len > 1e-12f ? v / len : v;
}

// Root mean square of the side lengths squared.
float meanSquareWidth(const HairVertex& v) { return (v.a.lengthSqr() + v.b.lengthSqr()) * 0.5f; }

}  // namespace

Vector ribbonWidth(const HairVertex& v, const Vector& dir) {
  const float e = meanSquareWidth(v);
  Vector w = crossf(crossf(v.a, v.b), dir);
  const float len2 = w.lengthSqr();
  // A ray along the tangent sees no width: nothing to rescale.
  if (e > 0 && len2 > 0) w = w * std::sqrt(e / len2);
  return w;
}

bool intersectRibbon(const HairVertex& v0, const HairVertex& v1, const double origin[3], const Vector& dir,
                     double start, double end, double best, RibbonHit& hit) {
  const Vector s = v1.p - v0.p;
  const Vector n = crossf(s, crossf(dir, s));
  const double q = dotd(dir, n);
  if (q == 0) return false;
  const double p =
      -((origin[0] - v0.p.x) * double(n.x) + (origin[1] - v0.p.y) * double(n.y) + (origin[2] - v0.p.z) * double(n.z));
  const double t = p / q;
  if (!(t > start && t < end && t < best)) return false;
  // The quad lies within the larger half-width of the segment's line, and
  // seen along the ray the gap between the two lines keeps its length: a
  // ray farther off misses (with room for rounding, so nothing else changes).
  const Vector across = crossf(dir, s);
  const double gap = (origin[0] - v0.p.x) * double(across.x) + (origin[1] - v0.p.y) * double(across.y) +
                     (origin[2] - v0.p.z) * double(across.z);
  const double reach = std::max(meanSquareWidth(v0), meanSquareWidth(v1));
  if (gap * gap > 1.001 * reach * dotd(across, across) + 1e-30) return false;

  const Vector w0 = ribbonWidth(v0, dir);
  const Vector w1 = ribbonWidth(v1, dir);
  // Corners relative to the origin, rounded to single precision.
  auto relative = [&](const Vector& c) {
    return Vector(float(double(c.x) - origin[0]), float(double(c.y) - origin[1]), float(double(c.z) - origin[2]));
  };
  const Vector a = relative(v0.p + w0), b = relative(v1.p + w1), c = relative(v1.p - w1), d = relative(v0.p - w0);
  const float z = dotf(dir, crossf(a, b)), e = dotf(dir, crossf(b, c)), f = dotf(dir, crossf(c, a));
  const float g = dotf(dir, crossf(c, d)), h = dotf(dir, crossf(d, a));
  const bool first = z * e > 0 && e * f > 0;
  const bool second = -f * g > 0 && g * h > 0;
  // Through the overlap of a folded quad, or on the diagonal: a miss.
  if (first == second) return false;
  const float gs = z * g < 0 ? -g : g;
  const float hs = e * h < 0 ? -h : h;
  hit.distance = t;
  hit.u = 2 * (gs / (z + gs) - 0.5f);
  hit.v = hs / (e + hs);
  hit.w0 = w0;
  hit.w1 = meanSquareWidth(v1) > 0 ? w1 : w0;
  return true;
}

void storeRibbonWidths(uint64_t words[3], const Vector& w0, const Vector& w1) {
  const float f[6] = {w0.x, w0.y, w0.z, w1.x, w1.y, w1.z};
  static_assert(sizeof(f) == 3 * sizeof(uint64_t), "six floats fill the three words");
  std::memcpy(words, f, sizeof(f));
}

void loadRibbonWidths(const uint64_t words[3], Vector& w0, Vector& w1) {
  float f[6];
  std::memcpy(f, words, sizeof(f));
  w0 = Vector(f[0], f[1], f[2]);
  w1 = Vector(f[3], f[4], f[5]);
}

Vector ribbonGeometricNormal(const Vector& segment, const Vector& dir, bool unitSegment) {
  Vector s = segment;
  if (unitSegment) {
    const float len = s.length();
    if (len > 1e-12f) s = s / len;
  }
  return crossf(s, crossf(s, dir));
}

Vector ribbonShadingNormal(const HairVertex& v0, const HairVertex& v1, const Vector& dir, float u, float v,
                           const Vector& w0, const Vector& w1, bool flat) {
  const Vector t0 = crossf(v0.a, v0.b);
  const Vector n0 = crossf(t0, crossf(t0, dir));
  const Vector t1 = crossf(v1.a, v1.b);
  const Vector n1 = t1.lengthSqr() > 1e-12f ? crossf(t1, crossf(t1, dir)) : n0;
  const Vector nv = unitOrSelf(n0) * (1 - v) + unitOrSelf(n1) * v;
  if (flat) return nv;
  const Vector wv = w0 * (1 - v) + w1 * v;
  return unitOrSelf(wv) * u + unitOrSelf(nv) * std::sqrt(std::fmax(0.0f, 1 - u * u));
}

float ribbonHitParameter(const Vector& p0, const Vector& p1, const double origin[3], const Vector& dir,
                         double denominatorLimit) {
  const Vector s = p1 - p0;
  if (crossf(dir, s).length() < 0.001f) return 0;
  const double sd = dotd(s, dir), ss = dotd(s, s), dd = dotd(dir, dir);
  const double den = ss * dd - sd * sd;
  if (std::fabs(den) < denominatorLimit) return 0;
  double sw = 0, dw = 0;
  for (int k = 0; k < 3; k++) {
    const double w = origin[k] - p0[k];
    sw += s[k] * w;
    dw += dir[k] * w;
  }
  return float((sw * dd - dw * sd) / den);
}

}  // namespace TUtils
