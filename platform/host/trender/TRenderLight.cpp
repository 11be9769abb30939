/*
 * Supplies the black default for direct light and adds a light's colour to its listed render
 * channels.
 */
#include "platform/host/trender/TRenderLight.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

namespace TUtils {

Color TRenderLight::directLight(TeskContext&, BRDFSampler&) { return Color(0.0f); }

void TRenderLightWithChannels::writeRenderChannels(TeskContext& rc, const Color& light) const {
  if (!rc.channels) return;
  // An id listed twice receives the light twice.
  for (int i = 0; i < channels.count(); i++) rc.channels->addToChannel(channels[i], light);
}

}  // namespace TUtils
