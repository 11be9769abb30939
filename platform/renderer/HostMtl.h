// The core type "HostMtl": a host material as the core's material. At a hit
// it runs the material's Shade on the renderer's shade context (a material
// of the renderer for the host shades through the core there, with its own
// BSDF) and takes the output's colour and transparency as the hit's result.
// Shading calls come from every render thread at once.
#pragma once
#include "platform/core/TeskMaterial.h"
#include "platform/renderer/HostSceneObject.h"

namespace TUtils {

class HostMtl : public HostSceneObject, public MaterialInterface {
public:
  explicit HostMtl(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<HostMtl> p) { declareHostParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void shade(TeskContext& rc, Shadeable& shadeData) override;
};

}  // namespace TUtils
