#include "raycast/settings/SettingsJPEG.h"

#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsJPEG::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("quality", 85, -1, "JPEG quality (1-100)");
}

SettingsJPEG::SettingsJPEG(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("quality", &quality);
}

void SettingsJPEG::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterJPEG*>(findImageWriterInterface(sdata, "SettingsJPEG", "JPEG", EXT_IMAGE_WRITER_JPEG)))
    w->setQuality(quality);
}

}  // namespace TUtils
