/*
 * Finite numbers pass through unchanged; NaN or infinity is swapped for the fallback, and the
 * first swap of a frame is logged with the strings and log pointer that frameBegin stored.
 */
#include "textures/framework/FiniteInput.h"

#include "framework/base/PluginDesc.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"

#include <cmath>

namespace TUtils {

void FiniteInput::frameBegin(TeskRenderer* renderer, const char* ownerType, const Plugin* owner) {
  type = ownerType ? ownerType : "";
  name = owner && owner->getPluginName() ? owner->getPluginName() : "";
  log = renderer ? renderer->getSequenceData().progress : nullptr;
  reported.store(false, std::memory_order_relaxed);
}

float FiniteInput::value(float v) {
  if (std::isfinite(v)) return v;
  // The exchange returns the old flag, so when several threads meet a bad value together only one
  // of them logs it.
  if (log && !reported.exchange(true, std::memory_order_relaxed))
    log->warning("%s \"%s\": %s is not a finite number; %g is used\n", type, name, param, double(fallback));
  return fallback;
}

float FiniteInput::at(TextureFloatInterface* texture, TeskContext& rc) {
  return texture ? value(texture->getTexFloat(rc)) : fallback;
}

}  // namespace TUtils
