#include "shading/sss/SSSPrepassID.h"

namespace TUtils {

SSSPrepassID::~SSSPrepassID() = default;

SSSPrepassID* SSSPrepassID::ofRenderer(PluginBase* renderer, SSSPrepassID* own) {
  if (!renderer) return own;
  if (auto* found = static_cast<SSSPrepassID*>(renderer->getInterface(EXT_SSS_PREPASS))) return found;
  renderer->addInterface(own, 0);
  return own;
}

void SSSPrepassID::detach(PluginBase* renderer) {
  if (!renderer || renderer->getInterface(EXT_SSS_PREPASS) != this) return;
  renderer->removeInterface(this);
  // The entries were the render's: the next one registers afresh, and none
  // is left pointing at an owner that may be gone before then.
  entries.setCount(0);
}

SSSLightMap* SSSPrepassID::find(int prepassId) const {
  for (int i = 0; i < entries.count(); i++)
    if (entries[i].prepassId == prepassId && entries[i].map) return entries[i].map;
  return nullptr;
}

void SSSPrepassID::add(int prepassId, SSSLightMap* map) { entries.append(Entry{prepassId, map}); }

void SSSPrepassID::forget(const SSSLightMap* map) {
  for (int i = 0; i < entries.count(); i++)
    if (entries[i].map == map) entries[i].map = nullptr;
}

}  // namespace TUtils
