/*
 * Binds the relight's parameters and copies them into the embedded ShRenderer when the render
 * settings are collected. The engine is registered by address, so the settings object must live as
 * long as the render uses it.
 */
#include "sh/plugins/SphericalHarmonicsRendererSettings.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SphericalHarmonicsRendererSettings::declareParams(ParamBlock<SphericalHarmonicsRendererSettings> p) {
  using S = SphericalHarmonicsRendererSettings;
  p.String("file_name", "C:\\temp").bind(&S::fileName);
  p.Int("use_single_trsh", 1).bind(&S::useSingleTrsh);
  p.Int("precalc_light_per_frame", 1).bind(&S::precalcLightPerFrame);
  p.Int("sample_environment", 1).bind(&S::sampleEnvironment);
  p.Int("is_hemispherical", 1).bind(&S::isHemispherical);
  p.Int("subdivs", 30).bind(&S::subdivs);
  p.Int("apply_filtering", 0).bind(&S::applyFiltering);
  p.Float("filter_strength", 0.5f).bind(&S::filterStrength);
}

void SphericalHarmonicsRendererSettings::setupSequenceData(TeskSequenceData& sdata) {
  // Refreshes the bound members, which the copies below read.
  evaluateParams();
  sdata.globalLightManager = &engine;
  sdata.globalLightExport = 0;
  ShRenderer& e = engine;
  // The name may be null; the empty string stands in for it.
  e.pluginName = getPluginName() ? getPluginName() : "";
  e.fileName = fileName;
  e.useSingleTrsh = useSingleTrsh;
  e.precalcLightPerFrame = precalcLightPerFrame;
  e.sampleEnvironment = sampleEnvironment;
  e.isHemispherical = isHemispherical;
  e.subdivs = subdivs;
  e.applyFiltering = applyFiltering;
  e.filterStrength = filterStrength;
}

}  // namespace TUtils
