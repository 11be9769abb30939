/*
 * Rotates world directions into the light's own frame and looks up a loaded intensity profile
 * there, both for shading and for photons. renderBegin fills the profile, and frameBegin then
 * turns the colour into a multiplier, which needs the profile's flux, so the two must run in that
 * order. Shading goes through getAttenuation to attenuationFor, where the culling floor and scale
 * apply. The cone queries share the beam record, which ensureBeamAnalysis fills on first use.
 * prepareQueries must follow frameBegin, which resets the floor and scale it sets.
 */
#include "lights/ies/IESLight.h"

#include "framework/base/MathConstants.h"
#include "framework/base/RegularFile.h"
#include "platform/core/AssetPath.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "shading/brdflib/ErrorReport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace TUtils {

namespace {

// The registration flags of the IES lights: no units, intensity or shadow
// radius parameters (the profile gives the brightness and the shape).
constexpr int iesPointFlags = PhotoLight::noPhotometricParams | PhotoPointLight::noShadowRadiusParams;

// Room beside a name for the folder checkAssetPath puts before it.
constexpr size_t assetFolderRoom = 4096;

// Points from b to a. The subtraction comes before the narrowing to float, so close points far
// from the origin keep their small offset.
Vector toVector(const TracePoint& a, const TracePoint& b) {
  return Vector(float(a.x - b.x), float(a.y - b.y), float(a.z - b.z));
}

// Unweighted, so (0.5, 1, 1.5) has the mean 1 and passes frameBegin's normalisation unscaled.
float meanOf(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// A vector shorter than 1e-6 comes back as it is, which avoids dividing by almost nothing; callers
// can therefore get a result that is not of unit length.
Vector normalizedIfLong(const Vector& v) {
  const float len = v.length();
  return len >= 1e-6f ? v / len : v;
}

}  // namespace

IESLight::IESLight(TeskPluginDesc* desc) : PhotoPointLight(desc, iesPointFlags) {}

IESLight::~IESLight() { profile.clear(); }

// The base gets the same flags here as in the constructor; change both together through
// iesPointFlags.
void IESLight::declareParams(ParamBlock<IESLight> p) {
  PhotoPointLight::declarePointLightParams(p, iesPointFlags);
  p.String("ies_file", "", "IES file with luminaire description").hint("fileAsset=(ies)").bind(&IESLight::ies_file);
  p.Color("filter_color", Color(1, 1, 1)).bind(&IESLight::filter_color);
  p.Bool("soft_shadows", false, "true to use the shape of the light as described in the IES profile")
      .bind(&IESLight::soft_shadows);
  p.Bool("area_speculars", true,
         "true to cause specular highlights produced by the light to match the light shape; false to always "
         "produce speculars as a point light")
      .bind(&IESLight::area_speculars);
  // A negative power acts like zero, since frameBegin rescales for power > 0 alone.
  p.Float("power", 0.0f,
          "Limuous power (in lm); if zero, the default lumious power from the IES profile is used.")
      .bind(&IESLight::power);
  p.Int("ies_light_shape", -1, "IES light shape; if -1 the default light shape from IES profile is used")
      .bind(&IESLight::ies_light_shape);
  p.Float("ies_light_width", 0.0f,
          "Light shape width (in metres); if ies_light_shape is -1 the default light width from IES profile is used")
      .bind(&IESLight::ies_light_width);
  p.Float("ies_light_length", 0.0f,
          "Light shape length (in metres); if ies_light_shape is -1 the default light length from IES profile is "
          "used")
      .bind(&IESLight::ies_light_length);
  p.Float("ies_light_height", 0.0f,
          "Light shape height (in metres); if ies_light_shape is -1 the default light height from IES profile is "
          "used")
      .bind(&IESLight::ies_light_height);
  p.Float("ies_light_diameter", 0.0f,
          "Light shape diameter (in metres); if ies_light_shape is -1 the default light diameter from IES profile is "
          "used")
      .bind(&IESLight::ies_light_diameter);
}

PluginInterface* IESLight::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(this);
  // This request can start the beam analysis, so the answer is meaningful only after renderBegin
  // has loaded the profile. A full cone of 1.4 radians is offered for culling; one of 2.8 or more
  // gets null.
  if (id == EXT_ACCEL_LIGHT) {
    ensureBeamAnalysis();
    return beam.coneAngle < maxCullingCone ? static_cast<AcceleratedSpotLightInterface*>(this) : nullptr;
  }
  return PhotoPointLight::getInterface(id);
}

