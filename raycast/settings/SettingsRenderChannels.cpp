#include "raycast/settings/SettingsRenderChannels.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

void SettingsRenderChannels::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("unfiltered_fragment_method", 0, -1,
                 "Determines which fragment to use for unfiltered render elements (0 - best coverage; 1 - closest "
                 "to camera).");
}

SettingsRenderChannels::SettingsRenderChannels(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("unfiltered_fragment_method", &unfilteredFragmentMethod);
}

void SettingsRenderChannels::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  sdata.unfilteredFragmentMethod = unfilteredFragmentMethod;
}

}  // namespace TUtils
