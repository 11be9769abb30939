/*
 * Declares the photon map's parameters and copies their evaluated values into the sequence data at
 * set-up. Numbers and switches travel as one record, while the two file names are kept as strings
 * here and handed over as pointers to held copies. Those pointers stay good until the next set-up
 * renews them.
 */
#include "raycast/settings/SettingsPhotonMap.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsPhotonMap::declareParams(ParamBlock<SettingsPhotonMap> p) {
  using S = SettingsPhotonMap;
  using F = PhotonMapFields;
  // Parameters declared through `f` land inside the photonMap record. The file names go through
  // `p` instead, because they are bound to string members of the class itself.
  auto f = p.record(&S::photonMap);
  f.Int("bounces", 10).hint("displayName=(Bounces)").bind(&F::bounces);
  f.Int("max_photons", 30).hint("displayName=(Max photons)").bind(&F::maxPhotons);
  f.Bool("prefilter", false).hint("displayName=(Prefilter)").bind(&F::prefilter);
  f.Int("prefilter_samples", 10)
      .hint("enable=(::prefilter=1), displayName=(Prefilter samples)").bind(&F::prefilterSamples);
  f.Int("mode", 0).hint("enum=(0:New map; 1:From file), displayName=(Mode)").bind(&F::mode);
  p.String("file", "").hint("enable=(::mode=1), displayName=(File)").bind(&S::file);
  f.Bool("auto_search_distance", true).hint("dispalyName=(Auto search distance)").bind(&F::autoSearchDistance);
  f.Float("search_distance", 1e18f)
      .hint("enable=(::auto_search_distance!=1), displayName=(Search distance)").bind(&F::searchDistance);
  f.Bool("convex_hull_estimate", false).hint("displayName=(Convex hull estimate)").bind(&F::convexHullEstimate);
  f.Bool("dont_delete", true).hint("displayName=(Don't delete)").bind(&F::dontDelete);
  f.Bool("auto_save", false).hint("displayName=(Auto save)").bind(&F::autoSave);
  p.String("auto_save_file", "").hint("enable=(::auto_save=1)").bind(&S::autoSaveFile);
  f.Bool("store_direct_light", true).hint("displayName=(Store direct light)").bind(&F::storeDirectLight);
  f.Float("multiplier", 1.0f).hint("displayName=(Multiplier)").bind(&F::multiplier);
  f.Float("max_density", 0.0f).hint("displayName=(Max density)").bind(&F::maxDensity);
  f.Float("retrace_corners", 0.0f).hint("displayName=(Retrace corners)").bind(&F::retraceCorners);
  f.Int("retrace_bounces", 10)
      .hint("enable=(::retrace_corners>0.0), displayName=(Retrace bounces)").bind(&F::retraceBounces);
  f.Bool("show_calc_phase", false).bind(&F::showCalcPhase);
}

void SettingsPhotonMap::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.photonMap = photonMap;
  // Has to follow the whole-record copy above, which also overwrites both name pointers. The held
  // copy keeps its text when the scene later changes the parameter.
  sdata.photonMap.file = heldFile.renew(file);
  sdata.photonMap.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
}

}  // namespace TUtils
