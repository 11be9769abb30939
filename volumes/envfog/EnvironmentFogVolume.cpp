/*
 * Shades one ray segment at a time. shadeVolume drops rays the fog ignores, then either cuts the
 * segment into stretches inside the gizmos or clips it at the height plane. For each piece it
 * picks the lights, if the ray may scatter, and shades it in closed form when the fog is uniform
 * or through shadeSegment when it varies. The light choice may point into a FogShadeData on the
 * caller's stack, so that object has to outlive the shading of its piece.
 */
#include "volumes/envfog/EnvironmentFogVolume.h"
#include "framework/base/Subdivisions.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskLightLinker.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"
#include "volumes/envfog/EnvFogGizmoInterface.h"
#include "volumes/envfog/EnvironmentFog.h"
#include "volumes/envfog/FogIntervals.h"
#include "volumes/envfog/FogScatter.h"
#include "volumes/envfog/FogShadeData.h"

#include <algorithm>
#include <cmath>

namespace TeskEnvFog {

namespace {

// The sample stream of the scattered light.
constexpr int scatterSeed = 89213782;
// Stretches and segments no longer than this are clear.
constexpr float shortestSegment = 1e-6f;

bool primaryCameraRay(const TeskContext& c) { return c.rayType == rayKindCamera && c.rayDepth == 0 && !c.parent; }

// Shading works on float vectors, so the ray's points are narrowed once here.
Vector single(const TracePoint& p) { return Vector(float(p.x), float(p.y), float(p.z)); }


// The lights of the object the context's ray hit: its shade data's list,
// else the light linker's for its node; null when it has none of its own.
Table<LightInterface*>* hitObjectLights(const TeskContext& c) {
  TeskShadeData* sd = c.rayresult.shadeData;
  if (!sd) return nullptr;
  if (auto* list = static_cast<LightListInterface*>(sd->getInterface(EXT_LIGHT_LIST)))
    if (Table<LightInterface*>* lights = list->getLightList()) return lights;
  // The linker is asked only when the shade data gave no list, and needs both a renderer and a
  // node to identify the object.
  auto* linker = c.renderer ? static_cast<LightLinkerInterface*>(c.renderer->getInterface(EXT_LIGHT_LINKER)) : nullptr;
  auto* node = static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA));
  return linker && node ? linker->getIncludedLights(node->getInstanceID()) : nullptr;
}

}  // namespace

// The switches are tested independently, so one that is off is enough: a shadow ray also flagged
// as reflection is ignored with affect_reflections off, even if affect_shadows is on. The
// background switch concerns only primary camera rays that hit no surface.
bool EnvironmentFogVolume::ignoresRay(const TeskContext& c) const {
  const FogParams& p = *params;
  const bool camera = primaryCameraRay(c) && !(c.rayFlags & (rayFlagReflection | rayFlagRefraction | rayFlagShadow |
                                                             rayFlagGI));
  if (!p.affectBackground && camera && !(c.hitFlags & hitFlagSurface)) return true;
  if (!p.affectReflections && (c.rayFlags & rayFlagReflection)) return true;
  if (!p.affectRefractions && (c.rayFlags & rayFlagRefraction)) return true;
  if (!p.affectShadows && (c.rayFlags & rayFlagShadow)) return true;
  if (!p.affectGI && (c.rayFlags & rayFlagGI)) return true;
  if (!p.affectCamera && camera) return true;
  return false;
}

// The multiplier texture replaces emission_mult rather than scaling it. With a largest colour
// component of 0.5, emission 0.2 and multiplier 4, the result is max(0.5, 0.8) = 0.8.
float EnvironmentFogVolume::getMaxFogColor(const TeskContext& context) {
  const FogParams& p = *params;
  float m = p.emissionMult;
  if (p.emissionMultTex) m = p.emissionMultTex->getTexFloat(const_cast<TeskContext&>(context));
  return std::max(maxOf(p.color), maxOf(p.emission) * m);
}

// Shadow rays need only transparency. With scatter_bounces 8, depths 0 to 7 scatter, and 0 turns
// scattering off altogether. Without scatter_gi just the GI rays lose it; other rays still gather
// scattered light.
bool EnvironmentFogVolume::scatters(const TeskContext& c) const {
  const FogParams& p = *params;
  if (c.rayFlags & rayFlagShadow) return false;
  if (c.giDepth >= p.scatterBounces || c.fogDepth >= p.scatterBounces) return false;
  return p.scatterGI || !(c.rayFlags & rayFlagGI);
}

