/*
 * Passes the bit depth for TIFF output, 32 unless the scene says otherwise, to the scene's TIFF
 * image writer during sequence set-up. Without such a writer nothing is set.
 */
#include "raycast/settings/SettingsTIFF.h"

#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsTIFF::declareParams(ParamBlock<SettingsTIFF> p) {
  using S = SettingsTIFF;
  p.Int("bits_per_channel", 32, "Bits per channel (8, 16 bit fixed or 32-bit floating point)").bind(&S::bitsPerChannel);
}

void SettingsTIFF::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterTIFF*>(findImageWriterInterface(sdata, "SettingsTIFF", "TIFF", EXT_IMAGE_WRITER_TIFF)))
    w->setBitsPerChannel(bitsPerChannel);
}

}  // namespace TUtils
