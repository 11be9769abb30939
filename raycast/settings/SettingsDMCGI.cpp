#include "raycast/settings/SettingsDMCGI.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsDMCGI::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("subdivs", 8, -1, nullptr, "displayName=(Subdivs)");
  pd.addParamInt("depth", 3, -1, nullptr, "displayName=(Depth)");
}

SettingsDMCGI::SettingsDMCGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("subdivs", &subdivs);
  paramList->setParamCache("depth", &depth);
}

void SettingsDMCGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.dmcgi.subdivs = subdivs;
  sdata.dmcgi.depth = depth;
}

}  // namespace TUtils
