/*
 * Builds the 2D displaced triangles of one mesh primitive on expansion, frees them on collapse and
 * turns their hits into intersection records. expandChildren packs the usable faces densely into
 * one array; each triangle gets its uv mapping, flip flag and corners before the displacement map
 * sets it up and the raycaster learns of it. Ids follow the face number, not the array slot, so
 * fillHit recovers the face by subtraction. The array pointer doubles as the expanded state, which
 * expansion, release and hit handling test.
 */
#include "geometry/displacedmesh/DisplacedMeshPrimitive2d.h"

#include "geometry/displacedmesh/DisplacedMeshInstance.h"
#include "geometry/staticmesh/MapChannel.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

template <int Moving>
DisplacedMeshPrimitive2d<Moving>::~DisplacedMeshPrimitive2d() {
  // Without a raycaster the triangles are freed but not unregistered, so an expanded primitive has
  // to be collapsed through its raycaster before this runs.
  releaseTriangles(nullptr, 0);
}

template <int Moving>
void DisplacedMeshPrimitive2d<Moving>::faceMapping(MapChannel* channel, int f, float u[3], float v[3],
                                                   Vector dPdu[3], Vector dPdv[3]) const {
  // The start sample's transform serves the whole segment: the derivatives are not moved along
  // with the corners later.
  const Matrix& T = this->instance->sampleTransforms[this->timeIndex].m;
  for (int k = 0; k < 3; k++) {
    // The channel indexes its own vertices, so one mesh vertex can have different uvs in
    // neighbouring faces.
    const Vector& uvw = channel->vertices[channel->faces[3 * f + k]];
    u[k] = uvw.x;
    v[k] = uvw.y;
    // The vertex's basis maps object-space steps onto uvw steps; its inverse
    // gives the object-space step of a unit u or v. A singular basis (a uv
    // collapsed at the vertex) gives no derivatives rather than infinite ones.
    Matrix B, inverse;
    channel->getVertexDerivs(f, k, B, this->mesh);
    if (B.tryInverse(inverse)) {
      dPdu[k] = T * inverse.f[0];
      dPdv[k] = T * inverse.f[1];
    } else {
      dPdu[k] = dPdv[k] = Vector(0, 0, 0);
    }
    // A NaN or infinite component makes the squared length non-finite, and so does overflow of the
    // squares; one bad derivative drops both.
    if (!std::isfinite(dotf(dPdu[k], dPdu[k])) || !std::isfinite(dotf(dPdv[k], dPdv[k])))
      dPdu[k] = dPdv[k] = Vector(0, 0, 0);
  }
}

template <int Moving>
int64_t DisplacedMeshPrimitive2d<Moving>::expandChildren(Raycaster* raycaster, int threadIndex) {
  if (triangles) return 0;
  DisplacedMeshInstance* inst = this->instance;
  MeshInfo* mesh = this->mesh;
  const int n = mesh->getNumFaces();
  numTriangles = 0;
  // Ids are reserved once, one per face including skipped ones, and kept over collapse, so a face
  // has the same id after each expansion.
  if (firstTriangleId == -1) firstTriangleId = raycaster ? raycaster->reserveIds(n) : 0;
  const DisplacementMap2d* map = inst->getDisplacementMap();
  const int index = mesh->getMapChannelIndex(inst->settings.mapChannel);
  MapChannel* channel = index >= 0 ? mesh->getMapChannel(index) : nullptr;
  if (!channel || !map) {
    // exchange returns the previous value, so repeated expansions of this primitive pass here
    // once; triangles stays null and each later attempt ends the same way.
    if (!warnedChannel.exchange(1) && inst->renderer && inst->renderer->getSequenceData().progress)
      inst->renderer->getSequenceData().progress->warning(
          "map_channel with index %d for 2d displacement, specified in plug-in \"%s\" not present in the mesh of "
          "motion segment %d; the segment is left out\n",
          inst->settings.mapChannel, inst->messageName(), this->timeIndex);
    return 0;
  }
  // Sized for all faces up front, because the raycaster holds pointers to the elements and they
  // must not move.
  triangles.reset(new Tri[size_t(n)]);
  const int s = this->timeIndex;
  for (int f = 0; f < n; f++) {
    if (this->degenerate(f) || !channel->faceValid(f)) continue;
    Tri& tri = triangles[size_t(numTriangles++)];
    Vector p[3], normals[3];
    this->faceCorners(mesh, s, f, p, normals);
    Tri2dSurface& surface = tri.surface;
    faceMapping(channel, f, surface.u, surface.v, surface.dPdu, surface.dPdv);
    surface.flip = computeUVFlip(p, surface.u, surface.v);
    const int id = firstTriangleId + f;
    if constexpr (Moving) {
      Vector p1[3], n1[3];
      this->faceCorners(this->endMesh, s + 1, f, p1, n1);
      tri.setMotion(p, normals, p1, n1, this->time0, this->time1, this, id);
    } else {
      tri.setMotion(p, normals, p, normals, 0, 0, this, id);
    }
    // Follows setMotion, which fills the surface's corners and normals, and precedes registration,
    // so the raycaster is handed a finished triangle.
    map->setupTriangle(surface);
    if (raycaster) raycaster->registerPrimitive(threadIndex, &tri, this, id);
  }
  // Only filled slots count, by the formula releaseTriangles uses: 100 faces with 10 skipped
  // report 90 triangles both times.
  return int64_t(numTriangles) * int64_t(sizeof(Tri));
}

