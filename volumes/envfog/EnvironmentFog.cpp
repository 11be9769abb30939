/*
 * Declares the fog's parameters and prepares the block its volumes shade from. At frame start the
 * given values are read, bounded and then turned into an extinction, a light table and a copy of
 * the renderer's origin offset, in that order, because each step uses what the one before it left
 * in params. The light table is built once and kept over the following frames until the render
 * ends. shadeData borrows the same table, so both pointers are set and cleared together.
 */
#include "volumes/envfog/EnvironmentFog.h"

#include "framework/base/InterfaceIds.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "framework/base/Subdivisions.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TeskEnvFog {

namespace {

// Bounds the extinction as well: at density 1 a distance of 1e-6 gives 1e6 per unit length, and a
// distance of 0 never reaches the division in frameBegin.
constexpr float smallestDistance = 1e-6f;
constexpr float smallestStep = 1e-6f;
constexpr int lightTableGrowth = 100;

// The string is static because only its c_str() is handed out; a local one would leave the caller
// with a dangling pointer.
const char* fogSubdivsText() {
  static const std::string text = std::string("Fog subdivision. ") + TUtils::sampleSubdivsText();
  return text.c_str();
}

}  // namespace

void EnvironmentFog::declareParams(ParamBlock<EnvironmentFog> block) {
  using F = FogParams;
  // The settings live in the nested FogParams, not in the plug-in itself, so the binds below go
  // through a record on params. The volumes hold a pointer to that same record.
  ParamBlock<FogParams> p = block.record(&EnvironmentFog::params);
  p.Plugin("gizmos", EXT_ENVFOG_GIZMO, "List of gizmos").list().bind(&F::gizmos);
  p.Color("emission", Color(0.0f), "Fog emission color").bind(&F::emission);
  p.Texture("emission_tex", "Fog emission texture").bind(&F::emissionTex);
  p.Float("emission_mult", 1.0f, "Fog emission multiplier").bind(&F::emissionMult);
  p.TextureFloat("emission_mult_tex", "Fog emission texture multiplier").bind(&F::emissionMultTex);
  p.Color("color", Color(0.0f), "Fog color").bind(&F::color);
  p.Texture("color_tex", "Fog texture").bind(&F::colorTex);
  p.Float("distance", 10.0f, "Distance between fog particles").bind(&F::distance);
  p.Float("density", 1.0f, "Fog density").bind(&F::density);
  p.TextureFloat("density_tex", "Texture for fog density").bind(&F::densityTex);
  p.Bool("use_height", true, "Whether or not the height should be taken into account.").bind(&F::useHeight);
  p.Float("height", 100.0f, "Fog starting point along the Z-axis.").bind(&F::height);
  p.Int("subdivs", 8, fogSubdivsText()).bind(&F::subdivs);
  p.Bool("yup", false, "if true, y is the up axis, not z").bind(&F::yup);
  p.Int("fade_out_mode", 0, "fade out mode 0: multiply, 1: substract").bind(&F::fadeOutMode);
  p.Float("fade_out_radius", 0.0f, "fade out effect for the edges").bind(&F::fadeOutRadius);
  p.Bool("per_object_fade_out_radius", false, "fade out effect for the edges per object")
      .bind(&F::perObjectFadeOutRadius);
  p.Bool("use_fade_out_tex", true, "True if the fade_out_tex should be used for fade out computation.")
      .bind(&F::useFadeOutTex);
  p.TextureFloat("fade_out_tex",
                 "If use_fade_out_tex is true and this is specified, it will override the default fade out "
                 "computation.")
      .bind(&F::fadeOutTex);
  p.Float("edge_fade_out", 0.0f, "Used with the fade_out_tex, mimics Maya fluid's edge dropoff attribute")
      .bind(&F::edgeFadeOut);
  p.Int("fade_out_type", 0,
        "0 - used for the gradients and the grid falloff(fadeout);1 - used for the sphere, cone and double cone "
        "types;2 - used for the cube type, the computations are done in the TexMayaFluidProcedural plug-in;")
      .bind(&F::fadeOutType);
  p.Bool("scatter_gi", false, "Scatter global illumination").bind(&F::scatterGI);
  p.Int("scatter_bounces", 8, "Number of GI bounces calculated inside the fog").bind(&F::scatterBounces);
  p.Bool("simplify_gi", false, "Simplify global illumination").bind(&F::simplifyGI);
  p.Float("step_size", 1.0f, "Size of one step through the volume").bind(&F::stepSize);
  p.Int("max_steps", 1000, "Maximum number of steps through the volume").bind(&F::maxSteps);
  p.Int("tex_samples", 4, "Number of texture samples for each step through the volume").bind(&F::texSamples);
  p.Float("cutoff_threshold", 0.001f, "Controls when the raymarcher will stop traversing the volume.")
      .bind(&F::cutoffThreshold);
  p.Int("light_mode", 1,
        "light mode 0: no lights, 1: Use per-gizmo lights, 2: Override per-gizmo lights, 3: Intersect with "
        "per-gizmo lights, 4: Add to per-gizmo lights")
      .bind(&F::lightMode);
  // Bound as the raw parameter, not as resolved lights; buildLightTable turns its entries into
  // light pointers.
  p.Plugin("lights", EXT_LIGHT).list().bind(&F::lights);
  p.Bool("use_shade_instance", false, "True if the shade instance should be used when sampling textures.")
      .bind(&F::useShadeInstance);
  p.Bool("affect_background", false, "Affect background").bind(&F::affectBackground);
  p.Bool("affect_reflections", true, "true if the fog is visible to reflection rays").bind(&F::affectReflections);
  p.Bool("affect_refractions", true, "true if the fog is visible to refraction rays").bind(&F::affectRefractions);
  p.Bool("affect_shadows", true, "true if the fog affects shadow rays").bind(&F::affectShadows);
  p.Bool("affect_gi", true, "true if the fog affects GI rays").bind(&F::affectGI);
  p.Bool("affect_camera", true, "true if the fog affects primary camera rays").bind(&F::affectCamera);
}

