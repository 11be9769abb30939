// The dynamic form of one motion segment of a moving mesh (dynamic_geometry
// on): like StaticDMesh, but its on-demand primitive has the segment's motion
// box and its tree primitive intersects the compiled-mesh pair's motion-blur
// tree. A ray belongs to the segment whose true sample times (normalised to
// the frame's sample range, as the motion box is) hold its time; the last
// segment also takes its end time. The ray is brought into object space by
// the node transform blended at the ray's time; a blend that cannot be
// inverted is a miss.
//
// Owned by its MeshInstance; holds one use of the plug-in's compiled-mesh
// pair, given back on destruction. Threading as for StaticDMesh.
#pragma once
#include "geometry/staticmesh/StaticDMesh.h"

namespace TUtils {

class GeomMeshInterface;
class MovingDMesh;
class MovingMeshInfoReference;

// A ray reaches the pair's motion-blur tree through the node transform
// blended at its time, when the time falls in the segment.
class MovingDMeshTreePrimitive : public DMeshTreePrimitive<MovingDMeshTreePrimitive, MovingBox, MovingDMesh> {
public:
  int getRecordSize() const override { return int(sizeof(*this)); }
  int getSize() override { return int(sizeof(*this)); }
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  void getBBox(MovingBox& box) const override;
  void split(int value, float position, MovingBox& left, MovingBox& right) override;

  bool treeReady() const;
  bool objectRay(const double origin[3], const Vector& dir, float time, double nearEnd, double farEnd, int64_t skip,
                 MeshRayRecord& r, float& blend) const;
  bool intersectTree(MeshRayRecord& r, float blend) const;

  int segment = 0;
};

class MovingDMeshPrimitive : public DMeshTopPrimitive<MovingBox, MovingDMeshTreePrimitive> {
public:
  int getRecordSize() const override { return int(sizeof(*this)); }
  int getSize() override { return int(sizeof(*this)); }

  MovingDMesh* owner = nullptr;
  int segment = 0;

protected:
  bool hasOwnerTree() override;
  int64_t acquireOwnerTree() override;
  int64_t releaseOwnerTree() override;
};

class MovingDMesh : public GeometryGenerator {
public:
  MovingDMesh(TeskRenderer* renderer, MeshInstance* instance, GeomMeshInterface* geomMesh, int k,
              BaseMeshShadeData<1>* shadeData);
  ~MovingDMesh() override;
  MovingDMesh(const MovingDMesh&) = delete;
  MovingDMesh& operator=(const MovingDMesh&) = delete;

  void registerWithRayServer(TeskRenderer* renderer);
  void registerWithIdSource(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b, int id);
  void unregister(int a, Raycaster* owner);
  // Whether the motion box can be registered at all.
  bool boundsUsable() const;
  // The blend weight within the segment of a ray at `time` (normalised frame
  // time); false when the time is outside the segment.
  bool localTime(float time, float& a) const;

  MovingMeshInfoReference* pair = nullptr;
  GeomMeshInterface* geomMesh;
  int segment;
  MeshInstance* instance;
  BaseMeshShadeData<1>* shadeData;
  BaseMeshShadeInstance<1> shadeInstance;
  MovingBox bounds;
  MovingDMeshPrimitive primitive;
  ThreadManager* threadManager = nullptr;
  RayServerInterface* raySrv = nullptr;
  // The segment's sample times normalised to the sample range.
  float u0 = 0, u1 = 0;
  bool lastSegment = false;

private:
  void commonSetUp();
};

}  // namespace TUtils
