// The standard material's glossy layers: the reflection lobe sampler of each
// family filled for the side, the reflection and refraction integrators that
// the core's adaptive sampler runs (directly or for an interpolation map's
// estimate), and dispersive refraction with a wavelength per sample.
#include "shading/stdmtl/DRR_BRDF.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/brdflib/Spectral.h"
#include "shading/stdmtl/SurfaceOptics.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace TUtils {

namespace {

// Zero stays zero, so a direction exactly along the surface gets side 0. The setups below take the
// elevation from the same cosine, so it is 0 as well in that case.
float signOf(double x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }

// With the limit off, the distance becomes 1e18 and the falloff 0 whatever the material holds, so
// code that reads them without testing the switch still gets an unlimited ray.
void fillDistanceBlock(int on, float distance, float falloff, int& limit, float& maxDistance, float& fall) {
  limit = on;
  maxDistance = on ? distance : 1e18f;
  fall = on ? falloff : 0;
}

// The estimate into an interpolation map's record: the colour packed, no
// direction, no distance limit.
void fillRecord(IrradianceSampleRecord* record, const Color& c) {
  if (!record) return;
  packSharedExponent(c, record->rgbe);
  record->values[0] = record->values[1] = record->values[2] = 0;
  record->distance = 1e18f;
}

// How many samples a glossy integration takes from rc: none for
// pass-through rays, and none for rays traced for an interpolation map that
// asked for no estimate (a dispersive ray, which carries its wavelength
// through the material, keeps its samples).
int integrationSamples(const TeskContext& rc, int subdivs, const IrradianceSampleRecord* record) {
  if (rc.rayFlags & rayFlagPassThrough) return 0;
  if (rc.rayType == rayKindGlossyMap && !record && rc.wavelength == 0) return 0;
  return glossySampleCount(subdivs);
}

}  // namespace

int glossySampleCount(int subdivs) {
  if (subdivs <= 0) return 0;
  // The square is taken in 64 bits because 50000 subdivisions already give 2.5e9, more than an int
  // holds. The clamp to glossyMaxSamples comes before the cast back. 8 subdivisions ask for 64
  // samples.
  const long long n = (long long)subdivs * subdivs;
  return int(std::min<long long>(n, glossyMaxSamples));
}

// --- The reflection lobe samplers of the four families ---

template <>
void DRR_BRDF<PhongReflectionSampler>::setupReflectionSampler() {
  PhongReflectionSampler& s = reflectionSampler;
  s.exponent = reflectExponent;
  // The frame about the mirror direction goes through the anisotropy stretch.
  const LobeFrame f(reflectDir);
  // Only u and v are stretched while w stays the mirror direction, so points built from this frame
  // need not have unit length. PhongReflectionSampler::drawDirection normalises them for that
  // reason.
  s.frameU = anisoToWorld * f.u;
  s.frameV = anisoToWorld * f.v;
  s.frameW = reflectDir;
  // The sampler keeps a pointer to the matrix, not a copy, so this object must outlive the
  // sampler's use and the matrix must not change during a run.
  s.matrix = &anisoFromWorld;
  s.normal1 = normal;
  s.normal2 = geomNormal;
  s.axis = reflectDir;
  const double c = dotd(reflectDir, geomNormal);
  // The side is -1 when the mirror direction lies on the normal's side. setupHalfVectorSampler
  // measures the incoming ray instead, which points the other way, and so needs no minus for the
  // same convention.
  s.side = -signOf(c);
  // Capping the band at the mirror direction's own cosine keeps that direction unbent against the
  // geometric normal. With a cosine of 0.05 and a soften value of 0.1 the band is 0.05 wide, and
  // the mirror direction sits exactly on its upper edge.
  s.elevation = std::min(float(std::fabs(c)), hilightSoften);
  s.reflectBelow = fixDarkEdges;
  s.color = s.filter = reflect;
  s.clearSums();
  fillDistanceBlock(dimDistanceOn, dimDistance, dimFalloff, s.distanceLimit, s.maxDistance, s.falloff);
}

