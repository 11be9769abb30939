/*
 * Turns one hit's layer colours, glossiness values and refraction index into the working state of
 * a layered surface, then answers light and transparency queries from it. setupLobes runs first:
 * it stores the context and the lobe exponents that everything later reads. getBRDF then picks a
 * side and its normals and calls setupShading, which rebuilds the working colours from the
 * unmodified inputs, finds the relative index and the ray directions, shares energy between the
 * layers and builds the lobe frame. eval reads that state and sums light until lightFinished moves
 * the sum into the total.
 */
#include "shading/stdmtl/DRR_BRDF.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/base/MathConstants.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"
#include "shading/brdflib/LobeFrame.h"
#include "shading/stdmtl/SurfaceOptics.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Glossiness at or above this is a mirror (no lobe).
constexpr float sharpGlossiness = 0.99999f;

float channelAverage(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

// Floors each component at 0, so a layer brighter than 1 leaves black beneath it instead of
// negative light.
Color oneMinusTaken(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}

// What is left of `c` after a layer of colour `taken` above it: per
// component (energy mode 0) or by the layer's mean (mode 1).
Color remainder(const Color& c, const Color& taken, int energyMode) {
  // With c = 0.8 grey and a taken colour of (0.3, 0, 0), mode 0 gives (0.56, 0.8, 0.8), while mode
  // 1 uses the mean 0.1 and gives 0.72 in every component, which keeps the hue of c.
  return energyMode == 1 ? c * (1 - channelAverage(taken)) : c * oneMinusTaken(taken);
}

// An index of refraction that can divide: one at or below 0 (or NaN) is 1.
float usableIor(float ior) { return ior > 0 ? ior : 1.0f; }

// A near-zero vector comes back unchanged rather than divided by its length; setupLobeFrames later
// detects such axes and replaces them.
Vector normalizedIfLong(const Vector& a) {
  const float len = a.length();
  return len > 1e-12f ? a / len : a;
}

}  // namespace

// Maps glossiness to a lobe exponent: 0 gives 0, 0.5 gives about 10.3, and 1 would divide by zero.
// setupLobes therefore calls it only below sharpGlossiness.
float DRR_BRDFSampler::glossinessToRoughness(float g) const { return 1 / std::pow(1 - g, 3.5f) - 1; }

// The result uses the weight as it came in; only afterwards is the weight cut to what passes on
// through the surface. A weight of 1 with transparency 0.25 leaves 0.25 for whatever lies behind.
Color DRR_BRDFSampler::getDiffuseColor(Color& weight) {
  const Color result = diffuse * weight;
  weight = weight * transparency;
  return result;
}

// Reflection and refraction count only while their glossiness is below the near-1 limit, so a
// mirror-sharp layer adds nothing to the light multiplier.
Color DRR_BRDFSampler::getLightMult(Color& weight) {
  Color m = diffuse;
  if (hilightGlossiness < 0.999999f) m += reflect;
  if (refractGlossiness < 0.999999f) m += refract;
  const Color result = m * weight;
  weight = weight * transparency;
  return result;
}

// Power heuristic weight for the light's sample, where D is half the lobe's density. D = 1 with pL
// = 2 means equal densities and gives 4 / (4 + 4) = 0.5; two zero densities give 0 instead of NaN.
float lobeMisWeight(double D, float pL) {
  const double p2 = double(pL) * pL, denom = 4 * D * D + p2;
  return denom > 0 ? float(p2 / denom) : 0.0f;
}

// Both light colours are in-out: they leave scaled by the transparency, so the light reaching the
// surface behind is already dimmed. The result has to be formed before that scaling.
Color DRR_BRDFSampler::eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float pL,
                            int flags) {
  Color result(0.0f);
  const float cosL = float(std::max(0.0, dotd(L, normal)));
  if (flags & evalFlagDiffuse) {
    float f = diffuseFalloff(cosL, roughness) * (2 - roughness) * 0.5f;
    // The diffuse layer's own rays are cosine-distributed: density 2 cosL.
    if (misOn) f *= lobeMisWeight(cosL, pL);
    result = diffuse * f;
  }
  if (flags & evalFlagSpecular) result += highlightLight(rc, cosL, L, pL) + insideRefractionLight(rc, L, pL);
  result = result * lightColor;
  lightColor = lightColor * transparency;
  origLightColor = origLightColor * transparency;
  lightAccum += result;
  return result;
}

