// The light linker: at each frame start it reads the scene's light
// exclusions (which lights do not illuminate a node, from which lights a
// node casts no shadow) at the frame time, and, when there is any, attaches
// its EXT_LIGHT_LINKER part to the renderer for the frame. Both tables are
// rebuilt every frame. Lookups take no lock and may run on any number of
// threads between frameBegin and frameEnd.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskLightLinker.h"
#include "raycast/settings/LightLinkerTables.h"

namespace TUtils {

class TeskPluginParameter;

class SettingsLightLinker : public TeskPlugin, public LightLinkerInterface {
public:
  explicit SettingsLightLinker(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<SettingsLightLinker> p);
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  LightTable* getIncludedLights(int nodeID) override;
  int castsShadows(int nodeID, LightInterface* light) override;

  const IncludedLightsTable& includedLights() const { return included; }
  const ShadowExclusionSet& shadowExclusions() const { return shadows; }

private:
  // Calls record(light, nodeID) for every (light, node) pair of a list of
  // [light, node, node, ...] sub-lists at time t.
  template <class F>
  void readPairs(TeskPluginParameter* p, double t, F record);

  TeskPluginParameter* ignoredLights = nullptr;  // the lists the scene gave, read at each frame start
  TeskPluginParameter* ignoredShadowLights = nullptr;
  IncludedLightsTable included;
  ShadowExclusionSet shadows;
  unsigned char attached = 0;
};

}  // namespace TUtils
