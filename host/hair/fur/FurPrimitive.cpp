/*
 * Presents a node's fur to the ray server as one primitive that makes its faces on demand. setUp
 * takes the parameters and meshes and bounds the fur by building each candidate face once in a
 * scratch record; expandChildren builds the same faces again to keep, and collapseChildren drops
 * them. Both passes go through candidateFaces and buildFace, which keeps the bounds in step with
 * the hairs. Face ids are offset by firstId, which generateHair subtracts to get the mesh face
 * back.
 */
#include "host/hair/fur/FurPrimitive.h"

#include "geometry/hair/FurGenerator.h"
#include "geometry/hair/GeomHair.h"
#include "host/hair/fur/TeskFurParamIds.h"
#include "platform/core/TeskRaycaster.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <cmath>

using TUtils::FurFaceData;
using TUtils::GeomHairPlugin;
using TUtils::IntersectionData;
using TUtils::MovingHairMotion;
using TUtils::PrimitiveExpander;
using TUtils::RayRecord;
using TUtils::Raycaster;
using TUtils::StaticHairMotion;
using TUtils::StaticTransformedMesh;
using TUtils::TeskCore;
using TUtils::TeskCoreFrameData;
using TUtils::TracePoint;
using TUtils::Vector;

namespace {

constexpr float sidePi = 3.14159265358979f;

}  // namespace

template <class M>
FurPrimitive<M>::FurPrimitive() {
  this->expansionLink = static_cast<PrimitiveExpander*>(&link);
  for (int k = 0; k < sideCount; k++) {
    sideCos[k] = std::cos(2 * sidePi * float(k) / sideCount);
    sideSin[k] = std::sin(2 * sidePi * float(k) / sideCount);
  }
}

template <class M>
FurPrimitive<M>::~FurPrimitive() {
  // Strands hold knot buffers of the pool; they go first.
  collapseChildren(nullptr, 0);
}

template <class M>
void FurPrimitive<M>::setUp(const FurParams& p, TeskCore* c, const StaticTransformedMesh* a,
                            const StaticTransformedMesh* b, float t0, float t1, const FurHitObjects& h) {
  answerFrom(p, a);
  core = c;
  meshA = a;
  // Without an end mesh the moving fur uses the first mesh at both ends and so stands still.
  meshB = M::moving && b ? b : a;
  timeA = t0;
  timeB = t1;
  hits = h;
  // -1 marks the ids as not yet reserved. The bounding pass below therefore builds faces with
  // provisional ids, which is harmless to the box it takes from them.
  firstId = -1;
  if (c) {
    const TeskCoreFrameData& fd = c->getFrameData();
    sceneOffset = fd.sceneOffset.toVector();
    cameraPos = fd.cameraPos.toVector();
  }
  box = Box();
  if constexpr (M::moving) box.setTimes(timeA, timeB);
  Face scratch;
  for (int f : candidateFaces()) {
    buildFace(f, scratch);
    if (!M::isEmpty(scratch.box)) TUtils::FurFaceSet<M>::addBox(box, scratch.box);
  }
  // Strands take their knot buffers from this pool, so it is set to the current knot count before
  // expansion.
  faceSet.resetPool(knots);
}

template <class M>
std::vector<int> FurPrimitive<M>::candidateFaces() const {
  std::vector<int> out;
  // Zero knots means no candidates, hence an empty box and nothing to expand.
  if (!meshA || !meshA->info || knots == 0) return out;
  Mesh& mesh = meshA->info->mesh;
  const int n = mesh.getNumFaces();
  const BitArray& selection = mesh.FaceSel();
  for (int f = 0; f < n; f++) {
    if (params.placement == furSelectedFaces && !selection[f]) continue;
    if (params.placement == furByMaterialID && int(mesh.getFaceMtlIndex(f)) != params.materialIndex) continue;
    // A face without area at the reference frame grows no fur.
    if (params.referenceAreas && f < params.referenceFaceCount && !(params.referenceAreas[f] > 0)) continue;
    out.push_back(f);
  }
  return out;
}

