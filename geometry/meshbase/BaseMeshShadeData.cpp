/*
 * Answers shading queries about a mesh hit by choosing a compiled mesh from the owning instance's
 * tables and passing it the hit. Channel lookups, the channel scalar and the bounding box go to
 * the first compatible mesh, while material ids, face tags, edge flags and normals go to the mesh
 * of this object's own sample. The uvw queries use the first mesh when `Moving` is 0; otherwise
 * they evaluate both ends of the motion segment and mix the results by the ray time. The tables
 * are shared with the instance and only read here, so they must stay in place while queries run.
 */
#include "geometry/meshbase/BaseMeshShadeData.h"

#include "geometry/meshbase/BaseMeshInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"

#include <cmath>

namespace TUtils {

namespace {

// The length is computed in double so that squaring small float components does not underflow. A
// vector no longer than 1e-12 comes back unchanged, which avoids a division by zero and lets a
// zero normal stay zero.
Vector normalizeOrKeep(const Vector& v) {
  const double len = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  return len > 1e-12 ? Vector(float(v.x / len), float(v.y / len), float(v.z / len)) : v;
}

Vector flipIf(const TeskContext& context, const Vector& v) { return context.rayresult.normalFlipped ? -v : v; }

// Mixes matrix columns and offset linearly: f = 0 gives `a`, f = 1 gives `b`. The result of mixing
// two rotations is not itself a pure rotation.
Transform blend(const Transform& a, const Transform& b, float f) {
  Transform r;
  for (int c = 0; c < 3; c++) r.m.f[c] = a.m.f[c] * (1 - f) + b.m.f[c] * f;
  r.offs = a.offs * (1 - f) + b.offs * f;
  return r;
}

}  // namespace

template <int Moving>
BaseMeshShadeData<Moving>::BaseMeshShadeData(int sampleIndex, BaseMeshInstance* owner)
    : BaseShadeData(owner), sampleIndex(sampleIndex) {}

// The constructor accepts only a BaseMeshInstance as owner, which is what makes this unchecked
// downcast valid.
template <int Moving>
BaseMeshInstance* BaseMeshShadeData<Moving>::meshOwner() const {
  return static_cast<BaseMeshInstance*>(owner);
}

// Each cast selects a different base subobject, so the pointer returned must be of the very
// interface that the id names. Ids not listed go on to BaseShadeData.
template <int Moving>
PluginInterface* BaseMeshShadeData<Moving>::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
  if (id == EXT_CHAMFERED_EDGES) return static_cast<ChamferedEdgesInterface*>(this);
  if (id == EXT_NORMAL_DERIVATIVES) return static_cast<NormalDerivativesInterface*>(this);
  if (id == EXT_MAPPED_SURFACE_2) return static_cast<MappedSurface2*>(this);
  if (id == EXT_VERTEX_COLOR_SET) return static_cast<VertexColorSetInterface*>(this);
  return BaseShadeData::getInterface(id);
}

template <int Moving>
MeshInfo* BaseMeshShadeData<Moving>::ownMesh() const {
  const BaseMeshInstance* o = meshOwner();
  // The table is null outside compileGeometry and clearGeometry, so it is tested before the index
  // is used. Callers treat null as "no mesh" and answer without touching the other tables.
  if (!o->sampleMeshes || sampleIndex < 0 || sampleIndex >= o->sampleCount) return nullptr;
  return o->sampleMeshes[sampleIndex];
}

template <int Moving>
MeshInfo* BaseMeshShadeData<Moving>::firstMesh() const {
  const BaseMeshInstance* o = meshOwner();
  return o->firstCompatibleMeshes && o->sampleCount > 0 ? o->firstCompatibleMeshes[0] : nullptr;
}

// Clamped to the last sample, so the result can index the per-sample arrays. With three samples,
// index 0 gives 1, and indices 1 and 2 both give 2.
template <int Moving>
int BaseMeshShadeData<Moving>::endSample() const {
  const int last = meshOwner()->sampleCount - 1;
  return sampleIndex < last ? sampleIndex + 1 : last;
}

