/*
 * Evaluates the JPEG quality at set-up and passes it to the scene's image writer.
 */
#include "raycast/settings/SettingsJPEG.h"

#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsJPEG::declareParams(ParamBlock<SettingsJPEG> p) {
  using S = SettingsJPEG;
  p.Int("quality", 85, "JPEG quality (1-100)").bind(&S::quality);
}

void SettingsJPEG::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  // Without a JPEG writer the quality goes nowhere; it is passed on unclamped.
  if (auto* w = static_cast<ImageWriterJPEG*>(findImageWriterInterface(sdata, "SettingsJPEG", "JPEG", EXT_IMAGE_WRITER_JPEG)))
    w->setQuality(quality);
}

}  // namespace TUtils