// Per area, the count is the floor of area times density, plus one: area 2.5 at density 4 gives 11
// hairs, and area 0.3 gives 2.
template <class M>
int FurPrimitive<M>::hairCount(int f, const Vector P[3]) const {
  int64_t n = params.perFace;
  if (params.distribution == furPerArea) {
    // The stored areas serve only when their count matches the mesh's. They keep hair counts
    // steady while the mesh deforms; otherwise the current world area decides.
    const bool reference = params.referenceAreas && meshA && params.referenceFaceCount == meshA->numFaces();
    const float area = reference ? params.referenceAreas[f] : 0.5f * TUtils::crossf(P[1] - P[0], P[2] - P[0]).length();
    const double a = double(area) * double(params.perArea);
    // The limit is tested in double before the cast, since converting a huge product to an integer
    // would be undefined.
    n = a < double(GeomHairPlugin::maxHairsPerFace) ? int64_t(std::floor(a)) + 1 : GeomHairPlugin::maxHairsPerFace;
  }
  // A count from the parameters never sizes more than a face may expand.
  return int(std::clamp<int64_t>(n, 0, GeomHairPlugin::hairsPerFaceBound(knots)));
}

template <class M>
void FurPrimitive<M>::buildFace(int f, Face& record) const {
  FurFaceData data[Face::samples];
  faceCorners(*meshA, f, sceneOffset, data[0]);
  if constexpr (M::moving) faceCorners(*meshB, f, sceneOffset, data[1]);
  // The count comes from the first sample alone, so that both ends of a motion interval have the
  // same hairs.
  const int count = hairCount(f, data[0].P);
  record.init(const_cast<FurPrimitive*>(this), firstId + f, count, data, timeA, timeB);
}

template <class M>
int64_t FurPrimitive<M>::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster || expanded() || !meshA) return 0;
  // Ids are reserved once and kept through collapse and re-expansion. The range spans the whole
  // mesh, not just furred faces: with firstId 500, mesh face 7 is 507 wherever it stands in the
  // chosen list.
  if (firstId == -1) firstId = raycaster->reserveIds(std::max(1, meshA->numFaces()));
  const std::vector<int> chosen = candidateFaces();
  faceTotal = int(chosen.size());
  if (chosen.empty()) return 0;
  faceSet.make(raycaster, index, this, faceTotal, [&](int j, Face& record) { buildFace(chosen[size_t(j)], record); });
  return int64_t(faceTotal) * int64_t(sizeof(Face));
}

// Returns the byte count that expansion reported, or 0 when there is nothing to drop. The
// destructor calls it with a null raycaster.
template <class M>
int64_t FurPrimitive<M>::collapseChildren(Raycaster* raycaster, int index) {
  if (!expanded()) return 0;
  faceSet.drop(raycaster, index);
  return int64_t(faceTotal) * int64_t(sizeof(Face));
}

template <class M>
void FurPrimitive<M>::getSideTables(const float** cosines, const float** sines) {
  *cosines = sideCos;
  *sines = sideSin;
}

template <class M>
int FurPrimitive<M>::generateHair(int faceId, int hair, const Vector P[3], const Vector N[3], Vector* out,
                                  Vector* side1, Vector* side2) {
  return TUtils::generateHair(*this, *this, faceId - firstId, hair, P, N, out, side1, side2);
}

// The factor is 1 up to the start distance and then grows linearly without a jump. With start 100
// and rate 50, a root at distance 200 gets (50 + 200 - 100) / 50 = 3: a third of the density at
// three times the thickness.
template <class M>
float FurPrimitive<M>::lodFactor(const Vector& worldRoot) const {
  if (!params.lodOn || !(params.lodRate > 0)) return 1.0f;
  const float D = (worldRoot - cameraPos).length();
  if (!(D > params.lodStartDistance)) return 1.0f;
  return (params.lodRate + D - params.lodStartDistance) / params.lodRate;
}

template <class M>
int FurPrimitive<M>::setupHit(const RayRecord& hit, IntersectionData& info) {
  return TUtils::FurFaceSet<M>::fillHit(hit, info, this, firstId, hits.shadeData, hits.shadeInstance,
                                        hits.shadeDataBase, nullptr);
}

template <class M>
int FurPrimitive<M>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  return TUtils::setupEachHit(*this, values, rays, indices, count);
}

// The header declares these two instantiations extern, so the member definitions above are emitted
// here; another motion type would need its own line in both places.
template class FurPrimitive<StaticHairMotion>;
template class FurPrimitive<MovingHairMotion>;