// Highlights are dropped for rays that ask for no specular, and for GI rays unless
// reflectGiCaustics allows them.
Color DRR_BRDFSampler::highlightLight(const TeskContext& rc, float cosL, const Vector& L, float pL) const {
  if ((rc.rayFlags & rayFlagNoSpecular) || !hilightOn || ((rc.rayFlags & rayFlagGI) && !reflectGiCaustics))
    return Color(0.0f);
  return evalHighlight(cosL, L, pL);
}

// Light arriving through the refraction lobe when the ray leaves the object, evaluated as a cosine
// power around refractDir. It stays out when refractAffectShadows is set, since getTransparency
// then lets shadow rays through the same layer.
Color DRR_BRDFSampler::insideRefractionLight(const TeskContext& rc, const Vector& L, float pL) const {
  if (rc.rayFlags & rayFlagNoSpecular) return Color(0.0f);
  if (!exiting || totalInternal || !glossyRefract || !(channelAverage(refract) > 1e-6f) || refractAffectShadows)
    return Color(0.0f);
  const float c = dotf(L, normal);
  if (!(c > 0)) return Color(0.0f);
  const float m = refractExponent;
  float e = std::pow(std::max(0.0f, dotf(L, refractDir)), m) * (m + 1) * 0.5f;
  // Fades the lobe out towards grazing light: a cosine of 0.05 halves it, and at 0.1 the factor
  // reaches 1, so there is no step.
  if (c < 0.1f) e *= 10 * c;
  e *= lobeMisWeight(e, pL);
  return refract * e;
}

// Channels receive the running total over all calls since setupShading, not just the latest sum.
// The sum is cleared before the early return, so it is never counted twice.
void DRR_BRDFSampler::lightFinished(int addToChannels) {
  lightTotal += lightAccum;
  lightAccum = Color(0.0f);
  if (!addToChannels || !context || !context->channels || !lightChannels) return;
  for (int i = 0; i < lightChannels->count(); i++) context->channels->writeChannel((*lightChannels)[i], lightTotal);
}

// Works from the input colours, not the working ones, and adds the refraction to the opacity's
// transparency for shadow rays only. With refraction 0.5, reflection 0.2 and transparency 0 the
// result is 0.5 * 0.8 = 0.4; transparency 1 stays 1.
Color DRR_BRDFSampler::getTransparency(const TeskContext& rc) {
  if (!((rc.rayFlags & rayFlagShadow) && refractAffectShadows)) return transparency;
  Color R = reflectIn;
  if (fresnelOn) {
    // The normal facing the shadow ray: its Fresnel factor is the entering
    // one on both faces of a slab (a shadow ray goes on unbent, so a leaving
    // factor would turn the light behind a pane totally reflected).
    Vector n = rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
    if (rc.rayresult.backFace) n = -n;
    int tir = 0;
    const Vector r = getRefractDir(rc.rayDir, n, usableIor(fresnelIor), tir);
    // Under total reflection the reflection colour is left at full strength, as if the Fresnel
    // factor were 1.
    if (!tir) R *= std::clamp(getFresnelCoeff(rc.rayDir, n, r, usableIor(fresnelIor)), 0.0f, 1.0f);
  }
  const Color k = energyMode == 1 ? Color(1 - channelAverage(R)) : oneMinusTaken(R);
  const Color t = transparency;
  return refractIn * k * oneMinusTaken(t) + t;
}

Color DRR_BRDFSampler::getSelfIllumination(const TeskContext& rc) {
  if (!doubleSided && rc.rayresult.backFace) return Color(0.0f);
  if (rc.giDepth != 0 && !selfIllumGi) return Color(0.0f);
  return selfIllum;
}

