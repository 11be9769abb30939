// The fur faces a fur primitive makes when a ray first reaches it: the face
// records, registered with the raycaster under their face identifiers, each
// face's first strand identifier kept across collapses (so that a hair keeps
// its identifier), and the knot-buffer pool their hairs grow into; plus the
// intersection record of a hit on one of the faces' hairs. Shared by the
// renderer's fur (HairyMeshPrimitive) and the host fur (FurPrimitive).
//
// Ownership: owned by its primitive; owns the face records and the pool.
// Threads: make and drop run on the thread that expands or collapses the
// primitive, never at once; the pool locks; fillHit only reads.
#pragma once
#include "geometry/hair/ChunkPool.h"
#include "geometry/hair/FurFace.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TUtils {

struct IntersectionData;
class DefaultTeskShadeData;
class TeskShadeData;
class TeskShadeInstance;

template <class Motion>
class FurFaceSet {
public:
  using Box = typename Motion::Box;
  using Face = FurFace<Motion>;
  static constexpr int elementsPerChunk = 1000;

  // Makes `count` faces, fills record j with build(j, face) and registers
  // every face under its identifier with `owner` as parent.
  template <class Build>
  void make(Raycaster* raycaster, int index, GeometryGenerator* owner, int count, Build build) {
    faces.reset(new Face[size_t(count)]);
    live = 0;
    for (int j = 0; j < count; j++) build(j, faces[size_t(live++)]);
    strandIdBases.resize(size_t(live), -1);
    for (int j = 0; j < live; j++) faces[size_t(j)].firstStrandId = strandIdBases[size_t(j)];
    for (int j = 0; j < live; j++) raycaster->registerPrimitive(index, &faces[size_t(j)], owner, faces[size_t(j)].faceId);
  }
  // Collapses and unregisters every face, frees them and every knot buffer.
  void drop(Raycaster* raycaster, int index);
  // Knot buffers for hairs of `knots` knots.
  void resetPool(int knots) { pool.reset(size_t(Face::vectorsPerKnot) * sizeof(Vector) * size_t(knots), elementsPerChunk); }

  bool expanded() const { return faces != nullptr; }
  int count() const { return live; }
  Face* face(int i) const { return faces.get() + i; }

  // Grows `box` to hold a face's box.
  static void addBox(Box& box, const Box& faceBox);
  // The record of a hit on a hair of one of parent's faces (0 when the hit
  // is on none): the segment, the shade objects and handle, the face index
  // (face identifier less firstFaceId), the root's barycentrics, the hit's
  // point, normals and distance, and the face's corner and edges at the
  // ray's time.
  static int fillHit(const RayRecord& hit, IntersectionData& info, const FurFaceOwner* parent, int firstFaceId,
                     TeskShadeData* shadeData, TeskShadeInstance* shadeInstance, DefaultTeskShadeData* shadeDataBase,
                     void* handle);

  ChunkPool pool;

private:
  std::unique_ptr<Face[]> faces;
  int live = 0;
  std::vector<int32_t> strandIdBases;
};

// setupHit of each listed ray (all when indices is null); the number filled.
template <class Primitive>
int setupEachHit(Primitive& primitive, IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) {
    const int r = indices ? indices[i] : i;
    filled += primitive.setupHit(rays[r], values[r]);
  }
  return filled;
}

extern template class FurFaceSet<StaticHairMotion>;
extern template class FurFaceSet<MovingHairMotion>;

}  // namespace TUtils
