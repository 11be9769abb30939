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
#include "geometry/staticmesh/MeshGeomGen.h"

namespace TUtils {

class TeskRenderer;

class MovingMeshGeomGen : public MeshGeomGen<1> {
public:
  MovingMeshGeomGen(MeshInstance* instance, int segment, BaseMeshShadeData<1>* shadeData);

  // Adds the faces to the renderer's ray server (nothing without one) and to
  // the environment ray server when one is given.
  void emit(TeskRenderer* renderer, RayServerInterface* environmentServer);

  int setupHit(const RayRecord& hit, IntersectionData& info) override;

  MeshInfo* nextMeshInfo;
  int segment;
  // The segment's times on the sample interval (0 first sample, 1 last).
  float time0 = 0, time1 = 0;
};

}  // namespace TUtils
