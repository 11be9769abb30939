#include "raycast/settings/SettingsPNG.h"

#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsPNG::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("compression", 9, -1, "Compression for PNG output (0-9)");
  pd.addParamInt("bits_per_channel", 8, -1, "Bits per channel (8 or 16)");
}

SettingsPNG::SettingsPNG(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("compression", &compression);
  paramList->setParamCache("bits_per_channel", &bitsPerChannel);
}

void SettingsPNG::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterPNG*>(findImageWriterInterface(sdata, "SettingsPNG", "PNG", EXT_IMAGE_WRITER_PNG))) {
    w->setCompression(compression);
    w->setBitsPerChannel(bitsPerChannel);
  }
}

}  // namespace TUtils
