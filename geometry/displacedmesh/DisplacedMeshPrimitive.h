// The displaced-mesh primitives: stand in the ray server for the whole
// displaced mesh of one instance, at one time sample (static) or over one
// motion segment (moving, one per segment). The ray server sees the box
// until a ray reaches it; expanding hands one displaced triangle per face
// with a normal (static: a StaticDisplacedTriangle, which finds its own edge
// levels; moving: a MovingDisplacedTriangle with the levels of the mesh's
// unique edges at the segment start) to the raycaster, face f with id
// firstId + f. Hits on their cells come back here (through the owners) and
// get the face, its barycentrics and the shading normal: with vector
// displacement the displaced surface's, else the instance's bent normal. Both
// forms share one body over the motion flag.
//
// Created by DisplacedMeshInstance::compileGeometry and deleted by its
// clearGeometry (collapsing first when still expanded). Expansion and
// collapse run on a render thread, never two at once for one primitive (the
// raycaster sees to it); the hit questions only read, from any thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/displacedmesh/MovingDisplacedTriangle.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshShadeInstance.h"
#include "geometry/meshbase/BaseMeshShadeData.h"

#include <memory>
#include <vector>

namespace TUtils {

class DisplacedMeshInstance;
class MeshInfo;

// The unique undirected edges of a mesh: faceEdges[3f + k] is the edge from
// corner k to corner k + 1 of face f. A vertex pair met by a third face
// starts a second record.
struct MeshEdgeList {
  struct Edge {
    int fromVertex, toVertex, numFaces;
  };
  explicit MeshEdgeList(MeshInfo& mesh);
  std::vector<Edge> edges;
  std::vector<int> faceEdges;
};

template <int Moving>
class DisplacedMeshPrimitive;

// The shade data of a displaced mesh's hits: the mesh's answers, and where
// its shadow rays start (getShadowOffset). The cells lie over the base
// mesh's flat faces while scalar displacement shades with the smooth corner
// normals bent by the texture, so a cell near the light's terminator, facing
// away from the light where its shading faces it, would shadow itself along
// the base faces' edges. Its shadow rays therefore start lifted as the
// smooth base surface lies over the flat face at the hit's face barycentrics:
// the barycentric blend of the flat point's projections onto the corners'
// tangent planes, each taken only where it lies above its plane (on the
// side the hit is seen from). Vector displacement shades with the displaced
// surface's own normal and answers zero. Reads the base mesh, never the
// cells, so a collapse of the hit's cells cannot pull it away.
template <int Moving>
class DisplacedMeshShadeData final : public BaseMeshShadeData<Moving> {
public:
  DisplacedMeshShadeData(DisplacedMeshPrimitive<Moving>& primitive, int segment, BaseMeshInstance* owner)
      : BaseMeshShadeData<Moving>(segment, owner), primitive(primitive) {}
  Vector getShadowOffset(const TeskHitResult& hit, double time) override;

private:
  DisplacedMeshPrimitive<Moving>& primitive;
};

template <int Moving>
class DisplacedMeshPrimitive : public DynamicPrimitive<std::conditional_t<Moving != 0, MovingBox, StaticBox>> {
public:
  using Box = std::conditional_t<Moving != 0, MovingBox, StaticBox>;
  using Child = std::conditional_t<Moving != 0, MovingDisplacedTriangle, StaticDisplacedTriangle>;
  // Below this a face normal's length makes the face degenerate: no child.
  static constexpr double degenerateNormal = 1e-12;

  DisplacedMeshPrimitive(DisplacedMeshInstance* instance, int segment);
  ~DisplacedMeshPrimitive() override;
  DisplacedMeshPrimitive(const DisplacedMeshPrimitive&) = delete;
  DisplacedMeshPrimitive& operator=(const DisplacedMeshPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return int(sizeof(*this)); }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  // Static: axis 0-2. Moving: codes 0-2 the start-position box, 4-6 the
  // velocity box; the time range stays.
  void split(int axis, float position, Box& below, Box& above) override;
  int64_t expandChildren(Raycaster* raycaster, int threadIndex) override;
  int64_t collapseChildren(Raycaster* raycaster, int threadIndex) override;

  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return &shadeData; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return &shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return &shadeInstance; }
  void* getRegistration(const RayRecord&) override;
  void* getExtraData(const RayRecord&, int) override { return nullptr; }

  int childCount() const { return numChildren; }
  Child& child(int i) const { return children[size_t(i)]; }
  int getFirstId() const { return firstId; }

  DisplacedMeshInstance* instance;
  Box box;
  MeshInfo* mesh;
  MeshInfo* endMesh;
  DisplacedMeshShadeData<Moving> shadeData;
  BaseDisplacedMeshShadeInstance<Moving> shadeInstance;
  int timeIndex;
  float time0 = 0, time1 = 0;

  // Face f's unit world corner normals at ray time `time` (the segment's
  // blend for a moving primitive); false for a face the mesh does not have.
  bool cornerNormalsAt(int f, double time, Vector n[3]) const;

protected:
  // Face f's corners placed by sample s (of `from`), unit world normals.
  void faceCorners(MeshInfo* from, int s, int f, Vector p[3], Vector n[3]) const;
  bool degenerate(int f) const;
  // The hit record of one ray; a bundle's lanes always take the instance's
  // shading normal.
  int fillHit(const RayRecord& hit, IntersectionData& info, bool bundle);

private:
  int64_t releaseChildren(Raycaster* raycaster, int threadIndex);
  void computeBox();

  std::unique_ptr<Child[]> children;
  int numChildren = 0;
  int firstId = -1;
  PrimitiveExpansionLink link{this};
};

extern template class DisplacedMeshShadeData<0>;
extern template class DisplacedMeshShadeData<1>;
extern template class DisplacedMeshPrimitive<0>;
extern template class DisplacedMeshPrimitive<1>;

class StaticDisplacedMeshPrimitive final : public DisplacedMeshPrimitive<0> {
public:
  explicit StaticDisplacedMeshPrimitive(DisplacedMeshInstance* instance) : DisplacedMeshPrimitive(instance, 0) {}
};

class MovingDisplacedMeshPrimitive final : public DisplacedMeshPrimitive<1> {
public:
  using DisplacedMeshPrimitive::DisplacedMeshPrimitive;
};

}  // namespace TUtils
