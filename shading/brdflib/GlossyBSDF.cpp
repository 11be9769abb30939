#include "shading/brdflib/GlossyBSDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/CameraPath.h"
#include "shading/brdflib/GlossyShading.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/brdflib/PhongBSDF.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

Color GlossyBSDF::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor,
                       float probLight, int flags) {
  Color result;
  if (!noReflection && hilightParam >= 0 && (flags & evalFlagSpecular) && !(rc.rayFlags & rayFlagNoSpecular))
    result = filterColor * lightColor * glossyLightWeight(evalLobe(L, rc.rayDir), probLight);
  passGlossyTransmission(subdivs, transmissionColor, lightColor, origLightColor);
  return result;
}

void GlossyBSDF::traceForward(TeskContext& rc, int doDiffuse) {
  const bool atExit = traceOn && rc.rayDepth >= maxDepth;
  traceGlossy(rc, doDiffuse, traceOn, samplingParam);
  if (atExit) return;
  if (rc.channels) {
    rc.channels->writeChannelFloat(channelReflectGlossiness, samplingParam);
    rc.channels->writeChannelFloat(channelReflectHilightGlossiness, hilightParam);
  }
}

int GlossyBSDF::getSubdivs(const TeskContext& rc) { return subdivsFor(rc, samplingParam); }

Color GlossyBSDF::filterTracedColor(const TeskContext&, const Color& traced) { return fadeTraced(traced, samplingParam); }

Color GlossyBSDF::getAlphaContribution(const TeskContext& rc, const Color& c) {
  if (!passesChildAlpha(rc, alphaMode)) return BRDFSampler::getAlphaContribution(rc, c);
  return c;
}

TeskContext* GlossyBSDF::getNewContext(TeskContext& rc, int& outStreamId, int pass) {
  if (!mayMakeChild(rc, pass, traceOn)) return nullptr;
  TeskContext* child = rc.newSpawnContext(rayKindGlossy, filterColor, glossyChildFlags(rc, giFlagsMode), normal);
  elevationLimit = std::min(std::fabs(dotf(rc.rayDir, rc.rayresult.gnormal)), lightThreshold);
  if (!adoptChild(rc, child, outStreamId)) return nullptr;
  if (alphaMode == 2) child->rayFlags |= rc.rayFlags & rayFlagAllChannels;
  return child;
}

float GlossyBSDF::setupContext(const TeskContext& parent, TeskContext& child, float u, int) {
  const Vector& D = parent.rayDir;
  if (samplingParam < 0) {
    setupMirrorChild(parent, child);
    return 1;
  }
  float q = 1, prob = 0;
  const float v = child.getDMCParam(1);
  Vector R = sampleDirection(u, v, D, prob, q);
  child.sampleProbability = prob;
  if (reflectBelow) {
    const float rg = dotf(R, gnormal);
    if (rg < 0) {
      R = R - gnormal * (2 * rg);
      child.sampleProbability = lobeProbability(R, D);
    }
  } else if (lightThreshold != 0) {
    // Directions below the elevation limit are lifted towards it (first off
    // the shading, then off the geometric surface), softly near the limit.
    const float e = elevationLimit;
    const float r = dotf(R, normal);
    if (e > r) R = R - normal * (r - (1 - (e - r) / (1 + e)) * e);
    const float s = dotf(R, gnormal);
    if (e > s) R = R - gnormal * (s - (1 - (e - s) / (1 + e)) * e);
  } else if (dotf(R, gnormal) <= 0) {
    return 0;
  }
  setReflectDerivs(parent, child, R, 0, 1e18);
  child.setRayDirection(R);
  // The sample's weight (lobe over density) scales what the child brings
  // back; the reflection colour is the child's spawn colour, which the core
  // and the glossy map apply themselves, so it is not folded in again here.
  // The sample's weight (lobe over density) scales what the child brings
  // back; the reflection colour is the child's spawn colour, which the core
  // and the glossy map apply themselves, so it is not folded in again here.
  child.colorMultiplier = std::fabs(q - 1) > 1e-6f ? Color(q) : Color(1.0f);
  limitChildDistance(child);
  return 1;
}

void GlossyBSDF::setLobeFrame(const Vector& u, const Vector& v, const Vector& w) {
  frameU = u;
  frameV = v;
  frameW = w;
  if (Matrix(u, v, w).tryInverse(worldToLobe)) return;
  const LobeFrame iso(w);
  frameU = iso.u;
  frameV = iso.v;
  worldToLobe = Matrix(iso.u, iso.v, iso.w).transposed();
}

float GlossyBSDF::stretchFactor(const Vector& H) const {
  const float det = std::fabs(dotf(frameU, crossf(frameV, frameW)));
  const float lq = toLobe(H).length(), lh = H.length();
  if (!(det > 0) || !(lq > 0) || !(lh > 0)) return 1;
  const float k = lh / lq;
  return k * k * k / det;
}

namespace {

// Below this the half vector's cosines and the view's foreshortening give
// no density.
constexpr float tinyDensityTerm = 1e-6f;

}  // namespace

