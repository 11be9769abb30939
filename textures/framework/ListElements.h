// The elements of a list parameter as the textures with keyed lists read
// them: how many a list holds at a time (0 for none or a single value), and
// the texture part an element refers to (its named output, or the
// plug-in's own part of the wanted kind; null for a plain value, a
// reference to the list's own plug-in, or a part of another kind).
// Plain functions; scene thread only (frame start).
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>

namespace TUtils {

inline int listCount(TeskPluginParameter* p, double t) { return p ? std::max(p->getCount(t), 0) : 0; }

inline PluginInterface* listElementPart(TeskPluginParameter* list, int i, double t, PluginBase* self,
                                        PluginInterfaceId id) {
  PluginBase* plugin = list->getPlugin(i, t);
  if (!plugin || plugin == self) return nullptr;
  const char* output = list->getPluginOutput(i, t);
  if (output && output[0]) {
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    PluginInterface* part = tesk && tesk->paramList ? tesk->paramList->getOutputParamCache(output) : nullptr;
    return part && part->getId() == id ? part : nullptr;
  }
  return plugin->getInterface(id);
}

}  // namespace TUtils
