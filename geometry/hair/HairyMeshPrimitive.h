// All the fur of a GeomHair node at one time sample (static) or over one
// motion segment (moving), as one on-demand primitive of the ray server. Its
// box holds every hair the generator grows on the haired faces; expand makes
// one fur face per haired face (registered under the face identifiers
// reserved at the first expansion), and the faces expand in turn into hair
// strands. It is its faces' hair generator, their HairMapper's owner and
// their knot-buffer pool, and turns hits on its hairs into shade records of
// the base mesh at the hair's root.
//
// Hairs are never kept between expansions: the primitive holds the mesh
// data, the box and the side tables, and regrows hairs from their seeds.
// Ownership: made and deleted by its GeomHairInstance within one frame; owns
// its shade data, shade instance, faces and knot buffers (a primitive
// deleted while expanded collapses first). Threads: the core may expand and
// collapse different primitives and faces on different threads; the pool
// locks; hit set-up only reads.
#pragma once
#include "geometry/hair/FurFace.h"
#include "geometry/hair/FurFaceSet.h"
#include "geometry/hair/FurFaces.h"
#include "geometry/hair/FurShadeData.h"
#include "geometry/hair/MeshHairMapper.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace TUtils {

class GeomHairInstance;
class GeomHairPlugin;

template <class Motion>
class HairyMeshPrimitive : public DynamicPrimitive<typename Motion::Box>, public FurFaceOwner {
public:
  using Box = typename Motion::Box;
  using Face = FurFace<Motion>;
  static constexpr int moving = Motion::moving ? 1 : 0;

  // Static: sample k. Moving: the segment from sample k to k + 1.
  HairyMeshPrimitive(GeomHairInstance* instance, int k);
  ~HairyMeshPrimitive() override;
  HairyMeshPrimitive(const HairyMeshPrimitive&) = delete;
  HairyMeshPrimitive& operator=(const HairyMeshPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(*this)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override { Motion::cut(box, dim, position, left, right); }
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return &shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return &shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return &shadeData; }
  void* getRegistration(const RayRecord& hit) override;

  // The strands' owner and the faces' generator.
  int getSideCount() override { return int(sides.cosines.size()); }
  int getKnotCount() override;
  void getSideTables(const float** cosines, const float** sines) override;
  int getFlatNormals() override;
  int generateHair(int faceId, int hair, const Vector P[3], const Vector N[3], Vector* knots, Vector* side1,
                   Vector* side2) override;
  Vector getRootBarycentrics(int faceId, int hair) override;
  void* allocKnotBuffer(int) override { return faceSet.pool.allocate(); }
  void freeKnotBuffer(void* buffer, int) override { faceSet.pool.free(buffer); }

  bool expanded() const { return faceSet.expanded(); }
  int faceCount() const { return faceSet.count(); }
  Face* face(int i) const { return faceSet.face(i); }
  const ChunkPool& knotPool() const { return faceSet.pool; }

  GeomHairInstance* instance;
  GeomHairPlugin* plugin;
  MeshInfo* mesh;
  int sampleIndex;
  float tstart = 0, tend = 0;
  int firstFaceId = -1;

private:
  // The face's world vertices and normals at sample s of mesh m.
  void faceData(int f, int s, MeshInfo* m, FurFaceData& out) const;
  // Fills the record for face f at list position i.
  void setupFace(int f, int i, Face& record);
  Vector worldPoint(int s, const Vector& p) const;

  TeskFurShadeData<moving> shadeData;
  TeskFurShadeInstance<moving> shadeInstance;
  MeshHairMapper mapper;
  FurSideTables sides;
  Box box;
  FurFaceSet<Motion> faceSet;
  PrimitiveExpansionLink link{this};
};

using StaticHairyMeshPrimitive = HairyMeshPrimitive<StaticHairMotion>;
using MovingHairyMeshPrimitive = HairyMeshPrimitive<MovingHairMotion>;

extern template class HairyMeshPrimitive<StaticHairMotion>;
extern template class HairyMeshPrimitive<MovingHairMotion>;

}  // namespace TUtils
