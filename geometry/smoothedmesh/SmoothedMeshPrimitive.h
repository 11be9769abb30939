// The static smoothed-mesh primitive: stands in the ray server for the whole
// smoothed mesh of one instance at one time sample. The ray server sees its
// box until a ray reaches it; expanding builds the prepared subdivision mesh
// and its edge levels and hands one SmoothedFace per kept triangle or quad
// to the raycaster as children (the faces expand in turn). It fills the hit
// records of hits on its faces' triangles and carries the mesh's shade data
// and shade instance.
//
// Created by SmoothedMeshInstance::compileGeometry and deleted by its
// clearGeometry. Expansion and collapse run on a render thread, never two
// at once for one primitive (the raycaster sees to it); the hit questions
// only read the expanded primitive, from any thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseSmoothedMeshShadeData.h"
#include "geometry/meshbase/BaseSmoothedMeshShadeInstance.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "geometry/smoothedmesh/SubdivMesh.h"

#include <memory>
#include <vector>

namespace TUtils {

class ProgressCallback;
class SmoothedMeshInstance;

class StaticSmoothedMeshPrimitive final : public DynamicPrimitive<StaticBox> {
public:
  StaticSmoothedMeshPrimitive(SmoothedMeshInstance* instance, int staticSubdiv, ProgressCallback* log,
                              const char* instanceName);
  ~StaticSmoothedMeshPrimitive() override;
  StaticSmoothedMeshPrimitive(const StaticSmoothedMeshPrimitive&) = delete;
  StaticSmoothedMeshPrimitive& operator=(const StaticSmoothedMeshPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return int(sizeof(StaticSmoothedMeshPrimitive)); }
  void getBBox(StaticBox& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int axis, float position, StaticBox& below, StaticBox& above) override;
  int expandChildren(Raycaster* raycaster, int threadIndex) override;
  int collapseChildren(Raycaster* raycaster, int threadIndex) override;

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  // The smoothed shade data (uvw placement from the smoothed face) when the
  // mesh smooths its uvs, else the flat mesh's.
  TeskShadeData* getShadeData(const RayRecord&) override { return shadeable(); }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return shadeable(); }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return &shadeInstance; }
  void* getRegistration(const RayRecord&) override;
  void* getExtraData(const RayRecord&, int) override { return nullptr; }

  // The static-subdivision build: every face tessellated straight into the
  // ray server; answers the bytes used.
  int64_t buildForRayServer(RayServerInterface* rayServer);

  // The faces of the last expansion.
  int faceCount() const { return numSmoothedFaces; }
  SmoothedFace* face(int i) const { return &faces[size_t(i)]; }

  SubdivMesh mesh;
  int numSmoothedFaces = 0;
  int firstFaceId = -1;
  StaticBox box;
  SmoothedMeshInstance* instance;
  ProgressCallback* log;
  const char* instanceName;
  BaseSmoothedMeshShadeData<0> smoothShadeData;
  BaseMeshShadeData<0> meshShadeData;
  BaseSmoothedMeshShadeInstance<0> shadeInstance;
  PrimitiveExpansionLink link{this};

private:
  BaseMeshShadeData<0>* shadeable();
  // Builds the mesh, its levels and the faces; answers their bytes.
  int64_t buildSmoothedFaces(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex);
  // Collapses what is still expanded, then frees the faces and the mesh;
  // answers the bytes freed that no face's collapse answered.
  int64_t releaseFaces(Raycaster* raycaster, int threadIndex);

  std::unique_ptr<SmoothedFace[]> faces;
  std::vector<int> vertexLevels;
  int64_t memoryUsage = 0;
};

}  // namespace TUtils
