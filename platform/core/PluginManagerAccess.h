// EXT_PLUGIN_MANAGER_ACCESS: the renderer's way to the plug-in manager that
// made the scene, for a plug-in that makes core plug-ins of its own (a
// texture that creates a "BitmapBuffer" for a file it learns while
// shading). The render program attaches one to its renderer for the
// render; without it a plug-in can make none.
//
// Owned by the render program; the descriptors it answers live as long as
// the manager's libraries. Lookups only read: any thread.
#pragma once
#include "framework/base/PluginBase.h"

class PluginDesc;

namespace TUtils {

inline constexpr PluginInterfaceId EXT_PLUGIN_MANAGER_ACCESS = 0x77c07202;

class PluginManagerAccess : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_PLUGIN_MANAGER_ACCESS; }
  PluginBase* getPlugin() override { return nullptr; }
  // The first descriptor whose type name is `name`, or null.
  virtual PluginDesc* findPluginDescByName(const char* name) = 0;
};

}  // namespace TUtils
