#include "raycast/settings/SettingsOptions.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsOptions::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("geom_displacement", true, -1, nullptr);
  pd.addParamBool("geom_doHidden", true, -1, nullptr);
  pd.addParamBool("light_doLights", true, -1, nullptr);
  pd.addParamBool("light_doDefaultLights", true, -1, nullptr);
  pd.addParamBool("light_doHiddenLights", true, -1, nullptr);
  pd.addParamBool("light_doShadows", true, -1, nullptr);
  pd.addParamBool("light_onlyGI", false, -1, nullptr);
  pd.addParamBool("gi_dontRenderImage", false, -1, "Don't render final image");
  pd.addParamBool("mtl_reflectionRefraction", true, -1, nullptr);
  pd.addParamBool("mtl_limitDepth", false, -1, "Limit max depth");
  pd.addParamInt("mtl_maxDepth", 5, -1, "Max. ray depth for reflections and refractions");
  pd.addParamBool("mtl_doMaps", true, -1, nullptr);
  pd.addParamBool("mtl_filterMaps", true, -1, nullptr);
  pd.addParamBool("mtl_filterMapsForSecondaryRays", true, -1, "false to turn off filtering for glossy and GI rays");
  pd.addParamInt("mtl_transpMaxLevels", 50, -1, "Max. transparency levels");
  pd.addParamFloat("mtl_transpCutoff", 0.001f, -1, "Transparency cutoff");
  pd.addParamBool("mtl_override_on", false, -1, "Override material");
  pd.addParamBool("mtl_glossy", true, -1, "Glossy effects");
  pd.addParamBool("geom_backfaceCull", false, -1, "If true, back faces will be invisible to camera and shadow rays");
  pd.addParamFloat("ray_bias", 0.0f, -1, "Secondary ray bias");
  pd.addParamBool("misc_lowThreadPriority", false, -1, nullptr);
}

SettingsOptions::SettingsOptions(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("geom_displacement", &geomDisplacement);
  paramList->setParamCache("geom_doHidden", &geomDoHidden);
  paramList->setParamCache("light_doLights", &lightDoLights);
  paramList->setParamCache("light_doDefaultLights", &lightDoDefaultLights);
  paramList->setParamCache("light_doHiddenLights", &lightDoHiddenLights);
  paramList->setParamCache("light_doShadows", &lightDoShadows);
  paramList->setParamCache("light_onlyGI", &lightOnlyGI);
  paramList->setParamCache("gi_dontRenderImage", &giDontRenderImage);
  paramList->setParamCache("mtl_reflectionRefraction", &mtlReflectionRefraction);
  paramList->setParamCache("mtl_limitDepth", &mtlLimitDepth);
  paramList->setParamCache("mtl_maxDepth", &mtlMaxDepth);
  paramList->setParamCache("mtl_doMaps", &mtlDoMaps);
  paramList->setParamCache("mtl_filterMaps", &mtlFilterMaps);
  paramList->setParamCache("mtl_filterMapsForSecondaryRays", &mtlFilterMapsForSecondaryRays);
  paramList->setParamCache("mtl_transpMaxLevels", &mtlTranspMaxLevels);
  paramList->setParamCache("mtl_transpCutoff", &mtlTranspCutoff);
  paramList->setParamCache("mtl_override_on", &mtlOverrideOn);
  paramList->setParamCache("mtl_glossy", &mtlGlossy);
  paramList->setParamCache("geom_backfaceCull", &geomBackfaceCull);
  paramList->setParamCache("ray_bias", &rayBias);
  paramList->setParamCache("misc_lowThreadPriority", &miscLowThreadPriority);
}

void SettingsOptions::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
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
