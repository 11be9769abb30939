/*
 * Turns the haired faces of a mesh into fur faces, first for their bounds and later as real
 * records. The constructor runs setupFace on a throwaway record to grow the box, and
 * expandChildren runs the same setupFace again for the records that are kept. Face identifiers are
 * firstFaceId plus the mesh face index; generateHair and getRootBarycentrics subtract the base
 * again to find the face. Meshes and transforms belong to the instance, which must outlive the
 * primitive.
 */
#include "geometry/hair/HairyMeshPrimitive.h"

#include "geometry/hair/FurGenerator.h"
#include "geometry/hair/GeomHair.h"
#include "geometry/hair/GeomHairInstance.h"
#include "geometry/hairstrands/HairSegmentLine.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskIntersectionData.h"

namespace TUtils {

namespace {

// Transformed normals no longer than this are left unscaled instead of being divided by a length
// near zero.
constexpr float normalEpsilon = 1e-12f;

// Positions follow sample k, but the normals come from sample 0 whatever k is, so the mappers of
// all motion segments get the same normal mesh and matrix.
HairRootSurface rootSurface(GeomHairInstance* instance, int k, PluginBase* shadeData, TeskShadeInstance* shadeInstance) {
  HairRootSurface s;
  s.mesh = instance->sampleMeshes[k];
  s.transform = instance->sampleTransforms[k];
  s.normalMesh = instance->sampleMeshes[0];
  s.normalMatrix = instance->normalMatrices[0];
  s.shadeData = shadeData;
  s.shadeInstance = shadeInstance;
  return s;
}

}  // namespace

template <class M>
HairyMeshPrimitive<M>::HairyMeshPrimitive(GeomHairInstance* instance, int k)
    : instance(instance),
      plugin(instance->hair),
      mesh(instance->sampleMeshes[k]),
      sampleIndex(k),
      shadeData(k, instance),
      shadeInstance(k, instance),
      mapper(instance->hair, rootSurface(instance, k, static_cast<TeskShadeData*>(&shadeData), &shadeInstance)),
      sides(instance->hair->getSideCount()) {
  this->expansionLink = static_cast<PrimitiveExpander*>(&link);
  if constexpr (M::moving) {
    tstart = instance->normalizedTime(k);
    tend = instance->normalizedTime(k + 1);
    box.setTimes(tstart, tend);
  }
  const int n = mesh->getNumFaces();
  Face scratch;
  forEachHairedFace(*plugin, n, [&](int f, int i) {
    setupFace(f, i, scratch);
    if (!M::isEmpty(scratch.box)) FurFaceSet<M>::addBox(box, scratch.box);
  });
  // allocKnotBuffer ignores the size it is asked for, so the pool is set up here from the
  // plug-in's knot count.
  faceSet.resetPool(getKnotCount());
}

template <class M>
HairyMeshPrimitive<M>::~HairyMeshPrimitive() {
  // Strands hold knot buffers of the pool; they go first.
  collapseChildren(nullptr, 0);
}

template <class M>
Vector HairyMeshPrimitive<M>::worldPoint(int s, const Vector& p) const {
  const TraceTransform& T = instance->sampleTransforms[s];
  return T.m * p + T.offs.toVector();
}

// Corner c of face f uses entry 3 * f + c of either index array, so corner 2 of face 4 reads entry
// 14; positions and normals are indexed separately.
template <class M>
void HairyMeshPrimitive<M>::faceData(int f, int s, MeshInfo* m, FurFaceData& out) const {
  const int* F = m->getFaces() + 3 * f;
  const Vector* V = m->getVertices();
  const Vector* normals = m->getNormals();
  const int* FN = m->getFaceNormals();
  const Matrix& nm = instance->normalMatrices[s];
  for (int c = 0; c < 3; c++) {
    out.P[c] = worldPoint(s, V[F[c]]);
    // Without normals the mesh's own corner normal stands in.
    const Vector n = normals && FN ? normals[FN[3 * f + c]] : m->getCornerNormal(f, c, 1);
    const Vector w = nm * n;
    const float len = w.length();
    out.N[c] = len > normalEpsilon ? w / len : w;
  }
}

// The list position i goes into the hair count, while f selects the geometry. The count is taken
// from the start sample alone, so a moving face keeps one number of hairs over its segment.
template <class M>
void HairyMeshPrimitive<M>::setupFace(int f, int i, Face& record) {
  FurFaceData data[Face::samples];
  faceData(f, sampleIndex, mesh, data[0]);
  if constexpr (M::moving) faceData(f, sampleIndex + 1, instance->segmentEndMeshes[sampleIndex], data[1]);
  const int count = furHairCount(*plugin, i, data[0].P);
  record.init(this, firstFaceId + f, count, data, tstart, tend);
}

template <class M>
int64_t HairyMeshPrimitive<M>::expandChildren(Raycaster* raycaster, int index) {
  if (!raycaster || expanded()) return 0;
  const int n = mesh->getNumFaces();
  // Identifiers are reserved once for all mesh faces, haired or not, so face 7 under a base of 100
  // is simply 107, and they stay valid across a collapse.
  if (firstFaceId == -1) firstFaceId = raycaster->reserveIds(n);
  const SharedArray<int>& list = plugin->getFaceList();
  const int records = list.empty() ? n : list.size();
  // Faces the list names outside the mesh are skipped: the records in use
  // are the haired faces, in list order.
  std::vector<std::pair<int, int>> haired;
  forEachHairedFace(*plugin, n, [&](int f, int i) { haired.emplace_back(f, i); });
  faceSet.make(raycaster, index, this, int(haired.size()),
               [&](int j, Face& record) { setupFace(haired[size_t(j)].first, haired[size_t(j)].second, record); });
  return int64_t(records) * int64_t(sizeof(Face));
}

// Works out its figure from the list length just as expandChildren does, so the two balance while
// the face list stays unchanged.
template <class M>
int64_t HairyMeshPrimitive<M>::collapseChildren(Raycaster* raycaster, int index) {
  if (!expanded()) return 0;
  const SharedArray<int>& list = plugin->getFaceList();
  const int records = list.empty() ? mesh->getNumFaces() : list.size();
  faceSet.drop(raycaster, index);
  return int64_t(records) * int64_t(sizeof(Face));
}

template <class M>
int HairyMeshPrimitive<M>::getKnotCount() {
  return plugin->getKnotCount();
}

template <class M>
void HairyMeshPrimitive<M>::getSideTables(const float** cosines, const float** sines) {
  *cosines = sides.cosines.data();
  *sines = sides.sines.data();
}

template <class M>
int HairyMeshPrimitive<M>::getFlatNormals() {
  return plugin->getFlatNormals();
}

// The TUtils:: prefix is needed because the member's own name hides the free function.
template <class M>
int HairyMeshPrimitive<M>::generateHair(int faceId, int hair, const Vector P[3], const Vector N[3], Vector* knots,
                                        Vector* side1, Vector* side2) {
  return TUtils::generateHair(*plugin, mapper, faceId - firstFaceId, hair, P, N, knots, side1, side2);
}

template <class M>
Vector HairyMeshPrimitive<M>::getRootBarycentrics(int faceId, int hair) {
  return TUtils::getRootBarycentrics(faceId - firstFaceId, hair);
}

template <class M>
void* HairyMeshPrimitive<M>::getRegistration(const RayRecord&) {
  return instance->registration;
}

template <class M>
int HairyMeshPrimitive<M>::setupHit(const RayRecord& hit, IntersectionData& info) {
  return FurFaceSet<M>::fillHit(hit, info, this, firstFaceId, &shadeData, &shadeInstance, &shadeData,
                                instance->registration);
}

template <class M>
int HairyMeshPrimitive<M>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  return setupEachHit(*this, values, rays, indices, count);
}

// The header declares these two forms extern, so their code is generated here; another motion type
// needs its own line.
template class HairyMeshPrimitive<StaticHairMotion>;
template class HairyMeshPrimitive<MovingHairMotion>;

}  // namespace TUtils
