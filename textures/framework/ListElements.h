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

// The interface `id` of element i of `list`: its named output, or the
// plug-in's own part; null for a plain value, for `self`, and for a part of
// another kind. The role tells UVW generators from colour textures, which
// share their identifier.
inline PluginInterface* listElementPart(TeskPluginParameter* list, int i, double t, PluginBase* self,
                                        PluginInterfaceId id, ElementRole role = ElementRole::byId) {
  PluginBase* plugin = list ? list->getPlugin(i, t) : nullptr;
  if (!plugin || plugin == self) return nullptr;
  const char* output = list->getPluginOutput(i, t);
  if (output && output[0]) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output) : nullptr;
    return part && part->getId() == id ? part : nullptr;
  }
  if (role == ElementRole::uvwGenerator) return uvwGenOf(plugin);
  if (id == EXT_TEXTURE) return colorTextureOf(plugin);
  return plugin->getInterface(id);
}

}  // namespace TUtils
