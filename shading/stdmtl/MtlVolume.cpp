// The standard material's volume: absorbing fog along the segments rays
// travel inside its refractive objects, and translucency, where rays that
// entered a translucent object scatter inside it by tracing.
#include "shading/stdmtl/BRDFTeskMtl.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "framework/base/MathConstants.h"
#include "shading/brdflib/LobeFrame.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Color powPerComponent(const Color& c, float p) {
  return Color(std::pow(c.r, p), std::pow(c.g, p), std::pow(c.b, p));
}

void setResult(ShadeResult& r, const Color& color, const Color& transparency, const Color& alpha,
               const Color& alphaTransparency) {
  r.color = color;
  r.transparency = transparency;
  r.alpha = alpha;
  r.alphaTransparency = alphaTransparency;
}

// Beer-Lambert over the biased length: transmission c^Lb.
void absorb(ShadeResult& r, const Color& c, float Lb) {
  const Color t = powPerComponent(c, Lb);
  setResult(r, Color(0.0f), t, Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b)), t);
}

}  // namespace

Color BRDFTeskMtl::MtlVolume::fogAt(const TeskContext& context) const {
  if (!mtl.fogColorTex) return mtl.fogColor;
  return powPerComponent(mtl.fogColorTex->getTexColor(const_cast<TeskContext&>(context)).color, mtl.fogMultEff);
}

float BRDFTeskMtl::MtlVolume::getMaxFogColor(const TeskContext& context) {
  const Color c = fogAt(context);
  return std::max({c.r, c.g, c.b});
}

int BRDFTeskMtl::MtlVolume::shadeVolume(TeskContext& rc) {
  ShadeResult& r = rc.volresult;
  const TracePoint& o = rc.rayOrigin;
  const TracePoint& p = rc.rayresult.hitPoint;
  const double dx = p.x - o.x, dy = p.y - o.y, dz = p.z - o.z;
  const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float L = float(length);
  const Vector d = length > 0 ? Vector(float(dx / length), float(dy / length), float(dz / length)) : rc.rayDir;
  const float Lb = std::pow(L, mtl.fogBias);
  const Color c = fogAt(rc);

  const bool scatters = mtl.translucency != 0 && !(rc.rayFlags & rayFlagShadow) &&
                        (rc.rayFlags & rayFlagInsideTranslucent);
  if (!scatters) {
    absorb(r, c, Lb);
    return 1;
  }
  const float m = std::max({c.r, c.g, c.b});
  if (m > 0.9999f) {
    setResult(r, Color(0.0f), Color(1.0f), Color(0.0f), Color(1.0f));
    return 1;
  }
  // A medium that lets nothing through scatters nothing either.
  if (!(m > 0)) {
    absorb(r, c, Lb);
    return 1;
  }
  TeskContext* child = rc.newSpawnContext(rayKindCamera, Color(1.0f), rayFlagSeesEnvironment, -rc.rayresult.gnormal);
  if (!child) {
    absorb(r, c, Lb);
    return 1;
  }
  // The scattered ray travels on inside: the surface it meets is seen from within.
  child->rayFlags &= ~unsigned(rayFlagInsideTranslucent);
  const double s = std::log(double(child->getDMCParam(0))) / std::log(double(m));
  if (!(s <= L)) {  // leaves the medium before scattering (u = 0 gives an endless free path)
    rc.releaseContext(child);
    absorb(r, c, Lb);
    return 1;
  }
  if (s > mtl.translucencyThickness) {
    rc.releaseContext(child);
    setResult(r, Color(0.0f), Color(0.0f), Color(1.0f), Color(0.0f));
    return 1;
  }
  const float sf = float(s);
  const Color W = powPerComponent(c, sf) * (mtl.translucencyLightMult / std::pow(m, sf));
  child->pathMultiplier = child->pathMultiplier * W;
  const float u1 = child->getDMCParam(1), u2 = child->getDMCParam(2);
  const float phi = twoPi * u2;
  const float k = mtl.translucencyScatterCoeff, e = mtl.translucencyScatterDir;
  // k = 0 scatters forward only (so a first value of 0 never divides 0 by 0).
  const bool backward = k > 0 && u1 <= k;
  const float a = backward ? u1 / k : (u1 - k) / (1 - k);
  const float cosTheta = std::pow(std::clamp(a, 0.0f, 1.0f), 1 / (e + 1));
  const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  const LobeFrame frame(d);
  Vector dir = d * cosTheta + frame.u * (sinTheta * std::cos(phi)) + frame.v * (sinTheta * std::sin(phi));
  if (backward) dir = -dir;
  const TracePoint start(o.x + d.x * s, o.y + d.y * s, o.z + d.z * s);
  const Color traced = child->traceUnitRay(TraceRay(start, dir), 0, 1e18);
  rc.releaseContext(child);
  setResult(r, traced * W, Color(0.0f), Color(1.0f), Color(0.0f));
  return 1;
}

}  // namespace TUtils
