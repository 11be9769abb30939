// EXT_GEOM_PARTICLE_DATA: how a particle source hands a render instance the
// per-particle channels of the particle it stands for. The table holds
// sixteen channel records: 0-7 vectors (three 32-bit values an element),
// 8-15 one float an element. A negative index means no particle.
#pragma once
#include "framework/base/InterfaceIds.h"

#include <cstdint>

namespace TUtils {

struct ParticleChannel {
  void* elements;
  void* reserved;  // the source's own
  int32_t count;
};

constexpr int particleChannelCount = 16;

class GeomParticleDataInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_GEOM_PARTICLE_DATA; }
  const char* getName() override { return "EXT_GEOM_PARTICLE_DATA"; }
  // `data` points at particleChannelCount records, or is null.
  virtual void setParticleData(const ParticleChannel* data, int index) = 0;
  virtual const ParticleChannel* getParticleData() = 0;
  virtual int getParticleIndex() = 0;
};

}  // namespace TUtils
