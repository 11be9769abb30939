/*
 * Turns sampler numbers into directions around a glossy or diffuse lobe, traces a child ray along
 * each accepted one and gathers what comes back. A sample call draws a direction with its
 * probability, corrects or refuses it near the surface, aims the child, traces it and ends in
 * accumulate. The probability is stored on the child before tracing because the environment's
 * share is weighed by it. Drawing is const and separate from tracing, so a caller can ask for a
 * direction without disturbing the sums. The sums must be cleared and the frame pointers set
 * before a run.
 */
#include "shading/stdmtl/LobeSamplers.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/stdmtl/TheTeskLobe.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// HalfVectorReflectionSampler::lobeWeight recognises a mirror by values of 1e17 and more, so this
// constant must stay above that limit.
constexpr float mirrorLobeProbability = 1e18f;

// frame * (cos phi sin theta, sin phi sin theta, cos theta).
Vector lobePoint(const Vector& u, const Vector& v, const Vector& w, float cosTheta, float phi) {
  // Rounding can push the cosine slightly past 1, and without the clamp the root would be NaN. The
  // point has unit length only when the three axes are orthonormal, so callers with a stretched
  // frame normalise it.
  const float s = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
  return u * (std::cos(phi) * s) + v * (std::sin(phi) * s) + w * cosTheta;
}
Vector lobePoint(const Matrix& m, float cosTheta, float phi) { return lobePoint(m[0], m[1], m[2], cosTheta, phi); }

// Aims a reflection child along R: its differentials are the parent's
// reflected about the half vector of D and R.
void aimReflectionChild(const TeskContext& parent, TeskContext& child, const Vector& D, const Vector& R,
                        double maxDistance) {
  reflectDifferentials(parent, child, D, R);
  child.setRayDirection(R);
  child.rayMin = 0;
  child.rayMax = maxDistance;
}

Color accumulate(LobeSums& s, const TeskContext& child, const Color& T) {
  // The filter enters only the answer: a traced 0.8 with filter 0.5 adds 0.8 to the sum and
  // answers 0.4. The caller that reads the sums gets unfiltered colour.
  s.colorSum += T;
  s.alphaSum += child.mtlresult.alpha;
  return T * s.filter;
}

// Traces an aimed reflection child and fades it with distance when limited.
// What it sees of the environment counts against the light samples that the
// highlights took (by the child's sample probability).
// `weight` scales the traced colour (the lobe's value over the draw's density).
Color traceReflectionChild(LobeSums& s, TeskContext& child, int distanceLimit, float maxDistance, float falloff,
                           float weight = 1) {
  Color T = child.traceUnitDir(child.rayDir, child.rayMin, child.rayMax);
  // The fade changes the child's alpha in place, so it must run before accumulate reads that
  // alpha. The lobe weight then scales the colour alone.
  if (distanceLimit) T = fadeWithDistance(child, maxDistance, falloff, T, child.mtlresult.alpha);
  return accumulate(s, child, T * weight);
}

// The below-surface rule of the Blinn and Ward samplers without mirroring:
// bent into the band, or refused without one.
bool keepAboveSurface(Vector& R, const Vector& Ns, const Vector& Ng, float s, float e) {
  // With side -1 both cosines must be at least about 0.001: 0.002 passes and 0.0005 is refused.
  // Side 0, from a view exactly along the surface, refuses every direction.
  if (e == 0) return !(s * dotd(R, Ns) > -0.001 || s * dotf(R, Ng) > -0.001f);
  // The geometric normal comes last so that its band is the one sure to hold; the second bend may
  // move R against the shading normal again. R is not brought back to unit length here.
  R = bendIntoBand(R, Ns, s, e);
  R = bendIntoBand(R, Ng, s, e);
  return true;
}

// The third lobe coordinate of H, normalised unless H is tiny.
float lobeZ(const Vector& q) {
  const float len = q.length();
  return len >= 1e-6f ? q.z / len : q.z;
}

}  // namespace