void IESLight::renderBegin(TeskRenderer* r) {
  PhotoPointLight::renderBegin(r);
  if (paramList) paramList->cacheParams(0);
  profile.setShapeOverride(ies_light_shape, ies_light_width, ies_light_length, ies_light_height, ies_light_diameter);

  // The whole name is resolved: a name cut short could open another file.
  const char* name = ies_file.ptr() ? ies_file.ptr() : "";
  // A name of 600 characters gets a buffer of 4696, which holds the folder, the name and the
  // terminating zero.
  std::vector<char> path(std::strlen(name) + assetFolderRoom);
  copyString(path.data(), name, int(path.size()));
  ProgressCallback* progress = r ? r->getSequenceData().progress : nullptr;
  checkAssetPath(path.data(), int(path.size()), progress);
  // load returns null on success. Otherwise the report belongs to this method, which must release
  // it after logging.
  if (ErrorReport* report = profile.load(path.data())) {
    logErrorReport(progress, report, parameterLabel(*this, "ies_file").c_str());
    report->release();
  }
  // A failed load leaves the uniform profile: an analysis of an earlier
  // profile must not cull it either.
  beam.analysed.store(0, std::memory_order_release);
}

void IESLight::renderEnd(TeskRenderer* r) {
  PhotoPointLight::renderEnd(r);
  profile.clear();
}

// The base's set-up runs first because the code below scales the colours in place and reads the
// transform. Normalising after the base has set them keeps one frame's scaling out of the next.
void IESLight::frameBegin(TeskRenderer* r) {
  PhotoPointLight::frameBegin(r);
  softShadows = soft_shadows;
  areaSpeculars = area_speculars;

  metersScale = 1;
  double k = 1;
  if (r) {
    if (auto* u = static_cast<UnitsInfoRecord*>(r->getSequenceData().getInterface(EXT_SDATA_UNITSINFO))) {
      metersScale = float(u->metersScale);
      // With a photometric scale of 1 and 0.01 metres per unit, k is 1 / 0.0001 = 10000, which
      // makes up for squared distances measured in the smaller unit.
      k = u->photometricScale / (u->metersScale * u->metersScale);
    }
  }
  // The colour gives the hue only; the brightness comes from the profile,
  // `power` and the units. A black colour (no mean) gives a black light.
  const float flux = profile.getTotalFlux();
  // The shadow colour takes the factor found from the light colour's mean, so the proportion
  // between the two stays. For (2, 2, 2) and k = 1 the factor is 0.5, which gives (1, 1, 1) before
  // the filter.
  auto normalise = [&](Color& c, Color& shadow) {
    const float mean = meanOf(c);
    float m = mean > 0 ? float(k / mean) : 0.0f;
    // A power of 2000 on a 1000 lm profile doubles the factor. A profile without flux ignores
    // power, which avoids a division by zero.
    if (power > 0 && flux > 0) m *= power / flux;
    // An overflowing factor, as from a tiny mean, would spread infinities into the image; it gives
    // black instead.
    if (!std::isfinite(m)) m = 0;
    c = c * filter_color * m;
    shadow = shadow * filter_color * m;
  };
  normalise(color, shadowColor);
  // The lists run in step: shadowColors needs an entry for each entry of colors.
  for (int s = 0; s < colors.count(); s++) normalise(colors[s], shadowColors[s]);

  apex = transform.offs.toVector();
  // The light shines along its local -z. insideCone compares projections on this axis with a
  // cosine, so it must have unit length even under a scaling transform.
  axis = normalize(-transform.m.f[2]);
  // Undoes the last frame's prepareQueries; without this a frame that is not culled would still
  // lose the floor and be scaled up.
  intensityScale = 1;
  intensityFloor = 0;
}

Color IESLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) {
  return illuminatePoint(rc, brdf, irradiance, nullptr);
}

// Runs from the shading point to the light, opposite to the direction getAttenuation looks up in
// the profile.
Vector IESLight::getLightVector(TeskContext& rc) { return toVector(positionAt(rc.rayTime), shadingPoint(rc)); }

// Returns the vector from origin to a point on the light. The shape point comes in the light's
// frame, sized in scene units through metersScale, and is then rotated and moved to the light's
// place at the ray's time.
Vector IESLight::sampleShadowPoint(TeskContext& rc, const TracePoint& origin, float u, float v, float& weight,
                                   const LightFrame*) {
  weight = 1;
  const TraceTransform T = transformAt(rc.rayTime);
  TracePoint p = T.offs;
  if (softShadows) {
    const Vector s = T.m * profile.sampleShapePoint(u, v, metersScale);
    p = TracePoint(p.x + s.x, p.y + s.y, p.z + s.z);
  }
  return toVector(p, origin);
}

float IESLight::attenuationFor(const Vector& local, float d2, int mode) const {
  // With I = 10, a floor of 1, a scale of 1.1 and d2 = 4 the result is 9 / 4 x 1.1 = 2.475. fmax
  // also turns a NaN intensity into 0, and the check below catches what a vanishing d2 makes
  // infinite.
  const float I = profile.getIntensity(local, mode, false);
  // Below the culling floor the light gives nothing, never a negative amount.
  const float value = std::fmax(0.0f, I - intensityFloor) / d2 * intensityScale;
  return std::isfinite(value) ? value : 0.0f;
}

namespace {

// Smooth lookups for what is seen directly, bilinear behind a diffuse bounce.
int lookupModeFor(const TeskContext& rc) {
  // A glossy ray takes the bilinear lookup even at giDepth 0.
  return (rc.giDepth > 0 || (rc.rayFlags & rayFlagGlossy)) ? iesBilinear : iesSmooth;
}

}  // namespace

