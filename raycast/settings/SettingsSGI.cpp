#include "raycast/settings/SettingsSGI.h"

#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsSGI::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("bits_per_channel", 8, -1, "Bits per channel (8 or 16)");
}

SettingsSGI::SettingsSGI(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("bits_per_channel", &bitsPerChannel);
}

void SettingsSGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterSGI*>(findImageWriterInterface(sdata, "SettingsSGI", "SGI", EXT_IMAGE_WRITER_SGI)))
    w->setBitsPerChannel(bitsPerChannel);
}

}  // namespace TUtils
