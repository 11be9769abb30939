/*
 * Shades a surface with the measured BRDF held by the sampling tables. buildFrame must run first,
 * since toLocal depends on the inverse frame it leaves behind. Direct light goes through eval,
 * while glossy reflection goes through a child context that getNewContext creates and setupContext
 * aims and weights. Both paths take directions into the local frame and get the BRDF from
 * measured.
 */
#include "shading/materials/brdfsampled/SampledBSDF.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/BSDFSideRule.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Below this squared length the cross product with the up axis gives no direction.
constexpr double degenerateSquared = 1e-6;
// Sampled densities below this carry no weight.
constexpr float minDensity = 1e-6f;
constexpr double rayEnd = double(1e18f);

// The products are formed in double, so that the difference keeps its precision when the vectors
// are nearly parallel, the case buildFrame tests for.
Vector crossd(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

double squared(const Vector& v) { return dotd(v, v); }

// The order of the arguments matters: std::max(0.0f, x) yields 0 when x is not a number.
Color nonNegative(const Color& c) { return Color(std::max(0.0f, c.r), std::max(0.0f, c.g), std::max(0.0f, c.b)); }

// A weight component over its filter's (0 where the filter lets nothing through).
float unfiltered(float w, float filter) { return filter > 1e-6f ? w / filter : 0.0f; }

}  // namespace

Color SampledBSDF::getDiffuseColor(Color& lightMult) {
  passGlossyTransmission(sampleCount, transparency, lightMult);
  return Color(0.0f);
}

Color SampledBSDF::getLightMult(Color& lightMult) {
  const Color result = reflection;
  passGlossyTransmission(sampleCount, transparency, lightMult);
  return result;
}

void SampledBSDF::buildFrame(const TeskContext& rc) {
  Vector up(0, 0, 1);
  if (rc.rayresult.shadeInstance)
    if (auto* object =
            static_cast<ObjectShadeInstance*>(rc.rayresult.shadeInstance->getInterface(EXT_OBJECT_SHADE_INSTANCE)))
      up = object->objectToWorldVector(rc, up);
  const Vector& N = normal;
  Vector T = crossd(N, up);
  // For unit vectors this means N lies within about 0.001 radians of the up axis or its opposite.
  // A fixed skew direction then replaces up, with a second one in case N is parallel to the first.
  if (squared(T) < degenerateSquared) {
    T = crossd(N, Vector(0.643782f, 0.98432f, 0.324632f));
    if (squared(T) < 1e-12) T = crossd(N, Vector(0.432902f, 0.43223f, 0.908953f));
    frameU = normalize(T);
    frameV = normalize(crossf(N, frameU));
  } else {
    frameU = normalize(T);
    const Vector v = crossf(frameU, N);
    frameV = v.length() < 1e-6f ? v : normalize(v);
  }
  frameN = N;
  // The inverse comes from cross products over the determinant, so it holds for either handedness.
  // The fallback branch above builds V as N x U (determinant 1), the usual one as U x N
  // (determinant -1).
  const Vector vn = crossd(frameV, frameN), nu = crossd(frameN, frameU), uv = crossd(frameU, frameV);
  const float det = float(dotd(frameU, vn));
  inverseRows[0] = vn / det;
  inverseRows[1] = nu / det;
  inverseRows[2] = uv / det;
}

Vector SampledBSDF::toLocal(const Vector& d) const {
  return Vector(dotf(inverseRows[0], d), dotf(inverseRows[1], d), dotf(inverseRows[2], d));
}

// The value read at the rebuilt pair is already divided by that pair's Jacobian factor.
// Multiplying by the factor of the actual pair brings it back to the BRDF's scale. Directions at
// or below the horizon, and tables without a warp, give black.
Color SampledBSDF::measured(const Vector& view, const Vector& light) const {
  const HalfVectorWarp* warp = tables ? tables->getWarp() : nullptr;
  if (!warp || !(view.z > 0) || !(light.z > 0)) return Color(0.0f);
  WarpedCoords w;
  const float jacobian = warp->warp(view, light, w);
  const WarpedValue f = warp->value(w);
  if (!f.valid) return Color(0.0f);
  return f.value * jacobian;
}