template <int Moving>
float BaseMeshShadeData<Moving>::motionWeight(const TeskContext& context) const {
  // With 3 samples, ray time 0.75 and index 1 this is 2 * 0.75 - 1 = 0.5, halfway through the
  // second segment. With one sample it is 0, so blends return the start value.
  return float(double(meshOwner()->sampleCount - 1) * context.rayTime - sampleIndex);
}

template <int Moving>
Transform BaseMeshShadeData<Moving>::getLocalUVWTransform(const TeskContext& context, int channel) {
  const BaseMeshInstance* o = meshOwner();
  if (!Moving) {
    // The static form pairs the first mesh with the inverse transform of sample 0, whatever
    // `sampleIndex` is.
    MeshInfo* mesh = firstMesh();
    return mesh ? mesh->getUVWTransform(context, channel, o->inverseTransforms[0].m) : Transform::identity();
  }
  MeshInfo* mesh = ownMesh();
  if (!mesh) return Transform::identity();
  const int j = endSample();
  MeshInfo* end = o->segmentEndMeshes[sampleIndex];
  // Each end is evaluated with its own sample's inverse transform, so motion of the instance
  // counts as well as deformation of the mesh. A missing end mesh repeats the start value, which
  // makes the blend constant.
  const Transform t0 = mesh->getUVWTransform(context, channel, o->inverseTransforms[sampleIndex].m);
  const Transform t1 = end ? end->getUVWTransform(context, channel, o->inverseTransforms[j].m) : t0;
  return blend(t0, t1, motionWeight(context));
}

template <int Moving>
Vector BaseMeshShadeData<Moving>::getUVWcoords(const TeskContext& context, int channel) {
  if (!Moving) {
    MeshInfo* mesh = firstMesh();
    return mesh ? mesh->getUVW(context, channel) : Vector(0, 0, 0);
  }
  MeshInfo* mesh = ownMesh();
  if (!mesh) return Vector(0, 0, 0);
  MeshInfo* end = meshOwner()->segmentEndMeshes[sampleIndex];
  const Vector a = mesh->getUVW(context, channel);
  const Vector b = end ? end->getUVW(context, channel) : a;
  const float f = motionWeight(context);
  // The weights sum to 1 even when f lies outside 0 to 1, so equal ends give the same uvw at any
  // ray time.
  return a * (1 - f) + b * f;
}

template <int Moving>
float BaseMeshShadeData<Moving>::getChannelScalar(const TeskContext& context, int channel) {
  MeshInfo* mesh = firstMesh();
  return mesh ? mesh->getChannelScalar(context, channel) : 1.0f;
}

// Ids are discrete and cannot be blended, so the sample's own mesh answers alone even for a moving
// hit.
template <int Moving>
int BaseMeshShadeData<Moving>::getMaterialID(const TeskContext& context) {
  MeshInfo* mesh = ownMesh();
  return mesh ? mesh->getHitMtlID(context) : 0;
}

template <int Moving>
int BaseMeshShadeData<Moving>::getFaceTag(const TeskContext& context) {
  MeshInfo* mesh = ownMesh();
  return mesh ? mesh->getHitFaceTag(context) : 0;
}

template <int Moving>
int BaseMeshShadeData<Moving>::getEdgeVisibility(const TeskContext& context) {
  MeshInfo* mesh = ownMesh();
  // The mask keeps three bits, one for each triangle edge. Without a mesh the answer is 7, meaning
  // all three edges are flagged.
  return mesh ? mesh->getEdgeVisibility(context.rayresult.faceIndex) & 7 : 7;
}

template <int Moving>
StaticBox BaseMeshShadeData<Moving>::getBoundingBox() {
  MeshInfo* mesh = firstMesh();
  return mesh ? mesh->getBBox() : SurfaceInfoInterface::getBoundingBox();
}

