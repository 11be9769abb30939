// The generator of a mesh instance's static triangles: puts every valid face
// of the sample-0 compiled mesh, in world space, into the frame's ray server
// (and into the environment ray server when the mesh is environment
// geometry), under consecutive identifiers, one per face, and fills the hit
// record when the ray server reports a hit on one of them.
//
// Owned by its MeshInstance; lives from compileGeometry to clearGeometry.
// The hit operations only read, so render threads share it.
#pragma once
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class MeshInfo;
class MeshInstance;
class TeskRenderer;

class StaticMeshGeomGen : public GeometryGenerator {
public:
  StaticMeshGeomGen(MeshInstance* instance, BaseMeshShadeData<0>* shadeData);

  // Adds the faces to the renderer's ray server (nothing without one) and to
  // the environment ray server when one is given.
  void emit(TeskRenderer* renderer, RayServerInterface* environmentServer);

  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  TeskShadeData* getShadeData(const RayRecord& hit) override;
  TeskShadeInstance* getShadeInstance(const RayRecord& hit) override { return &shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) override;
  void* getRegistration(const RayRecord& hit) override;
  void* getExtraData(const RayRecord& hit, int which) override { return nullptr; }

  int id = 0;
  MeshInstance* instance;
  MeshInfo* meshInfo;
  int firstFaceId = 0;
  BaseMeshShadeData<0>* shadeData;
  BaseMeshShadeInstance<0> shadeInstance;
  RayServerInterface* raySrv = nullptr;
};

}  // namespace TUtils
