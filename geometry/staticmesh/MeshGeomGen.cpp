/*
 * Answers questions about a hit on a mesh instance from the pointers given at construction,
 * whichever ray asks. setupHits goes through the selected ray indices, has setupHit write each
 * record at the same index as its ray, and returns the sum of the results. beginHitRecord draws on
 * the same getters, so a record and a direct query name the same shade data.
 */
#include "geometry/staticmesh/MeshGeomGen.h"

#include "framework/MeshHitRecord.h"
#include "geometry/staticmesh/MeshInstance.h"

namespace TUtils {

template <int Moving>
MeshGeomGen<Moving>::MeshGeomGen(MeshInstance* instance, MeshInfo* meshInfo, int segment,
                                 BaseMeshShadeData<Moving>* shadeData)
    : instance(instance), meshInfo(meshInfo), shadeData(shadeData), shadeInstance(segment, instance) {}

template <int Moving>
int MeshGeomGen<Moving>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += this->setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

template <int Moving>
TeskShadeData* MeshGeomGen<Moving>::getShadeData(const RayRecord&) {
  return shadeData ? static_cast<TeskShadeData*>(shadeData) : nullptr;
}

template <int Moving>
DefaultTeskShadeData* MeshGeomGen<Moving>::getShadeDataBase(const RayRecord&) {
  return shadeData ? static_cast<DefaultTeskShadeData*>(shadeData) : nullptr;
}

template <int Moving>
void* MeshGeomGen<Moving>::getRegistration(const RayRecord&) {
  return instance->registration;
}

template <int Moving>
void MeshGeomGen<Moving>::beginHitRecord(const RayRecord& hit, IntersectionData& info, int face) {
  fillMeshHitBase(hit, info, getShadeData(hit), &shadeInstance, getShadeDataBase(hit), instance->registration);
  const Vector g = hit.hit.primitive->getGNormal(hit);
  info.gnormal = instance->flipped ? -g : g;
  info.faceIndex = face;
}

// The header declares both forms extern, so these two lines supply the code that other sources
// link to.
template class MeshGeomGen<0>;
template class MeshGeomGen<1>;

}  // namespace TUtils
