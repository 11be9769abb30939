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
#include "platform/core/TeskEnvironmentGeometry.h"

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