float GlossyBSDF::beckmannProbability(const Vector& hs, const Vector& h, const Vector& D, float cosT, float e,
                                      float c) const {
  const float vh = std::fabs(dotf(h, D));
  if (!(cosT > tinyDensityTerm) || !(vh > tinyDensityTerm) || !(c > 0)) return 0;
  return e / (2 * c * cosT * cosT * cosT * vh) * stretchFactor(hs);
}

float GlossyBSDF::beckmannProbability(const Vector& L, const Vector& D, float c) const {
  const Vector H = L - D;
  const float len = H.length();
  if (!(len > tinyDensityTerm)) return 0;
  const Vector q = toLobe(H);
  const float ql = q.length();
  if (!(ql > 0)) return 0;
  const float z = q.z / ql;
  if (!(z > tinyDensityTerm)) return 0;
  const float tan2 = 1 / (z * z) - 1;
  return beckmannProbability(H, H / len, D, z, std::exp(-tan2 / c), c);
}

// --- Blinn ---

float BlinnBSDF::glossinessToExponent(float g) { return PhongBSDF::glossinessToExponent(g); }

Vector BlinnBSDF::sampleDirection(float u, float v, const Vector& D, float& prob, float&) {
  const float n = samplingParam;
  const float cosT = std::pow(u, 1 / (1 + n));
  const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
  const float phi = twoPi * v;
  const Vector hs = frameU * (std::cos(phi) * sinT) + frameV * (std::sin(phi) * sinT) + frameW * cosT;
  const Vector h = normalize(hs);
  const float k = -2 * dotf(h, D);
  prob = std::pow(cosT, n) * (n + 1) * 0.5f / std::fabs(k) * stretchFactor(hs);
  return D + h * k;
}

float BlinnBSDF::lobeValue(const Vector& L, const Vector& D, float n) const {
  const Vector H = L - D;
  const Vector q = toLobe(H);
  const float len = q.length();
  const float c = len > 1e-12f ? q.z / len : q.z;
  if (c < 1e-6f) return 0;
  const float k = -2 * dotf(normalize(H), D);
  if (k < 1e-6f) return 0;
  return std::pow(std::min(c, 1.0f), n) * (n + 1) * 0.5f / k * stretchFactor(H);
}

float BlinnBSDF::evalLobe(const Vector& L, const Vector& D) {
  float value = lobeValue(L, D, hilightParam);
  const float cosL = dotf(L, normal);
  if (lightThreshold > 0 && lightThreshold > cosL) value *= std::max(0.0f, cosL) / lightThreshold;
  return value;
}

float BlinnBSDF::lobeProbability(const Vector& dir, const Vector& D) { return lobeValue(dir, D, samplingParam); }

// --- Ward ---

float WardBSDF::glossinessToExponent(float g) { return (1 - g) * (1 - g); }

namespace {

// The third lobe coordinate of H, normalised when H is not tiny.
float lobeZ(const Vector& q) {
  const float len = q.length();
  return len >= 1e-6f ? q.z / len : q.z;
}

}  // namespace

Vector WardBSDF::sampleDirection(float u, float v, const Vector& D, float& prob, float& weight) {
  const float c = samplingParam;
  const float e = 1 + c * std::max(0.0f, -std::log(1 - u));
  const float cosT = std::sqrt(1 / e);
  const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
  const float phi = twoPi * v;
  const Vector hs = frameU * (std::cos(phi) * sinT) + frameV * (std::sin(phi) * sinT) + frameW * cosT;
  const float len = hs.length();
  const Vector h = len >= 1e-6f ? hs / len : hs;
  const Vector R = D - h * (2 * dotf(h, D));
  const float m = std::max(-dotf(D, frameW), dotf(R, frameW));
  if (!(c * m >= 1e-6f)) {
    // A lobe too narrow to weigh: the mirror's probability and colour.
    prob = 1e18f;
    return R;
  }
  // The density of the directions drawn (exp(-tan^2 / c) is 1 - u), and
  // the lobe over it: the Ward lobe's own probability stands for neither.
  prob = beckmannProbability(hs, h, D, cosT, 1 - u, c);
  const float lobe = (1 - u) / (2 * m * c) * stretchFactor(hs);
  weight = prob > 0 ? lobe / prob : 0;
  return R;
}

float WardBSDF::evalLobe(const Vector& L, const Vector& D) {
  const float c = hilightParam;
  if (std::fabs(c) < 1e-6f) return 0;
  const float r = dotf(L, frameW);
  const float e = std::max(r, -dotf(D, frameW));
  if (e < 0.001f) return 0;
  const Vector H = L - D;
  const float z = lobeZ(toLobe(H));
  if (z < 0.001f) return 0;
  float value = std::exp(-(1 / (z * z) - 1) / c) / (2 * e * c) * stretchFactor(H);
  if (lightThreshold > 0 && r < lightThreshold) value *= std::max(0.0f, r) / lightThreshold;
  return value;
}

float WardBSDF::lobeProbability(const Vector& R, const Vector& D) {
  const float c = samplingParam;
  if (std::fabs(c) < 1e-6f) return 1e18f;
  return beckmannProbability(R, D, c);
}

}  // namespace TUtils
