/*
 * Declares the light-cache parameters and, at render set-up, passes their evaluated values to the
 * sequence data. Parameters bound through the `lightCache` record travel as one block; the two
 * file names and the retrace values are members of the class itself and are passed on one by one.
 * The block goes first, and the file names are then written over it.
 */
#include "raycast/settings/SettingsLightCache.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsLightCache::declareParams(ParamBlock<SettingsLightCache> p) {
  using S = SettingsLightCache;
  using F = LightCacheFields;
  auto f = p.record(&S::lightCache);
  f.Int("subdivs", 500).hint("displayName=(Subdivs)").bind(&F::subdivs);
  f.Float("sample_size", 0.02f).hint("displayName=(Sample size)").bind(&F::sampleSize);
  // The enable hints do not filter anything at set-up. With filter_type at 1, the hint enables
  // filter_samples and not filter_size, yet both values are copied to the sequence data.
  f.Int("filter_type", 1, "0 - no filter; 1 - nearest; 2 - fixed")
      .hint("enum=(0:None; 1:Nearest; 2:Fixed), displayName=(Filter type), enable=(::mode!=3)").bind(&F::filterType);
  f.Int("filter_samples", 5)
      .hint("enable=(::filter_type=1, ::mode!=3), displayName=(Filter samples)").bind(&F::filterSamples);
  f.Float("filter_size", 0.06f)
      .hint("enable=(::filter_type=2, ::mode!=3), displayName=(Filter size)").bind(&F::filterSize);
  f.Bool("prefilter", false).hint("displayName=(Prefilter), enable=(::mode!=3)").bind(&F::prefilter);
  f.Int("prefilter_samples", 10)
      .hint("enable=(::prefilter!=0, ::mode!=3), displayName=(Prefilter samples)").bind(&F::prefilterSamples);
  f.Int("depth", 100).hint("displayName=(Depth)").bind(&F::depth);
  f.Bool("show_calc_phase", true).hint("displayName=(Show calc. phase), enable=(::mode!=3)").bind(&F::showCalcPhase);
  f.Bool("store_direct_light", true).hint("displayName=(Store direct light)").bind(&F::storeDirectLight);
  f.Bool("world_scale", false).hint("displayName=(World scale)").bind(&F::worldScale);
  f.Int("mode", 0)
      .hint("enum=(0:Single frame; 1:Fly-through; 2:From File; 3:Progressive path tracing), displayName=(Mode)")
      .bind(&F::mode);
  // Bound to the class and not to the record, because the record's `file` is filled at set-up from
  // a held string.
  p.String("file", "").hint("enable=(::mode=2), displayName=(File)").bind(&S::file);
  f.Bool("dont_delete", true).hint("displayName=(Don't delete)").bind(&F::dontDelete);
  f.Bool("auto_save", true).hint("displayName=(Auto save)").bind(&F::autoSave);
  p.String("auto_save_file", "").hint("enable=(::auto_save=1), displayName=(Auto save file)").bind(&S::autoSaveFile);
  f.Int("num_passes", 4).hint("displayName=(Number of passes)").bind(&F::numPasses);
  f.Bool("use_for_glossy_rays", false).hint("displayName=(Use for glossy rays)").bind(&F::useForGlossyRays);
  f.Bool("adaptive_sampling", false).hint("displayName=(Adaptive sampling)").bind(&F::adaptiveSampling);
  f.Bool("multiple_views", false).hint("displayName=(Use camera path)").bind(&F::multipleViews);
  p.Bool("retrace_enabled", false, "true to enable retrace of light cache").bind(&S::retraceEnabled);
  p.Float("retrace_threshold", 1.0f, "retrace treshold, relative to the light cache sample size")
      .bind(&S::retraceThreshold);
}

void SettingsLightCache::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Replaces the whole group, its two file-name fields included, so both names must be assigned
  // after this line or they would be lost.
  sdata.lightCache = lightCache;
  sdata.lightCache.file = heldFile.renew(file);
  sdata.lightCache.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
  // The retrace record is optional: without it the two retrace values are dropped silently and the
  // rest of the set-up stands.
  if (auto* retrace = static_cast<LightCacheRetraceRecord*>(sdata.getInterface(EXT_SDATA_LIGHTCACHE_RETRACE))) {
    retrace->retraceEnabled = retraceEnabled;
    retrace->retraceThreshold = retraceThreshold;
  }
}

}  // namespace TUtils
