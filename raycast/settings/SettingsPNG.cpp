/*
 * Passes the PNG compression level and bit depth to the scene's PNG image writer during sequence
 * set-up. Without such a writer the values go nowhere and set-up simply ends.
 */
#include "raycast/settings/SettingsPNG.h"

#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsPNG::declareParams(ParamBlock<SettingsPNG> p) {
  using S = SettingsPNG;
  p.Int("compression", 9, "Compression for PNG output (0-9)").bind(&S::compression);
  p.Int("bits_per_channel", 8, "Bits per channel (8 or 16)").bind(&S::bitsPerChannel);
}

void SettingsPNG::setupSequenceData(TeskSequenceData& sdata) {
  // Fills the bound members first; until then compression is 0, not the declared 9.
  evaluateParams();
  if (auto* w = static_cast<ImageWriterPNG*>(findImageWriterInterface(sdata, "SettingsPNG", "PNG", EXT_IMAGE_WRITER_PNG))) {
    w->setCompression(compression);
    w->setBitsPerChannel(bitsPerChannel);
  }
}

}  // namespace TUtils
