// EXT_TESK_PER_PARTICLE_DATA: the channels of the particle a hit belongs to.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class TeskPerParticleDataInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_TESK_PER_PARTICLE_DATA; }
  const char* getName() override { return "EXT_TESK_PER_PARTICLE_DATA"; }
  virtual Vector getPrimaryVector(const TeskContext& context) = 0;
  virtual Vector getVectorChannel(const TeskContext& context, int channel) = 0;
  virtual float getFloatChannel(const TeskContext& context, int channel) = 0;
};

}  // namespace TUtils
