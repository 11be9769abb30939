// A volume plug-in for tests: it answers the volumetric interface and fills
// a clear medium of one index of refraction.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/TeskVolume.h"

namespace TUtils::Testing {

struct TestVolume : PluginBase, VolumetricInterface {
  explicit TestVolume(float ior) : ior(ior) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_VOLUMETRIC ? static_cast<VolumetricInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  float getIOR(const TeskContext&) override { return ior; }
  float ior;
};

}  // namespace TUtils::Testing