// The object's list is borrowed when used alone; a combined list is new and ownsList makes local
// responsible for it. The object must not be null, as combining dereferences it. The result points
// to local and is valid only as long as that is.
TeskShadeData* EnvironmentFogVolume::carry(Table<LightInterface*>* object, FogShadeData& local) const {
  const FogParams& p = *params;
  local.lights = object;
  if (p.lightMode != fogLightsPerObject && p.lightTable) {
    local.lights = combineLights(p.lightMode, *object, *p.lightTable);
    local.ownsList = true;
  }
  return &local;
}

TeskShadeData* EnvironmentFogVolume::environmentLights(TeskContext& context, FogShadeData& local) const {
  const FogParams& p = *params;
  // The object's lights play no part in these modes. The shared shadeData carries the fog's table:
  // empty for none, the given lights for override, or null (every light) if no "lights" were
  // given.
  if (p.lightMode == fogLightsNone || p.lightMode == fogLightsOwn) return &p.shadeData;
  if (Table<LightInterface*>* object = hitObjectLights(context)) return carry(object, local);
  // Nothing of the object's to add the fog's lights to: every light.
  return p.lightMode == fogLightsAdd ? &local : &p.shadeData;
}

// Differs from environmentLights when the object has no list: adding then leaves the fog's own
// lights, not every light, and the per-gizmo mode returns null.
TeskShadeData* EnvironmentFogVolume::gizmoLights(EnvFogGizmoInterface* gizmo, FogShadeData& local) const {
  const FogParams& p = *params;
  if (p.lightMode == fogLightsNone || p.lightMode == fogLightsOwn) return &p.shadeData;
  if (Table<LightInterface*>* own = gizmo ? gizmo->getLights() : nullptr) return carry(own, local);
  return p.lightMode == fogLightsPerObject ? nullptr : &p.shadeData;
}

void EnvironmentFogVolume::shadeHomogeneous(TeskContext& context, const Vector& a, const Vector& b, Color& color,
                                            Color& transparency, TeskShadeData* shadeData) const {
  const FogParams& p = *params;
  color = Color(0.0f);
  transparency = Color(1.0f);
  const float len = (b - a).length();
  if (len <= shortestSegment) return;
  // Transmittance falls exponentially with length: extinction 0.1 over 10 units gives exp(-1),
  // about 0.37.
  const float t = std::exp(-p.extinction * len);
  transparency = Color(t);
  // A shadow ray leaves with black colour and the transparency just set, before any light is
  // sampled.
  if (context.rayFlags & rayFlagShadow) return;
  if (scatters(context) && maxOf(p.color) > 0) {
    FogPoints points(context, shadeData, p.scatterGI);
    ScatterSampler sampler(a, b - a, len, p.extinction, p.color, shadeData);
    // A ray read as a GI ray through a map takes no scatter samples of its own.
    const int samples = context.rayType == rayKindGlossyMap ? 0 : std::max(1, squaredSubdivs(p.subdivs));
    if (samples > 0) context.adaptiveSample(color, sampler, points.context(), samples, scatterSeed);
    // On GI bounces the transparency follows the samples actually taken, so it agrees with the
    // scattered light: 3 scattered out of 4 gives 0.25, whatever t was.
    if (context.giDepth > 0 && sampler.samples > 0) transparency = Color(1 - sampler.scattered / float(sampler.samples));
  }
  // Uses the exponential t even where the line above replaced the transparency. At t = 0.37 the
  // stretch emits 0.63 of the scaled emission.
  color += p.emission * ((1 - t) * p.emissionMult);
}

// Fade radii set on single gizmos are not seen here; shadeGizmos looks at those itself.
bool EnvironmentFogVolume::textured() const {
  const FogParams& p = *params;
  return p.colorTex || p.emissionTex || p.densityTex || p.emissionMultTex || p.fadeOutRadius > shortestSegment;
}

