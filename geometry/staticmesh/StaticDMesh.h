// A mesh that keeps its triangles in its compiled mesh's own object-space
// face tree (dynamic_geometry on) instead of handing them to the ray server.
// It registers one on-demand primitive whose box is the mesh's world box;
// the first ray that reaches the box has the core expand it: the face tree
// is acquired and a tree primitive is inserted in its place, which brings
// each ray into object space, intersects the tree and fills the hit record.
// Collapsing releases the tree again; later expansions reuse the tree
// primitive's first identifier.
//
// Owned by its MeshInstance (plain pointers back to the instance and its
// shade data); it owns its shade instance and both primitives. Registration
// runs on the frame set-up path; expand and collapse are the core's (the
// tree is guarded by the compiled mesh's lock and use count); intersect and
// the hit set-up run on all render threads and only read.
#pragma once
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "framework/DynamicPrimitive.h"
#include "geometry/staticmesh/DMeshTopPrimitive.h"
#include "geometry/staticmesh/DMeshTreePrimitive.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskRayPacket.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class DefMeshInfo;
class MeshInstance;
class TeskRenderer;

class StaticDMesh;

// The primitive registered in place of the tree; the tree is its only child.
// A ray reaches the tree through the node's world-to-object transform.
class StaticDMeshTreePrimitive : public DMeshTreePrimitive<StaticDMeshTreePrimitive, StaticBox, StaticDMesh> {
public:
  int getRecordSize() const override { return int(sizeof(*this)); }
  int getSize() override { return int(sizeof(*this)); }
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  void getBBox(StaticBox& box) const override;
  void split(int axis, float position, StaticBox& left, StaticBox& right) override;

  bool treeReady() const;
  bool objectRay(const double origin[3], const Vector& dir, float time, double nearEnd, double farEnd, int64_t skip,
                 MeshRayRecord& r, float& blend) const;
  bool intersectTree(MeshRayRecord& r, float blend) const;

  int firstFaceId = 0;
};

// The on-demand primitive the ray server holds. Questions about a hit on its
// tree primitive (the raycaster makes the top primitive the tree's owner)
// are passed on to the tree primitive.
class StaticDMeshPrimitive : public DMeshTopPrimitive<StaticBox, StaticDMeshTreePrimitive> {
public:
  int getRecordSize() const override { return int(sizeof(*this)); }
  int getSize() override { return int(sizeof(*this)); }

  StaticDMesh* owner = nullptr;

protected:
  bool hasOwnerTree() override;
  int64_t acquireOwnerTree() override;
  int64_t releaseOwnerTree() override;
};

class StaticDMesh : public GeometryGenerator {
public:
  StaticDMesh(TeskRenderer* renderer, MeshInstance* instance, BaseMeshShadeData<0>* shadeData);
  ~StaticDMesh() override = default;
  StaticDMesh(const StaticDMesh&) = delete;
  StaticDMesh& operator=(const StaticDMesh&) = delete;

  // Frame set-up: reserves the face identifiers, then registers the
  // primitive unless the world box is empty.
  void registerWithRayServer(TeskRenderer* renderer);
  // The core's dynamic-geometry request: registers with its identifier source.
  void registerWithIdSource(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b, int id);
  void unregister(int a, Raycaster* owner);
  int getPrimitiveId(int face) const;
  // Completes a hit record that the compiled mesh's inverse mapping found.
  int fillHitRecord(IntersectionData& result) const;

  DefMeshInfo* mesh = nullptr;
  MeshInstance* instance;
  BaseMeshShadeData<0>* shadeData;
  BaseMeshShadeInstance<0> shadeInstance;
  StaticBox bbox;
  StaticDMeshPrimitive primitive;
  ThreadManager* threadManager = nullptr;
  RayServerInterface* raySrv = nullptr;

private:
  void commonSetUp();
};

}  // namespace TUtils
