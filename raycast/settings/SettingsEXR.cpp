#include "raycast/settings/SettingsEXR.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"

namespace TUtils {

void SettingsEXR::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("compression", 0, -1, "Compression for OpenEXR output (0 - default, 1 - no compression, 2 - RLE, 3 - ZIPS, 4 - ZIP, 5 - PIZ, 6 - pxr24)");
  pd.addParamInt("bits_per_channel", 16, -1, "Bits per channel (16 or 32)");
  pd.addParamString("extra_attributes", "", -1, "Extra attributes to write in the header");
  pd.addParamBool("auto_data_window", false, -1, "true to enable auto data window based on the alpha channel when writing scanline-based multichannel OpenEXR files");
}

SettingsEXR::SettingsEXR(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("compression", &compression);
  paramList->setParamCache("bits_per_channel", &bitsPerChannel);
  paramList->setParamCache("extra_attributes", &extraAttributes);
  paramList->setParamCache("auto_data_window", &autoDataWindow);
}

void SettingsEXR::setupSequenceData(TeskSequenceData& sdata) { evaluateParams(); }

}  // namespace TUtils
