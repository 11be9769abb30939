// The fur of one host fur node for one frame (StaticFurPrimitive) or one
// motion interval (MovingFurPrimitive), as one on-demand primitive of the
// core's ray server. Set-up bounds every hair the fur can grow on the
// source mesh's faces; when a ray first reaches the box it expands into one
// fur face of the renderer's hair kit per furred face (chosen by
// `placement`, faces of zero reference area left bare), whose hairs the
// fur generator grows from this primitive's answers (FurHairAnswers: the
// parameters of its FurParams copy, the seeded roots and the host maps at
// each root), with the level of detail on density and thickness. Hits on
// its hairs fill the intersection record with the owner's shade objects.
//
// Ownership: made and deleted by its fur render instance within one frame;
// the meshes and shade objects are the instance's; owns its faces and
// their knot buffers (a primitive deleted while expanded collapses first).
// Threads: set-up on the render thread; expansion, collapse, the generator
// and mapper queries and hit set-up on the core's threads (the knot pool
// locks; the rest only reads the frame's data).
#pragma once
#include "geometry/hair/FurFace.h"
#include "geometry/hair/FurFaceSet.h"
#include "host/hair/fur/FurHairAnswers.h"

#include <cstdint>
#include <vector>

namespace TUtils {
class StaticTransformedMesh;
class TeskCore;
class DefaultTeskShadeData;
class TeskShadeData;
class TeskShadeInstance;
}  // namespace TUtils

// The owner's shade objects that every hit of a fur primitive reports.
struct FurHitObjects {
  TUtils::TeskShadeData* shadeData = nullptr;
  TUtils::TeskShadeInstance* shadeInstance = nullptr;
  TUtils::DefaultTeskShadeData* shadeDataBase = nullptr;
};

template <class Motion>
class FurPrimitive : public TUtils::DynamicPrimitive<typename Motion::Box>,
                     public TUtils::FurFaceOwner,
                     public FurHairAnswers {
public:
  using Box = typename Motion::Box;
  using Face = TUtils::FurFace<Motion>;
  using Vector = TUtils::Vector;
  static constexpr bool moving = Motion::moving;

  FurPrimitive();
  ~FurPrimitive() override;
  FurPrimitive(const FurPrimitive&) = delete;
  FurPrimitive& operator=(const FurPrimitive&) = delete;

  // Takes the frame's parameters and meshes (meshB: the interval's end mesh,
  // moving only; timeA, timeB: the interval in normalised frame time) and
  // bounds the fur. The meshes and `hits` outlive the primitive.
  void setUp(const FurParams& params, TUtils::TeskCore* core, const TUtils::StaticTransformedMesh* meshA,
             const TUtils::StaticTransformedMesh* meshB, float timeA, float timeB, const FurHitObjects& hits);

  using TUtils::GenericPrimitive::getBBox;
  using TUtils::GenericPrimitive::getGNormal;
  using TUtils::GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(*this)); }
  int isDynamic() override { return 1; }
  void getBBox(Box& out) const override { out = box; }
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override { Motion::cut(box, dim, position, left, right); }
  int64_t expandChildren(TUtils::Raycaster* raycaster, int index) override;
  int64_t collapseChildren(TUtils::Raycaster* raycaster, int index) override;
  int setupHit(const TUtils::RayRecord& hit, TUtils::IntersectionData& info) override;
  int setupHits(TUtils::IntersectionData* values, const TUtils::RayRecord* rays, const int* indices,
                int count) override;
  TUtils::TeskShadeData* getShadeData(const TUtils::RayRecord&) override { return hits.shadeData; }
  TUtils::TeskShadeInstance* getShadeInstance(const TUtils::RayRecord&) override { return hits.shadeInstance; }
  TUtils::DefaultTeskShadeData* getShadeDataBase(const TUtils::RayRecord&) override { return hits.shadeDataBase; }
  void* getRegistration(const TUtils::RayRecord&) override { return nullptr; }

  // The strands' owner and the faces' generator (both ask the shape).
  int getSideCount() override { return sideCount; }
  int getKnotCount() override { return knots; }
  void getSideTables(const float** cosines, const float** sines) override;
  int getFlatNormals() override { return params.flatNormals; }
  int generateHair(int faceId, int hair, const Vector P[3], const Vector N[3], Vector* knots, Vector* side1,
                   Vector* side2) override;
  Vector getRootBarycentrics(int faceId, int hair) override { return getRootPosition(faceId - firstId, hair); }
  void* allocKnotBuffer(int) override { return faceSet.pool.allocate(); }
  void freeKnotBuffer(void* buffer, int) override { faceSet.pool.free(buffer); }

  // The generator's and mapper's answers of FurHairAnswers beside the
  // owner's ones of the same names.
  using FurHairAnswers::getFlatNormals;
  using FurHairAnswers::getKnotCount;
  using FurHairAnswers::getSideCount;

  // The faces `placement` chooses (reference-area test included), in order.
  std::vector<int> candidateFaces() const;
  // The hair count of face f with world corners P.
  int hairCount(int f, const Vector P[3]) const;
  // The level-of-detail factor (1 without it) at a world root point: what
  // density is divided by and thickness multiplied by.
  float lodFactor(const Vector& worldRoot) const;

  bool expanded() const { return faceSet.expanded(); }
  int faceCount() const { return faceSet.count(); }
  Face* face(int i) const { return faceSet.face(i); }
  const TUtils::ChunkPool& knotPool() const { return faceSet.pool; }
  const Box& bounds() const { return box; }

  TUtils::TeskCore* core = nullptr;
  const TUtils::StaticTransformedMesh* meshA = nullptr;
  const TUtils::StaticTransformedMesh* meshB = nullptr;
  float timeA = 0, timeB = 0;
  FurHitObjects hits;
  int firstId = -1;
  int faceTotal = 0;

protected:
  float detailFactor(const Vector& R) const override { return lodFactor(R + sceneOffset); }

private:
  void buildFace(int f, Face& record) const;

  float sideCos[sideCount], sideSin[sideCount];
  TUtils::Vector sceneOffset;
  TUtils::Vector cameraPos;
  Box box;
  TUtils::FurFaceSet<Motion> faceSet;
  TUtils::PrimitiveExpansionLink link{this};
};

using StaticFurPrimitive = FurPrimitive<TUtils::StaticHairMotion>;
using MovingFurPrimitive = FurPrimitive<TUtils::MovingHairMotion>;

extern template class FurPrimitive<TUtils::StaticHairMotion>;
extern template class FurPrimitive<TUtils::MovingHairMotion>;