void reflectDifferentials(const TeskContext& parent, TeskContext& child, const Vector& D, const Vector& R) {
  Vector h = R - D;
  const float len = h.length();
  if (len >= 1e-6f) h = h / len;
  // This mirrors the parent's differentials, and a mirror keeps lengths, so the child's footprint
  // starts as wide as the parent's. The spread of the lobe is not added.
  child.rayDirDx = parent.rayDirDx - h * (2 * dotf(parent.rayDirDx, h));
  child.rayDirDy = parent.rayDirDy - h * (2 * dotf(parent.rayDirDy, h));
}

Vector bendIntoBand(const Vector& R, const Vector& n, float s, float e) {
  float c = dotf(R, n);
  if (!(-e < s * c)) return R;
  // For side -1 the new cosine is e (1 + c) / (1 + e). With e = 0.1 and c = -0.45 the correction
  // becomes -0.5 and the bent cosine 0.05; c = -1 lands on 0 and c = e stays at e, so the map
  // joins the untouched directions without a step.
  c = c + e * s * (1 - (s * c + e) / (e + 1));
  return R - n * c;
}

Color fadeWithDistance(TeskContext& child, float maxDistance, float falloff, const Color& traced, Color& alpha) {
  if (!(child.hitFlags & (hitFlagSurface | hitFlagOther))) return traced;
  // L is the length of the fade zone. A maximum of 100 with falloff 0.2 gives 20, so hits up to 80
  // come back unchanged.
  const double L = double(falloff) * maxDistance;
  const double hit = child.rayresult.distance;
  if (!(hit > maxDistance - L)) return traced;
  if (child.rayFlags & rayFlagSeesEnvironment) {
    // This overwrites the child's material result, so the traced colour must be passed in as a
    // separate copy and not as a reference to that result.
    child.completeWithEnvironment();
  } else {
    child.mtlresult.color = child.mtlresult.transparency = Color(0.0f);
    child.mtlresult.alpha = child.mtlresult.alphaTransparency = Color(0.0f);
    if (child.channels) child.channels->reset(0);
  }
  if (!(L > 1e-6)) return traced;
  // The share falls from 1 at the start of the zone to 0 at the maximum distance: with a maximum
  // of 100 and L = 20, a hit at 95 keeps 0.25 of the traced colour and takes 0.75 from the
  // replacement. The test above keeps a tiny L out of the division.
  const float k = float((maxDistance - hit) / L);
  alpha = alpha * k;
  return traced * k + child.mtlresult.color * (1 - k);
}

// --- Diffuse ---

Color DiffuseReflectionSampler::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  if (subBRDF) {
    // The sub-BRDF aims the child itself and answers 0 when it has no direction; the sample then
    // ends below without tracing or adding to the sums.
    weight = subBRDF->setupContext(parent, child, u, 1);
  } else {
    const float phi = twoPi * child.getDMCParam(1);
    Vector R;
    const bool sphere = (parent.hitFlags & (hitFlagSurface | hitFlagOther)) == hitFlagOther;
    if (sphere) {
      // A point on no side (a volume) sees the whole sphere.
      const float cosTheta = 2 * (u - 0.5f);
      R = lobePoint(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), cosTheta, phi);
      child.sampleProbability = 0.5f;
    } else {
      // The root gives a cosine-weighted draw: u = 0.25 gives a cosine of 0.5 and a relative
      // probability of 1.
      const float cosTheta = std::sqrt(u);
      R = lobePoint(frameU, frameV, frameW, cosTheta, phi);
      child.sampleProbability = 2 * cosTheta;
    }
    weight = 0;
    // The draw is about the shading normal, so it can still fall below the geometric surface. Such
    // a direction is refused, with a small tolerance for grazing ones.
    if (sphere || dotf(R, geomNormal) > -0.001f) {
      aimReflectionChild(parent, child, viewDir, R, 1e18);
      weight = 1;
    }
  }
  if (weight == 0) return Color(0.0f);
  Color T = child.trace();
  if (subBRDF) T = T * child.colorMultiplier * color;
  return accumulate(*this, child, T);
}


