/*
 * Shades one surface point with subsurface scattering, split into multiple, single and indirect
 * parts. init has to come first: it sorts the ray into plain diffuse or the full model and clears
 * the light sums of a reused object. traceForward then either reads the irradiance map, for map
 * rays, or runs the lights through eval and adds the remaining parts. During that run light_sum
 * gathers one light until lightFinished moves it to light_total. Child contexts taken on the way
 * are released before the method that took them returns.
 */
#include "shading/sss/FastSSS2BSDF.h"

#include "framework/DefaultTeskShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/LayeredBSDF.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"
#include "shading/brdflib/Refraction.h"
#include "shading/sss/PhaseFunctionBRDF.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSLightMapSampler.h"
#include "shading/sss/SSSRefraction.h"
#include "shading/sss/SSSSingleScatterSampler.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// A ray weight averaging below it shades nothing.
constexpr float smallestRayWeight = 1e-6f;
// Below them a normaliser leaves its channel's sum as it is, a light's
// cosines give no simple single scattering, a blur factor or a reflectance
// adds no multiple scattering.
constexpr float smallestNormaliser = 1e-6f;
constexpr float smallestCosine = 1e-6f;
constexpr float smallestBlur = 1e-6f;
constexpr float smallestReflectance = 0.001f;
// Blur factors averaging at or above it leave no Lambert term.
constexpr float fullBlur = 0.999999f;
// Below it a refracted direction is left unnormalised.
constexpr float smallestLength = 1e-12f;
// The sample stream of the traced single scattering.
constexpr int singleScatterStreamId = 16409922;
// The flags of the refracted child: it sees the environment, it refracts.
constexpr unsigned refractedChildFlags = rayFlagSeesEnvironment | rayFlagRefraction;

float mean(const Color& c) { return (c.r + c.g + c.b) / 3; }
float largest(const Color& c) { return std::max({c.r, c.g, c.b}); }
bool isBlack(const Color& c) { return c.r == 0 && c.g == 0 && c.b == 0; }

float normalised(float sum, float n) { return n > smallestNormaliser ? sum / n : sum; }

// The context's evaluation mode (the low bits of sideCode) for the life of
// the object, put back after.
class EvalMode {
public:
  EvalMode(TeskContext& rc, int mode) : rc(rc), saved(rc.sideCode) {
    // Only the mode bits are replaced here, while the destructor puts back the whole saved value
    // on every way out of the scope.
    rc.sideCode = (rc.sideCode & ~sssEvalModeMask) | mode;
  }
  ~EvalMode() { rc.sideCode = saved; }
  EvalMode(const EvalMode&) = delete;
  EvalMode& operator=(const EvalMode&) = delete;

private:
  TeskContext& rc;
  int saved;
};

}  // namespace

void FastSSS2BSDF::init(const TeskContext& rc, SSSLightMap* lightMap, const Color& rd, const Color& meanFreePath,
                        float unit, int prepassRate, TeskVolume* medium) {
  light_map = lightMap;
  const SSS2Params& p = lightMap->params;
  dipole = p.computeDipole(rd, meanFreePath, unit, p.blurFootprint(rc, prepassRate));
  volume = medium;
  back_side = rc.rayresult.backFace ? 1 : 0;
  light_sum = light_total = Color(0.0f);
  // The full model needs the all-channels flag and a depth of 0 or less; one GI, pass-through or
  // non-camera flag is enough to make the hit plain.
  const bool cameraPath = (rc.rayFlags & rayFlagAllChannels) &&
                          !(rc.rayFlags & (rayFlagGI | rayFlagPassThrough | rayFlagNonCameraPath)) && rc.rayDepth <= 0;
  plain_diffuse = cameraPath ? 0 : 1;
  auto* rt = rc.renderer ? static_cast<RTModeRecord*>(rc.renderer->getFrameData().getInterface(EXT_FDATA_RT_MODE))
                         : nullptr;
  rt_mode = rt && rt->isRTMode() ? 1 : 0;
  Color c = dipole.rd;
  blur = Color(1.0f);
  if (!plain_diffuse && rc.rayType != rayKindGlossyMap) {
    blur = dipole.blur;
    // These are the same weights cameraShading gives the indirect light, so the inherited
    // getDiffuseColor agrees with it; scatter_gi drops the dipole.r share from both.
    c = (p.single_scatter >= singleScatterSimple ? dipole.alpha * p.single_scatter_weight : Color(0.0f)) +
        (p.scatter_gi ? Color(0.0f) : dipole.r);
  }
  DiffuseBRDF_roughness::init(rc, c);
}

