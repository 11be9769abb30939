// The core type "HostRenderElement": a render element of a host library
// (library, class, set, as HostMtl) that the render feeds. Its object must
// be one of the renderer's elements (its renderer side answers
// I_TESK_RENDER_ELEMENT_BASE); the render loop attaches it, reads its
// options, starts its frames and detaches it (ElementChannels.h). Main
// thread only: the render threads call the element's channel callback,
// never this object.
#pragma once
#include "platform/host/trender/TeskRenderElement.h"
#include "platform/renderer/HostSceneObject.h"

namespace TUtils {

// It is also the render's maker of shade contexts for the elements' shaders.
class HostRenderElement : public HostSceneObject, public TRenderShadeContexts {
public:
  explicit HostRenderElement(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<HostRenderElement> p) { declareHostParams(p); }
  // The element's renderer side and the host element, once prepared; null before.
  TeskRenderElementBase* elementBase() { return target ? base : nullptr; }
  IRenderElement* element() { return static_cast<IRenderElement*>(target); }
  TeskShadeContext shadeContextOf(TeskContext& rc) override { return shadeContext(rc); }

protected:
  bool checkObject(std::string& why) override;

private:
  TeskRenderElementBase* base = nullptr;
};

}  // namespace TUtils
