// TeskVolumetric: the base of a volumetric plug-in, a TeskPlugin with the
// EXT_VOLUMETRIC part (VolumetricInterface) whose embedded TeskVolume is the
// plug-in's own medium. newVolume and deleteVolume answer that embedded
// volume and do nothing; a plug-in that makes a volume per owning instance
// replaces both.
//
// Ownership: a volume from newVolume belongs to the plug-in and is given
// back with deleteVolume. Threads: newVolume and deleteVolume run at set-up
// time; the volumes shade on all render threads at once.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskVolume.h"

namespace TUtils {

class TeskVolumetric : public TeskPlugin, public VolumetricInterface {
public:
  explicit TeskVolumetric(TeskPluginDesc* desc) : TeskPlugin(desc) {}

  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_VOLUMETRIC) return static_cast<VolumetricInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // A volume for the core object `owner` (null: none).
  virtual TeskVolume* newVolume(void* owner) { return getVolume(); }
  virtual void deleteVolume(TeskVolume* volume) {}
};

}  // namespace TUtils