// Returns null for a side that has nothing to shade. A single-sided surface answers only to the
// front side and may be exiting; a double-sided one answers to the side matching orientedBack,
// with normals flipped for the back, and is never exiting. Each successful call redoes the shading
// setup and so resets the light sums.
BRDFSampler* DRR_BRDFSampler::getBRDF(BSDFSide s) {
  side = s;
  if (!doubleSided || s == bsdfSideFront) {
    if (s != bsdfSideFront || (doubleSided && orientedBack)) return nullptr;
    normal = orientedNormal;
    geomNormal = orientedGeomNormal;
    exiting = orientedBack;
  } else if (s == bsdfSideBack && orientedBack) {
    normal = -orientedNormal;
    geomNormal = -orientedGeomNormal;
    exiting = 0;
  } else {
    return nullptr;
  }
  setupShading();
  return this;
}

// Must run before getBRDF, because setupShading dereferences the context stored here. The lobe*
// values are kept apart from the working ones since total internal reflection overwrites the
// latter.
void DRR_BRDFSampler::setupLobes(TeskContext* ctx) {
  context = ctx;
  const float g = reflectGlossiness;
  lobeGlossyReflect = g < sharpGlossiness;
  if (lobeGlossyReflect) lobeReflectExponent = glossinessToRoughness(std::clamp(g, 0.0f, 1.0f));
  const float h = hilightGlossiness;
  if (h >= sharpGlossiness) {
    lobeHilightOn = 0;
  } else {
    lobeHilightOn = hilightsOn;
    lobeHilightExponent = glossinessToRoughness(std::clamp(h, 0.0f, 1.0f));
  }
  const float t = refractGlossiness;
  if (t >= sharpGlossiness) {
    glossyRefract = dispersionOn ? 1 : 0;
    // Dispersion spreads a sharp refraction into a near-mirror lobe.
    if (dispersionOn) refractExponent = 1 / std::pow(1 - 0.9999f, 3.5f) - 1;
  } else {
    glossyRefract = 1;
    refractExponent = 1 / std::pow(1 - std::clamp(t, 0.0f, 1.0f), 3.5f) - 1;
  }
}

// Divides the surface's indices by that of the medium outside: 1.5 inside a medium of 1.33 gives
// about 1.13. With no volume there the indices stay undivided, as for an outside index of 1.
void DRR_BRDFSampler::setupRelativeIor() {
  TeskContext& rc = *context;
  relIor = ior;
  relFresnelIor = fresnelIor;
  TeskVolume* v = rc.getVolumeStack(nullptr);
  if (exiting && v) {
    if (v == rc.currentVolume) {
      v = rc.getVolumeStack(v);
    } else {
      // Inside another medium than this surface's: leaving into it does not bend.
      relIor = relFresnelIor = usableIor(v->getIOR(rc));
    }
  }
  // In the case of another medium above, this divides that medium's index by itself, which yields
  // the 1 that means no bending.
  if (v) {
    const float outside = usableIor(v->getIOR(rc));
    relIor /= outside;
    relFresnelIor /= outside;
  }
}

