// The standard material's shading of a hit (traceForward): the traced layers,
// the core's diffuse lighting, the self-illumination, the render channels and
// the result's colour, transparency and alpha.
#include "shading/stdmtl/DRR_BRDF.h"

#include "framework/base/Table.h"
#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

float meanOf(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

Color oneMinusClamped(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

Vector unitIfLong(const Vector& a) {
  const float len = a.length();
  return len > 1e-12f ? a / len : a;
}

double dot(const Vector& a, const Vector& b) { return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z; }

}  // namespace

Vector DRR_BRDFSampler::screenNormal(const TeskContext& rc) const {
  const Vector U = unitIfLong(rc.rayDirDx + rc.rayOrgDx);
  const Vector V = unitIfLong(rc.rayDirDy + rc.rayOrgDy);
  const Vector& D = rc.rayDir;
  const Vector& N = normal;
  const Vector c = crossf(V, D);
  const double det = -dot(U, c);
  Vector n(0, 0, 1);
  if (std::fabs(det) >= 1e-12) {
    n = Vector(float(dot(c, N) / det), float(dot(U, crossf(N, D)) / det), float(dot(U, crossf(V, N)) / det));
    n = unitIfLong(n);
  }
  return n * (1 - meanOf(transparency));
}

void DRR_BRDFSampler::writeChannels(TeskContext& rc, const Color& R, const Color& T, const Color& S,
                                    const Color& total) const {
  RenderChannelWriter& w = *rc.channels;
  w.writeChannel(channelReflection, R * reflect);
  w.writeChannel(channelReflectionFilter, reflect);
  w.writeChannel(channelReflectionRaw, R);
  // Refraction is a camera ray's own channel.
  if (rc.rayDepth == 0) {
    w.writeChannel(channelRefraction, T * refract);
    w.writeChannel(channelRefractionFilter, refract);
    w.writeChannel(channelRefractionRaw, T);
  }
  const Vector n = screenNormal(rc);
  w.writeChannel(channelScreenNormal, Color(n.x, n.y, n.z));
  w.writeChannelFloat(channelReflectGlossiness, reflectGlossiness);
  w.writeChannelFloat(channelReflectHilightGlossiness, hilightGlossiness);
  w.writeChannelFloat(channelRefractGlossiness, refractGlossiness);
  w.writeChannel(channelSelfIllumination, S);
  if (lightChannels)
    for (int i = 0; i < lightChannels->count(); i++) w.writeChannel((*lightChannels)[i], total);
}

void DRR_BRDFSampler::traceForward(TeskContext& rc, int doDiffuse) {
  Color wR(1.0f);
  Color* reflectionAlpha = rc.channels ? rc.channels->getColorBuffer(channelReflectionAlpha) : nullptr;
  if (reflectionAlpha) *reflectionAlpha = Color(0.0f);
  const Color R = traceReflection(wR, reflectionAlpha);
  Color wT(1.0f);
  const Color T = traceRefraction(wT, nullptr);
  Color dif(0.0f);
  if (doDiffuse) {
    // The lights take a hit on the side the ray came from; a translucent
    // surface left from inside is lit from its outside: for its diffuse
    // lighting the hit's normals count reversed.
    const bool outside = translucentExit && (diffuse.r > 0 || diffuse.g > 0 || diffuse.b > 0);
    if (outside) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
    dif = rc.evalDiffuse() * diffuse;
    if (outside) rc.rayresult.normalFlipped = !rc.rayresult.normalFlipped;
  }
  const Color S = getSelfIllumination(rc);
  const Color total = dif + S + (R * reflect + T * refract);
  if (rc.channels) writeChannels(rc, R, T, S, total);

  ShadeResult& r = rc.mtlresult;
  r.color = total;
  r.transparency = transparency;
  // Reflections and refractions that affect alpha let the background show
  // through where the traced rays saw nothing; off the camera path (a map's
  // rays, a diffuse bounce) the alpha is the material's own.
  if (rc.rayType != rayKindGlossyMap && rc.giDepth == 0 && (refractAffectAlpha || reflectAffectAlpha)) {
    if (refractAffectAlpha && reflectAffectAlpha) r.alpha = oneMinusClamped(wR + wT);
    else if (refractAffectAlpha) r.alpha = oneMinusClamped(wT);
    else r.alpha = oneMinusClamped(wR);
    r.alphaTransparency = Color(0.0f);
  } else {
    r.alphaTransparency = transparency;
    r.alpha = oneMinusClamped(transparency);
  }
}

}  // namespace TUtils
