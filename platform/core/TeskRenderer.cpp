#include "platform/core/TeskRenderer.h"

#include "framework/TeskPlugin.h"
#include "platform/core/TeskParameterList.h"

namespace TUtils {

TeskSequenceData::~TeskSequenceData() = default;
TeskFrameData::~TeskFrameData() = default;
TeskRenderer::~TeskRenderer() = default;

void TeskPluginInterface::frameBegin(TeskRenderer* renderer) {
  if (paramList) paramList->cacheParams(renderer ? renderer->getFrameData().t : 0.0);
}

}  // namespace TUtils
