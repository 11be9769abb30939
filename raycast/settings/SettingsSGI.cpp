/*
 * Passes the bit depth for SGI output to the scene's SGI image writer during sequence set-up. If
 * the lookup finds no such writer, nothing is set.
 */
#include "raycast/settings/SettingsSGI.h"

#include "platform/core/TeskImageWriter.h"
#include "raycast/settings/ImageWriterLookup.h"

namespace TUtils {

void SettingsSGI::declareParams(ParamBlock<SettingsSGI> p) {
  using S = SettingsSGI;
  p.Int("bits_per_channel", 8, "Bits per channel (8 or 16)").bind(&S::bitsPerChannel);
}

void SettingsSGI::setupSequenceData(TeskSequenceData& sdata) {
  evaluateParams();
  if (auto* w = static_cast<ImageWriterSGI*>(findImageWriterInterface(sdata, "SettingsSGI", "SGI", EXT_IMAGE_WRITER_SGI)))
    w->setBitsPerChannel(bitsPerChannel);
}

}  // namespace TUtils