void EnvironmentFogVolume::shadeGizmos(TeskContext& context, const Vector& s, const Vector& e, Color& color,
                                       Color& transparency) const {
  const FogParams& p = *params;
  GizmoInterval records[maxFogIntervals];
  const int n = collectIntervals(context, *p.gizmos, s, e, records);
  const int kept = mergeIntervals(records, n, p.lightMode);
  const Vector u = normalize(e - s);
  // A gizmo that fades its fog out towards its surface marches it.
  bool marched = textured();
  // Looked up only with per_object_fade_out_radius on, and stops at the first fading gizmo. That
  // one is enough to have all stretches of the ray marched.
  for (int i = 0, count = p.gizmos->getCount(0); i < count && !marched && p.perObjectFadeOutRadius; i++) {
    EnvFogGizmoInterface* gizmo = gizmoAt(*p.gizmos, i);
    marched = gizmo && gizmo->getFadeOutRadius() > shortestSegment;
  }
  for (int i = 0; i < kept; i++) {
    Color c, t;
    // start and end are distances from s along the unit vector u.
    const Vector a = s + u * float(records[i].start), b = s + u * float(records[i].end);
    FogShadeData local;  // frees a combined table once the stretch is shaded
    // Rays that scatter no light (shadow rays first of all) need no lights.
    TeskShadeData* lights = scatters(context) ? gizmoLights(records[i].gizmo, local) : nullptr;
    // s, not a, is the grid origin, so the stretches of one ray share one step grid.
    if (marched) shadeSegment(context, s, a, b, c, t, lights);
    else shadeHomogeneous(context, a, b, c, t, lights);
    // Front to back, so the records must come nearest first, and the colour is added before the
    // transparency takes in this stretch. Two stretches of colour 0.4 and transparency 0.5 give
    // 0.4 + 0.5 * 0.4 = 0.6, with 0.25 left.
    color += transparency * c;
    transparency = transparency * t;
  }
}

// Returns 0 without touching volresult when the ray meets no fog, else 1 with the result filled
// in.
int EnvironmentFogVolume::shadeVolume(TeskContext& context) {
  const FogParams& p = *params;
  if (ignoresRay(context)) return 0;
  // Only the plug-in's own member volume skips these rays; volumes made for an owner still shade
  // them.
  if (!owner && (context.rayFlags & rayFlagInfiniteShadow)) return 0;
  Vector s = single(context.rayOrigin);
  Vector e = single(context.rayresult.hitPoint);
  Color color(0.0f), transparency(1.0f);
  // Gizmos take the place of the height plane, which is not applied to them. An empty list counts
  // as none.
  if (p.gizmos && p.gizmos->getCount(0) > 0) {
    shadeGizmos(context, s, e, color, transparency);
  } else {
    if (p.useHeight) {
      const int up = p.yup ? 1 : 2;
      // Ray points are relative to the renderer's offset, so the height is shifted to match, in
      // double so that large values cancel before rounding: 1000100 - 1000000 = 100.
      const float h = float(double(p.height) - p.worldOrigin[up]);
      const float sa = s[up], ea = e[up];
      if (sa > h && ea > h) return 0;
      // Keeps the part at or below h. With h = 100, a ray from 150 down to 50 starts at factor
      // (100 - 150) / (50 - 150) = 0.5, its midpoint. Each branch has the ends on different sides
      // of h, so ea - sa is not 0.
      if (sa > h && h >= ea) s = s + (e - s) * ((h - sa) / (ea - sa));
      else if (sa <= h && h < ea) e = s + (e - s) * ((h - sa) / (ea - sa));
    }
    // Declared outside the shading calls because lights may point to it.
    FogShadeData local;
    TeskShadeData* lights = scatters(context) ? environmentLights(context, local) : nullptr;
    if (textured()) shadeSegment(context, s, s, e, color, transparency, lights);
    else shadeHomogeneous(context, s, e, color, transparency, lights);
  }
  ShadeResult& r = context.volresult;
  r.color = (context.rayFlags & rayFlagShadow) ? Color(0.0f) : color;
  r.transparency = transparency;
  // Opacity per channel, held at 0 should a transparency exceed 1.
  r.alpha = Color(std::max(0.0f, 1 - transparency.r), std::max(0.0f, 1 - transparency.g),
                  std::max(0.0f, 1 - transparency.b));
  r.alphaTransparency = transparency;
  // Written after r.color is settled, so a shadow ray writes black.
  if (context.channels) context.channels->writeChannel(fogRenderChannel, r.color);
  return 1;
}

}  // namespace TeskEnvFog
