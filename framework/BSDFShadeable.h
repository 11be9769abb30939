// A Shadeable that offers a BSDF provider (EXT_BSDF) as a part of its own.
// Its plain shade() is the core's shading without a material; the stand-in
// core has none, so it leaves the context as it is.
#pragma once
#include "framework/Shadeable.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class BSDFShadeable : public Shadeable, public BSDFInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return PluginBase::getInterface(id);
  }
  void shade(TeskContext& context) override {}
  PluginBase* getPlugin() override { return static_cast<Shadeable*>(this); }
};

}  // namespace TUtils
