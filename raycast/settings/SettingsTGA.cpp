/*
 * Passes the compression type for TGA output to the scene's TGA image writer during sequence
 * set-up. If the lookup finds no such writer, nothing is set.
 */
#include "raycast/settings/SettingsTGA.h"

#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsTGA::declareParams(ParamBlock<SettingsTGA> p) {
  using S = SettingsTGA;
  p.Int("compression", 2, "Compression type for TGA output").bind(&S::compression);
}

void SettingsTGA::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterTGA*>(findImageWriterInterface(sdata, "SettingsTGA", "TGA", EXT_IMAGE_WRITER_TGA)))
    w->setCompression(compression);
}

}  // namespace TUtils
