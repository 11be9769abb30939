/*
 * Emits, samples and describes a spherical area light whose centre and radius may change during a
 * frame. frameBegin stores one sphere per motion sample, and sphereAt blends them for the
 * densities, the photons and the sampler. For direct light, illuminate passes a SphereSampler to
 * sampleDirect; its init must set up the cone before sampleSurface draws directions in it. getPdf
 * computes that cone's density on its own, so a change to the sampling has to be made in both
 * places.
 */
#include "lights/sphere/SphereLight.h"

#include "framework/base/MathConstants.h"
#include "lights/sphere/SphereLightMesh.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace TUtils {

namespace {

// Above this cosine the cone is too narrow for a BRDF's ray to find the
// sphere: its density counts as infinite.
constexpr double narrowConeCos = 0.9999989867;

}  // namespace

// visibleSphere only keeps a reference to the light here, so it can be given one whose
// construction has not ended.
SphereLight::SphereLight(TeskPluginDesc* desc) : PooledAreaLight(desc, areaNoDecay), visibleSphere(*this) {}

SphereLight::~SphereLight() {
  delete rtMesh;
  rtMesh = nullptr;
}

void SphereLight::declareParams(ParamBlock<SphereLight> p) {
  PhotoAreaLight::declareAreaLightParams(p, areaNoDecay);
  p.Float("radius", 1.0f).bind(&SphereLight::radius);
  p.Int("sphere_segments", 20).bind(&SphereLight::sphereSegments);
}

void SphereLight::frameBegin(TeskRenderer* r) {
  // The motion samples first: the base's units conversion asks for the area.
  PhotoAreaLight::frameBegin(r);
  const int m = motionSamples;
  motionSpheres.setCount(0);
  // With a single sample the table stays empty, which sphereAt takes as the sign to use position
  // and radius as they are.
  if (m > 1) {
    motionSpheres.setCount(m, true);
    TeskPluginParameter* rp = getParameter("radius");
    for (int k = 0; k < m; k++) {
      motionSpheres[k].centre = positions[k].toVector();
      // The radius is read at the sample's own time, so an animated radius changes within the
      // frame; without the parameter it is 1, the declared default.
      motionSpheres[k].radius = rp ? rp->getFloat(0, sampleTime(k)) : 1.0f;
    }
  }
}

MotionSphere SphereLight::sphereAt(double tau) const {
  if (motionSpheres.count() < 2) return MotionSphere{position, radius};
  int i;
  float f;
  motionSampleWeights(motionSpheres.count(), tau, i, f);
  const MotionSphere& a = motionSpheres[i];
  const MotionSphere& b = motionSpheres[i + 1];
  // Centre and radius are blended linearly: radii 1 and 3 with f = 0.25 give 1.5.
  return MotionSphere{a.centre * (1 - f) + b.centre * f, a.radius * (1 - f) + b.radius * f};
}

float SphereLight::getPowerDivisor(bool atTime, double time) {
  float r = radius;
  if (atTime) {
    TeskPluginParameter* rp = getParameter("radius");
    r = rp ? rp->getFloat(0, time) : 1.0f;
  }
  // The area 4 pi r^2 times pi, the integral of the cosine over the hemisphere: what an evenly
  // emitting surface of radiance 1 sends out in total. Radius 1 gives about 39.5.
  return 4 * pi * pi * r * r;
}

// The density of the cone sampling with the factor 1 / (2 pi) left out, as in sampleSurface.
// Radius 3 seen from distance 5 gives q2 = 0.36, l = 0.36 / 1.8 = 0.2 and a density of 5. From
// inside the sphere l is 1, a whole hemisphere. The direction is not looked at, so a caller must
// know that it meets the sphere.
float SphereLight::getPdf(double time, const Vector& point, const Vector&, TeskContext&) {
  const MotionSphere s = sphereAt(time);
  const Vector w = s.centre - point;
  const double d2 = double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z;
  const double q2 = d2 > 0 ? double(s.radius) * s.radius / d2 : 1.0;
  // 1 - sqrt(1 - q^2), without the cancellation of a small cone.
  const double l = q2 >= 1 ? 1.0 : q2 / (1 + std::sqrt(1 - q2));
  return l > 1e-6 ? float(1 / l) : 1e18f;
}

