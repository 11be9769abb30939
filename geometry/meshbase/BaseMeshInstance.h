// The render instance base of geometry served by a mesh plug-in. To the node
// data and per-sample transforms of BaseInstance it adds, per frame, one use
// of the mesh plug-in's compiled mesh for every motion sample, the tables
// that tell shade data which samples share their topology, and the compiled
// reference mesh. With a single transform it decides whether the mesh moves
// and then samples it at both ends of the frame's motion-blur interval.
//
// Every mesh in `sampleMeshes` is a use held from compileGeometry until
// clearGeometry (or destruction); the other two tables only point into it.
// Like the mesh plug-in's lending, nothing here locks: the core compiles and
// clears the instances of one mesh plug-in one after another.
#pragma once
#include "framework/BaseInstance.h"
#include "framework/InvertMappingInterface.h"

namespace TUtils {

class MeshInfo;
class MeshInfoInterface;

class BaseMeshInstance : public BaseInstance, public InvertMappingInterface {
public:
  BaseMeshInstance(PluginBase* meshPlugin, PluginBase* plugin, MaterialInterface* material, BSDFInterface* bsdf,
                   int instanceID, PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                   int objectID, const char* userAttributes, int primaryVisibility);
  ~BaseMeshInstance() override;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;
  // The sample-0 mesh's point carrying uvw, placed by sample 0; `d`, when not
  // null, points at the float search radius around the uvw point.
  int invertMapping(const Vector& uvw, int channel, IntersectionData& result, void* d) override;
  PluginBase* getPlugin() override { return BaseInstance::getPlugin(); }

  MeshInfo** sampleMeshes = nullptr;
  MeshInfo** segmentEndMeshes = nullptr;
  MeshInfo** firstCompatibleMeshes = nullptr;
  MeshInfoInterface* meshInfoInterface = nullptr;
  PluginBase* meshPlugin;
  MeshInfo* referenceMesh = nullptr;
  MeshInfoInterface* referenceMeshInterface = nullptr;
  PluginBase* notAMesh = nullptr;  // a reference_mesh that is no mesh, until it is reported
  TraceTransform referenceTransform{Matrix::identity(), TracePoint()};

private:
  void releaseMeshes();
};

}  // namespace TUtils
