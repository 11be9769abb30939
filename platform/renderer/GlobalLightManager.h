// The stand-in core's global light manager (EXT_GLOBAL_LIGHT_MANAGER), which
// tesk-render attaches to its renderer: the indirect light at a hit is the
// mean of the frame's diffuse-subdivs cosine-distributed GI rays about the
// shading normal, each seeing what it hits and the environment in full (no
// light sample competes for their directions). Light samples of such a query
// are never weighed. Stateless: any render thread may call it.
#pragma once
#include "platform/core/TeskGlobalLightManager.h"

namespace TUtils {

class RenderGlobalLightManager : public TeskGlobalLightManager {
public:
  Color evalIndirect(TeskContext& rc, const Color& weight) override;
  bool weighsLightSamples(const TeskContext&) override { return false; }
  PluginBase* getPlugin() override { return nullptr; }
};

}  // namespace TUtils
