#include "raycast/settings/SettingsTIFF.h"

#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsTIFF::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("bits_per_channel", 32, -1, "Bits per channel (8, 16 bit fixed or 32-bit floating point)");
}

SettingsTIFF::SettingsTIFF(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("bits_per_channel", &bitsPerChannel);
}

void SettingsTIFF::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterTIFF*>(findImageWriterInterface(sdata, "SettingsTIFF", "TIFF", EXT_IMAGE_WRITER_TIFF)))
    w->setBitsPerChannel(bitsPerChannel);
}

}  // namespace TUtils