// Covers a plug-in destroyed with its table still built; after a renderEnd there is nothing left
// to free.
EnvironmentFog::~EnvironmentFog() { freeLightTable(); }

// Must run before the frame's shading, since the volumes read the derived values without locks.
// clampSettings comes after the read, as it overwrites what was read, and before the division by
// distance.
void EnvironmentFog::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  readGivenValues(*this);
  clampSettings(renderer);
  FogParams& p = params;
  // Distance 10 with density 2 gives 0.1 * 2 = 0.2 per unit length. With a density texture the
  // "density" value is left out, so the texture scales 1 / distance alone.
  p.extinction = 1.0f / p.distance;
  if (!p.densityTex) p.extinction *= p.density;
  // A table from an earlier frame of the render is kept, so changes to "lights" between frames do
  // not reach it.
  if (!p.lightTable) buildLightTable();
  p.shadeData.lights = p.lightTable;
  // Without a renderer the offset keeps its last value, initially 0. shadeVolume subtracts it from
  // the fog height.
  if (renderer) {
    const TracePoint& o = renderer->getFrameData().pointOffset;
    p.worldOrigin[0] = o.x;
    p.worldOrigin[1] = o.y;
    p.worldOrigin[2] = o.z;
  }
}

// Brings the values into the range shading relies on, writing back to params, and warns about what
// it changed or cannot use. The renderer may be null; the warnings are then dropped but the bounds
// still apply.
void EnvironmentFog::clampSettings(TeskRenderer* renderer) {
  FogParams& p = params;
  p.subdivs = TUtils::boundedSubdivs(*this, renderer, "subdivs", p.subdivs);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  // A null name must not reach the %s of the warnings.
  const char* name = getPluginName() ? getPluginName() : "";
  auto warn = [&](const char* what) {
    if (log) log->warning("Environment fog \"%s\": %s\n", name, what);
  };
  if (p.distance < smallestDistance) {
    p.distance = smallestDistance;
    warn("distance below 1e-6, taken as 1e-6");
  }
  // Written as a negated test so that NaN is caught too, which a plain "<= 0" would let through.
  if (!(p.stepSize > 0)) {
    p.stepSize = smallestStep;
    warn("step_size not above 0, taken as 1e-6");
  }
  if (p.maxSteps < 1) {
    p.maxSteps = 1;
    warn("max_steps below 1, taken as 1");
  }
  // Only warns; the mode keeps its value.
  if (p.lightMode < 0 || p.lightMode > 4) warn("unknown light_mode, no light table combination");
  // Entries of the two lists that are not what the list holds.
  auto checkList = [&](TeskPluginParameter* list, PluginInterfaceId id, const char* what) {
    // A list that was not given counts as empty.
    const int n = list ? list->getCount(0) : 0;
    for (int i = 0; i < n; i++) {
      PluginBase* plugin = list->getPlugin(i, 0);
      if (plugin && plugin->getInterface(id)) continue;
      if (log) log->warning("Environment fog \"%s\": %s entry %d is no %s\n", name, list->getName(), i, what);
    }
  };
  // These two checks only report and leave the lists as they are, so the code that reads an entry
  // has to test it again, as buildLightTable does.
  checkList(p.gizmos, EXT_ENVFOG_GIZMO, "gizmo, skipped");
  checkList(p.lights, EXT_LIGHT, "light, taken as none");
  if (p.fadeOutMode < 0 || p.fadeOutMode > 1) warn("unknown fade_out_mode, the fade weight is not applied");
}

// Leaves one of three states that shading tells apart: no table (no restriction by the fog), an
// empty table (no light at all) or one entry per item of "lights".
void EnvironmentFog::buildLightTable() {
  FogParams& p = params;
  // No "lights" given: no fog table (every light) but in the mode of none.
  if (p.lightMode == fogLightsPerObject || (p.lightMode != fogLightsNone && !p.lights)) return;
  p.lightTable = new Table<LightInterface*>(lightTableGrowth);
  // The empty table is the result here: it lists no lights, whereas a null table would mean every
  // light.
  if (p.lightMode == fogLightsNone) return;
  const int n = std::max(0, p.lights->getCount(0));
  // Sized first, since the loop assigns by index. Positions are kept: if the second of three
  // entries is no light, the table holds light, null, light, and its readers meet that null.
  p.lightTable->setCount(n);
  for (int i = 0; i < n; i++) {
    PluginBase* plugin = p.lights->getPlugin(i, 0);
    (*p.lightTable)[i] = plugin ? static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT)) : nullptr;
  }
}

void EnvironmentFog::renderEnd(TeskRenderer*) { freeLightTable(); }

// Called from renderEnd and the destructor; a second call finds null and changes nothing.
// shadeData.lights points to the same table and is cleared with it, or it would dangle.
void EnvironmentFog::freeLightTable() {
  if (params.lightTable) params.lightTable->freeMem();
  delete params.lightTable;
  params.lightTable = nullptr;
  params.shadeData.lights = nullptr;
}

}  // namespace TeskEnvFog