// --- Phong reflection ---

bool PhongReflectionSampler::drawDirection(float u, float v, Vector& R, float& prob) const {
  const float n = exponent;
  const float cosTheta = std::pow(u, 1 / (n + 1));
  // This is (n + 1) cos^n written in u. With n = 3 and u = 0.0625 the cosine is 0.5 and the
  // probability 4 * 0.125 = 0.5.
  prob = (n + 1) * std::pow(u, n / (n + 1));
  R = normalize(lobePoint(frameU, frameV, frameW, cosTheta, twoPi * v));
  if (reflectBelow) {
    const float rg = dotf(R, normal2);
    if (rg < 0) {
      R = R - normal2 * (2 * rg);
      // The mirrored direction is off the drawn angle, so its probability is evaluated again. The
      // matrix first takes it back to the unstretched space, where the angle to the axis follows
      // the cosine power.
      const float q = dotf(normalize(*matrix * R), axis);
      prob = q < 1e-6f ? 0 : std::pow(std::min(1.0f, q), n) * (n + 1);
    }
  } else if (elevation != 0) {
    // Bending moves the direction but keeps the probability of the original draw.
    R = bendIntoBand(R, normal1, side, elevation);
    R = bendIntoBand(R, normal2, side, elevation);
  } else {
    // Turned half a turn about the lobe axis, where its twin lies above.
    if (dotf(R, normal1) < 0) R = axis * (2 * dotf(R, axis)) - R;
    if (dotf(R, normal2) < 0) R = axis * (2 * dotf(R, axis)) - R;
  }
  return true;
}

Color PhongReflectionSampler::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  Vector R;
  float prob = 0;
  drawDirection(u, child.getDMCParam(1), R, prob);
  child.sampleProbability = prob;
  aimReflectionChild(parent, child, parent.rayDir, R, distanceLimit ? double(maxDistance) : 1e18);
  weight = 1;
  return traceReflectionChild(*this, child, distanceLimit, maxDistance, falloff);
}


// --- Phong refraction ---

bool PhongRefractionSampler::drawDirection(float u, float v, float parentProbability, Vector& R, float& prob) const {
  const float n = exponent;
  const float cosTheta = std::pow(u, 1 / (n + 1));
  R = lobePoint(frameU, frameV, frameW, cosTheta, twoPi * v);
  if (dotf(R, surfaceNormal) > 0) return false;
  // With ownProbability zero the child inherits the parent's probability, so its lobe does not
  // change how the light found further on is weighed.
  prob = ownProbability != 0 ? (n + 1) * std::pow(u, n / (n + 1)) : parentProbability;
  return true;
}

Color PhongRefractionSampler::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  Vector R;
  float prob = 0;
  if (!drawDirection(u, child.getDMCParam(1), parent.sampleProbability, R, prob)) {
    weight = 0;
    return Color(0.0f);
  }
  child.rayDirDx = child.rayDirDy = Vector();
  child.sampleProbability = prob;
  child.setRayDirection(R);
  child.rayMin = 0;
  child.rayMax = 1e18;
  weight = 1;
  return accumulate(*this, child, child.trace());
}


// --- Blinn and Ward ---

bool HalfVectorReflectionSampler::belowSurfaceRules(
    Vector& R, float& prob,
    float mirroredProbability(const HalfVectorReflectionSampler&, const Vector& R, const Vector& D),
    const Vector& D) const {
  if (!reflectBelow) return keepAboveSurface(R, normal1, normal2, side, elevation);
  const float rg = dotf(R, normal2);
  // R must be mirrored before its probability is computed, since the callback evaluates the lobe
  // at the new direction. Each subclass passes a callback that casts back to its own type, so the
  // two must stay paired.
  if (rg < 0) {
    R = R - normal2 * (2 * rg);
    prob = mirroredProbability(*this, R, D);
  }
  return true;
}

