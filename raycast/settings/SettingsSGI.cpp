#include "raycast/settings/SettingsSGI.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"

namespace TUtils {

void SettingsSGI::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("bits_per_channel", 8, -1, "Bits per channel (8 or 16)");
}

SettingsSGI::SettingsSGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("bits_per_channel", &bitsPerChannel);
}

void SettingsSGI::setupSequenceData(TeskSequenceData& sdata) { evaluateParams(); }

}  // namespace TUtils
