// One smoothed face of a prepared subdivision mesh as an on-demand primitive:
// a kept triangle with three visible sides, or the quad of the two triangles
// across a hidden edge. init collects the face's corner rings and finds its
// box by one tessellation; when a ray reaches the box the raycaster expands
// the face, which tessellates itself through a subdivision patch and hands
// one StaticTriangle per grid triangle to the raycaster as its children.
// Collapsing frees the triangles and the per-point arrays; the box, levels
// and the triangles' ids (reserved once) stay.
//
// The mesh primitive owns the faces (one array per expansion). Expansion and
// collapse of one face never run on two threads at once (the raycaster sees
// to it); the hit queries only read the expanded face, from any thread.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "framework/PrimitiveList.h"
#include "framework/base/BitArray.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/SubdivMesh.h"

#include <memory>

namespace TUtils {

class RayServerInterface;
class StaticSmoothedDisplacementFunc;

// Where a hit lies on the mesh: the kept triangle and its corner weights.
struct FaceHitMapping {
  int keptFace = -1;
  Vector bary{0, 0, 0};
};

class SmoothedFace final : public DynamicPrimitive<StaticBox> {
public:
  static constexpr int typeCode = 0x2000;

  SmoothedFace() { expansionLink = &link; }
  ~SmoothedFace() override;
  SmoothedFace(const SmoothedFace&) = delete;
  SmoothedFace& operator=(const SmoothedFace&) = delete;

  // quad: meshIndex is a hidden edge, else a kept triangle. sideLevels: the
  // subdivision exponents of the face's sides in corner order; vertexLevels:
  // per mesh vertex; displacement: the instance's, or null. Answers the
  // bytes the face keeps (its rings).
  int64_t init(bool quad, const int* sideLevels, const SubdivMesh& mesh, const int* vertexLevels, int meshIndex,
               StaticSmoothedDisplacementFunc* displacement, int threadIndex, GeometryGenerator* owner, int faceId);

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;
  int isDynamic() override { return 1; }
  int getRecordSize() const override { return 0; }
  int getType() const override { return typeCode; }
  void getBBox(StaticBox& box) const override { box = bounds; }
  int isSplittable() override { return 1; }
  void split(int axis, float position, StaticBox& below, StaticBox& above) override;
  Vector* getGNormal(Vector* result, const RayPacket* packet, void* unused, int lane) override;
  // The smooth normal at the ray's hit on one of the face's triangles.
  Vector* getNormal(Vector* result, const RayRecord& ray) override;
  int expandChildren(Raycaster* raycaster, int threadIndex) override {
    return int(tessellate(raycaster, nullptr, threadIndex));
  }
  int collapseChildren(Raycaster* raycaster, int threadIndex) override;

  // Tessellates the face into the raycaster's children (or, with a ray
  // server, into the server's static triangles); answers the bytes taken.
  int64_t tessellate(Raycaster* raycaster, RayServerInterface* rayServer, int threadIndex);

  // The kept triangle and weights of a hit on triangle `triangleId`, with
  // the hit's weights of that triangle's corners.
  FaceHitMapping mapHit(int triangleId, const float coords[3]) const;
  // The unit limit normal at a hit (zero when the face holds no normals).
  Vector smoothNormal(int triangleId, const float coords[3]) const;

  int gridPointCount() const;
  int gridTriangleCount() const;
  void gridTriangleCorners(int t, int out[3]) const;
  // The face's grid uvw (w, u, v) at a hit.
  Vector hitUVW(int triangleId, const float coords[3]) const;
  // The kept triangle and weights of a face position.
  FaceHitMapping mapToMesh(const Vector& uvw) const;
  // Whether grid point i fell below the water level.
  bool isClipped(int i) const { return hasWaterLevel && clippedVertices.get(i); }
  bool isTriangleClipped(int t) const;

  const SubdivMesh* mesh = nullptr;
  const int* vertexLevels = nullptr;
  int faceId = -1;
  int level = 0;
  int sideLevels[4] = {0, 0, 0, 0};
  int meshIndex = -1;
  unsigned char isQuad = 0;
  StaticBox bounds;
  CornerRing rings[4];
  int gaps[4] = {-1, -1, -1, -1};
  int firstTriangleId = -1;
  int triangleCount = 0;
  PrimitiveList triangles;
  std::unique_ptr<Vector[]> normals;
  std::unique_ptr<Vector[]> originalPoints;  // undisplaced, relative to the mesh's origin; displaced faces only
  StaticSmoothedDisplacementFunc* displacement = nullptr;
  unsigned char hasWaterLevel = 0;
  BitArray clippedVertices;
  PrimitiveExpansionLink link{this};

private:
  friend struct SmoothedFacePasses;
  int64_t computeRings();
  int64_t freeRings();
  int64_t freeNormals();
  int64_t freeDisplacementData();
  int64_t allocGridArrays();
  // Builds the patch and runs the normal and (when displaced) the
  // displacement passes; the patch then holds the final grid.
  std::unique_ptr<class SubdivPatchInterface> shapedPatch(const MeshInfoProvider& source, int threadIndex);
  void findBounds(int threadIndex);
};

}  // namespace TUtils
