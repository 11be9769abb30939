#include "raycast/settings/SettingsUnitsInfo.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsUnitsInfo::registerParams(TeskParameterListDesc& pd) {
  pd.addParamFloat("meters_scale", 1.0f, -1,
                   "The number by which a 3d distance must be multiplied to covert it into meters.");
  pd.addParamFloat("photometric_scale", 0.001f, -1,
                   "The number by which the power of photometric lights should be scaled when rendering.");
  pd.addParamVector("scene_upDir", Vector(0, 0, 1), -1, "The 'up' direction for the scene.");
  pd.addParamFloat("seconds_scale", 1.0f, -1,
                   "The number by which a scene time unit must be multiplied to convert it to seconds.");
}

SettingsUnitsInfo::SettingsUnitsInfo(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("meters_scale", &metersScale);
  paramList->setParamCache("photometric_scale", &photometricScale);
  paramList->setParamCache("scene_upDir", &upDir);
  paramList->setParamCache("seconds_scale", &secondsScale);
}

void SettingsUnitsInfo::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  auto* units = static_cast<UnitsInfoRecord*>(sdata.getInterface(EXT_SDATA_UNITSINFO));
  if (!units) {
    reportWarning(sdata, "[SettingsUnitsInfo] Cannot get EXT_SDATA_UNITSINFO interface.\n");
    return;
  }
  units->metersScale = double(metersScale);
  units->photometricScale = double(photometricScale);
  units->upDir = upDir;
  units->secondsScale = secondsScale;
}

}  // namespace TUtils