template <int Moving>
int64_t DisplacedMeshPrimitive2d<Moving>::releaseTriangles(Raycaster* raycaster, int threadIndex) {
  if (!triangles) return 0;
  // Unregistering goes by address and so must precede the reset.
  if (raycaster)
    for (int i = 0; i < numTriangles; i++) raycaster->unregisterPrimitive(threadIndex, &triangles[size_t(i)]);
  triangles.reset();
  return int64_t(numTriangles) * int64_t(sizeof(Tri));
}

template <int Moving>
int64_t DisplacedMeshPrimitive2d<Moving>::collapseChildren(Raycaster* raycaster, int threadIndex) {
  return int(releaseTriangles(raycaster, threadIndex));
}

template <int Moving>
int DisplacedMeshPrimitive2d<Moving>::setupHit(const RayRecord& hit, IntersectionData& info) {
  return fillHit(hit, info, false);
}

// The core's packets hand each lane over as its own ray record.
template <int Moving>
int DisplacedMeshPrimitive2d<Moving>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                                int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += fillHit(rays[indices[i]], values[indices[i]], true);
  return filled;
}

template <int Moving>
int DisplacedMeshPrimitive2d<Moving>::fillHit(const RayRecord& hit, IntersectionData& info, bool bundle) {
  auto* tri = dynamic_cast<Tri*>(hit.hit.primitive);
  // Hits on other primitives or another owner's triangles answer 0 and leave info untouched.
  if (!tri || tri->owner != this || !triangles) return 0;
  DisplacedMeshInstance* inst = this->instance;
  const float sign = inst->flipped ? -1.0f : 1.0f;
  Tri2dSurface scratch;
  const Tri2dSurface* s = tri->at(hit.time, scratch);
  if (!s) s = &tri->surface;
  info.primitive = tri;
  info.shadeData = &this->shadeData;
  info.shadeDataBase = &this->shadeData;
  info.shadeInstance = &this->shadeInstance;
  info.handle = inst->registration;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  info.gnormal = tri->getGNormal(hit) * sign;
  Vector normal;
  tri->getNormal(&normal, hit);
  if (!bundle) normal = normal * sign;
  // Written as a negated test so that NaN fails too; the geometric normal already carries the sign
  // and is not turned again.
  if (!(normal.lengthSqr() > 0) || !std::isfinite(normal.lengthSqr())) normal = info.gnormal;
  float length;
  info.normal = normalize(normal, length);
  info.bary = Vector(hit.hit.coords[0], hit.hit.coords[1], hit.hit.coords[2]);
  info.p0 = s->p[0];
  info.e1 = s->p[1] - s->p[0];
  info.e2 = s->p[2] - s->p[0];
  // With a first id of 500, id 507 is face 7, whatever slot the triangle has.
  info.faceIndex = tri->id - firstTriangleId;
  return 1;
}

template class DisplacedMeshPrimitive2d<0>;
template class DisplacedMeshPrimitive2d<1>;

}  // namespace TUtils
