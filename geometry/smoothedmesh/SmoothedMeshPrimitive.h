// The smoothed-mesh primitives: stand in the ray server for the whole
// smoothed mesh of one instance, at one time sample (static) or over one
// motion-blur segment (moving, one per segment). The ray server sees the
// box until a ray reaches it; expanding builds the prepared subdivision mesh
// (a moving one with the positions at both ends of its segment) and its edge
// levels and hands one smoothed face per kept triangle or quad to the
// raycaster as children (the faces expand in turn). It fills the hit records
// of hits on its faces' triangles (a moving one at the ray's time) and
// carries the mesh's shade data and shade instance. Both forms share one
// body over the motion policy: the box kind, the face kind and the shading
// objects of one sample or of a segment.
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

template <class Motion>
class SmoothedMeshPrimitive : public DynamicPrimitive<typename Motion::Box> {
public:
  using Box = typename Motion::Box;
  using Face = BasicSmoothedFace<Motion>;
  static constexpr int moving = Motion::samples - 1;

  // segment: the motion segment of a moving primitive (0 for a static one).
  SmoothedMeshPrimitive(SmoothedMeshInstance* instance, int segment, int staticSubdiv, ProgressCallback* log,
                        const char* instanceName);
  ~SmoothedMeshPrimitive() override;
  SmoothedMeshPrimitive(const SmoothedMeshPrimitive&) = delete;
  SmoothedMeshPrimitive& operator=(const SmoothedMeshPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return int(sizeof(*this)); }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  // Static: axis 0-2. Moving: codes 0-2 the start-position box, 4-6 the
  // velocity box.
  void split(int axis, float position, Box& below, Box& above) override {
    splitMotionBox(box, axis, position, below, above);
  }
  int64_t expandChildren(Raycaster* raycaster, int threadIndex) override;
  int64_t collapseChildren(Raycaster* raycaster, int threadIndex) override;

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
  Face* face(int i) const { return &faces[size_t(i)]; }
  // The segment's times (0 and 0 for a static primitive).
  float timeStart() const { return time0; }
  float timeEnd() const { return time1; }

  SubdivMesh mesh;
  int numSmoothedFaces = 0;
  int firstFaceId = -1;
  Box box;
  SmoothedMeshInstance* instance;
  ProgressCallback* log;
  const char* instanceName;
  int timeIndex;
  BaseSmoothedMeshShadeData<moving> smoothShadeData;
  BaseMeshShadeData<moving> meshShadeData;
  BaseSmoothedMeshShadeInstance<moving> shadeInstance;
  PrimitiveExpansionLink link{this};

private:
  BaseMeshShadeData<moving>* shadeable();
  // Builds the mesh, its levels and the faces; answers their bytes.
  int64_t buildSmoothedFaces(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex);
  // Collapses what is still expanded, then frees the faces and the mesh;
  // answers the bytes freed that no face's collapse answered.
  int64_t releaseFaces(Raycaster* raycaster, int threadIndex);

  std::unique_ptr<Face[]> faces;
  std::vector<int> vertexLevels;
  int64_t memoryUsage = 0;
  float time0 = 0, time1 = 0;
};

extern template class SmoothedMeshPrimitive<StaticMotion>;
extern template class SmoothedMeshPrimitive<MovingMotion>;

class StaticSmoothedMeshPrimitive final : public SmoothedMeshPrimitive<StaticMotion> {
public:
  StaticSmoothedMeshPrimitive(SmoothedMeshInstance* instance, int staticSubdiv, ProgressCallback* log,
                              const char* instanceName)
      : SmoothedMeshPrimitive(instance, 0, staticSubdiv, log, instanceName) {}
};

class MovingSmoothedMeshPrimitive final : public SmoothedMeshPrimitive<MovingMotion> {
public:
  using SmoothedMeshPrimitive::SmoothedMeshPrimitive;
};

}  // namespace TUtils
