// The environment geometry: the scene's environment objects (image planes and
// the like) in a ray server of their own. Geometry sources whose nodes are
// environment geometry find it on the sequence data
// (EXT_SDATA_ENVIRONMENTGEOMETRY), add their triangles to getRayServer() and
// call objectDone() once each; the report that reaches the expected count
// builds the server, exactly once per frame, however the reports interleave.
// traceEnvironment() then shades every surface along an environment ray,
// composites them front to back with their transparencies and adds the
// background behind what remains.
//
// The environment settings create it at renderBegin (when the scene declares
// environment objects), reset it at frameEnd and delete it at renderEnd.
// traceEnvironment takes no lock and may run on all render threads at once;
// objectDone may be called from several threads.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <atomic>
#include <cstdint>

namespace TeskRaycast {
class DefaultRayServer;
}

namespace TUtils {

class BackgroundMapRecord;
class RayServerInterface;
class TeskSequenceData;
class ThreadManager;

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

class SquenceDataEnvironmentGeometryImpl : public SequenceDataEnvironmentGeometry {
public:
  // numObjects: the environment objects to wait for; sdata may be null.
  SquenceDataEnvironmentGeometryImpl(int numObjects, TeskSequenceData* sdata);
  ~SquenceDataEnvironmentGeometryImpl() override;

  RayServerInterface* getRayServer() override;
  void objectDone() override;
  void traceEnvironment(EnvironmentTraceContext& context) override;

  // The end of a frame: no object has reported, the server is emptied.
  void frameDone();
  int getReportedCount() const { return reported.load(); }

protected:
  // Builds the ray server (once the last object reported).
  virtual void buildRayServer();

private:
  TeskRaycast::DefaultRayServer* rayServer;
  int expected;
  std::atomic<int> reported{0};
  int threadCount;
  ThreadManager* threadManager;
  BackgroundMapRecord* backgroundMap;
  TeskSequenceData* sequenceData;
};

}  // namespace TUtils
