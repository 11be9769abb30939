/*
 * Binds the irradiance-map parameters to a record that is copied whole into the sequence data,
 * with the two file names handled apart. The names are bound to strings of this object, and set-up
 * puts pointers to held copies of them into the copied record. Those pointers must be stored after
 * the copy, which would otherwise overwrite them.
 */
#include "raycast/settings/SettingsIrradianceMap.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsIrradianceMap::declareParams(ParamBlock<SettingsIrradianceMap> p) {
  using S = SettingsIrradianceMap;
  using F = IrradianceMapFields;
  // Two binders are in use below: f reaches the fields of the record, and p reaches the members of
  // the settings object itself, which is where the file names live.
  auto f = p.record(&S::irradianceMap);
  f.Int("min_rate", -3).hint("displayName=(Min rate)").bind(&F::minRate);
  f.Int("max_rate", 0).hint("displayName=(Max rate)").bind(&F::maxRate);
  f.Int("subdivs", 50).hint("displayName=(Subdivs)").bind(&F::subdivs);
  f.Int("interp_samples", 20).hint("displayName=(Interp. samples)").bind(&F::interpSamples);
  f.Int("calc_interp_samples", 15).hint("displayName=(Calc. interp. samples)").bind(&F::calcInterpSamples);
  f.Int("interp_frames", 2).hint("displayName=(Interp. frames)").bind(&F::interpFrames);
  f.Float("color_threshold", 0.3f).hint("displayName=(Color threshold)").bind(&F::colorThreshold);
  f.Float("normal_threshold", 0.1f).hint("displayName=(Normal threshold)").bind(&F::normalThreshold);
  f.Float("distance_threshold", 0.1f).hint("displayName=(Distance threshold)").bind(&F::distanceThreshold);
  f.Bool("detail_enhancement", false).hint("displayName=(Detail enhancement)").bind(&F::detailEnhancement);
  // The three detail settings are enabled when detail_enhancement is 1, which is off by default.
  f.Float("detail_radius", 60.0f)
      .hint("displayName=(Detail radius [px]);enable=(::detail_enhancement=1)").bind(&F::detailRadius);
  f.Float("detail_subdivs_mult", 60.0f)
      .hint("displayName=(Detail subdivs mult);enable=(::detail_enhancement=1)").bind(&F::detailSubdivsMult);
  f.Int("detail_scale", 0)
      .hint("displayName=(Detail scale);enable=(::detail_enhancement=1);enum=(0:Screen; 1:World)")
      .bind(&F::detailScale);
  f.Int("randomize_samples", 1).hint("displayName=(Randomize samples)").bind(&F::randomizeSamples);
  f.Int("interpolation_mode", 1)
      .hint("enum=(0:Weighted average; 1:Least-squares fit; 2:Local Delaunay triangulation; 3:Least-squares with "
            "Voronoi weights), displayName=(Interpolation mode)").bind(&F::interpolationMode);
  f.Int("lookup_mode", 3)
      .hint("enum=(0:Nearest (draft); 1:Quad-balanced (good); 2:Overlapping (very good/fast); 3:Density-based (best)), "
            "displayName=(Lookup mode)").bind(&F::lookupMode);
  // The value 2 is the one that enables the file parameter below, so renumbering the modes would
  // also mean changing that hint.
  f.Int("mode", 0)
      .hint("enum=(0:Single frame; 1:Multiframe incremental; 2:From file; 3:Add to current map; 4:Incremental add to "
            "current map; 5:Bucket mode), displayName=(Mode)").bind(&F::mode);
  f.Bool("dont_delete", true).hint("displayName=(Don't delete)").bind(&F::dontDelete);
  // Bound through p because the record has a plain pointer for the name, while the text itself
  // needs a string that owns it.
  p.String("file", "").hint("enable=(::mode=2), displayName=(File)").bind(&S::file);
  f.Bool("show_samples", false).hint("displayName=(Show samples)").bind(&F::showSamples);
  f.Bool("show_calc_phase", true).hint("displayName=(Show calc phase)").bind(&F::showCalcPhase);
  f.Bool("show_direct_light", false)
      .hint("enable=(::show_calc_phase=1), displayName=(Show direct light)").bind(&F::showDirectLight);
  f.Bool("multiple_views", false).hint("displayName=(Use camera path)").bind(&F::multipleViews);
  f.Bool("multipass", true).hint("displayName=(Multipass)").bind(&F::multipass);
  f.Bool("check_sample_visibility", false)
      .hint("displayName=(Check sample visibility)").bind(&F::checkSampleVisibility);
  f.Bool("auto_save", false).hint("displayName=(Auto save)").bind(&F::autoSave);
  // The hint affects the enabled state alone: set-up passes this name on whether auto_save is on
  // or off, and the flag travels beside it in the record.
  p.String("auto_save_file", "").hint("enable=(::auto_save=1), displayName=(Auto save file)").bind(&S::autoSaveFile);
}

void SettingsIrradianceMap::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Copies every field, including both file pointers, which is why they are assigned afterwards.
  sdata.irradianceMap = irradianceMap;  // its alwaysZero stays 0
  // The sequence data gets a pointer into the held copy rather than into the bound string, so a
  // later change of the parameter does not leave it dangling during the render.
  sdata.irradianceMap.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
  sdata.irradianceMap.file = heldFile.renew(file);
}

}  // namespace TUtils
