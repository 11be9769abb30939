/*
 * Decodes a normal and a tangent from two textures, builds a frame from that tangent and the
 * shading normal, and returns the decoded normal expressed in the frame. colorAt works in a fixed
 * order: decode, carry the tangent to object space, replace an unusable tangent, combine, carry
 * the result back. getMappedUVW supplies zero coordinates when no generator is connected, which is
 * enough because colorAt ignores them.
 */
#include "textures/xsistyle/TexXSINormalMap.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Below this squared length (relative to the normal's) a tangent gives no frame.
constexpr float minTangentSquared = 1e-12f;
// A normal this close to the x axis takes y for its fallback tangent.
constexpr float axisCloseness = 0.9f;

Vector cross(const Vector& a, const Vector& b) {
  return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float lengthOf(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vector scaled(const Vector& v, float k) { return Vector(v.x * k, v.y * k, v.z * k); }

}  // namespace

void TexXSINormalMap::declareParams(ParamBlock<TexXSINormalMap> p) {
  using T = TexXSINormalMap;
  MappedTexture::addMappedTextureParams(p, 0);
  p.Texture("xsi_color", "Color or Texture").bind(&T::xsiColor);
  p.Texture("tangents", "Vertex color map").bind(&T::tangents);
  p.Texture("dir_tex", "Direction texture of type (r, 0, 0)").bind(&T::dirTex);
  p.Int("TangentsAreUnbiased", 0, "Unbiased Tangents").bind(&T::tangentsAreUnbiased);
}

void TexXSINormalMap::getMappedUVW(TeskContext& rc, Vector& uvw, bool* valid) {
  if (uvwgenInterface) {
    MappedTexture::getMappedUVW(rc, uvw, valid);
    return;
  }
  uvw = Vector(0, 0, 0);
  *valid = true;
}

// The choice of axis keeps the cross product away from zero: with x its squared length is above 1
// - 0.81 = 0.19, and with y it is at least 0.81. For n = (0, 0, 1) the result is (0, 1, 0). These
// limits hold only for a unit n.
Vector TexXSINormalMap::perpendicularTo(const Vector& n) {
  const Vector axis = std::fabs(n.x) < axisCloseness ? Vector(1, 0, 0) : Vector(0, 1, 0);
  const Vector t = cross(n, axis);
  return scaled(t, 1 / lengthOf(t));
}

AColor TexXSINormalMap::colorAt(TeskContext& rc, const Vector&) {
  const float s = tangentsAreUnbiased ? 1.0f : 2.0f, b = tangentsAreUnbiased ? 0.0f : 0.5f;
  auto decoded = [&](TextureInterface* tex, const Color& unconnected) {
    const Color c = tex ? tex->getTexColor(rc).color : unconnected;
    return Vector((c.r - b) * s, (c.g - b) * s, (c.b - b) * s);
  };
  const Vector np = decoded(xsiColor, Color(0, 0, 0));
  // An unconnected tangent stays a true zero and is not decoded; black would become (-1, -1, -1)
  // under the default decoding and could pass the length test below.
  Vector t = tangents ? decoded(tangents, Color(0, 0, 0)) : Vector(0, 0, 0);
  const float k = dirTex ? (dirTex->getTexColor(rc).color.r - b) * s : 1.0f;
  const Vector n = rc.rayresult.normal;
  TeskShadeInstance* si = rc.rayresult.shadeInstance;
  auto* object = si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
  if (object) t = object->worldToObjectVector(rc, t);
  const float nLength = lengthOf(n);
  const Vector z = scaled(n, 1 / nLength);
  Vector side = cross(n, t);
  // The squared cross product is judged relative to the normal's length, and to the tangent's once
  // that exceeds 1, so long vectors cannot hide that they are nearly parallel. The negated
  // comparison also sends NaN to the fallback.
  const float scale2 = nLength * nLength * std::max(1.0f, t.x * t.x + t.y * t.y + t.z * t.z);
  if (!(side.x * side.x + side.y * side.y + side.z * side.z > minTangentSquared * scale2)) {
    // No frame from this tangent: one perpendicular to the normal.
    t = perpendicularTo(z);
    side = cross(n, t);
  }
  // k scales the two tangent axes but not z, so k = 0 leaves only the normal's direction and a
  // negative k flips both axes.
  const Vector x = scaled(t, k / lengthOf(t));
  const Vector y = scaled(side, k / lengthOf(side));
  Vector v(np.x * x.x + np.y * y.x + np.z * z.x, np.x * x.y + np.y * y.y + np.z * z.y,
           np.x * x.z + np.y * y.z + np.z * z.z);
  if (object) v = object->objectToWorldVector(rc, v);
  return AColor(v.x, v.y, v.z, 0);
}

void TexXSINormalMap::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  hi = AColor(1, 1, 1, 1);
  if (xsiColor) xsiColor->getTexColorBounds(lo, hi);
  AColor tl(0, 0, 0, 0), th(1, 1, 1, 1);
  if (tangents) tangents->getTexColorBounds(tl, th);
  lo = AColor(std::min(lo.color.r, tl.color.r), std::min(lo.color.g, tl.color.g), std::min(lo.color.b, tl.color.b),
              std::min(lo.alpha, tl.alpha));
  hi = AColor(std::max(hi.color.r, th.color.r), std::max(hi.color.g, th.color.g), std::max(hi.color.b, th.color.b),
              std::max(hi.alpha, th.alpha));
}

}  // namespace TUtils
