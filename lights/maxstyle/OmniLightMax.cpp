/*
 * Shines from a single point in every direction. Shading is handed to the inherited
 * illuminatePoint, while the overrides here give the light vector, the attenuation and the shadow
 * target at the ray's time. Photons leave uniformly over the sphere, their power factor of 2 being
 * the reciprocal of the constant density 0.5. For the projector map the shading point is taken
 * into the light's frame, projected on a cube face, and its gradients are carried back to world
 * space. The real-time record is a flat array of floats built on request.
 */
#include "lights/maxstyle/OmniLightMax.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace TUtils {

namespace {

// The power divisor of a point light: the sphere's solid angle times pi.
constexpr float pointPowerDivisor = 39.47842f;

Vector toVector(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

Vector localPoint(const TraceTransform& inverse, const TracePoint& p) {
  return inverse.m * p.toVector() + inverse.offs.toVector();
}

}  // namespace

// The component of largest size picks the face: x wins a tie with y, and z must exceed both. The
// other two are divided by it. For q = (2, 1, 0) the face is +x, u = 0.5 + 0.5 * 0 / 2 = 0.5 and v
// = 0.5 + 0.5 * 1 / 2 = 0.75.
Vector omniCubeProjection(const Vector& q, Matrix& J) {
  const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z);
  int axis = ax >= ay ? 0 : 1;
  if (az > std::max(ax, ay)) axis = 2;
  const float m = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
  const bool positive = m >= 0;
  const float am = std::fabs(m);
  J = Matrix();
  // The negated test also stops a NaN before the divisions by am.
  if (!(am > 0)) return Vector(0.5f, 0.5f, 0);
  // The in-face coordinates (a, b) and their signs, per face.
  int ia, ib;
  float su = 1, sv = 1;
  if (axis == 0) {
    ia = 2, ib = 1;
    su = positive ? 1.0f : -1.0f;
  } else if (axis == 1) {
    ia = 0, ib = 2;
    sv = positive ? 1.0f : -1.0f;
  } else {
    ia = 0, ib = 1;
    su = positive ? -1.0f : 1.0f;
  }
  const float c[3] = {q.x, q.y, q.z};
  const float a = c[ia], b = c[ib];
  const float u = 0.5f + su * 0.5f * a / am, v = 0.5f + sv * 0.5f * b / am;
  // d|m|/dm is the sign of m.
  const float sm = positive ? 1.0f : -1.0f;
  float ru[3] = {0, 0, 0}, rv[3] = {0, 0, 0}, rw[3] = {0, 0, 0};
  ru[ia] = su * 0.5f / am;
  // Quotient rule on a / |m|. In the example above the matching slope of v along x is -0.5 * 1 / 4
  // = -0.125: moving out along the axis draws the point towards the face's centre.
  ru[axis] = -su * 0.5f * a * sm / (am * am);
  rv[ib] = sv * 0.5f / am;
  rv[axis] = -sv * 0.5f * b * sm / (am * am);
  // This row is the gradient of -|m|, although w itself is returned as 0.
  rw[axis] = positive ? -1.0f : 1.0f;
  J.setRow(0, Vector(ru[0], ru[1], ru[2]));
  J.setRow(1, Vector(rv[0], rv[1], rv[2]));
  J.setRow(2, Vector(rw[0], rw[1], rw[2]));
  return Vector(u, v, 0);
}

PluginInterface* OmniLightMax::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  return AttenLight::getInterface(id);
}

float OmniLightMax::getPowerDivisor(bool, double) { return pointPowerDivisor; }

Vector OmniLightMax::getLightVector(TeskContext& rc) { return toVector(positionAt(rc.rayTime), shadingPoint(rc)); }

Color OmniLightMax::getAttenuation(TeskContext& rc) { return attenuationColor(rc, getLightVector(rc).length(), 1); }

Vector OmniLightMax::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                                       const LightFrame*) {
  weight = 1;
  // Without soft shadows u and v go unused and the target is the light's exact position.
  if (!softShadows) return toVector(positionAt(rc.rayTime), origin);
  const TraceTransform T = transformAt(rc.rayTime);
  return toVector(shapePoint(T.m, T.offs, u, v), origin);
}

Color OmniLightMax::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  return illuminatePoint(rc, brdf, irradiance, nullptr);
}

void OmniLightMax::getProjectorTransform(TeskContext& rc, bool& valid, Transform& t) {
  valid = true;
  const TraceTransform inverse = inverseAt(rc.rayTime);
  Matrix J;
  const Vector uvw = omniCubeProjection(localPoint(inverse, shadingPoint(rc)), J);
  t = projectorToWorld(J, inverse.m, uvw);
}

void OmniLightMax::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const float xi1 = pc.getPhotonRandom(), xi2 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  const TracePoint P = positionAt(time);
  // A uniform z in [-1, 1] gives equal areas of the sphere equal chances; xi1 = 0.25 gives z =
  // 0.5. The max keeps rounding from putting a negative number under the root.
  const float z = 1 - 2 * xi1, r = std::sqrt(std::max(0.0f, 1 - z * z)), phi = twoPi * xi2;
  const Vector d(r * std::cos(phi), r * std::sin(phi), z);
  const TracePoint origin(float(P.x), float(P.y), float(P.z));
  pc.setRay(0, 0, TraceRay(origin, d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  pc.power = lightColorAt(pc) * (2 * share * m);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = 0.5f;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

RTLightData* OmniLightMax::getRTLightData() {
  if (!enabled) return nullptr;
  const int n = std::max(1, motionSamples);
  // Nine leading words, then three per position: two motion samples take 15 words, or 60 bytes.
  const int words = 9 + 3 * n;
  RTLightData* record = newRTLightData(2, words * int(sizeof(float)));
  float* w = static_cast<float*>(record->data);
  const int kind = 2;
  // The kind is stored as integer bits, not converted to a float, so it must be read back as an
  // int.
  std::memcpy(w, &kind, 4);
  const Color c = colors.count() >= 1 ? colors[0] : color;
  const float head[8] = {c.r, c.g, c.b, 1.0f, shadowBias, float(n), 1.0f, 1.0f};
  std::memcpy(w + 1, head, sizeof(head));
  for (int k = 0; k < n; k++) {
    // With fewer stored positions than samples every slot gets the static offset, so the record is
    // always filled and positions is not read past its end.
    const TracePoint p = n >= 2 && positions.count() >= n ? positions[k] : transform.offs;
    w[9 + 3 * k] = float(p.x);
    w[10 + 3 * k] = float(p.y);
    w[11 + 3 * k] = float(p.z);
  }
  return record;
}

}  // namespace TUtils
