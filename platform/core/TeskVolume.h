// Volumes: what a volumetric plug-in embeds in its EXT_VOLUMETRIC part and
// the core keeps in its list of environment volumes.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskContext;

class TESK_CORE_API TeskVolume {
public:
  virtual ~TeskVolume();
  // The index of refraction of the medium the volume fills, where the
  // context shades.
  virtual float getIOR(const TeskContext& context) { return 1.0f; }
};

// The EXT_VOLUMETRIC part; its TeskVolume base is the volume the core lists.
class TESK_CORE_API VolumetricInterface : public PluginInterface, public TeskVolume {
public:
  ~VolumetricInterface() override;
  PluginInterfaceId getId() override { return EXT_VOLUMETRIC; }
  const char* getName() override { return "EXT_VOLUMETRIC"; }
  TeskVolume* getVolume() { return this; }
};

}  // namespace TUtils
