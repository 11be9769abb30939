// The interfaces through which mesh plug-ins lend their compiled meshes:
// EXT_MESH_INFO to any plug-in, and the mesh plug-in's own GeomMeshInterface
// (dynamic and environment flags, motion pairs, velocities) to its instances.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "geometry/staticmesh/MeshInfoTime.h"

namespace TUtils {

class MeshInfoInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_MESH_INFO; }
  const char* getName() override { return "EXT_MESH_INFO"; }
  // The compiled mesh of that time, one more use; the caller compiles it.
  virtual MeshInfoTime* getMeshInfo(double time) = 0;
  virtual void releaseMeshInfo(MeshInfoTime* info) = 0;
  virtual int isAnimated(double time) { return 0; }
};

class GeomMeshInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_GEOM_MESH; }
  virtual int getDynamicGeometry() = 0;
  virtual int getEnvironmentGeometry() = 0;
  // The pair of compiled meshes at t0 and t1 (both compiled), one more use.
  virtual MovingMeshInfoReference* getMovingMeshInfo(double t0, double t1) = 0;
  virtual void releaseMovingMeshInfo(MovingMeshInfoReference* pair) = 0;
  virtual int hasVelocities() = 0;
};

}  // namespace TUtils
