// Volumes: what a volumetric plug-in embeds in its EXT_VOLUMETRIC part and
// the core keeps in its list of environment volumes.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskContext;

// A medium the core keeps on a ray's volume stack while the ray travels in
// it. For each segment a ray travels inside it (the innermost volume), the
// render loop asks shadeVolume for the medium's effect and composites that in
// front of what lies at the segment's end.
class TESK_CORE_API TeskVolume {
public:
  virtual ~TeskVolume();
  // Writes the effect of the medium on the segment of the context's ray from
  // its origin to its hit point into context.volresult (colour added in
  // front, transparency, alpha, alpha transparency); answers 1 when it wrote
  // anything. The default: a clear medium.
  virtual int shadeVolume(TeskContext& context);
  // The index of refraction of the medium the volume fills, where the
  // context shades.
  virtual float getIOR(const TeskContext& context) { return 1.0f; }
  // The largest component of the medium's transmission over one unit.
  virtual float getMaxFogColor(const TeskContext& context) { return 1.0f; }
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
