// The render element "TeskSSS2" (class TeskFastSSS2Element) on the
// renderer's element base: it shows the subsurface render channel 133,
// which the fast SSS2 BSDF writes its multiple and single scattering to.
// Nothing of its own beyond the base; its block ("TeskSSS2 parameters")
// takes its control identifiers from the library's counter.
#pragma once
#include "platform/host/trender/TeskRenderElement.h"
#include "platform/core/TeskShading.h"

namespace fastsss2 {

class TeskFastSSS2Element : public TUtils::TeskRenderElement {
public:
  TeskFastSSS2Element();
  static ClassDesc2* classDesc();
  int getChannelId() override { return TUtils::channelSSS; }
};

}  // namespace fastsss2
