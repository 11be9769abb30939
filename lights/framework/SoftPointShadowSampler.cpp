/*
 * Evaluates one shadow sample per call for illuminatePoint and sums what the render channels and
 * the irradiance record need. The constructor fixes what is the same for all samples; evalSample
 * picks a point on the light, traces the shadow ray, blends in the shadow colour and runs the
 * BRDF. The raw, diffuse, specular and gradient sums grow across calls, and scale multiplies them
 * afterwards, so they are read only when the evaluation is over.
 */
#include "lights/framework/SoftPointShadowSampler.h"

#include "lights/framework/PhotoPointLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

SoftPointShadowSampler::SoftPointShadowSampler(PhotoPointLight& light, TeskContext& rc, BRDFSampler& brdf,
                                               const Color& attenuation, const LightFrame* frame,
                                               IrradSample* irradiance)
    : light(light), brdf(brdf), attenuation(attenuation), frame(frame), irradiance(irradiance),
      origin(light.shadowOrigin(rc)), flags(light.affectFlags) {
  // pointDir is set only without areaSpeculars, the one case in which evalSample reads it. A
  // length near zero is left undivided.
  if (!light.areaSpeculars) {
    pointDir = light.getLightVector(rc);
    const float len = pointDir.length();
    if (len > 1e-12f) pointDir = pointDir / len;
  }
}

Color SoftPointShadowSampler::evalSample(TeskContext& rc, TeskContext& shadow, float u) {
  float v = 0;
  if (light.softShadows) v = getDMCValue(shadow, 1);
  else u = 0;
  const bool force = (flags & lightFlagForceShadows) != 0;

  float weight = 1;
  const Vector s = light.sampleShadowPoint(rc, origin, u, v, weight, frame);
  const Vector n = light.bumped_below_surface_check ? rc.getBumpedNormal() : rc.getUnbumpedNormal();
  const float len = s.length();
  // The length test also protects the division by len below.
  if (dotf(s, n) < 1e-6f || len < 1e-6f) return Color(0.0f);

  const Vector d = s / len;
  Color V(1.0f);
  if (light.shadowsOn() || force) {
    // The ray direction is the unnormalised s, so its parameter 1 is the chosen point and weight
    // is a fraction of s. The derivatives need a distance instead: length 4 with weight 0.5 gives
    // 2.
    setReflectDerivs(rc, shadow, d, 2, double(weight) * len);
    shadow.traceShadowRay(TraceRay(origin, s), 0, weight, &rc.rayresult);
    const Color& o = shadow.shadowOpacity;
    V = Color(std::max(0.0f, 1 - o.r), std::max(0.0f, 1 - o.g), std::max(0.0f, 1 - o.b));
  }
  const Color c = light.lightColorAt(rc);
  const Color k = light.shadowColorAt(rc);
  const int f = light.sampleFlags(rc, flags);
  // The BRDF sees either this sample's own direction or the fixed one to the centre; the shadow
  // ray follows the sample in both cases.
  const Vector b = light.areaSpeculars ? d : pointDir;
  const Color& a = attenuation;
  Color lit((c.r * V.r + k.r * std::max(0.0f, 1 - V.r)) * a.r, (c.g * V.g + k.g * std::max(0.0f, 1 - V.g)) * a.g,
            (c.b * V.b + k.b * std::max(0.0f, 1 - V.b)) * a.b);
  Color unshadowed = c * a;
  const Vector N = rc.getBumpedNormal();
  if (light.channels_raw.count() > 0 || irradiance) raw += lit * std::max(0.0f, dotf(b, N));

  const Color total = light.evalSampleThroughBRDF(brdf, rc, b, lit, unshadowed, 1e18f, f, diffuse, specular);
  if (irradiance) {
    const float q = dotf(b, N);
    // With b and N of unit length, q is the cosine between them and t the squared tangent, capped
    // at 10. For q = 0.5, t = 1 / 0.25 - 1 = 3, and g has length 0.866 * 1.732 = 1.5. For q = 0.1
    // the 99 is cut to 10, and q = 0 takes the cap without dividing.
    const float t = q != 0 ? std::clamp(1 / (q * q) - 1, 0.0f, 10.0f) : 10.0f;
    const Vector g = crossf(b, N) * -std::sqrt(t);
    gradient[0] += g * lit.r;
    gradient[1] += g * lit.g;
    gradient[2] += g * lit.b;
  }
  return total;
}

// The BRDF's light and the sums kept here must take the same factor, or the channels would no
// longer match the colour. The condition on raw repeats the one under which evalSample adds to it.
void SoftPointShadowSampler::scale(float x) {
  if (irradiance)
    for (Vector& g : gradient) g = g * x;
  brdf.multiplyLight(x);
  if (light.channels_raw.count() > 0 || irradiance) raw = raw * x;
  if (light.channels_diffuse.count() > 0) diffuse = diffuse * x;
  if (light.channels_specular.count() > 0) specular = specular * x;
}

}  // namespace TUtils
