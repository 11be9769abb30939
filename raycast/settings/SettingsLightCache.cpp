#include "raycast/settings/SettingsLightCache.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsLightCache::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("subdivs", 500, -1, nullptr, "displayName=(Subdivs)");
  pd.addParamFloat("sample_size", 0.02f, -1, nullptr, "displayName=(Sample size)");
  pd.addParamInt("filter_type", 1, -1, "0 - no filter; 1 - nearest; 2 - fixed",
                 "enum=(0:None; 1:Nearest; 2:Fixed), displayName=(Filter type), enable=(::mode!=3)");
  pd.addParamInt("filter_samples", 5, -1, nullptr, "enable=(::filter_type=1, ::mode!=3), displayName=(Filter samples)");
  pd.addParamFloat("filter_size", 0.06f, -1, nullptr, "enable=(::filter_type=2, ::mode!=3), displayName=(Filter size)");
  pd.addParamBool("prefilter", false, -1, nullptr, "displayName=(Prefilter), enable=(::mode!=3)");
  pd.addParamInt("prefilter_samples", 10, -1, nullptr,
                 "enable=(::prefilter!=0, ::mode!=3), displayName=(Prefilter samples)");
  pd.addParamInt("depth", 100, -1, nullptr, "displayName=(Depth)");
  pd.addParamBool("show_calc_phase", true, -1, nullptr, "displayName=(Show calc. phase), enable=(::mode!=3)");
  pd.addParamBool("store_direct_light", true, -1, nullptr, "displayName=(Store direct light)");
  pd.addParamBool("world_scale", false, -1, nullptr, "displayName=(World scale)");
  pd.addParamInt("mode", 0, -1, nullptr,
                 "enum=(0:Single frame; 1:Fly-through; 2:From File; 3:Progressive path tracing), displayName=(Mode)");
  pd.addParamString("file", "", -1, nullptr, "enable=(::mode=2), displayName=(File)");
  pd.addParamBool("dont_delete", true, -1, nullptr, "displayName=(Don't delete)");
  pd.addParamBool("auto_save", true, -1, nullptr, "displayName=(Auto save)");
  pd.addParamString("auto_save_file", "", -1, nullptr, "enable=(::auto_save=1), displayName=(Auto save file)");
  pd.addParamInt("num_passes", 4, -1, nullptr, "displayName=(Number of passes)");
  pd.addParamBool("use_for_glossy_rays", false, -1, nullptr, "displayName=(Use for glossy rays)");
  pd.addParamBool("adaptive_sampling", false, -1, nullptr, "displayName=(Adaptive sampling)");
  pd.addParamBool("multiple_views", false, -1, nullptr, "displayName=(Use camera path)");
  pd.addParamBool("retrace_enabled", false, -1, "true to enable retrace of light cache");
  pd.addParamFloat("retrace_threshold", 1.0f, -1, "retrace treshold, relative to the light cache sample size");
}

SettingsLightCache::SettingsLightCache(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("subdivs", &subdivs);
  paramList->setParamCache("filter_type", &filterType);
  paramList->setParamCache("filter_samples", &filterSamples);
  paramList->setParamCache("prefilter", &prefilter);
  paramList->setParamCache("prefilter_samples", &prefilterSamples);
  paramList->setParamCache("depth", &depth);
  paramList->setParamCache("show_calc_phase", &showCalcPhase);
  paramList->setParamCache("store_direct_light", &storeDirectLight);
  paramList->setParamCache("world_scale", &worldScale);
  paramList->setParamCache("mode", &mode);
  paramList->setParamCache("dont_delete", &dontDelete);
  paramList->setParamCache("auto_save", &autoSave);
  paramList->setParamCache("num_passes", &numPasses);
  paramList->setParamCache("use_for_glossy_rays", &useForGlossyRays);
  paramList->setParamCache("adaptive_sampling", &adaptiveSampling);
  paramList->setParamCache("multiple_views", &multipleViews);
  paramList->setParamCache("sample_size", &sampleSize);
  paramList->setParamCache("filter_size", &filterSize);
  paramList->setParamCache("file", &file);
  paramList->setParamCache("auto_save_file", &autoSaveFile);
  paramList->setParamCache("retrace_enabled", &retraceEnabled);
  paramList->setParamCache("retrace_threshold", &retraceThreshold);
}

void SettingsLightCache::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  const char* fileName = heldFile.renew(file);
  const char* autoSaveName = heldAutoSaveFile.renew(autoSaveFile);
  LightCacheFields& c = sdata.lightCache;
  c.subdivs = subdivs;
  c.sampleSize = sampleSize;
  c.filterType = filterType;
  c.filterSize = filterSize;
  c.depth = depth;
  c.showCalcPhase = showCalcPhase;
  c.storeDirectLight = storeDirectLight;
  c.worldScale = worldScale;
  c.mode = mode;
  c.file = fileName;
  c.dontDelete = dontDelete;
  c.autoSave = autoSave;
  c.autoSaveFile = autoSaveName;
  c.filterSamples = filterSamples;
  c.prefilter = prefilter;
  c.prefilterSamples = prefilterSamples;
  c.useForGlossyRays = useForGlossyRays;
  c.numPasses = numPasses;
  c.adaptiveSampling = adaptiveSampling;
  c.multipleViews = multipleViews;
  if (auto* retrace = static_cast<LightCacheRetraceRecord*>(sdata.getInterface(EXT_SDATA_LIGHTCACHE_RETRACE))) {
    retrace->retraceEnabled = retraceEnabled;
    retrace->retraceThreshold = retraceThreshold;
  }
}

}  // namespace TUtils
