#include "raycast/settings/SettingsLightTree.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsLightTree::registerParams(TeskParameterListDesc& pd) {
  pd.addParamBool("on", false, -1, nullptr, "displayName=(On)");
  pd.addParamInt("solids_enabled", 1, -1, nullptr,
                 "enable=(::on!=0), enum=(0:Disabled; 1:Auto; 2:Enabled), displayName=(Use solids)");
  pd.addParamInt("build_quality", 0, -1, nullptr,
                 "enable=(::on!=0), enum=(0:Auto; 1:Optimal; 2:Fast), displayName=(Tree quality)");
}

SettingsLightTree::SettingsLightTree(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("on", &on);
  paramList->setParamCache("solids_enabled", &solidsEnabled);
  paramList->setParamCache("build_quality", &buildQuality);
}

void SettingsLightTree::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  auto* receiver = static_cast<LightTreeReceiver*>(sdata.getInterface(EXT_SDATA_LIGHT_TREE));
  if (!receiver) return;
  LightTreeSettings s;
  s.on = on ? 1 : 0;
  s.solidsEnabled = solidsEnabled;
  s.buildQuality = buildQuality;
  receiver->setLightTreeSettings(s);
}

}  // namespace TUtils