void DRR_BRDFSampler::setupShading() {
  TeskContext& rc = *context;
  misOn = rc.getOptions().lightMIS;

  // Fresh copies each time, because the steps below scale and replace these colours; working on
  // the inputs would compound the changes when another side is set up.
  diffuse = diffuseIn;
  reflect = reflectIn;
  refract = refractIn;
  translucency = translucencyIn;
  reflectTracingWork = reflectTracing;
  glossyReflect = lobeGlossyReflect;
  reflectExponent = lobeReflectExponent;
  hilightOn = lobeHilightOn;
  hilightExponent = lobeHilightExponent;

  if (clampColors) {
    // GI rays keep some energy back, so that diffuse bounces converge.
    const float w = (rc.rayFlags & rayFlagGI) ? 0.95f : 1.0f;
    diffuse = Color::clamp(diffuse, 0, w);
    reflect = Color::clamp(reflect, 0, w);
    refract = Color::clamp(refract, 0, w);
    translucency = Color::clamp(translucency, 0, 1);
    selfIllum = Color(std::max(0.0f, selfIllum.r), std::max(0.0f, selfIllum.g), std::max(0.0f, selfIllum.b));
  }
  lightAccum = lightTotal = Color(0.0f);

  setupRelativeIor();

  // The mirror direction; one that would cross the true surface mirrors
  // about the geometric normal instead.
  const Vector& d = rc.rayDir;
  Vector n = normal;
  reflectDir = d - n * float(2 * dotd(d, n));
  if (-dotd(d, geomNormal) * dotd(reflectDir, geomNormal) < 0) {
    n = geomNormal;
    reflectDir = d - n * float(2 * dotd(d, n));
  }

  // Fresnel needs the refracted direction even when the refraction colour is black. n may be the
  // geometric normal by now, while the Fresnel factor below still uses the shading normal.
  if (refract.r * refract.r + refract.g * refract.g + refract.b * refract.b > 1e-6f || fresnelOn) {
    int tir = 0;
    refractDir = getRefractDir(d, n, relIor, tir);
    totalInternal = uint8_t(tir);
  } else {
    totalInternal = 0;
    refractDir = -n;
  }

  float f;
  // Total internal reflection is tested before the exiting case, so it still reflects when
  // reflectOnBack is off.
  if (totalInternal) {
    if (dispersionOn) {
      f = 0;
    } else {
      if (rc.rayDepth < refractDepth) {
        // The refraction turns into a sharp reflection.
        reflect = refract;
        reflectTracingWork = refractTracing;
        refract = Color(0.0f);
        glossyReflect = 0;
        reflectExponent = 1;
        hilightOn = 0;
        f = 1;
      } else {
        f = 0;
      }
      relIor = relFresnelIor = 1;
    }
  } else if (exiting && !reflectOnBack) {
    f = 0;
  } else if (!fresnelOn) {
    f = 1;
  } else {
    f = std::clamp(getFresnelCoeff(d, normal, refractDir, relFresnelIor), 0.0f, 1.0f);
  }
  // The order matters: the reflection is scaled by Fresnel first, then takes its share. Reflection
  // 0.5 with factor 0.2 becomes 0.1, and a refraction of 0.8 drops to 0.72 in mode 0.
  fresnelValue = f;
  reflect *= f;

  // The reflection takes its energy from the refraction (unless it only
  // gives highlights).
  if (reflectTraceParam) refract = remainder(refract, reflect, energyMode);

  const bool insideTranslucent = (rc.rayFlags & rayFlagInsideTranslucent) != 0;
  // Mode 1 applies at every exit; the other nonzero modes only until the ray carries the
  // inside-translucent flag.
  translucentExit = exiting && ((translucencyMode != 0 && !insideTranslucent) || translucencyMode == 1);
  if (translucentExit) {
    reflect = Color(0.0f);
    if (translucencyMode == 1 || translucencyMode == 3) {
      diffuse = translucency;
      refract = Color(0.0f);
    } else {
      // Splits the translucent colour by glossiness: at 0.7, 30 percent goes to the diffuse layer
      // and 70 percent to the refraction.
      diffuse = translucency * (1 - refractGlossiness);
      refract = translucency * refractGlossiness;
    }
  } else {
    Color taken(0.0f);
    if (reflectTraceParam) taken += reflect;
    if (refractTraceParam) taken += refract;
    // Continuing the mode 0 numbers, 0.1 reflected and 0.72 refracted leave the diffuse layer 0.18
    // of its colour.
    diffuse = remainder(diffuse, taken, energyMode);
  }

  if (reflectTraceParam) {
    // Undoes the reflection's share: 0.72 / (1 - 0.1) gives back 0.8 in mode 0. A reflection close
    // to 1 yields 0 rather than a division by zero.
    auto share = [](float t, float r) { return r < 0.999999f ? t / (1 - r) : 0.0f; };
    refractRaw = Color(share(refract.r, reflect.r), share(refract.g, reflect.g), share(refract.b, reflect.b));
  } else {
    refractRaw = refract;
  }

  setupLobeFrames();
}