Color SampledBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                        float probLight, int flags) {
  Color result;
  if (!disabled && (flags & evalFlagSpecular)) {
    const Vector V = normalize(-toLocal(rc.rayDir));
    const Vector local = normalize(toLocal(L));
    const Color val = nonNegative(measured(V, local));
    // The mean of the three channels stands for the BRDF in the weight. With s = 1 and probLight =
    // 2 the weight is 4 / (1 + 4) = 0.8.
    const double s = (double(val.r) + val.g + val.b) / 3;
    const double p2 = double(probLight) * probLight;
    // p^2 / (s^2 + p^2), with a zero probability weighing nothing.
    const float weight = p2 > 0 ? float(p2 / (s * s + p2)) : 0.0f;
    result = val * (weight * 0.5f) * reflection * lightColor;
  }
  // Runs even when the reflection is disabled or not asked for; the result is then black.
  passGlossyTransmission(sampleCount, transparency, lightColor, origLightColor);
  return result;
}

// Children from getNewContext carry the glossy ray kind, so a hit they make on this kind of BSDF
// asks for no further samples.
int SampledBSDF::getSubdivs(const TeskContext& rc) {
  if (rc.rayType == rayKindGlossyMap || (rc.rayFlags & rayFlagCaustics)) return 0;
  return sampleCount;
}

TeskContext* SampledBSDF::getNewContext(TeskContext& rc, int&, int pass) {
  if (pass == 2 || disabled || sampleCount == 0) return nullptr;
  // The reflection direction is only a starting value: setupContext replaces it for a sample it
  // accepts.
  TeskContext* child = rc.newSpawnContext(rayKindGlossyMap, reflection, glossyChildFlags(rc, 0), reflectDir);
  if (!child) return nullptr;
  child->rayDirDx = Vector(0, 0, 0);
  child->rayDirDy = Vector(0, 0, 0);
  child->rayMin = 0;
  child->rayMax = rayEnd;
  child->rayOrigin = rc.rayresult.hitPoint;
  return child;
}

// Chooses the child's direction and weight; 0 rejects the sample, 1 accepts it. Here uz is the u
// coordinate for the tables, or the cosine to the normal without them.
float SampledBSDF::setupContext(const TeskContext& parent, TeskContext& child, float uz, int) {
  const Vector V = normalize(-toLocal(parent.rayDir));
  Vector L;
  float q = 1, factor = 1;
  if (importanceSampling && tables) {
    const float d2 = child.getDMCParam(2);
    const float d1 = child.getDMCParam(1);
    tables->sample(V, d2, uz, d1, L, q);
    // A tiny density would blow up the quotient, so such a sample gets zero weight. Otherwise q =
    // 4 gives a factor of 0.25.
    factor = q < minDensity ? 0 : 1 / q;
  } else {
    const float d1 = child.getDMCParam(1);
    const float r = std::sqrt(std::max(0.0f, 1 - uz * uz));
    // Taking z = uz uniformly spreads directions evenly over the hemisphere, with density 1 / 2pi.
    // In the tables' units, density times 2pi, that is 1, so q and factor keep their initial
    // values. For uz = 0.6, r is 0.8.
    L = Vector(r * std::cos(twoPi * d1), r * std::sin(twoPi * d1), uz);
  }
  const Vector D = toWorld(L);
  child.sampleProbability = q;
  Color weight = measured(V, L) * reflection * factor;
  // Caps a sample whose density is far below the BRDF: a value of 0.2 at q = 0.01 would weigh 20
  // and becomes 1.
  if (importanceSampling) weight = Color::clamp(weight, 0, 1);
  // The child's spawn colour is the reflection colour (normalisation
  // included), which the core applies to what the child brings back: the
  // multiplier carries the rest of the weight, not the colour again.
  child.colorMultiplier = Color(unfiltered(weight.r, reflection.r), unfiltered(weight.g, reflection.g),
                                unfiltered(weight.b, reflection.b));
  // Tested against gnormal, not the frame's normal. The return comes before the child's direction
  // and derivatives are set, though its probability and multiplier are already written.
  if (dotd(D, gnormal) < 0) return 0;
  setReflectDerivs(parent, child, D, 0, rayEnd);
  child.setRayDirection(D);
  return 1;
}

BRDFSampler* SampledBSDF::getBRDF(BSDFSide side) {
  return bsdfAnswersSide(twoSided, backSide, side) ? this : nullptr;
}

}  // namespace TUtils
