#include "raycast/settings/SettingsRaycaster.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsRaycaster::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("maxLevels", 60, -1, "Max. tree depth");
  pd.addParamFloat("minLeafSize", 0.0f, -1, "Min. voxel size");
  pd.addParamFloat("faceLevelCoef", 2.0f, -1, "Balance coefficient between depth and faces per voxel");
  pd.addParamInt("dynMemLimit", 500, -1, "Limit for dynamic geometry, in megabytes");
  pd.addParamInt("optLevel", 0, -1, "Optimization level (must be 0)");
}

SettingsRaycaster::SettingsRaycaster(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("maxLevels", &maxLevels);
  paramList->setParamCache("minLeafSize", &minLeafSize);
  paramList->setParamCache("faceLevelCoef", &faceLevelCoef);
  paramList->setParamCache("dynMemLimit", &dynMemLimit);
  paramList->setParamCache("optLevel", &optLevel);
}

void SettingsRaycaster::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  RaycasterFields& r = sdata.raycaster;
  r.maxLevels = maxLevels;
  r.minLeafSize = minLeafSize;
  r.faceLevelCoef = faceLevelCoef;
  r.dynMemLimit = dynMemLimit;
  r.optLevel = optLevel;
}

}  // namespace TUtils