Color HalfVectorReflectionSampler::sample(TeskContext& parent, TeskContext& child, float u, float& weight) {
  Vector R;
  float prob = 0;
  if (!drawDirection(u, child.getDMCParam(1), parent.rayDir, R, prob)) {
    weight = 0;
    return Color(0.0f);
  }
  child.sampleProbability = prob;
  aimReflectionChild(parent, child, parent.rayDir, R, distanceLimit ? double(maxDistance) : 1e18);
  weight = 1;
  // The lobe's correction goes into the traced colour and so reaches the sums, while the sampler's
  // own weight stays 1 to say that the sample counts.
  return traceReflectionChild(*this, child, distanceLimit, maxDistance, falloff, lobeWeight(R, parent.rayDir));
}

float HalfVectorReflectionSampler::lobeWeight(const Vector& R, const Vector& D) const {
  if (!reflectBelow && elevation != 0) return 1;
  const float value = lobeValue(R, D);
  if (!(value < 1e17f)) return 1;  // a mirror: one direction, weight 1
  float p = drawDensity(R, D);
  // With mirroring R is also where the draws of its twin below land.
  if (reflectBelow) p += drawDensity(R - normal2 * (2 * dotf(R, normal2)), D);
  return p > 0 ? value / p : 0.0f;
}

float blinnMirroredProbability(const Vector& R, const Vector& D, float n, const Matrix& worldToLobe) {
  const Vector H = R - D;
  const float z = lobeZ(worldToLobe * H);
  if (z < 1e-6f) return 0;
  const float k = -2 * dotf(normalize(H), D);
  if (k < 1e-6f) return 0;
  // Seen head on with z = 1, k is 2, so n = 3 gives 4 * 0.5 / 2 = 1. Half vectors below the lobe
  // or facing away from the view were answered with 0 above.
  return std::pow(std::min(1.0f, z), n) * (n + 1) * 0.5f / k;
}

bool BlinnReflectionSampler::drawDirection(float u, float v, const Vector& D, Vector& R, float& prob) const {
  const float n = exponent;
  const float cosTheta = std::pow(u, 1 / (n + 1));
  const Vector h = normalize(lobePoint(*frame, cosTheta, twoPi * v));
  // k is both the step that reflects D and twice the cosine between view and half vector. D = (0,
  // 0, -1) with h = (0.6, 0, 0.8) gives k = 1.6 and R = (0.96, 0, 0.28). It can be negative, so
  // the probability uses its size.
  const float k = -2 * dotf(h, D);
  prob = std::pow(cosTheta, n) * (n + 1) * 0.5f / std::fabs(k);
  R = D + h * k;
  return belowSurfaceRules(
      R, prob,
      [](const HalfVectorReflectionSampler& s, const Vector& R, const Vector& D) {
        return blinnMirroredProbability(R, D, static_cast<const BlinnReflectionSampler&>(s).exponent, *s.worldToLobe);
      },
      D);
}

float BlinnReflectionSampler::lobeValue(const Vector& R, const Vector& D) const {
  return blinnMirroredProbability(R, D, exponent, *worldToLobe);
}

// (n + 1) cos^n / (2 pi) per steradian of half vector, over the
// reflection's Jacobian 4 |h . v|, relative to the uniform hemisphere.
float BlinnReflectionSampler::drawDensity(const Vector& R, const Vector& D) const {
  const Vector H = R - D;
  const float z = std::fabs(lobeZ(*worldToLobe * H));
  const float len = H.length();
  const float k = len >= 1e-6f ? 2 * std::fabs(dotf(H, D)) / len : 0.0f;
  if (z < 1e-6f || k < 1e-6f) return 0;
  return std::pow(std::min(1.0f, z), exponent) * (exponent + 1) * 0.5f / k;
}


// --- Ward ---

