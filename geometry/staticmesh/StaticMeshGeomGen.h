// The generator of a mesh instance's static triangles: puts every valid face
// of the sample-0 compiled mesh, in world space, into the frame's ray server
// (and into the environment ray server when the mesh is environment
// geometry), under consecutive identifiers, one per face, and fills the hit
// record when the ray server reports a hit on one of them.
//
// Owned by its MeshInstance; lives from compileGeometry to clearGeometry.
// The hit operations only read, so render threads share it.
#pragma once
#include "geometry/staticmesh/MeshGeomGen.h"

namespace TUtils {

class TeskRenderer;

class StaticMeshGeomGen : public MeshGeomGen<0> {
public:
  StaticMeshGeomGen(MeshInstance* instance, BaseMeshShadeData<0>* shadeData);

  // Adds the faces to the renderer's ray server (nothing without one) and to
  // the environment ray server when one is given.
  void emit(TeskRenderer* renderer, RayServerInterface* environmentServer);

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
};

}  // namespace TUtils
