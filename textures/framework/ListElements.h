// The elements of a list parameter read whole at frame start: how many the
// list holds at a time, and the interface part an element names (its named
// output, or the plug-in's own part for the role). Plain functions of the
// set-up passes; none belongs on a shading path.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>

namespace TUtils {

// The element count of `list` at time t; 0 without a list, never negative.
inline int listCount(TeskPluginParameter* list, double t) { return list ? std::max(list->getCount(t), 0) : 0; }

// Which part of a plug-in a list element is asked for.
enum class ElementRole { byId, uvwGenerator };

// `part`, taken from element i of `self`'s list parameter `list`, behind
// the guard of self's parameter list that ends a loop of textures (or UVW
// generators) naming each other (TeskParameterList::guardElement); `part` itself without one.
inline PluginInterface* guardedElement(PluginBase* self, TeskPluginParameter* list, int i, PluginInterface* part) {
  auto* tesk = self && part ? static_cast<TeskPluginInterface*>(self->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  return tesk && tesk->paramList ? tesk->paramList->guardElement(list, i, part) : part;
}

// The interface `id` of element i of `list`: its named output, or the
// plug-in's own part (a texture or generator part behind self's guard); null for a plain
// value, for `self`, and for a part of another kind. The role tells UVW
// generators from colour textures, which share their identifier.
inline PluginInterface* listElementPart(TeskPluginParameter* list, int i, double t, PluginBase* self,
                                        PluginInterfaceId id, ElementRole role = ElementRole::byId) {
  PluginBase* plugin = list ? list->getPlugin(i, t) : nullptr;
  if (!plugin || plugin == self) return nullptr;
  const char* output = list->getPluginOutput(i, t);
  if (output && output[0]) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output) : nullptr;
    return part && part->getId() == id ? guardedElement(self, list, i, part) : nullptr;
  }
  if (role == ElementRole::uvwGenerator) return guardedElement(self, list, i, uvwGenOf(plugin));
  return guardedElement(self, list, i, id == EXT_TEXTURE ? colorTextureOf(plugin) : plugin->getInterface(id));
}

}  // namespace TUtils