// The part of the setup that Blinn and Ward share; the callers add only their exponent or c. The
// sampler gets pointers to this object's lobe matrices, so they must stay in place until the run
// ends.
void DRR_BRDFSampler::setupHalfVectorSampler(HalfVectorReflectionSampler& s) const {
  s.frame = &lobeFrame;
  s.worldToLobe = &lobeFrameInverse;
  s.normal1 = normal;
  s.normal2 = geomNormal;
  const double c = dotd(context->rayDir, geomNormal);
  s.side = signOf(c);
  s.elevation = std::min(float(std::fabs(c)), hilightSoften);
  s.reflectBelow = fixDarkEdges;
  s.color = s.filter = reflect;
  s.clearSums();
  fillDistanceBlock(dimDistanceOn, dimDistance, dimFalloff, s.distanceLimit, s.maxDistance, s.falloff);
}

template <>
void DRR_BRDF<BlinnReflectionSampler>::setupReflectionSampler() {
  reflectionSampler.exponent = reflectExponent;
  setupHalfVectorSampler(reflectionSampler);
}

template <>
void DRR_BRDF<WardReflectionSampler>::setupReflectionSampler() {
  reflectionSampler.c = reflectExponent;
  setupHalfVectorSampler(reflectionSampler);
}

template <>
void DRR_BRDF<TheTeskReflectionSampler>::setupReflectionSampler() {
  // This family has no distance limit and no mirroring switch to fill: its sampler bends
  // directions and traces them without a limit.
  TheTeskReflectionSampler& s = reflectionSampler;
  s.glossiness = reflectExponent;
  s.frame = &lobeFrame;
  s.frameInverse = &lobeFrameInverse;
  s.normal1 = normal;
  s.normal2 = geomNormal;
  const double c = dotd(context->rayDir, geomNormal);
  s.side = signOf(c);
  // The TheTesk lobe bends in a band of its own width.
  s.elevation = std::min(float(std::fabs(c)), 0.1f);
  s.color = s.filter = reflect;
  s.clearSums();
}

// Gives the core one direction without tracing it or touching the sums. When the draw is refused,
// weight is not written, so the caller must test the answer before reading it.
template <class S>
bool DRR_BRDF<S>::drawReflection(float u, float v, const Vector& D, Vector& R, float& prob, float& weight) {
  if (!reflectionSampler.drawDirection(u, v, D, R, prob)) return false;
  weight = reflectionSampler.lobeWeight(R, D);
  return true;
}

template <>
bool DRR_BRDF<PhongReflectionSampler>::drawReflection(float u, float v, const Vector&, Vector& R, float& prob,
                                                      float& weight) {
  // Phong directions carry no correction for the draw, so the weight is fixed at 1, as in
  // PhongReflectionSampler::sample.
  weight = 1;
  return reflectionSampler.drawDirection(u, v, R, prob);
}

// The core cannot draw TheTesk glossy directions: only the material's own
// reflection tracing does.
template <>
bool DRR_BRDF<TheTeskReflectionSampler>::drawReflection(float, float, const Vector&, Vector&, float&, float&) {
  return false;
}

// The instantiations must stay below the member specialisations: instantiating the class first
// would generate the general members, and specialising them afterwards is ill-formed.
template class DRR_BRDF<PhongReflectionSampler>;
template class DRR_BRDF<BlinnReflectionSampler>;
template class DRR_BRDF<WardReflectionSampler>;
template class DRR_BRDF<TheTeskReflectionSampler>;

// --- Integrators ---

unsigned DRR_BRDFSampler::glossyGiFlags(const TeskContext& rc, int caustics) const {
  // Without caustics the rays are marked to skip specular effects. The GI mark depends on
  // glossyRaysAsGi: 2 sets it in every case, 1 only when the ray is already at a GI depth above 0,
  // and other values leave it off.
  unsigned f = caustics ? 0u : unsigned(rayFlagNoSpecular);
  if (glossyRaysAsGi == 2 || (glossyRaysAsGi == 1 && rc.giDepth > 0)) f |= rayFlagGI;
  return f;
}

