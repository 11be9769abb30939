// The core type "HostTexmap": a host texture map as the core's colour and
// float texture. At a shading point its colour is the map's EvalColor and
// its float the map's EvalMono on the renderer's shade context; its bump is
// none (the map's normal perturbation is the host's own). Shading calls come from every render thread at once.
#pragma once
#include "platform/core/TeskTexture.h"
#include "platform/renderer/HostSceneObject.h"

namespace TUtils {

class HostTexmap : public HostSceneObject, public TextureInterface, public TextureFloatInterface {
public:
  explicit HostTexmap(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<HostTexmap> p) { declareHostParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  AColor getTexColor(TeskContext& rc) override;
  // Unknown ahead of shading: the widest colour range.
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }
};

}  // namespace TUtils
