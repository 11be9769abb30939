/*
 * Keeps a plug-in's name as its own heap copy and traces an interface part back to its owner's id.
 */
#include "framework/base/PluginDesc.h"

#include <cstring>

Plugin::~Plugin() {
  delete[] pluginName;
  pluginName = nullptr;
}

void Plugin::setPluginName(const char* name) {
  if (!name) return;  // a name is required; a null one changes nothing
  delete[] pluginName;
  pluginName = nullptr;
  size_t n = std::strlen(name) + 1;
  pluginName = new char[n];
  std::memcpy(pluginName, name, n);
}

uint32_t PluginInterface::getPluginId(PluginInterface* iface) {
  PluginBase* owner = iface ? iface->getPlugin() : nullptr;
  auto* plugin = dynamic_cast<Plugin*>(owner);
  // Only the low 32 bits of instanceId survive: 0x100000002 gives 2.
  return plugin ? uint32_t(plugin->instanceId) : 0u;
}
