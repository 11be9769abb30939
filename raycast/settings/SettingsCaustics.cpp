/*
 * Fills the caustics group of the sequence data from the parameters, treating the two file names
 * apart from the rest.
 */
#include "raycast/settings/SettingsCaustics.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCaustics::declareParams(ParamBlock<SettingsCaustics> p) {
  using S = SettingsCaustics;
  using F = CausticsFields;
  auto f = p.record(&S::caustics);
  f.Bool("on", true).bind(&F::on);
  f.Int("max_photons", 30).hint("enable=(::on=1)").bind(&F::maxPhotons);
  f.Float("search_distance", 1e18f).hint("enable=(::on=1)").bind(&F::searchDistance);
  f.Float("max_density", 0.0f).hint("enable=(::on=1)").bind(&F::maxDensity);
  f.Float("multiplier", 1.0f).hint("enable=(::on=1)").bind(&F::multiplier);
  f.Int("mode", 0).hint("enable=(::on=1), enum=(0:New map; 1: From file)").bind(&F::mode);
  p.String("file", "").hint("enable=(::on=1, ::mode=1)").bind(&S::file);
  f.Bool("dont_delete", true).hint("enable=(::on=1)").bind(&F::dontDelete);
  f.Bool("auto_save", false).hint("enable=(::on=1)").bind(&F::autoSave);
  p.String("auto_save_file", "").hint("enable=(::on=1, ::auto_save=1)").bind(&S::autoSaveFile);
  f.Bool("show_calc_phase", false).bind(&F::showCalcPhase);
}

void SettingsCaustics::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // The record copy has to come first: it also overwrites the group's file and autoSaveFile, so
  // names set before it would be lost.
  sdata.caustics = caustics;
  // renew() replaces the name held since the previous set-up, so whatever still refers to the
  // earlier one must be finished with it by now.
  sdata.caustics.file = heldFile.renew(file);
  sdata.caustics.autoSaveFile = heldAutoSaveFile.renew(autoSaveFile);
}

}  // namespace TUtils