float wardMirroredProbability(const Vector& R, const Vector& D, float c, const Vector& Ns, const Matrix& worldToLobe) {
  if (std::fabs(c) < 1e-6f) return mirrorLobeProbability;
  const float r = std::max(dotf(R, Ns), -dotf(D, Ns));
  if (r < 1e-6f) return 0;
  const float z = lobeZ(worldToLobe * (R - D));
  if (z < 0.001f) return 0;
  return std::exp(-(1 / (z * z) - 1) / c) / (2 * r * c);
}

bool WardReflectionSampler::drawDirection(float u, float v, const Vector& D, Vector& R, float& prob) const {
  const float t = std::max(0.0f, -std::log(1 - u));
  // The squared tangent of the half vector's angle is c * t, so 1 - u equals exp(-tan^2 / c),
  // which is why the probability below can use 1 - u directly. With c = 0.25 and u = 0.75, t is
  // 1.386 and the cosine about 0.86.
  const float cosTheta = std::sqrt(1 / (1 + c * t));
  Vector h = lobePoint(*frame, cosTheta, twoPi * v);
  const float len = h.length();
  if (len >= 1e-6f) h = h / len;
  R = D - h * (2 * dotf(h, D));
  const Vector& w = (*frame)[2];
  const float I = c * std::max(-dotf(D, w), dotf(R, w));
  prob = I >= 1e-6f ? (1 - u) / (2 * I) : mirrorLobeProbability;
  return belowSurfaceRules(
      R, prob,
      [](const HalfVectorReflectionSampler& s, const Vector& R, const Vector& D) {
        return wardMirroredProbability(R, D, static_cast<const WardReflectionSampler&>(s).c, s.normal1, *s.worldToLobe);
      },
      D);
}

float WardReflectionSampler::lobeValue(const Vector& R, const Vector& D) const {
  return wardMirroredProbability(R, D, c, normal1, *worldToLobe);
}

// The half vector's density exp(-tan^2 / c) / (pi c cos^3) per steradian,
// over the reflection's Jacobian 4 (h . v), relative to the uniform
// hemisphere.
float WardReflectionSampler::drawDensity(const Vector& R, const Vector& D) const {
  const Vector H = R - D;
  const float z = std::fabs(lobeZ(*worldToLobe * H));
  if (z < 0.001f || std::fabs(c) < 1e-6f) return 0;
  const float len = H.length();
  const float cosA = len >= 1e-6f ? std::fabs(dotf(H, D)) / len : 0.0f;
  if (cosA < 1e-6f) return 0;
  // The exponential is the same as in wardMirroredProbability but the divisor is not, so Ward
  // samples need lobeWeight even without mirroring. Their ratio is z^3 cosA / r: 0.9 for all three
  // gives 0.729.
  return std::exp(-(1 / (z * z) - 1) / c) / (2 * c * z * z * z * cosA);
}


// --- TheTesk ---

Vector TheTeskReflectionSampler::drawDirection(float u, float v, const Vector& D, float& prob) const {
  Vector R = sampleTheTeskDirection(u, v, glossiness, D, *frame, prob, *frameInverse);
  R = bendIntoBand(R, normal1, side, elevation);
  R = bendIntoBand(R, normal2, side, elevation);
  // A stretched frame gives directions of other lengths; rays are traced
  // along unit directions.
  const float len = R.length();
  return len > 1e-12f ? R / len : R;
}

// No draw is refused here, so the weight parameter is unnamed and stays as the caller passed it.
Color TheTeskReflectionSampler::sample(TeskContext& parent, TeskContext& child, float u, float&) {
  float prob = 0;
  const Vector R = drawDirection(u, child.getDMCParam(1), parent.rayDir, prob);
  child.sampleProbability = prob;
  reflectDifferentials(parent, child, parent.rayDir, R);
  return accumulate(*this, child, child.traceUnitDir(R, 0, 1e18));
}


}  // namespace TUtils