Color FastSSS2BSDF::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                         float probLight, int flags) {
  // The plain path leaves light_sum alone, so light_total stays black and traceForward writes no
  // SSS channel for such a hit.
  if (plain_diffuse) return DiffuseBRDF_roughness::eval(rc, direction, lightColor, origLightColor, probLight, flags);
  const double m = dotd(direction, normal);
  if (!(flags & evalFlagDiffuse) || m < 0) return Color(0.0f);
  const SSS2Params& p = light_map->params;
  Color s(0.0f);
  if (p.single_scatter == singleScatterSimple) {
    const double v = -dotd(normal, rc.rayDir);
    if (v < smallestCosine || m < smallestCosine || m + v < smallestCosine) return Color(0.0f);
    const float eta = p.ior;
    const Vector tv = sssRefract(rc.rayDir, normal, eta), tl = sssRefract(-direction, normal, eta);
    // Light travels in along tl and leaves against tv, hence the minus: with both straight down
    // the cosine is -1, light thrown straight back.
    const float phase = henyeyGreenstein(p.phase_function, -dotf(tv, tl));
    // An index below 1 leaves the roots negative at grazing angles: no light.
    const double e2 = double(eta) * eta - 1;
    // By Snell's law each root is the index times the refracted cosine. With eta 1.5 and both rays
    // along the normal, e2 is 1.25 and both roots are 1.5, so the geometric factor is 0.375 / 3 =
    // 0.125.
    const double el = std::sqrt(std::max(0.0, m * m + e2)), ev = std::sqrt(std::max(0.0, e2 + v * v));
    if (ev + el > 0) s = dipole.alpha * lightColor * float(m * (el / 4) / (ev + el) * phase);
  }
  // The Lambert term takes what the blur leaves over: at a blur of 0.25 it carries 0.75 of
  // dipole.r, and cameraShading scales the tree's result by the other 0.25.
  if (mean(blur) < fullBlur) s += dipole.r * lightColor * float(m) * (Color(1.0f) - blur);
  if (weighLights) {
    const double p2 = double(probLight) * probLight, denom = 4 * m * m + p2;
    s = s * float(denom > 0 ? p2 / denom : 0.0);
  }
  light_sum += s;
  lightColor = origLightColor = Color(0.0f);
  return s;
}

// Scales the current light alone, so it has to run before lightFinished, which empties light_sum.
void FastSSS2BSDF::multiplyLight(float k) { light_sum = light_sum * k; }

void FastSSS2BSDF::lightFinished(int) {
  light_total += light_sum;
  light_sum = Color(0.0f);
}

Color FastSSS2BSDF::multipleScattering(const TeskContext& rc) const {
  const double t = rc.rayresult.distance;
  const TracePoint& o = rc.rayOrigin;
  Vector point(float(o.x + rc.rayDir.x * t), float(o.y + rc.rayDir.y * t), float(o.z + rc.rayDir.z * t));
  // The point computed from the ray is the fallback; a shade instance with the default interface
  // supplies its own base point for the look-up.
  if (PluginBase* instance = rc.rayresult.shadeInstance)
    if (auto* base = static_cast<DefaultTeskShadeInstance*>(instance->getInterface(EXT_DEFAULT_SHADE_INSTANCE)))
      point = base->getBasePoint(rc, 1);
  const SSSLightMap& used = light_map->shared_map ? *light_map->shared_map : *light_map;
  Color sum(0.0f), n(0.0f);
  used.illumination.query(point, sum, n, dipole);
  // Each channel is normalised by itself: a sum of 3 over a count of 4 gives 0.75 before dipole.r
  // is applied.
  return Color(normalised(sum.r, n.r), normalised(sum.g, n.g), normalised(sum.b, n.b)) * dipole.r;
}

