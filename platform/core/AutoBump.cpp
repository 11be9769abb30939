// The core's bump of a texture's regular output (TeskTexture.h).
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

TracePoint moved(const TracePoint& p, const Vector& d) { return TracePoint(p.x + d.x, p.y + d.y, p.z + d.z); }

// The height at the context's point moved by d: the evaluation points move
// together and no cache answers for the moved point; everything is restored.
template <class Height>
float heightAt(TeskContext& rc, const Vector& d, Height height) {
  const TracePoint hit = rc.rayresult.hitPoint, current = rc.currentPoint;
  const Vector wpoint = rc.rayresult.wpoint;
  const unsigned flags = rc.rayFlags;
  rc.rayresult.hitPoint = moved(hit, d);
  rc.currentPoint = moved(current, d);
  rc.rayresult.wpoint = wpoint + d;
  rc.rayFlags |= rayFlagNoResultCache | rayFlagNoUVWCache;
  const float h = height(rc);
  rc.rayFlags = flags;
  rc.rayresult.hitPoint = hit;
  rc.currentPoint = current;
  rc.rayresult.wpoint = wpoint;
  return h;
}

template <class Height>
Vector autoBump(TeskContext& rc, int mode, float deltaScale, Height height) {
  Vector n = rc.rayresult.normal;
  if (mode == autoBumpDisplacedNormal) {
    const float length = n.length();
    if (!(length > 0) || !std::isfinite(length)) return Vector(0, 0, 0);
    n = n / length;
  }
  // The steps projected into the surface: the gradient is a tangent vector.
  const Vector a = (rc.rayresult.dPdx - n * dotf(n, rc.rayresult.dPdx)) * deltaScale;
  const Vector b = (rc.rayresult.dPdy - n * dotf(n, rc.rayresult.dPdy)) * deltaScale;
  const double aa = dotd(a, a), bb = dotd(b, b), ab = dotd(a, b);
  const double det = aa * bb - ab * ab;
  if (!(det > 1e-12 * aa * bb) || !std::isfinite(det)) return Vector(0, 0, 0);
  const float h0 = height(rc);
  const double ha = heightAt(rc, a, height) - h0, hb = heightAt(rc, b, height) - h0;
  // g = alpha a + beta b with g.a = ha and g.b = hb.
  const double alpha = (ha * bb - hb * ab) / det, beta = (hb * aa - ha * ab) / det;
  const Vector g(float(alpha * a.x + beta * b.x), float(alpha * a.y + beta * b.y), float(alpha * a.z + beta * b.z));
  return mode == autoBumpDisplacedNormal ? crossf(g, n) : crossf(n, g);
}

}  // namespace

Vector getAutoBump(TeskContext& rc, TextureInterface* tex, int mode, float deltaScale) {
  if (!tex) return Vector(0, 0, 0);
  return autoBump(rc, mode, deltaScale, [tex](TeskContext& c) {
    const Color v = tex->getTexColor(c).color;
    return (v.r + v.g + v.b) / 3.0f;
  });
}

Vector getAutoBump(TeskContext& rc, TextureFloatInterface* tex, int mode, float deltaScale) {
  if (!tex) return Vector(0, 0, 0);
  return autoBump(rc, mode, deltaScale, [tex](TeskContext& c) { return tex->getTexFloat(c); });
}

Vector getBumpVector(const Vector& a, const Vector& b) {
  const float c = std::max(dotf(a, b), minBumpCosine);
  return crossf(a, b) * (1 / c);
}

}  // namespace TUtils
