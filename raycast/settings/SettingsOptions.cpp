/*
 * Declares the global render switches and copies their evaluated values into the options group of
 * the sequence data at render set-up. The copy is field by field and unconditional, except for the
 * switch that suppresses the final image, which gives way to a value already in the group. A new
 * option needs a member, a declaration bound to it and a copy line; without the last, its value
 * never reaches the options group.
 */
#include "raycast/settings/SettingsOptions.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsOptions::declareParams(ParamBlock<SettingsOptions> p) {
  using S = SettingsOptions;
  p.Bool("geom_displacement", true).bind(&S::geomDisplacement);
  p.Bool("geom_doHidden", true).bind(&S::geomDoHidden);
  p.Bool("light_doLights", true).bind(&S::lightDoLights);
  p.Bool("light_doDefaultLights", true).bind(&S::lightDoDefaultLights);
  p.Bool("light_doHiddenLights", true).bind(&S::lightDoHiddenLights);
  p.Bool("light_doShadows", true).bind(&S::lightDoShadows);
  p.Bool("light_onlyGI", false).bind(&S::lightOnlyGI);
  p.Bool("gi_dontRenderImage", false, "Don't render final image").bind(&S::giDontRenderImage);
  p.Bool("mtl_reflectionRefraction", true).bind(&S::mtlReflectionRefraction);
  // The switch and the limit below are independent here: mtl_maxDepth is copied even when
  // mtl_limitDepth is off, so a reader of the options has to check both.
  p.Bool("mtl_limitDepth", false, "Limit max depth").bind(&S::mtlLimitDepth);
  p.Int("mtl_maxDepth", 5, "Max. ray depth for reflections and refractions").bind(&S::mtlMaxDepth);
  p.Bool("mtl_doMaps", true).bind(&S::mtlDoMaps);
  p.Bool("mtl_filterMaps", true).bind(&S::mtlFilterMaps);
  p.Bool("mtl_filterMapsForSecondaryRays", true, "false to turn off filtering for glossy and GI rays")
      .bind(&S::mtlFilterMapsForSecondaryRays);
  p.Int("mtl_transpMaxLevels", 50, "Max. transparency levels").bind(&S::mtlTranspMaxLevels);
  p.Float("mtl_transpCutoff", 0.001f, "Transparency cutoff").bind(&S::mtlTranspCutoff);
  p.Bool("mtl_override_on", false, "Override material").bind(&S::mtlOverrideOn);
  p.Bool("mtl_glossy", true, "Glossy effects").bind(&S::mtlGlossy);
  p.Bool("geom_backfaceCull", false, "If true, back faces will be invisible to camera and shadow rays")
      .bind(&S::geomBackfaceCull);
  p.Float("ray_bias", 0.0f, "Secondary ray bias").bind(&S::rayBias);
  p.Bool("misc_lowThreadPriority", false).bind(&S::miscLowThreadPriority);
}

void SettingsOptions::setupSequenceData(TeskSequenceData& sdata) {
  // Must come before the copies, which read the members; those start at zero when the object is
  // created.
  evaluateParams();
  // A reference, so every assignment below changes the sequence data directly.
  OptionsFields& o = sdata.options;
  o.geomDisplacement = geomDisplacement;
  o.geomDoHidden = geomDoHidden;
  o.lightDoLights = lightDoLights;
  o.lightDoShadows = lightDoShadows;
  o.lightDoDefaultLights = lightDoDefaultLights;
  o.lightOnlyGI = lightOnlyGI;
  o.lightDoHiddenLights = lightDoHiddenLights;
  o.mtlReflectionRefraction = mtlReflectionRefraction;
  o.mtlLimitDepth = mtlLimitDepth;
  o.mtlMaxDepth = mtlMaxDepth;
  o.mtlDoMaps = mtlDoMaps;
  o.mtlFilterMaps = mtlFilterMaps;
  o.mtlFilterMapsForSecondaryRays = mtlFilterMapsForSecondaryRays;
  o.mtlTranspMaxLevels = mtlTranspMaxLevels;
  o.mtlTranspCutoff = mtlTranspCutoff;
  o.mtlGlossy = mtlGlossy;
  // A 2 there is the core's own choice and outranks the scene's switch.
  if (o.dontRenderImage != 2) o.dontRenderImage = giDontRenderImage;
  o.mtlOverrideOn = mtlOverrideOn;
  o.rayBias = rayBias;
  o.miscLowThreadPriority = miscLowThreadPriority;
  o.geomBackfaceCull = geomBackfaceCull;
}

}  // namespace TUtils
