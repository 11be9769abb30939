// The highlights of the four reflection lobe families: each lobe's value D
// for one light direction (half its own sampling density, so that a white
// lobe reflects all the light it receives), the soft fade of lights near the
// horizon and the weight against the lobe's own sampling.
#include "shading/stdmtl/DRR_BRDF.h"

#include "platform/core/TeskContext.h"
#include "shading/stdmtl/TheTeskLobe.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Lights closer to the horizon than the soften cosine s fade linearly.
float softened(float D, float cosL, float s) { return (s > 0 && cosL < s) ? D * (std::max(0.0f, cosL) / s) : D; }

}  // namespace

Color PhongBRDF::evalHighlight(float cosL, const Vector& L, float pL) const {
  const float c = dotf(normalize(anisoFromWorld * L), reflectDir);
  if (c < 1e-6f) return Color(0.0f);
  const float n = hilightExponent;
  float l = std::pow(std::min(c, 1.0f), n) * (n + 1) * 0.5f;
  l = softened(l, cosL, hilightSoften);
  return reflect * (l * lobeMisWeight(l, pL));
}

Color BlinnBRDF::evalHighlight(float cosL, const Vector& L, float pL) const {
  const Vector& d = context->rayDir;
  const Vector h = L - d;
  const Vector hl = lobeFrameInverse * h;
  const float hlLen = hl.length();
  const float z = hlLen > 1e-12f ? hl.z / hlLen : hl.z;
  float m = 0;
  if (z >= 1e-6f) {
    // The reflection's Jacobian: a half vector at angle a to d spreads over 4 cos a.
    const float f = -2 * dotf(normalize(h), d);
    if (f >= 1e-6f) {
      const float n = std::max(0.0f, hilightExponent);
      m = std::pow(std::min(z, 1.0f), n) * (n + 1) * 0.5f / f;
    }
  }
  m *= 0.5f;
  m = softened(m, cosL, hilightSoften);
  return reflect * (m * lobeMisWeight(m, pL));
}

Color WardBRDF::evalHighlight(float cosL, const Vector& L, float pL) const {
  const Vector& d = context->rayDir;
  const float cosV = -dotf(d, normal);
  const float f = std::max(cosL, cosV);
  if (f < 0.001f) return Color(0.0f);
  Vector h = lobeFrameInverse * (L - d);
  const float len = h.length();
  if (len >= 1e-6f) h = h / len;
  if (h.z < 0.001f) return Color(0.0f);
  const float a = hilightExponent;
  const float t = 1 / (h.z * h.z) - 1;  // the squared tangent of the half vector's angle
  float D = std::exp(-t / a) / (2 * f * a) * 0.5f;
  D = softened(D, cosL, hilightSoften);
  return reflect * (D * lobeMisWeight(D, pL));
}

Color TheTeskBRDF::evalHighlight(float, const Vector& L, float pL) const {
  const float D = theTeskDirectionDensity(L, hilightExponent, context->rayDir, lobeFrameInverse) * 0.5f;
  return reflect * (D * lobeMisWeight(D, pL));
}

}  // namespace TUtils
