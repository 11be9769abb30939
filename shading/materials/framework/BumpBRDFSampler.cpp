/*
 * Turns a texture reading into a change v of the shading normal and makes the base BSDF see it. In
 * newBSDF the data runs from computeBump, which reads the still unchanged context, through
 * applyBump, which alters normal and hit point, to the base's own newBSDF; v, the offset and the
 * mode are then kept in a pooled wrapper. SavedHit puts the context back on leaving, so
 * getDiffuseNormal and traceForward have to apply the kept values once more. getBRDF must have
 * answered a BRDF before those two are called, as it sets the baseBRDF they go through.
 */
#include "shading/materials/framework/BumpBRDFSampler.h"

#include "framework/base/PluginBase.h"
#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <cmath>

namespace TUtils {

namespace {

// Below these lengths a vector is used as it stands.
constexpr double tinyLength = 1e-12;
constexpr double tinyRotation = 1e-6;

// A shorter vector comes back unscaled, so a zero vector stays zero instead of turning into NaN by
// 0 / 0.
Vector normalizedIfLong(const Vector& v) {
  const float len = v.length();
  return len > tinyLength ? v / len : v;
}

TracePoint offsetPoint(const TracePoint& p, const Vector& o, double sign) {
  return TracePoint(p.x + sign * o.x, p.y + sign * o.y, p.z + sign * o.z);
}

// The shading normal and hit point, put back exactly when the scope ends.
struct SavedHit {
  explicit SavedHit(TeskContext& rc) : rc(rc), normal(rc.rayresult.normal), point(rc.rayresult.hitPoint) {}
  ~SavedHit() {
    rc.rayresult.normal = normal;
    rc.rayresult.hitPoint = point;
  }
  TeskContext& rc;
  Vector normal;
  TracePoint point;
};

// Tangent space: the mapped normal c (2c - 1) relative to the frame the
// normal uvw generator answers, scaled by a; false without a usable frame.
bool tangentSpaceBump(const BumpParams& p, TeskContext& rc, float a, Vector& v) {
  UVWGenInterface* gen = uvwGenOf(p.normalUVWGen);
  if (!gen) return false;
  const unsigned flags = rc.rayFlags;
  // The flag is raised just for the next call, and the old flags come back before the validity
  // test, so both ways out leave rayFlags as found.
  rc.rayFlags |= rayFlagFaceDerivs;
  bool valid = true;
  const Matrix m = gen->getUVWTransform(rc, &valid).m;
  rc.rayFlags = flags;
  if (!valid) return false;
  const Vector &a1 = m.f[0], &a2 = m.f[1], &a3 = m.f[2];
  const float det = dotf(crossf(a1, a2), a3);
  // A singular matrix has no inverse; the zero vector makes bumpedNormal keep the direction of n.
  if (det == 0) {
    v = Vector(0, 0, 0);
    return true;
  }
  // The inverse's rows; its columns are the tangent, bitangent and normal.
  const Vector r0 = crossf(a2, a3) / det, r1 = crossf(a3, a1) / det, r2 = crossf(a1, a2) / det;
  const Vector T = normalizedIfLong(Vector(r0.x, r1.x, r2.x));
  const Vector B = normalizedIfLong(Vector(r0.y, r1.y, r2.y));
  Vector N = normalizedIfLong(Vector(r0.z, r1.z, r2.z));
  if (p.mayaCompatible && rc.rayresult.backFace) N = -N;
  const Vector t = normalizedIfLong(v);
  // The flat map colour (0.5, 0.5, 1) arrives as t = (0, 0, 1) and gives v = 0, so the normal
  // stays. With t = (0.6, 0, 0.8) and a = 1, v is 0.6 T - 0.2 N.
  v = (T * t.x + B * t.y + N * (t.z - 1)) * a;
  if (p.mayaCompatible) {
    const Vector thirds(a1.z, a2.z, a3.z);
    if (dotf(thirds, rc.rayresult.normal) < 0) v = -v;
    if (rc.rayresult.backFace) v = -v;
  }
  return true;
}

}  // namespace

bool BumpParams::wraps() const {
  if (!base || (!colorTex && !floatTex)) return false;
  // In the two bump modes v and the offset are multiples of the amount, so a zero amount leaves
  // nothing to apply and the wrapper can be spared. The explicit normal ignores the amount and has
  // to wrap even at 0.
  if (mapType != bumpModeTextureDifferences && mapType != bumpModeTextureBump) return true;
  return !(std::fabs(amount) < 1e-12f);  // a NaN amount counts as not small
}

void BumpBRDFSampler::init(BSDFSampler* bsdf, const Vector& v, const Vector& offset, int side, int m) {
  baseBSDF = bsdf;
  bumpVector = v;
  pointOffset = offset;
  backSide = side;
  mode = m;
  // A pooled wrapper may still hold the BRDF of its last use; cleared, it lets the sub-BRDF and
  // self-illumination calls answer empty until getBRDF runs.
  baseBRDF = nullptr;
}

// One wrapper serves both sides: asking for the other side redirects a pointer handed out earlier,
// since it is the same object.
BRDFSampler* BumpBRDFSampler::getBRDF(BSDFSide side) {
  baseBRDF = baseBSDF->getBRDF(side);
  return baseBRDF ? static_cast<BRDFSampler*>(this) : nullptr;
}

Vector BumpBRDFSampler::getDiffuseNormal(const TeskContext& rc) {
  return bumpedNormal(mode, bumpVector, baseBRDF->getDiffuseNormal(rc), rc.flipNormal());
}

void BumpBRDFSampler::traceForward(TeskContext& rc, int doDiffuse) {
  SavedHit saved(rc);
  applyBump(mode, bumpVector, pointOffset, backSide, rc);
  baseBRDF->traceForward(rc, doDiffuse);
  // Has to happen before saved goes out of scope, while rc still holds the bumped normal.
  if (rc.channels && rc.channels->collectsChannel(channelScreenNormal)) {
    const Vector n = screenFrameNormal(rc, rc.rayresult.normal);
    rc.channels->writeChannel(channelScreenNormal, Color(n.x, n.y, n.z));
  }
}

Vector bumpedNormal(int mode, const Vector& v, const Vector& n, bool flipped) {
  const Vector w = flipped ? -v : v;
  switch (mode) {
    case bumpModeNone:
      return n;
    case bumpModeExplicitNormal:
      return w;
    // c = n x w stands at right angles to n, so the part of w along n has no effect. With n = (0,
    // 0, 1) and w = (0, 1, 0), c is (-1, 0, 0) and the result (-0.707, 0, 0.707), a tilt of 45
    // degrees at the length of n.
    case bumpModeTextureDifferences: {
      const Vector c(float(double(n.y) * w.z - double(n.z) * w.y), float(double(n.z) * w.x - double(n.x) * w.z),
                     float(double(n.x) * w.y - double(n.y) * w.x));
      const Vector s = n + c;
      const float len = s.length();
      return len > tinyRotation ? s * (n.length() / len) : n;
    }
    default:
      return normalizedIfLong(n + w);
  }
}

void applyBump(int mode, const Vector& v, const Vector& offset, int backSide, TeskContext& rc) {
  rc.rayresult.normal = bumpedNormal(mode, v, rc.rayresult.normal, rc.flipNormal());
  if (mode == bumpModeTextureDifferences)
    rc.rayresult.hitPoint =
        offsetPoint(rc.rayresult.hitPoint, offset, backSide == rc.rayresult.backFace ? 1.0 : -1.0);
}

int computeBump(const BumpParams& p, TeskContext& rc, Vector& v, Vector& offset) {
  if ((rc.rayFlags & rayFlagShadow) && !p.bumpForShadows) return 0;
  float a = p.amount;
  if (p.amountTex) a *= p.amountTex->getTexFloat(rc);
  switch (p.mapType) {
    case bumpModeTextureBump:
      v = p.colorTex ? p.colorTex->getTexBump(rc) : p.floatTex ? p.floatTex->getTexBump(rc) : Vector(0, 0, 0);
      v *= a;
      return 1;
    case bumpModeTextureDifferences: {
      v = p.colorTex ? getAutoBump(rc, p.colorTex, 0, p.deltaScale)
                     : p.floatTex ? getAutoBump(rc, p.floatTex, 0, p.deltaScale) : Vector(0, 0, 0);
      v *= a;
      if (p.offsetPoint) {
        float h = 0;
        if (p.colorTex) {
          const Color c = p.colorTex->getTexColor(rc).color;
          h = (c.r + c.g + c.b) / 3.0f;
        } else if (p.floatTex) {
          h = p.floatTex->getTexFloat(rc);
        }
        // The point moves back along the ray: a = 0.5 and h = 0.4 give -0.2 * rayDir. A negative
        // product is cut to 0, so the point is not pushed onward.
        offset = rc.rayDir * -std::max(0.0f, a * h);
      }
      return 1;
    }
    default:
      break;
  }
  // The normal maps and the explicit normal read the colour texture only.
  const Color c = p.colorTex ? p.colorTex->getTexColor(rc).color : Color(0.0f);
  if (p.mapType == bumpModeExplicitNormal) {
    v = Vector(c.r, c.g, c.b);
    return 1;
  }
  v = Vector(2 * c.r - 1, 2 * c.g - 1, 2 * c.b - 1);
  if (p.mapType == bumpModeTangentNormal) {
    tangentSpaceBump(p, rc, a, v);
    return 1;
  }
  if (p.mapType == bumpModeObjectNormal) {
    // Without an object frame the vector counts as world space.
    TeskShadeInstance* si = rc.rayresult.shadeInstance;
    auto* object = si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr;
    if (object) v = object->objectToWorldVector(rc, v);
  } else if (p.mapType == bumpModeCameraNormal && rc.renderer) {
    const Matrix& m = rc.renderer->getFrameData().camToWorld.m;
    v = m.f[0] * v.x + m.f[1] * v.y + m.f[2] * v.z;
  }
  // A zero vector leaves the normal as it is.
  const float len = v.length();
  if (!(len > tinyLength)) {
    v = Vector(0, 0, 0);
    return 1;
  }
  // The flip is undone here because bumpedNormal negates v on flipped normals. For a map direction
  // m and a = 1 the sum there is n + (m - n) = m, or -m when flipped; a = 0.5 lands halfway before
  // normalizing.
  const Vector n = rc.flipNormal() ? -rc.rayresult.normal : rc.rayresult.normal;
  v = (v / len - n) * a;
  return 1;
}

Vector screenFrameNormal(const TeskContext& rc, const Vector& n) {
  const Vector X = normalizedIfLong(rc.rayresult.dPdx + rc.rayDirDx);
  const Vector Y = normalizedIfLong(rc.rayresult.dPdy + rc.rayDirDy);
  const Vector& D = rc.rayDir;
  const Vector W = crossf(Y, D);
  // Cramer's rule in the basis X, Y, D, with the sign of K chosen so that a normal straight
  // against the ray, n = -D, gives (0, 0, 1). K nears 0 when the three lie in one plane; the
  // negated test catches a NaN too.
  const double K = -dotd(W, X);
  if (!(std::fabs(K) >= tinyLength)) return Vector(0, 0, 1);
  const Vector s(float(dotd(W, n) / K), float(dotd(X, crossf(n, D)) / K), float(dotd(X, crossf(Y, n)) / K));
  return normalizedIfLong(s);
}

BSDFSampler* BumpProvider::newBSDF(TeskContext& rc, int flags) {
  if (!params.base) return nullptr;
  if (!params.wraps()) return params.base->newBSDF(rc, flags, nullptr);
  Vector v(0, 0, 0), o(0, 0, 0);
  // The order matters: computeBump may subtract the context's normal, so it runs before applyBump
  // changes it.
  const int mode = computeBump(params, rc, v, o) ? params.mapType : int(bumpModeNone);
  SavedHit saved(rc);
  applyBump(mode, v, o, rc.rayresult.backFace, rc);
  BSDFSampler* b = params.base->newBSDF(rc, flags, nullptr);
  if (!b) return nullptr;
  BumpBRDFSampler* w = pools.take(rc);
  if (!w) {
    // Without a wrapper to hold b it could not be handed back later, so it is released here.
    params.base->deleteBSDF(rc, b, nullptr);
    return nullptr;
  }
  w->init(b, v, o, rc.rayresult.backFace, mode);
  return static_cast<BSDFSampler*>(w);
}

void BumpProvider::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf) {
  if (!params.base || !bsdf) return;
  // For an unwrapped BSDF the cast below would be wrong, so wraps() must answer as it did in the
  // matching newBSDF.
  if (!params.wraps()) {
    params.base->deleteBSDF(rc, bsdf, nullptr);
    return;
  }
  auto* w = static_cast<BumpBRDFSampler*>(bsdf);
  // The base's BSDF goes first: once back in the pool, the wrapper may be filled again and its
  // baseBSDF overwritten.
  params.base->deleteBSDF(rc, w->baseBSDF, nullptr);
  pools.giveBack(rc, bsdf);
}

}  // namespace TUtils
