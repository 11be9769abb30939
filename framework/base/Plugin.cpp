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
