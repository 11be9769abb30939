#include "raycast/settings/SettingsPhotonMap.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsPhotonMap::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("bounces", 10, -1, nullptr, "displayName=(Bounces)");
  pd.addParamInt("max_photons", 30, -1, nullptr, "displayName=(Max photons)");
  pd.addParamBool("prefilter", false, -1, nullptr, "displayName=(Prefilter)");
  pd.addParamInt("prefilter_samples", 10, -1, nullptr, "enable=(::prefilter=1), displayName=(Prefilter samples)");
  pd.addParamInt("mode", 0, -1, nullptr, "enum=(0:New map; 1:From file), displayName=(Mode)");
  pd.addParamString("file", "", -1, nullptr, "enable=(::mode=1), displayName=(File)");
  pd.addParamBool("auto_search_distance", true, -1, nullptr, "dispalyName=(Auto search distance)");
  pd.addParamFloat("search_distance", 1e18f, -1, nullptr,
                   "enable=(::auto_search_distance!=1), displayName=(Search distance)");
  pd.addParamBool("convex_hull_estimate", false, -1, nullptr, "displayName=(Convex hull estimate)");
  pd.addParamBool("dont_delete", true, -1, nullptr, "displayName=(Don't delete)");
  pd.addParamBool("auto_save", false, -1, nullptr, "displayName=(Auto save)");
  pd.addParamString("auto_save_file", "", -1, nullptr, "enable=(::auto_save=1)");
  pd.addParamBool("store_direct_light", true, -1, nullptr, "displayName=(Store direct light)");
  pd.addParamFloat("multiplier", 1.0f, -1, nullptr, "displayName=(Multiplier)");
  pd.addParamFloat("max_density", 0.0f, -1, nullptr, "displayName=(Max density)");
  pd.addParamFloat("retrace_corners", 0.0f, -1, nullptr, "displayName=(Retrace corners)");
  pd.addParamInt("retrace_bounces", 10, -1, nullptr, "enable=(::retrace_corners>0.0), displayName=(Retrace bounces)");
  pd.addParamBool("show_calc_phase", false, -1, nullptr);
}

SettingsPhotonMap::SettingsPhotonMap(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("bounces", &bounces);
  paramList->setParamCache("max_photons", &maxPhotons);
  paramList->setParamCache("prefilter", &prefilter);
  paramList->setParamCache("prefilter_samples", &prefilterSamples);
  paramList->setParamCache("mode", &mode);
  paramList->setParamCache("file", &file);
  paramList->setParamCache("auto_search_distance", &autoSearchDistance);
  paramList->setParamCache("search_distance", &searchDistance);
  paramList->setParamCache("convex_hull_estimate", &convexHullEstimate);
  paramList->setParamCache("dont_delete", &dontDelete);
  paramList->setParamCache("auto_save", &autoSave);
  paramList->setParamCache("auto_save_file", &autoSaveFile);
  paramList->setParamCache("store_direct_light", &storeDirectLight);
  paramList->setParamCache("multiplier", &multiplier);
  paramList->setParamCache("max_density", &maxDensity);
  paramList->setParamCache("retrace_corners", &retraceCorners);
  paramList->setParamCache("retrace_bounces", &retraceBounces);
  paramList->setParamCache("show_calc_phase", &showCalcPhase);
}

void SettingsPhotonMap::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  const char* fileName = heldFile.renew(file);
  const char* autoSaveName = heldAutoSaveFile.renew(autoSaveFile);
  PhotonMapFields& p = sdata.photonMap;
  p.bounces = bounces;
  p.searchDistance = searchDistance;
  p.maxPhotons = maxPhotons;
  p.prefilter = prefilter;
  p.prefilterSamples = prefilterSamples;
  p.mode = mode;
  p.multiplier = multiplier;
  p.autoSearchDistance = autoSearchDistance;
  p.convexHullEstimate = convexHullEstimate;
  p.dontDelete = dontDelete;
  p.autoSave = autoSave;
  p.autoSaveFile = autoSaveName;
  p.retraceCorners = retraceCorners;
  p.retraceBounces = retraceBounces;
  p.storeDirectLight = storeDirectLight;
  p.maxDensity = maxDensity;
  p.file = fileName;
  p.showCalcPhase = showCalcPhase;
}

}  // namespace TUtils
