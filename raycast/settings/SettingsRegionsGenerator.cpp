#include "raycast/settings/SettingsRegionsGenerator.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"

namespace TUtils {

void SettingsRegionsGenerator::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("xc", 48, -1, "Max. width");
  pd.addParamInt("yc", 48, -1, "Max. height");
  pd.addParamInt("xymeans", 0, -1, "Size in pixels or number of regions", "displayName=(Size in pixels or number of regions); enum=(0: Size in pixels; 1: Number of regions)");
  pd.addParamInt("seqtype", 4, -1, "Sequence type", "enum=(0: Top-Bottom; 1: Left-Right; 2: Checker; 3: Spiral; 4: Triangulation; 5: Hilbert curve)");
  pd.addParamBool("reverse", false, -1, nullptr);
}

SettingsRegionsGenerator::SettingsRegionsGenerator(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("xc", &xc);
  paramList->setParamCache("yc", &yc);
  paramList->setParamCache("xymeans", &xymeans);
  paramList->setParamCache("seqtype", &seqtype);
  paramList->setParamCache("reverse", &reverse);
}

void SettingsRegionsGenerator::setupSequenceData(TeskSequenceData& sdata) { evaluateParams(); }

}  // namespace TUtils
