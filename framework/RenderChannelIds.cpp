/*
 * Turns a plug-in's list parameter into channel ids by asking each item for its interface, keeping
 * list order and duplicates.
 */
#include "framework/RenderChannelIds.h"

#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskPluginParameter.h"

namespace TUtils {

void fillChannelList(TeskPluginInterface& plugin, const char* name, Table<int>& out) {
  // Emptied before the lookup, so a missing parameter leaves no ids from an earlier call.
  out.setCount(0);
  TeskPluginParameter* param = plugin.getParameter(name);
  if (!param) return;
  const int n = param->getCount(0);
  for (int i = 0; i < n; i++) {
    PluginBase* item = param->getPlugin(i, 0);
    if (!item) continue;
    auto* rc = static_cast<RenderChannelInterface*>(item->getInterface(EXT_RENDER_CHANNEL));
    if (rc) out.append(rc->getChannelId());
  }
}

}  // namespace TUtils