// Runs the reflection lobe and answers the sampler's colour sum. It does not clear the sums itself
// but relies on setupReflectionSampler having done so for this hit. If no child can be spawned,
// the result is black and the record is still filled.
Color DRR_BRDFSampler::sampleReflectionIrradiance(TeskContext& rc, IrradianceSampleRecord* record) {
  const unsigned flags = reflectionIntegrator.flags | rayFlagGlossy | rayFlagReflection |
                         glossyGiFlags(rc, reflectGiCaustics);
  Color result(0.0f);
  reflectionIntegrator.alphaSum = Color(0.0f);
  if (TeskContext* child = rc.newSpawnContext(rayKindGlossy, reflect, flags, normal)) {
    child->setEnvironmentOverride(envOverride, envPriority, true);
    const int n = integrationSamples(rc, reflectSubdivs, record);
    if (n > 0) {
      // The mean is only the sampler's working answer, with the filter applied. It is dropped
      // because the result is read from the sums, which hold the colour before the filter.
      Color mean;
      rc.adaptiveSample(mean, reflectionLobe(), *child, n, reflectionStreamId);
    }
    result = reflectionLobeSums().colorSum;
    reflectionIntegrator.alphaSum = reflectionLobeSums().alphaSum;
    rc.releaseContext(child);
  }
  fillRecord(record, result);
  return result;
}

Color ReflectionIrradianceSampler::estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) {
  // Passing the record is what lets integrationSamples take samples for an interpolation map's
  // ray; with a null record such a ray would get none.
  result = owner->sampleReflectionIrradiance(rc, &record);
  return result;
}

// Prepares either the dispersive sampler or the plain Phong lobe, never both.
// RefractionIrradianceSampler::run chooses by the same dispersionOn, so the switch must not change
// between this call and the run.
void DRR_BRDFSampler::setupRefractionSamplers(bool absoluteIor) {
  const TeskContext& rc = *context;
  RefractionIrradianceSampler& ri = refractionIntegrator;
  // In translucency mode 1 the lobe points straight in against the normal, whatever direction the
  // ray would refract to.
  const Vector axis = translucencyMode == 1 ? -normal : refractDir;
  ri.owner = this;
  ri.volume = volume;
  ri.axis = axis;
  ri.exponent = refractExponent;
  ri.ior = absoluteIor ? ior : relIor;
  ri.flags = rayFlagSeesEnvironment;
  ri.alphaSum = Color(0.0f);
  if (dispersionOn) {
    BlinnDiffractionSampler& d = ri.dispersion;
    Vector n = orientedNormal;
    if (!absoluteIor && rc.flipNormal()) n = -n;
    const LobeFrame f(n);
    d.exponent = refractExponent;
    d.unused = 1;
    d.weight = refract;
    d.ior = ri.ior;
    d.abbe = abbe;
    d.axis = axis;
    d.frameU = f.u;
    d.frameV = f.v;
    d.frameN = n;
    d.sideNormal = n;
    d.colorSum = Color(0.0f);
  } else {
    PhongRefractionSampler& p = ri.lobe;
    p.exponent = refractExponent;
    p.ownProbability = refractAffectShadows ? 0.0f : 1.0f;
    p.filter = refract;
    p.color = refractRaw;
    Vector g = geomNormal;
    // With a relative index each of the two conditions turns the normal, so total internal
    // reflection while exiting turns it twice and leaves it as it was. With an absolute index only
    // exiting counts.
    if (!absoluteIor) {
      if (totalInternal) g = -g;
      if (exiting) g = -g;
    } else if (exiting) {
      g = -g;
    }
    p.surfaceNormal = g;
    computeTangentVectors(axis, p.frameU, p.frameV);
    p.frameW = axis;
    p.clearSums();
  }
}

// Works like sampleReflectionIrradiance, but picks the sampler by dispersionOn. The dispersive
// branch keeps no alpha, so alphaSum stays at the zero set here.
Color RefractionIrradianceSampler::run(TeskContext& rc, IrradianceSampleRecord* record) {
  DRR_BRDFSampler& b = *owner;
  unsigned f = flags | rayFlagGlossy | rayFlagRefraction | b.glossyGiFlags(rc, b.refractGiCaustics);
  if (b.translucencyMode) f |= rayFlagInsideTranslucent;
  // A dispersive child of a ray of all wavelengths draws its own per sample.
  const int kind = b.dispersionOn && rc.wavelength == 0 ? rayKindGlossyMap : rayKindGlossy;
  Color result(0.0f);
  alphaSum = Color(0.0f);
  if (TeskContext* child = rc.newSpawnContext(kind, b.refract, f, axis)) {
    child->setEnvironmentOverride(b.envOverride, b.envPriority, true);
    const int n = integrationSamples(rc, b.refractSubdivs, record);
    Color mean;
    if (b.dispersionOn) {
      if (n > 0) rc.adaptiveSample(mean, dispersion, *child, n, dispersionStreamId);
      result = dispersion.colorSum;
    } else {
      if (n > 0) rc.adaptiveSample(mean, lobe, *child, n, refractionStreamId);
      result = lobe.colorSum;
      alphaSum = lobe.alphaSum;
    }
    rc.releaseContext(child);
  }
  fillRecord(record, result);
  return result;
}