void DRR_BRDFSampler::setupLobeFrames() {
  const float a = anisotropy;
  const Vector& n = normal;
  // Anisotropy near 0 needs no stretching, and near 1 or -1 the divisions by 1 - a or 1 + a below
  // would blow up, so both use the plain frame.
  if (std::fabs(a) < 1e-12f || std::fabs(a) >= 0.999999f) {
    lobeFrame = makeNormalFrame(n);
    lobeFrameInverse = lobeFrame.transposed();
    anisoToWorld = anisoFromWorld = Matrix::identity();
    return;
  }
  TeskContext& rc = *context;
  Vector u, v;
  if (anisotropyDerivation == 0) {
    Vector e(0, 0, 0);
    e[std::clamp(anisotropyAxis, 0, 2)] = 1;
    if (rc.rayresult.shadeInstance)
      if (auto* object = static_cast<ObjectShadeInstance*>(
              rc.rayresult.shadeInstance->getInterface(EXT_OBJECT_SHADE_INSTANCE)))
        e = object->objectToWorldVector(rc, e);
    // The two cross products leave v as the part of e lying in the surface plane and u
    // perpendicular to it.
    u = crossf(n, e);
    v = crossf(u, n);
  } else {
    // Axes from a uvw generator: v along its inverse transform's second
    // column; without one (or a valid transform), the world's x and y.
    u = Vector(1, 0, 0);
    v = Vector(0, 1, 0);
    if (uvwgen) {
      // The context is shared with the caller, so its ray flags are restored right after the
      // generator call.
      const unsigned flags = rc.rayFlags;
      rc.rayFlags |= rayFlagSmoothDerivs;
      bool valid = false;
      const Transform t = uvwgen->getUVWTransform(rc, &valid);
      rc.rayFlags = flags;
      if (valid) {
        Matrix inverse = t.m;
        if (!t.m.tryInverse(inverse)) inverse = t.m;
        u = crossf(n, inverse.f[1]);
        v = crossf(n, u);
      }
    }
  }
  u = normalizedIfLong(u);
  v = normalizedIfLong(v);
  // The angle is in degrees; 90 turns u into -v and v into the old u, which is why u is saved
  // first.
  if (anisotropyRotation != 0) {
    const float t = anisotropyRotation * pi / 180;
    const float c = std::cos(t), s = std::sin(t);
    const Vector u0 = u;
    u = u0 * c - v * s;
    v = v * c + u0 * s;
  }
  // Axes that vanished or became parallel, for example when e points along the normal, are
  // replaced by computed tangents. This comes after the rotation, so the replacements are not
  // rotated.
  if (crossf(u, v).lengthSqr() < 1e-6f) computeTangentVectors(n, u, v);
  const Matrix unstretched(u, v, n);
  Vector us, vs;
  // One axis grows by the factor the other shrinks: a = 0.5 gives 2u and 0.5v, a = -0.5 gives 0.5u
  // and 2v, so the area they span is unchanged.
  if (a > 0) {
    us = u / (1 - a);
    vs = v * (1 - a);
  } else {
    us = u * (1 + a);
    vs = v / (1 + a);
  }
  lobeFrame = Matrix(us, vs, n);
  if (!lobeFrame.tryInverse(lobeFrameInverse)) lobeFrameInverse = lobeFrame.transposed();
  Matrix unstretchedInverse;
  if (!unstretched.tryInverse(unstretchedInverse)) unstretchedInverse = unstretched.transposed();
  // Maps the unstretched axes onto the stretched ones and leaves the normal in place.
  anisoToWorld = lobeFrame * unstretchedInverse;
  if (!anisoToWorld.tryInverse(anisoFromWorld)) anisoFromWorld = Matrix::identity();
}

}  // namespace TUtils