Color FastSSS2BSDF::singleScattering(TeskContext& rc, int doDiffuse, Color& indirectWeight) {
  const SSS2Params& p = light_map->params;
  if (p.single_scatter == singleScatterNone) return Color(0.0f);
  // Added ahead of the mode check, because the simple mode gets its direct light in eval but still
  // needs this indirect share.
  if (rc.rayType != rayKindGlossyMap && doDiffuse) indirectWeight += dipole.alpha * p.single_scatter_weight;
  if (p.single_scatter != singleScatterRaytraced) return Color(0.0f);
  if (!volume && (rc.rayType == rayKindGlossyMap || back_side)) return Color(0.0f);
  Vector dir = sssRefract(rc.rayDir, normal, sssRelativeIOR(rc, p.ior));
  const float len = dir.length();
  if (len > smallestLength) dir = dir / len;
  TeskContext* child = rc.newSpawnContext(rayKindReflection, Color(1.0f), refractedChildFlags, dir);
  // Without a child there is no traced light, yet the indirect weight added above still reaches
  // the caller.
  if (!child) return Color(0.0f);
  child->rayWeight = Color(1.0f);
  Color result(0.0f);
  // From refraction_depth on the ray goes straight: with a value of 5, depth 4 still bends and
  // depth 5 keeps rayDir. At refractionDepthCap tracing stops and the result stays black.
  if (volume) {
    // The core shades the inside through the volume on the way.
    if (rc.rayDepth < refractionDepthCap)
      result = child->traceUnitDir(rc.rayDepth >= p.refraction_depth ? rc.rayDir : dir, 0, 1e18);
  } else {
    child->rayDir = dir;
    child->rayMin = 0;
    child->rayMax = 1e18;
    child->rayresult.normal = rc.rayresult.normal;
    child->rayresult.gnormal = rc.rayresult.gnormal;
    child->rayresult.diffuseNormal = rc.rayresult.diffuseNormal;
    if (child->findNearestHit()) {
      // The far side, lit from inside.
      const HitFromOtherSide inside(*child, child->rayresult.backFace != 0);
      // Hits below the camera level take a single sample, so nested traces do not multiply the
      // full count.
      const int samples = (rc.rayType == rayKindGlossyMap || rc.rayDepth > 0) ? 1 : p.singleScatterSamples();
      PhaseFunctionBRDF phase(dipole.halfSigmaS, light_map);
      SSSSingleScatterSampler sampler(dipole.sigmaT, phase, child->rayresult.distance);
      rc.adaptiveSample(result, sampler, *child, samples, singleScatterStreamId);
    }
  }
  rc.releaseContext(child);
  return result;
}

Color FastSSS2BSDF::cameraShading(TeskContext& rc, int doDiffuse, Color& toChannel) {
  const SSS2Params& p = light_map->params;
  Color indirectWeight(0.0f);
  const Color single = singleScattering(rc, doDiffuse, indirectWeight);
  Color multiple(0.0f);
  // The tree look-up is skipped on back sides and where the blur or dipole.r would make its
  // product negligible.
  if ((p.front_lighting || p.back_lighting) && largest(blur) > smallestBlur && largest(dipole.r) > smallestReflectance &&
      !back_side)
    multiple = multipleScattering(rc) * blur;
  if (!p.scatter_gi && doDiffuse) indirectWeight += dipole.r;
  // Taken before the indirect light is added, which therefore stays out of the SSS channel; the
  // lights' share joins in traceForward.
  toChannel = multiple + single;
  // One evaluation serves the summed weights: 0.1 from single scattering and 0.4 from dipole.r ask
  // once with 0.5.
  const Color indirect = isBlack(indirectWeight) ? Color(0.0f) : sssIndirectIllumination(rc, indirectWeight);
  return multiple + single + indirect;
}

