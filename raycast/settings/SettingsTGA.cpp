#include "raycast/settings/SettingsTGA.h"

#include "platform/core/TeskImageWriter.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsTGA::registerParams(TeskParameterListDesc& pd) {
  pd.addParamInt("compression", 2, -1, "Compression type for TGA output");
}

SettingsTGA::SettingsTGA(TeskPluginDesc* desc) : TeskRenderSettings(desc) {
  paramList->setParamCache("compression", &compression);
}

void SettingsTGA::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterTGA*>(findImageWriterInterface(sdata, "SettingsTGA", "TGA", EXT_IMAGE_WRITER_TGA)))
    w->setCompression(compression);
}

}  // namespace TUtils
