// The renderer's light linker as plug-ins ask it (EXT_LIGHT_LINKER on the
// renderer, while the scene has light exclusions): which lights illuminate
// a node and from which lights it casts shadows, by the node's render
// identifier. Lookups only read and may run on any render thread.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Table.h"
#include "platform/core/TeskLights.h"

namespace TUtils {

class LightInterface;
class TeskRenderer;

typedef Table<LightInterface*> LightTable;

class LightLinkerInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_LIGHT_LINKER; }
  const char* getName() override { return "EXT_LIGHT_LINKER"; }
  // The lights that illuminate the node, or null when every light does.
  virtual LightTable* getIncludedLights(int nodeID) = 0;
  // 0 when the node casts no shadow from the light, else 1.
  virtual int castsShadows(int nodeID, LightInterface* light) = 0;
};

// The lights of one scene node, as the core hands them to the node's
// render instance (EXT_LIGHT_LIST): the light linker's table for the node at
// the time of asking, or null when every light illuminates it. Owned by the
// node; read from any render thread.
class TESK_CORE_API TeskNodeLights final : public LightListInterface {
public:
  TeskNodeLights() = default;
  TeskNodeLights(TeskRenderer* renderer, int nodeID) : renderer(renderer), nodeID(nodeID) {}
  PluginBase* getPlugin() override { return nullptr; }
  Table<LightInterface*>* getLightList() override;

  TeskRenderer* renderer = nullptr;
  int nodeID = -1;
};

}  // namespace TUtils
