// What the generators of a mesh instance's static triangles and of one
// motion segment's moving triangles share: the answers that only name the
// instance and the shade data, the per-ray hit set-up loop, and the part of
// a hit record that does not depend on the motion. Moving is 0 for the
// static form, 1 for the moving one (the kind of shade data). The derived
// generator emits its triangles and completes each hit record.
//
// Owned by its MeshInstance; the hit operations only read, so render
// threads share it.
#pragma once
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class MeshInfo;
class MeshInstance;

template <int Moving>
class MeshGeomGen : public GeometryGenerator {
public:
  MeshGeomGen(MeshInstance* instance, MeshInfo* meshInfo, int segment, BaseMeshShadeData<Moving>* shadeData);

  // The core's packets hand each lane over as its own ray record.
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord& hit) override;
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return &shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) override;
  void* getRegistration(const RayRecord& hit) override;
  void* getExtraData(const RayRecord&, int) override { return nullptr; }

  int id = 0;
  MeshInstance* instance;
  MeshInfo* meshInfo;
  int firstFaceId = 0;
  BaseMeshShadeData<Moving>* shadeData;
  BaseMeshShadeInstance<Moving> shadeInstance;
  RayServerInterface* raySrv = nullptr;

protected:
  // Fills the record of a hit on `face` but for the smooth normal and the
  // corners: who answers, where, the geometric normal of the primitive hit.
  void beginHitRecord(const RayRecord& hit, IntersectionData& info, int face);
};

extern template class MeshGeomGen<0>;
extern template class MeshGeomGen<1>;

}  // namespace TUtils
