// The core's node instancing part (EXT_NODE_INSTANCING): a scene node makes
// further render instances of its own geometry, each placed by transforms at
// times (motion between them), for a plug-in that places copies of nodes (the
// instancer). The instances share the node's geometry source, material and
// render id; they belong to the node until deleteInstance or the node's end.
// Called on the render loop's thread while nothing shades.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskRenderer;
struct ParticleChannel;
struct TraceTransform;

constexpr PluginInterfaceId EXT_NODE_INSTANCING = 2008071601;

class TESK_CORE_API NodeInstancingInterface : public PluginInterface {
public:
  ~NodeInstancingInterface() override;
  PluginInterfaceId getId() override { return EXT_NODE_INSTANCING; }
  const char* getName() override { return "EXT_NODE_INSTANCING"; }
  // Compiles an instance placed by `count` world transforms at `times`
  // into the renderer's ray server; its number, negative on failure.
  virtual int createInstance(TeskRenderer* renderer, int count, const TraceTransform* transforms,
                             const double* times) = 0;
  virtual void deleteInstance(TeskRenderer* renderer, int instance) = 0;
  // Attaches the particleChannelCount channel records (kept by the caller
  // until deleteInstance) and the 1-based index into their arrays.
  virtual void setParticleData(int instance, const ParticleChannel* data, int index) = 0;
};

}  // namespace TUtils