Color SphereLight::getEmission(TeskContext& rc, Color& transparency) {
  transparency = Color(0.0f);
  return lightColorAt(rc);
}

void SphereLight::getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  const MotionSphere s = sphereAt(rc.rayTime);
  positionPdf = 1 / (4 * pi * s.radius * s.radius);
  const Vector n = normalize(rc.rayresult.hitPoint.toVector() - s.centre);
  // The cosine-weighted density cos / pi, again without the factor 1 / (2 pi), which leaves 2 cos.
  directionPdf = 2 * std::fabs(dotf(normalize(rc.rayDir), n));
}

// Here the emitting point is the ray's origin, not its hit point, and dir must already have unit
// length because it is not normalised.
void SphereLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  const MotionSphere s = sphereAt(rc.rayTime);
  const Vector n = normalize(rc.rayOrigin.toVector() - s.centre);
  directionPdf = 2 * std::fabs(dotf(dir, n));
}

Color SphereLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  SphereSampler sampler;
  sampler.finite = 1;
  return sampleDirect(rc, brdf, irradiance, sampler);
}

void SphereLight::emitPhoton(TeskPhotonContext& pc, int, float energy) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  const double time = photonTime(pc);
  pc.rayTime = time;
  const MotionSphere s = sphereAt(time);
  // Bands of equal height on a sphere have equal area, so an even z gives even points. A random
  // number of 0.25 gives z = 0.5 and rho = 0.866.
  const float z = 1 - 2 * pc.getPhotonRandom();
  const float rho = std::sqrt(std::max(0.0f, 1 - z * z));
  const float phi = twoPi * pc.getPhotonRandom();
  const Vector n(rho * std::cos(phi), rho * std::sin(phi), z);
  const LightFrame frame = LightFrame::around(n);
  const float x3 = pc.getPhotonRandom(), x4 = pc.getPhotonRandom();
  // The square root makes directions as likely as their cosine: x3 = 0.25 gives cosTheta = 0.5.
  const float cosTheta = std::sqrt(x3), sinTheta = std::sqrt(std::max(0.0f, 1 - x3));
  const float phi2 = twoPi * x4;
  const Vector d = frame.u * (sinTheta * std::cos(phi2)) + frame.v * (sinTheta * std::sin(phi2)) + n * cosTheta;
  const Vector origin = s.centre + n * s.radius;
  pc.setRay(0, 0, TraceRay(origin, d), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  // The time is not among setRay's arguments, so it is written again after the call, before the
  // colour is asked for.
  pc.rayTime = time;
  // The power grows with the sphere's area: twice the radius gives four times the power.
  pc.power = lightColorAt(pc) * (2 * s.radius * s.radius * energy * m);
  setStamp(pc, 1);
  // These must stay equal to what getSamplePdfs reports for the same point and direction.
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1 / (4 * pi * s.radius * s.radius);
    pc.emissionDensity = 2 * cosTheta;
    pc.emitterNormal = n;
  }
}

RTLightData* SphereLight::getRTLightData() {
  if (!enabled) return nullptr;
  const int m = std::max(1, motionSamples);
  const int k = m <= 1 ? 1 : m - 1;
  const int tail = 4 * m + 15;
  // The 15 leading values and 4 per sphere end where the tail starts, and the tail takes k + 6
  // more. With m = 3, k is 2, the tail starts at 27 and the count is 35, so the last write below,
  // at tail + k + 5 = 34, just fits.
  const int count = k + 4 * m + 21;
  RTLightData* record = newRTLightData(6, count * int(sizeof(float)));
  float* f = static_cast<float*>(record->data);
  std::fill(f, f + count, 0.0f);
  const Color c = colors.count() >= 2 ? colors[0] : color;
  f[0] = 6;
  f[1] = float(tail);
  f[2] = c.r;
  f[3] = c.g;
  f[4] = c.b;
  f[5] = shadowBias;
  f[6] = radius;
  f[7] = float(invisible);
  f[8] = float(m);
  f[9] = 15;
  f[10] = float(affectDiffuse);
  f[11] = float(affectSpecular);
  f[12] = float(affectReflections);
  f[13] = diffuse_contribution;
  f[14] = specular_contribution;
  for (int i = 0; i < m; i++) {
    // If the table holds fewer than m spheres, the present position and radius are repeated
    // instead of reading past its end.
    const MotionSphere s = m <= 1 || motionSpheres.count() < m ? MotionSphere{position, radius} : motionSpheres[i];
    f[15 + 4 * i] = s.centre.x;
    f[16 + 4 * i] = s.centre.y;
    f[17 + 4 * i] = s.centre.z;
    f[18 + 4 * i] = s.radius;
  }
  f[tail] = float(m);
  f[tail + k + 1] = -1;
  f[tail + k + 5] = -1;
  return record;
}

