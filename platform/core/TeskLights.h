// Lights as the core lists them: every light plug-in answers EXT_LIGHT; the
// scene's light holder answers EXT_LIGHT_LIST with the scene's lights.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Table.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TESK_CORE_API LightInterface : public PluginInterface {
public:
  ~LightInterface() override;
  PluginInterfaceId getId() override { return EXT_LIGHT; }
  const char* getName() override { return "EXT_LIGHT"; }
};

class TESK_CORE_API LightListInterface : public PluginInterface {
public:
  ~LightListInterface() override;
  PluginInterfaceId getId() override { return EXT_LIGHT_LIST; }
  const char* getName() override { return "EXT_LIGHT_LIST"; }
  // The scene's lights, in scene order; owned by the holder.
  virtual Table<LightInterface*>* getLightList() = 0;
};

// The renderer's holder of the scene's lights; the core fills `lights`.
class TESK_CORE_API TeskSceneLights : public PluginBase, public LightListInterface {
public:
  ~TeskSceneLights() override;
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return this; }
  Table<LightInterface*>* getLightList() override { return &lights; }

  Table<LightInterface*> lights{16};
};

}  // namespace TUtils