Color FastSSS2BSDF::mapRayShading(TeskContext& rc, int doDiffuse) {
  const SSS2Params& p = light_map->params;
  // Held until the return, so the map look-ups, the single scattering and the indirect light all
  // run in this mode.
  const EvalMode noSide(rc, sssEvalModeNoSide);
  const SSSLightMap& used = light_map->shared_map ? *light_map->shared_map : *light_map;
  GlossyInterpolationMap* map = used.map_index >= 0 ? rc.getIrradianceMap(used.map_index) : nullptr;
  Color e(0.0f);
  if (map && !back_side) {
    if (p.front_lighting) {
      SSSLightMapSampler sampler(doDiffuse, dipole.rd, p.scatter_gi);
      e += map->interpolate(rc, sampler, 0, Color(1.0f));
    }
    if (p.back_lighting)
      if (TeskContext* far = rc.newSpawnContext(rc.rayType, Color(1.0f), rc.rayFlags, rc.rayDir)) {
        far->rayDir = rc.rayDir;
        // The same pre-pass ray, continued through the object: its far side
        // is a point of the pre-pass too, so the map keeps a sample there
        // (a deeper ray's hit is only lit, not kept), and the light that
        // enters at the far side reaches the look-ups near the near side.
        far->rayDepth = rc.rayDepth;
        // Only a back face counts as the far side; a miss or a front face adds nothing, and the
        // context is released either way.
        if (far->findNearestHit() && far->rayresult.backFace) {
          // The light that enters the far side from outside it.
          far->rayresult.backFace = 0;
          SSSLightMapSampler sampler(doDiffuse, dipole.rd, p.scatter_gi);
          e += map->interpolate(*far, sampler, 0, Color(1.0f));
        }
        rc.releaseContext(far);
      }
  }
  // Stays black, since singleScattering adds no weight for map rays; their indirect light is
  // weighed by dipole.r alone.
  Color unused(0.0f);
  const Color single = singleScattering(rc, doDiffuse, unused);
  return single + e * dipole.r + sssIndirectIllumination(rc, dipole.r);
}

void FastSSS2BSDF::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = r.transparency = r.alphaTransparency = Color(0.0f);
  r.alpha = Color(1.0f);
  // The opaque black result is already written, so leaving here is complete; shadow rays get their
  // answer from getTransparency.
  if (mean(rc.rayWeight) < smallestRayWeight || (rc.rayFlags & rayFlagShadow)) return;
  const SSS2Params& p = light_map->params;
  Color result(0.0f), toChannel(0.0f);
  if (rc.rayType == rayKindGlossyMap) {
    result = mapRayShading(rc, doDiffuse);
  } else {
    // The lights, through eval: the simple single scattering and the blur
    // term collect into light_total on the way.
    const Color direct = doDiffuse ? rc.evalLight(*this, TeskContext::LightScope::sceneLights) : Color(0.0f);
    if (plain_diffuse) {
      // For a plain hit color is dipole.rd, so direct and indirect light share one reflectance.
      Color indirectWeight = doDiffuse ? color : Color(0.0f);
      if (p.single_scatter == singleScatterRaytraced && volume) result = singleScattering(rc, doDiffuse, indirectWeight);
      if (!isBlack(indirectWeight)) result += sssIndirectIllumination(rc, indirectWeight);
    } else {
      result = cameraShading(rc, doDiffuse, toChannel);
    }
    result += direct;
  }
  // Needs evalLight to have run. The result already holds this light through direct, so
  // light_total goes to the channel only.
  toChannel += light_total;
  if (rc.channels && !isBlack(toChannel) && rc.channels->collectsChannel(channelSSS))
    rc.channels->addToChannel(channelSSS, toChannel);
  r.color = result;
}

Color FastSSS2BSDF::getTransparency(const TeskContext& rc) {
  if (!(rc.rayFlags & rayFlagShadow)) return Color(0.0f);
  const SSS2Params& p = light_map->params;
  if (back_side) {
    if (volume) return Color(1.0f);
    const float c = std::fabs(dotf(rc.rayDir, normal));
    const float f = sssShadowPathFactor(c, p.ior);
    // The negated test also turns away a NaN factor. For a distance of 2, f = 1 and sigmaT = 0.5,
    // the lines below leave exp(-1), about 0.37, of the cosine c.
    if (!(f > 0)) return Color(0.0f);
    const double x = rc.rayresult.distance * f;
    const Color& s = dipole.sigmaT;
    return Color(float(c * std::exp(-s.r * x)), float(c * std::exp(-s.g * x)), float(c * std::exp(-s.b * x)));
  }
  // On the front side a shadow ray passes only where a medium carries the traced scattering;
  // otherwise the surface blocks it.
  const bool throughMedium = p.single_scatter == singleScatterRaytraced && rc.rayType != rayKindGlossyMap && volume;
  return Color(throughMedium ? 1.0f : 0.0f);
}

Color FastSSS2BSDF::getSelfIllumination(const TeskContext& crc) {
  if (!rt_mode) return Color(0.0f);
  TeskContext& rc = const_cast<TeskContext&>(crc);  // the interactive shading traces from the hit
  Color unused;
  // No lights are evaluated on this path, so the simple scattering and the Lambert term of eval
  // are absent, and the channel share is dropped.
  return cameraShading(rc, 1, unused);
}

}  // namespace TUtils
