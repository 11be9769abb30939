/*
 * Finds or creates the renderer's one shared noise object and counts its holders.
 */
#include "textures/framework/NoiseInterface.h"

namespace TUtils {

NoiseInterface* acquireNoiseInterface(PluginBase* renderer) {
  if (!renderer) return nullptr;
  auto* noise = static_cast<NoiseInterface*>(renderer->getInterface(EXT_COMMON_TEXTURE_NOISE));
  if (!noise) {
    noise = new NoiseInterface;
    renderer->addInterface(noise, 0);
  }
  // A new object starts at count 0, so its creator and later callers alike add one here.
  noise->retain();
  return noise;
}

void releaseNoiseInterface(PluginBase* renderer, NoiseInterface* noise) {
  if (!noise || --noise->refCount > 0) return;
  if (renderer) renderer->removeInterface(noise);
  noise->deleteSelf();
}

}  // namespace TUtils
