// A glossy layer's registration of its interpolation maps with the renderer
// (RefIMap): made at most once per render, at the layer's first frameBegin,
// and dropped at renderEnd (the renderer deletes the maps it made through
// the owner; the plug-in never frees one). Until registered the owner's
// mapIndex stays -1.
//
// Threads: enroll and drop run while nothing shades.
#pragma once
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/RefIMap.h"

namespace TUtils {

// Below this glossiness a glossy layer can be glossy (a map is worth it).
inline constexpr float glossyMapGlossinessLimit = 0.999999f;

template <class Info>
class RefIMapRegistration {
public:
  explicit RefIMapRegistration(RefIMap<Info>& owner) : owner(owner) {}
  ~RefIMapRegistration() { drop(); }
  RefIMapRegistration(const RefIMapRegistration&) = delete;
  RefIMapRegistration& operator=(const RefIMapRegistration&) = delete;

  // Registers the owner with the renderer, after `message` to its log.
  void enroll(TeskRenderer& renderer, const char* message) {
    if (ProgressCallback* log = renderer.getSequenceData().progress) log->detail("%s", message);
    owner.settings = &renderer.getGlossyMapSettings();
    owner.mapIndex = renderer.registerIrradianceMapOwner(&owner);
    registeredWith = &renderer;
  }
  // Forgets the registration; the owner's mapIndex becomes -1.
  void drop() {
    if (registeredWith && owner.mapIndex >= 0) registeredWith->unregisterIrradianceMapOwner(&owner);
    registeredWith = nullptr;
    owner.mapIndex = -1;
  }

private:
  RefIMap<Info>& owner;
  TeskRenderer* registeredWith = nullptr;  // where the owner is registered, or null
};

}  // namespace TUtils