Color IESLight::getAttenuation(TeskContext& rc) {
  const Vector d = toVector(shadingPoint(rc), positionAt(rc.rayTime));
  const float d2 = dotf(d, d);
  // Written as a negation so that a NaN distance is black too, along with a point exactly at the
  // light.
  if (!(d2 > 0)) return Color(0.0f);
  // Normalising after the rotation removes any scale in the transform from the direction; d2 stays
  // the world distance.
  const Vector local = normalizedIfLong(inverseAt(rc.rayTime).m * d);
  return Color(attenuationFor(local, d2, lookupModeFor(rc)));
}

Color IESLightMax::getAttenuation(TeskContext& rc) {
  const Vector d = toVector(shadingPoint(rc), transform.offs);
  const float d2 = dotf(d, d);
  if (!(d2 > 0)) return Color(0.0f);
  // Here the unit vector is rotated and not normalised again, so this agrees with the base class
  // only for a transform that keeps lengths.
  const Vector local = itransform.m * normalizedIfLong(d);
  return Color(attenuationFor(local, d2, lookupModeFor(rc)));
}

// Double-checked locking: the first test costs finished queries no lock, and the lock lets one
// thread do the analysis while the others wait.
void IESLight::ensureBeamAnalysis() {
  if (beam.analysed.load(std::memory_order_acquire)) return;
  CriticalSectionGuard guard(beam.lock);
  // A thread that waited for the lock finds the work done here and leaves. The lock already orders
  // the memory, so a relaxed load is enough.
  if (beam.analysed.load(std::memory_order_relaxed)) return;
  float ratio = 1, floor = 0;
  beam.coneAngle = profile.analyseBeam(beamFraction, ratio, floor);
  beam.runs++;
  beam.cosHalfAngle = std::cos(beam.coneAngle / 2);
  beam.ratio = ratio;
  beam.floor = floor;
  // Must stay the last write: a thread that sees 1 through the acquire load above reads the other
  // fields without the lock.
  beam.analysed.store(1, std::memory_order_release);
}

int IESLight::insideCone(const TracePoint& p) {
  ensureBeamAnalysis();
  // The whole sphere (a profile without a beam) holds every point.
  if (beam.coneAngle >= twoPi) return 1;
  const double dx = p.x - apex.x, dy = p.y - apex.y, dz = p.z - apex.z;
  const double len = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Compares the projection on the axis with length x cosine, which needs no division. For a half
  // angle of 60 degrees a point 2 straight ahead gives 2 x 0.5 = 1 < 2, so it is inside. The
  // strict comparison leaves the apex itself outside.
  return len * beam.cosHalfAngle < dx * axis.x + dy * axis.y + dz * axis.z ? 1 : 0;
}

float IESLight::isInBeam(const TracePoint& p) { return float(insideCone(p)); }

// Changes what attenuationFor returns and what getRTLightData records; emitPhoton reads the
// profile without the floor and scale.
void IESLight::prepareQueries(int) {
  ensureBeamAnalysis();
  intensityScale = beam.ratio;
  intensityFloor = beam.floor;
}

void IESLight::getCone(Vector& apexOut, Vector& axisOut, float& angle) {
  ensureBeamAnalysis();
  apexOut = apex;
  axisOut = axis;
  // The full opening, not the half angle insideCone uses; a profile without a beam gives the whole
  // sphere.
  angle = beam.coneAngle;
}

void IESLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  const float m = (pc.rayFlags & rayFlagDiffusePhoton) ? diffuseMult : causticMult;
  // All four numbers are drawn even with hard shadows, where r3 and r4 go unused, so the switch
  // does not shift the random sequence.
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const float r3 = pc.getPhotonRandom(), r4 = pc.getPhotonRandom();
  const double time = photonTime(pc);
  const TraceTransform T = transformAt(time), Ti = inverseAt(time);
  TracePoint origin = T.offs;
  if (softShadows) {
    const Vector s = T.m * profile.sampleShapePoint(r3, r4, metersScale);
    origin = TracePoint(origin.x + s.x, origin.y + s.y, origin.z + s.z);
  }
  // Equal steps in z cover equal areas of the sphere, so a uniform r1 gives uniform directions: r1
  // = 0.5 gives z = 0 and a ring of radius 1. The max guards the root against rounding below zero.
  const float z = 1 - 2 * r1, ring = std::sqrt(std::max(0.0f, 1 - z * z)), phi = twoPi * r2;
  const Vector dir(std::cos(phi) * ring, std::sin(phi) * ring, z);
  pc.setRay(0, 0, TraceRay(origin, dir), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  const float I = profile.getIntensity(normalizedIfLong(Ti.m * dir), iesSmooth, false);
  // The 2 is the reciprocal of the direction density 0.5 that getEmissionPdfs reports.
  pc.power = lightColorAt(pc) * (I * 2 * share * m);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = 1;
    pc.emissionDensity = 0.5f;
    pc.emitterNormal = Vector(0, 0, 0);
  }
}

}  // namespace TUtils
