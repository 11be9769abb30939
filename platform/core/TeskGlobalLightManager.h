// The render's global light manager as shaders reach it: the indirect
// (global-illumination) light arriving at a shading point, and whether light
// samples are weighed against a BRDF's own sampling. The renderer answers it
// as an interface (EXT_GLOBAL_LIGHT_MANAGER); a render without one has no
// indirect light to give. Called from render threads: no state per call.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

class TeskContext;

constexpr PluginInterfaceId EXT_GLOBAL_LIGHT_MANAGER = 2026121990;

class DefaultGlobalLightManager : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_GLOBAL_LIGHT_MANAGER; }
  const char* getName() override { return "EXT_GLOBAL_LIGHT_MANAGER"; }

  // The indirect light reaching the context's hit about its shading normal
  // (rayresult.normal), times `weight` (which also scales the rays' weight).
  virtual Color evalIndirect(TeskContext& rc, const Color& weight) = 0;
  // True when light samples at the context are weighed against the BRDF's
  // own sampling (multiple importance sampling).
  virtual bool weighsLightSamples(const TeskContext& rc) = 0;

  // The renderer's manager, or null.
  static DefaultGlobalLightManager* of(TeskRenderer* renderer) {
    return renderer ? static_cast<DefaultGlobalLightManager*>(renderer->getInterface(EXT_GLOBAL_LIGHT_MANAGER))
                    : nullptr;
  }
};

}  // namespace TUtils
