#include "sh/plugins/ShRenderer.h"

#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

Color ShRenderer::colorQueryA(TeskContext& rc) {
  TeskGlobalLightManager* core = renderer ? renderer->getSequenceData().coreGlobalLightManager : nullptr;
  return core && core != this ? core->colorQueryA(rc) : Color(0.0f);
}

}  // namespace TUtils
