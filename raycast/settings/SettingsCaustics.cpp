#include "raycast/settings/SettingsCaustics.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsCaustics::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("on", true, -1, nullptr);
  pd.addParamInt("max_photons", 30, -1, nullptr, "enable=(::on=1)");
  pd.addParamFloat("search_distance", 1e18f, -1, nullptr, "enable=(::on=1)");
  pd.addParamFloat("max_density", 0.0f, -1, nullptr, "enable=(::on=1)");
  pd.addParamFloat("multiplier", 1.0f, -1, nullptr, "enable=(::on=1)");
  pd.addParamInt("mode", 0, -1, nullptr, "enable=(::on=1), enum=(0:New map; 1: From file)");
  pd.addParamString("file", "", -1, nullptr, "enable=(::on=1, ::mode=1)");
  pd.addParamBool("dont_delete", true, -1, nullptr, "enable=(::on=1)");
  pd.addParamBool("auto_save", false, -1, nullptr, "enable=(::on=1)");
  pd.addParamString("auto_save_file", "", -1, nullptr, "enable=(::on=1, ::auto_save=1)");
  pd.addParamBool("show_calc_phase", false, -1, nullptr);
}

SettingsCaustics::SettingsCaustics(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("on", &on);
  paramList->setParamCache("max_photons", &maxPhotons);
  paramList->setParamCache("search_distance", &searchDistance);
  paramList->setParamCache("max_density", &maxDensity);
  paramList->setParamCache("multiplier", &multiplier);
  paramList->setParamCache("mode", &mode);
  paramList->setParamCache("file", &file);
  paramList->setParamCache("dont_delete", &dontDelete);
  paramList->setParamCache("auto_save", &autoSave);
  paramList->setParamCache("auto_save_file", &autoSaveFile);
  paramList->setParamCache("show_calc_phase", &showCalcPhase);
}

void SettingsCaustics::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  const char* fileName = heldFile.renew(file);
  const char* autoSaveName = heldAutoSaveFile.renew(autoSaveFile);
  CausticsFields& c = sdata.caustics;
  c.on = on;
  c.searchDistance = searchDistance;
  c.maxPhotons = maxPhotons;
  c.multiplier = multiplier;
  c.maxDensity = maxDensity;
  c.mode = mode;
  c.dontDelete = dontDelete;
  c.autoSave = autoSave;
  c.autoSaveFile = autoSaveName;
  c.file = fileName;
  c.showCalcPhase = showCalcPhase;
}

}  // namespace TUtils
