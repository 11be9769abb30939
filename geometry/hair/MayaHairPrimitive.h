// The on-demand primitive of a GeomMayaHair node for one geometry sample
// (static) or one interval between two samples (moving). It stands as the
// box of every vertex widened by its ribbon half-width until a ray reaches
// it; expand then builds world-space points and side vectors per vertex and
// registers one strand per strand under identifiers reserved at the first
// expansion; collapse frees them. It is the strands' owner
// (HairGeneratorBase) and fills the shade record of hits on their segments.
//
// Owned by its MayaHairInstance for one frame; owns its shade data and
// shade instance. expand, collapse and the hit set-up run on render
// threads (the core never expands and collapses one primitive at once);
// hit set-up and shading read only the records, never the expansion arrays.
#pragma once
#include "framework/DynamicPrimitive.h"
#include "geometry/hair/GeomMayaHair.h"
#include "geometry/hair/MayaHairShadeData.h"
#include "geometry/hairstrands/HairStrandList.h"

#include <memory>

namespace TUtils {

class MayaHairInstance;

template <class Motion>
class MayaHairPrimitive : public DynamicPrimitive<typename Motion::Box>,
                          public HairGeneratorBase,
                          public MayaHairPointSource {
public:
  using Box = typename Motion::Box;
  using Strand = HairStrand<Motion>;
  static constexpr int moving = Motion::moving ? 1 : 0;

  // Static: samples `index` only (end == index). Moving: interval between
  // samples index and index + 1, whose records are `first` and `second`.
  MayaHairPrimitive(MayaHairInstance* instance, int index, const HairData& first, const HairData& second,
                    const HairSideTables* tables);
  ~MayaHairPrimitive() override;
  MayaHairPrimitive(const MayaHairPrimitive&) = delete;
  MayaHairPrimitive& operator=(const MayaHairPrimitive&) = delete;

  using GenericPrimitive::getBBox;
  using GenericPrimitive::getGNormal;
  using GenericPrimitive::split;

  int getRecordSize() const override { return int(sizeof(*this)); }
  int getSize() override { return 8; }
  int isDynamic() override { return 1; }
  void getBBox(Box& box) const override;
  int isSplittable() override { return 1; }
  void split(int dim, float position, Box& left, Box& right) override;
  int64_t expandChildren(Raycaster* raycaster, int index) override;
  int64_t collapseChildren(Raycaster* raycaster, int index) override;
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  TeskShadeData* getShadeData(const RayRecord&) override { return shadeData.get(); }
  TeskShadeInstance* getShadeInstance(const RayRecord&) override { return shadeInstance.get(); }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return shadeData.get(); }
  void* getRegistration(const RayRecord& hit) override;

  // Strand owner.
  int getSideCount() override { return tables ? tables->sideCount : 0; }
  int getVertexCount(int strandId) override;
  int getKnotCount() override { return 2; }
  void getSideTables(const float** cosines, const float** sines) override;
  int getFlatNormals() override { return 0; }

  // Point source of the shade data.
  Vector worldPoint(int g, float time) const override;
  Vector pointVelocity(int g) const override;

  // The bytes expand and collapse report.
  int64_t expandedBytes() const;
  bool expanded() const { return strands.head != nullptr; }

  MayaHairInstance* instance;
  int sampleIndex;
  float t0 = 0, t1 = 0;
  HairData data0, data1;  // data1 is data0 for the static form or a topology change
  const HairSideTables* tables;
  int strandCount = 0;
  int firstStrandId = -1;
  HairStrandList strands;
  std::unique_ptr<MayaHairShadeData> shadeData;
  std::unique_ptr<MayaHairShadeInstance<moving>> shadeInstance;

private:
  Vector place(int sample, const Vector& p) const;
  // World points and side vectors of one record at one sample.
  void buildArrays(const HairData& data, int sample, SharedArray<Vector>& points, SharedArray<Vector>& side1,
                   SharedArray<Vector>& side2) const;
  PrimitiveExpansionLink link{this};
  mutable bool boxReady = false;
  mutable Box box;
  SharedArray<Vector> points, side1, side2;                           // base values in the moving form
  SharedArray<Vector> pointVelocities, side1Velocities, side2Velocities;  // empty at rest
};

using StaticMayaHairPrimitive = MayaHairPrimitive<StaticHairMotion>;
using MovingMayaHairPrimitive = MayaHairPrimitive<MovingHairMotion>;

extern template class MayaHairPrimitive<StaticHairMotion>;
extern template class MayaHairPrimitive<MovingHairMotion>;

// True when both records have the same strands with the same vertex counts.
bool sameHairTopology(const HairData& a, const HairData& b);
// The ribbon half-width a vertex of width w gets (never thinner than 0.001).
inline float ribbonWidth(float w) { return w < 0.001f ? 0.001f : w; }

}  // namespace TUtils