template <int Moving>
Vector BaseMeshShadeData<Moving>::getChamferedNormal(const TeskContext& context, float radius) {
  MeshInfo* mesh = ownMesh();
  if (!mesh) return Vector(0, 0, 0);
  const BaseMeshInstance* o = meshOwner();
  // The rounded normal is found once, in the object space of this sample's mesh. Motion enters
  // only below, through the normal matrices of the two ends.
  const Vector n = mesh->getRoundedNormal(context.rayresult.faceIndex, context.rayresult.bary, radius, 1);
  Vector N;
  if (!Moving) {
    N = o->normalMatrices[0] * n;
  } else {
    const float f = motionWeight(context);
    N = (o->normalMatrices[sampleIndex] * n) * (1 - f) + (o->normalMatrices[endSample()] * n) * f;
  }
  // Normalizing has to follow the blend, since a mix of two unit normals is shorter than 1 unless
  // they agree. The flip then matches the side recorded for the hit.
  return flipIf(context, normalizeOrKeep(N));
}

template <int Moving>
int BaseMeshShadeData<Moving>::getNormalDerivatives(const TeskContext& context, Vector& dNdx, Vector& dNdy) {
  MeshInfo* mesh = ownMesh();
  if (!mesh) {
    dNdx = dNdy = Vector(0, 0, 0);
    return 0;
  }
  const BaseMeshInstance* o = meshOwner();
  // The hit's dPdx and dPdy are taken to object space first, because the mesh differentiates its
  // normals along object-space directions. The normal matrix handed over with them is from the
  // same sample, and no blending is done even when `Moving` is 1.
  const Matrix& toObject = o->inverseTransforms[sampleIndex].m;
  const Vector d1 = toObject * context.rayresult.dPdx, d2 = toObject * context.rayresult.dPdy;
  const int face = context.rayresult.faceIndex;
  const Vector r1 = mesh->getNormalDerivative(face, d1, o->normalMatrices[sampleIndex]);
  const Vector r2 = mesh->getNormalDerivative(face, d2, o->normalMatrices[sampleIndex]);
  // The derivatives change sign together with the normal, so they stay consistent with a flipped
  // one.
  dNdx = flipIf(context, r1);
  dNdy = flipIf(context, r2);
  return 1;
}

template <int Moving>
int BaseMeshShadeData<Moving>::getChannelIndex(const char* name) {
  MeshInfo* mesh = firstMesh();
  const int position = mesh && name ? mesh->findMapChannel(name) : -1;
  // A channel has both a position in the mesh's list and a number, and callers get the number. A
  // null mesh or name leaves the position at -1, so the mesh is not dereferenced in that case.
  return position < 0 ? -1 : mesh->getMapChannelNumber(position);
}

template <int Moving>
bool BaseMeshShadeData<Moving>::hasMapChannel(const TeskContext&, int channel) {
  MeshInfo* mesh = firstMesh();
  return mesh && mesh->getMapChannelIndex(channel) >= 0;
}

template <int Moving>
AColor BaseMeshShadeData<Moving>::getVertexColor(const TeskContext& context, const char* setName, float& weight) {
  MeshInfo* mesh = firstMesh();
  const int number = mesh && setName ? mesh->getMapChannelNumber(mesh->findMapChannel(setName)) : -1;
  if (number < 0) {
    weight = 1;
    return AColor(0, 0, 0, 1);
  }
  weight = 0;
  // The colour is read through getUVWcoords, so it follows the same static or blended path as
  // ordinary uvw. A uvw of (0.2, 0.4, 0.6) becomes red 0.2, green 0.4 and blue 0.6.
  const Vector uvw = getUVWcoords(context, number);
  return AColor(uvw.x, uvw.y, uvw.z, 1);
}

// The member bodies live in this source file and the header declares these instantiations extern,
// so any other value of `Moving` would fail to link.
template class BaseMeshShadeData<0>;
template class BaseMeshShadeData<1>;

}  // namespace TUtils
