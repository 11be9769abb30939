/*
 * Accepts a host render element only if it offers the renderer's element interface, and keeps that
 * interface for the render to use.
 */
#include "platform/renderer/HostRenderElement.h"

#include "framework/PluginDescList.h"

namespace TUtils {

HostRenderElement::HostRenderElement(TeskPluginDesc* desc) : HostSceneObject(desc, RENDER_ELEMENT_CLASS_ID) {}

bool HostRenderElement::checkObject(std::string& why) {
  // The pointer belongs to the target object, so it is not deleted here.
  base = static_cast<TeskRenderElementBase*>(target->GetInterface(I_TESK_RENDER_ELEMENT_BASE));
  if (base) return true;
  CStr name;
  target->GetClassName(name);
  // The class name tells the user which element was refused.
  why = "\"" + name.str() + "\" is no render element of the renderer";
  return false;
}

PluginDesc* hostRenderElementDesc() {
  static PluginClassDesc<HostRenderElement> desc(2026122801, "HostRenderElement", {EXT_TESK_PLUGIN});
  return &desc;
}

}  // namespace TUtils
