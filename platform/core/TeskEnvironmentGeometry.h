// The environment geometry as the core's sequence data offers it
// (EXT_SDATA_ENVIRONMENTGEOMETRY): the ray server geometry sources of
// environment objects fill, the report each object makes once, and the trace
// of an environment ray through the context the core derives for it. The
// environment settings own the implementation; the core and the geometry
// sources see only these two classes.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <cstdint>

namespace TUtils {

class RayServerInterface;

// The core's shading context with what an environment trace uses of it.
// The core derives its contexts from this class; the trace only calls it.
class EnvironmentTraceContext : public TeskContext {
public:
  virtual ~EnvironmentTraceContext() = default;
  // A fresh context of the same kind (thread, renderer, time, flags).
  virtual EnvironmentTraceContext* newSameContext(int flags) = 0;
  virtual void releaseContext(EnvironmentTraceContext* context) = 0;
  // Takes in a hit (result code, filled record, its place in the sequence):
  // sets the hit point and the hit shadeable, advances the level counter.
  virtual void setRayResult(int hitResult, IntersectionData& data, int count) = 0;
  // Shades the hit shadeable into currentResult; may set rayFlagContinue.
  virtual void shade() = 0;
  // The volume hook's preparation, and the volume's attenuation in place.
  virtual void prepareVolume(int flags) = 0;
  virtual void attenuate(Color& transparency, int flags) = 0;

  // Left by shading when the ray is to go on through the surface.
  static constexpr unsigned rayFlagContinue = 1u << 16;

  // The trace ray.
  TracePoint traceOrigin;
  Vector traceDirection;
  double traceMin = 0, traceMax = 0;
  TracePoint currentPoint;  // where the next segment starts
  int64_t skipTag = 0;
  void* hitShadeable = nullptr;  // set by setRayResult
  int transparencyLevel = 0;
  ShadeResult accumulated;
  ShadeResult currentResult;
};

class SequenceDataEnvironmentGeometry : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_SDATA_ENVIRONMENTGEOMETRY; }
  PluginBase* getPlugin() override { return nullptr; }
  const char* getName() override { return "EXT_SDATA_ENVIRONMENTGEOMETRY"; }
  virtual RayServerInterface* getRayServer() = 0;
  virtual void objectDone() = 0;
  virtual void traceEnvironment(EnvironmentTraceContext& context) = 0;
};

}  // namespace TUtils
