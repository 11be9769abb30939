// The render's global light manager: the object the core asks for the light
// arriving at a shading point beyond what its own light samples take. The
// core keeps one of its own (the indirect, global-illumination light; the
// renderer answers it as the interface EXT_GLOBAL_LIGHT_MANAGER), and a
// settings plug-in may hand the core another for the render through the
// sequence data (globalLightManager, with globalLightExport): the core then
// brackets the render and each frame with that manager's calls, which come
// after the base operations in this order (TeskRenderer.h says where the
// render object's services live):
//
//   renderBegin(render object)   after every plug-in's renderBegin and before
//                                any plug-in's frameBegin
//   renderEnd(render object)     last of the render
//   frameBegin(frame data)       once the frame's scene is compiled
//   frameEnd(frame data)         before the plug-ins' frameEnd
//   frameReserved1/2             two operations the core calls never; empty
//   colorQueryA(context)         black unless a manager answers otherwise
//   evalIndirect(context, w)     colour query B: the light at a shading point
//   weighsLightSamples(context)  the query answered 0 by an installed manager
//   colorQueryC(context)         white unless a manager answers otherwise
//
// Ownership: the core's own manager belongs to the core; an installed one to
// the settings plug-in that installs it, which outlives the render. Threads:
// the brackets run on the render's thread; the queries on shading threads,
// concurrently, and must take no lock.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

class TeskContext;
class TeskFrameData;

constexpr PluginInterfaceId EXT_GLOBAL_LIGHT_MANAGER = 2026121990;

class TeskGlobalLightManager : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_GLOBAL_LIGHT_MANAGER; }
  const char* getName() override { return "EXT_GLOBAL_LIGHT_MANAGER"; }

  virtual void renderBegin(TeskRenderer* renderer) {}
  virtual void renderEnd(TeskRenderer* renderer) {}
  virtual void frameBegin(TeskFrameData& frame) {}
  virtual void frameEnd(TeskFrameData& frame) {}
  virtual void frameReserved1() {}
  virtual void frameReserved2() {}
  virtual Color colorQueryA(TeskContext& rc) { return Color(0.0f); }
  // Colour query B: the light reaching the context's hit about its shading
  // normal (rayresult.normal), times `weight` (which also scales the rays' weight).
  virtual Color evalIndirect(TeskContext& rc, const Color& weight) = 0;
  // True when light samples at the context are weighed against the BRDF's
  // own sampling (multiple importance sampling).
  virtual bool weighsLightSamples(const TeskContext& rc) = 0;
  virtual Color colorQueryC(TeskContext& rc) { return Color(1.0f); }

  // The renderer's own manager, or null.
  static TeskGlobalLightManager* of(TeskRenderer* renderer) {
    return renderer ? static_cast<TeskGlobalLightManager*>(renderer->getInterface(EXT_GLOBAL_LIGHT_MANAGER))
                    : nullptr;
  }
};

}  // namespace TUtils
