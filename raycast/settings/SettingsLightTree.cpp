/*
 * Declares the light tree switches and, at render set-up, hands them as one LightTreeSettings
 * value to the receiver found on the sequence data; without a receiver nothing is passed.
 */
#include "raycast/settings/SettingsLightTree.h"

#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsLightTree::declareParams(ParamBlock<SettingsLightTree> p) {
  using S = SettingsLightTree;
  p.Bool("on", false).hint("displayName=(On)").bind(&S::on);
  p.Int("solids_enabled", 1)
      .hint("enable=(::on!=0), enum=(0:Disabled; 1:Auto; 2:Enabled), displayName=(Use solids)").bind(&S::solidsEnabled);
  p.Int("build_quality", 0)
      .hint("enable=(::on!=0), enum=(0:Auto; 1:Optimal; 2:Fast), displayName=(Tree quality)").bind(&S::buildQuality);
}

void SettingsLightTree::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  auto* receiver = static_cast<LightTreeReceiver*>(sdata.getInterface(EXT_SDATA_LIGHT_TREE));
  if (!receiver) return;
  LightTreeSettings s;
  // Reduced to exactly 0 or 1, while the other two go through as the enum numbers declared above.
  s.on = on ? 1 : 0;
  s.solidsEnabled = solidsEnabled;
  s.buildQuality = buildQuality;
  receiver->setLightTreeSettings(s);
}

}  // namespace TUtils