void SphereLight::freeRTLightData(RTLightData* record) { deleteRTLightData(record); }

// SphereSampler --------------------------------------------------------------

float SphereSampler::init(TeskContext& rc, float& mult, BRDFSampler*) {
  auto& L = *static_cast<SphereLight*>(light);
  const MotionSphere s = L.sphereAt(rc.rayTime);
  centre = s.centre;
  radius = s.radius;
  Color t;
  emitted = L.getEmission(rc, t);
  const TracePoint& p = rc.rayresult.hitPoint;
  const double wx = double(centre.x) - p.x, wy = double(centre.y) - p.y, wz = double(centre.z) - p.z;
  const double m2 = wx * wx + wy * wy + wz * wz;
  const double r2 = double(radius) * radius;
  // Radius 3 at distance 5 gives 0.8. Inside the sphere the clamp gives 0, so the cone becomes the
  // hemisphere around the axis.
  cosThetaMax = m2 > 0 ? std::sqrt(std::max(0.0, m2 - r2) / m2) : 0.0;
  const double d = std::sqrt(m2);
  distance = float(d);
  // At the centre itself there is no direction to normalise, so a fixed axis stands in.
  axis = d > 0 ? Vector(float(wx / d), float(wy / d), float(wz / d)) : Vector(0, 0, 1);
  const LightFrame frame = LightFrame::around(axis);
  u1 = frame.u;
  u2 = frame.v;
  if (L.noDecay) return 1;
  // The cone's solid angle 2 pi (1 - cosThetaMax) over pi; a cosine of 0.8 gives 0.4.
  const float w = float(2 * (1 - cosThetaMax));
  mult = w;
  return w;
}

bool SphereSampler::sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) {
  // An even cosine gives directions even in solid angle: u = 0 is the cone's rim, u = 1 its axis.
  const double cosT = cosThetaMax + (1 - cosThetaMax) * double(u);
  const double sinT = std::sqrt(std::max(0.0, 1 - cosT * cosT));
  const double phi = 2 * 3.14159265358979323846 * double(v);
  const Vector dir = u1 * float(sinT * std::cos(phi)) + u2 * float(sinT * std::sin(phi)) + axis * float(cosT);
  out.cosReceiver = dotf(receiverNormal(rc), dir);
  const float check = light->bumped_below_surface_check ? dotf(rc.getBumpedNormal(), dir) : out.cosReceiver;
  // Directions at or below the receiver's horizon are refused; out is then only partly filled and
  // must not be used.
  if (check < 1e-6f) return false;

  // Where the direction meets the sphere, from the shading point (moved by
  // the shadow bias); without a hit, at the centre's distance.
  const double qx = point.x - centre.x, qy = point.y - centre.y, qz = point.z - centre.z;
  const double g = qx * qx + qy * qy + qz * qz - double(radius) * radius;
  const double dd = dotf(dir, dir);
  double t = distance;
  // A negative g means the point is inside the sphere, where the centre's distance is kept.
  // Outside, the nearer root is taken: from distance 5 along the axis to radius 3, g = 16, b = -5
  // and disc = 9, so t = 2.
  if (g >= 0) {
    const double b = dir.x * qx + dir.y * qy + dir.z * qz;
    const double disc = b * b - g * dd;
    if (disc >= 1e-6) t = (-b - std::sqrt(disc)) / dd;
  }
  out.toSample = dir * float(t);
  out.dir = dir;
  out.color = emitted;
  out.density = cosThetaMax < narrowConeCos ? float(1 / (1 - cosThetaMax)) : 1e18f;
  out.point = Vector(float(point.x + out.toSample.x), float(point.y + out.toSample.y),
                     float(point.z + out.toSample.z));
  out.normal = (out.point - centre) / radius;
  return true;
}

}  // namespace TUtils