Color RefractionIrradianceSampler::estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) {
  result = run(rc, &record);
  return result;
}

// --- Dispersion ---

Color BlinnDiffractionSampler::spectralWeight(float lambda) {
  const Vector xyz = wavelengthToXYZ(lambda * 1000);
  Color rgb = xyzToRgb(xyz.x, xyz.y, xyz.z);
  // A negative red is a colour outside the RGB range. Half its size goes to green and half to blue
  // before red is clamped to 0: a red of -0.2 adds 0.1 to each.
  if (rgb.r < 0) {
    rgb.g -= 0.5f * rgb.r;
    rgb.b -= 0.5f * rgb.r;
  }
  return Color(std::max(0.0f, rgb.r) / 0.46042f, std::max(0.0f, rgb.g) / 0.411175f, std::max(0.0f, rgb.b) / 0.412001f);
}

bool BlinnDiffractionSampler::drawDirection(float u, float v, float lambda, const Vector& d, bool back,
                                            Vector& R) const {
  const float phi = twoPi * v;
  // Draws a tilted normal about frameN, not a direction about the refraction axis. With exponent 3
  // and u = 0.0625 the cosine is 0.0625^(1/4) = 0.5; higher exponents pull it towards 1.
  const float c = std::pow(u, 1 / (exponent + 1));
  const float s = std::sqrt(std::max(0.0f, 1 - c * c));
  const Vector w = frameU * (s * std::cos(phi)) + frameV * (s * std::sin(phi)) + frameN * c;
  int reflected = 0;
  R = getRefractDir(d, w, getDispersionIOR(lambda, ior, abbe), reflected);
  const float q = dotf(R, sideNormal);
  // From the front, only directions to the far side of sideNormal or along it are kept. From the
  // back, a reflected direction must have q < 0 and a refracted one q >= 0; otherwise the tilted
  // normal sent it to the wrong side.
  return back ? (q < 0) == (reflected != 0) : q <= 0;
}

Color BlinnDiffractionSampler::sample(TeskContext& parent, TeskContext& child, float u, float& outWeight) {
  const float v = child.getDMCParam(1);
  const bool drawn = child.wavelength == 0;
  const float lambda = drawn ? shortestWavelength + wavelengthRange * child.getDMCParam(2) : child.wavelength;
  Vector R;
  // A refused draw returns before the child is changed, so there is nothing to restore on this
  // path.
  if (!drawDirection(u, v, lambda, parent.rayDir, parent.rayresult.backFace != 0, R)) {
    outWeight = 0;
    return Color(0.0f);
  }
  child.setRayDirection(R);
  child.rayDirDx = child.rayDirDy = Vector();
  child.rayMin = 0;
  child.rayMax = 1e18;
  Color c;
  if (!drawn) {
    c = child.trace();
  } else {
    const Color W = spectralWeight(lambda);
    const Color saved = child.pathMultiplier;
    // The path multiplier carries the wavelength's colour while the ray is traced. The child
    // serves later samples too, so the saved value must come back afterwards or the weights would
    // pile up.
    child.pathMultiplier = saved * W;
    child.wavelength = lambda;
    c = child.trace() * W;
    child.pathMultiplier = saved;
    // The next sample draws a wavelength of its own.
    child.wavelength = 0;
  }
  // The sum takes the colour without the refraction filter; only the returned answer is multiplied
  // by the member weight. outWeight is separate and just says that the sample counts.
  colorSum += c;
  outWeight = 1;
  return c * weight;
}

}  // namespace TUtils
