// The generator of one motion segment's moving triangles (segment k between
// motion samples k and k + 1): every valid face of sample k's compiled mesh
// goes to the ray server with its world-space vertices at both ends of the
// segment (the end mesh is sample k + 1's when it has the same topology, else
// sample k's again) and the segment's times normalised to the sample
// interval. Fills the hit record of hits on them.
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

class MovingMeshGeomGen : public GeometryGenerator {
public:
  MovingMeshGeomGen(MeshInstance* instance, int segment, BaseMeshShadeData<1>* shadeData);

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
  MeshInfo* nextMeshInfo;
  int segment;
  int firstFaceId = 0;
  BaseMeshShadeData<1>* shadeData;
  BaseMeshShadeInstance<1> shadeInstance;
  RayServerInterface* raySrv = nullptr;
  // The segment's times on the sample interval (0 first sample, 1 last).
  float time0 = 0, time1 = 0;
};

}  // namespace TUtils
