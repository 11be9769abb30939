/*
 * Shows one leaf of a partition to the ray server as a box and creates its triangles on demand.
 * The constructor computes the box; a later expand walks the leaf through tessellate, whose walk
 * calls back into triangle for each triangle, and then registers the results, while collapse
 * undoes this. The face index, meaning the order of creation, ties everything together: it gives a
 * triangle's id relative to baseId, its entry in params and its three entries in referencePoints.
 * Hits return through setupHit, which recovers that index and leaves the shading arithmetic to the
 * keyframe.
 */
#include "geometry/nurbs/StaticNurbsPartitionPrimitive.h"

#include "framework/MovingTriangle.h"
#include "framework/MovingVertexData.h"
#include "framework/StaticTriangle.h"
#include "geometry/nurbs/CellTessellation.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Surface points and the hull of the leaf's control points come from
// different evaluations; the box is widened by this share of its extent.
constexpr float BOX_MARGIN = 1e-5f;

void widen(StaticBox& box) {
  // An empty box has no meaningful size or corners to scale by, so it stays empty.
  if (box.isEmpty()) return;
  const Vector s = box.size();
  // Coordinates count as well as sizes because float rounding grows with distance from the origin.
  // A box from 1000 to 1001 in x grows by about 0.01; its size alone would give 0.00001, less than
  // the gap between neighbouring floats there.
  const float extent = std::max({s.x, s.y, s.z, std::abs(box.pmin.x), std::abs(box.pmin.y), std::abs(box.pmin.z),
                                 std::abs(box.pmax.x), std::abs(box.pmax.y), std::abs(box.pmax.z)});
  box.expand(extent * BOX_MARGIN);
}

void splitStatic(const StaticBox& box, int axis, float position, StaticBox& below, StaticBox& above) {
  // Both halves start as the whole box, so an axis outside 0 to 2 gives two full copies: a poor
  // split, but one that loses nothing.
  below = above = box;
  if (axis < 0 || axis > 2) return;
  (&below.pmax.x)[axis] = position;
  (&above.pmin.x)[axis] = position;
}

// The triangle's corners at the ray's time (a static triangle's stored ones).
void cornersOf(const GenericPrimitive* t, float time, Vector (&out)[3]) {
  // A primitive that is neither kind of triangle leaves the output unwritten.
  if (const auto* s = dynamic_cast<const StaticTriangle*>(t)) {
    for (int k = 0; k < 3; k++) out[k] = s->vertex(k);
  } else if (const auto* m = dynamic_cast<const MovingTriangle*>(t)) {
    for (int k = 0; k < 3; k++) out[k] = m->vertexAt(k, time);
  }
}

}  // namespace

// ---- the parts ---------------------------------------------------------------

template <>
void NurbsPartitionPart<StaticBox>::split(int axis, float position, StaticBox& below, StaticBox& above) {
  splitStatic(box, axis, position, below, above);
}

template <>
void NurbsPartitionPart<MovingBox>::split(int index, float position, MovingBox& below, MovingBox& above) {
  // Indices 0 to 2 cut the position box and 4 to 6 the motion box; index 5, for example, gives 5 /
  // 4 = 1 and 5 % 4 = 1, the motion box's y. Index 3 and anything out of range return two uncut
  // copies.
  below = above = box;
  const int axis = index % 4;
  if (index < 0 || index > 6 || axis > 2) return;
  StaticBox& low = index / 4 ? below.vbox : below.pbox;
  StaticBox& high = index / 4 ? above.vbox : above.pbox;
  (&low.pmax.x)[axis] = position;
  (&high.pmin.x)[axis] = position;
}

template <class Box>
int64_t NurbsPartitionPart<Box>::expandChildren(Raycaster* raycaster, int threadIndex) {
  // Both forms of the part forward to the same body, which holds the expansion state.
  return body.expand(raycaster, threadIndex);
}

template <class Box>
int64_t NurbsPartitionPart<Box>::collapseChildren(Raycaster* raycaster, int threadIndex) {
  return body.collapse(raycaster, threadIndex);
}

template <class Box>
int NurbsPartitionPart<Box>::setupHit(const RayRecord& hit, IntersectionData& info) {
  return body.setupHit(hit, info);
}

template <class Box>
int NurbsPartitionPart<Box>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                       int count) {
  int filled = 0;
  // The same index addresses the ray and its result, so results stay in their rays' slots and are
  // not packed together.
  for (int i = 0; i < count; i++) filled += body.setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

template <class Box>
TeskShadeData* NurbsPartitionPart<Box>::getShadeData(const RayRecord&) {
  // Shading goes to the body rather than the keyframe, because face indices count within this
  // leaf's own tables.
  return &body;
}

template <class Box>
TeskShadeInstance* NurbsPartitionPart<Box>::getShadeInstance(const RayRecord& hit) {
  return body.keyframe.getShadeInstance(hit);
}

template <class Box>
DefaultTeskShadeData* NurbsPartitionPart<Box>::getShadeDataBase(const RayRecord&) {
  return &body;
}

template <class Box>
TeskVolume* NurbsPartitionPart<Box>::getVolume(const RayRecord&) {
  return body.keyframe.instance.volume;
}

template <class Box>
void* NurbsPartitionPart<Box>::getRegistration(const RayRecord& hit) {
  return body.keyframe.getRegistration(hit);
}

// The member definitions above are visible only in this source file, so both box types are
// instantiated here for other code to link against.
template class NurbsPartitionPart<StaticBox>;
template class NurbsPartitionPart<MovingBox>;

// ---- the primitive ----------------------------------------------------------

StaticNurbsPartitionPrimitive::StaticNurbsPartitionPrimitive(DomainNode* leaf, StaticNurbsInstanceKeyframe& keyframe)
    : BaseShadeData(&keyframe.instance), leaf(leaf), keyframe(keyframe) {
  // With positive weights a NURBS surface lies within the convex hull of its control points, so
  // bounding them, divided by weight, covers the leaf without tessellating it.
  StaticBox& hull = staticPart.box;
  for (const auto& row : leaf->patch.rows)
    for (const HomogeneousPoint& h : row) hull.addPoint(homogeneousToVectorDivided(h));
  widen(hull);
  if (!keyframe.moving) return;
  // The moving box holds exactly what the leaf's triangles sweep.
  MovingBox& box = movingPart.box;
  box.setEmpty();
  box.setTimes(keyframe.t0, keyframe.t1);
  // The triangles made here serve only to measure the box. They are never registered and reserve
  // no ids, so baseId is still -1 at the first real expansion.
  tessellate(0);
  for (GenericPrimitive* t : triangles()) {
    // The cast holds because triangle() adds only moving triangles when the keyframe moves.
    const auto* m = static_cast<const MovingTriangle*>(t);
    for (int k = 0; k < 3; k++) {
      box.pbox.addPoint(m->position(k));
      box.vbox.addPoint(m->motion(k));
    }
  }
  widen(box.pbox);
  freeTriangles();
}

StaticNurbsPartitionPrimitive::~StaticNurbsPartitionPrimitive() {
  if (isExpanded()) {
    // The raycaster is told before anything is torn down. The keyframe and its partition must
    // still be alive here, since collapse locks the partition and lowers the keyframe's count.
    if (expandedIn) expandedIn->primitiveCollapsing(threadIndex, &part());
    collapse(expandedIn, threadIndex);
  }
}

// The triangles carry this part as their owner and setupHit compares against it, so the choice
// must not change while triangles exist.
GenericPrimitive& StaticNurbsPartitionPrimitive::part() {
  if (keyframe.moving) return movingPart;
  return staticPart;
}

std::vector<GenericPrimitive*> StaticNurbsPartitionPrimitive::triangles() const {
  std::vector<GenericPrimitive*> out;
  for (GenericPrimitive* t = list.head; t; t = PrimitiveList::nextOf(t)) out.push_back(t);
  // The list runs from newest to oldest. Reversing it puts face 0 first, which expand relies on
  // when it numbers the triangles: a list of 2, 1, 0 comes out as 0, 1, 2.
  std::reverse(out.begin(), out.end());
  return out;
}

void StaticNurbsPartitionPrimitive::tessellate(int thread) {
  DomainPartition& partition = *keyframe.ends[0].partition;
  // The triangle sink belongs to the shared partition, so the lock covers the whole walk;
  // otherwise one leaf's triangles could land in another. The list and tables must be empty on
  // entry, as only the count is reset here.
  CriticalSectionGuard guard(partition.lock);
  threadIndex = thread;
  triangleCount = 0;
  // The sink goes back however the walk ends (a pool may throw).
  struct SinkScope {
    DomainPartition& partition;
    TriCallback* before;
    // The scope is declared after the guard and so destroyed before it: the sink is restored while
    // the lock is still held.
    ~SinkScope() { partition.setTriangleSink(before); }
  } scope{partition, partition.triangleSink};
  partition.setTriangleSink(this);
  tessellateSubtree(partition, leaf);
}

void StaticNurbsPartitionPrimitive::freeTriangles() {
  // baseId and reservedCount are deliberately left alone, so that a later expansion can take up
  // the same ids.
  list.freeAll();
  params.clear();
  params.shrink_to_fit();
  referencePoints.clear();
  referencePoints.shrink_to_fit();
  triangleCount = 0;
}

void StaticNurbsPartitionPrimitive::triangle(const DomainPoint* a, const DomainPoint* b, const DomainPoint* c) {
  // Domain points hold v in x and u in y; the corners go (b, a, c), as the keyframe's.
  const double u[3] = {b->y, a->y, c->y}, v[3] = {b->x, a->x, c->x};
  // Evaluating a point writes to the evaluator, so each thread uses its own.
  const int t = threadIndex;
  Vector p0[3], p1[3];
  for (int k = 0; k < 3; k++) {
    // Both time samples are evaluated at the same (u, v), so a moving triangle's corners follow
    // the same surface points.
    p0[k] = homogeneousToVector(evaluateSurfacePoint(keyframe.ends[0].evaluators[t], u[k], v[k]));
    if (keyframe.moving)
      p1[k] = homogeneousToVector(evaluateSurfacePoint(keyframe.ends[1].evaluators[t], u[k], v[k]));
  }
  GeometryGenerator* owner = &part();
  if (keyframe.moving)
    MovingVertexData::initLinear(*list.addMovingTriangle(owner, triangleCount), p0, p1, keyframe.t0, keyframe.t1);
  else
    list.addStaticTriangle(owner, triangleCount)->setVertices(p0[0], p0[1], p0[2]);
  // Three points are added per triangle in corner order, so corner k of face f is at 3 * f + k.
  if (SurfaceEvaluator* reference = keyframe.instance.referenceEvaluator(t))
    for (int k = 0; k < 3; k++)
      referencePoints.push_back(homogeneousToVector(evaluateSurfacePoint(*reference, u[k], v[k])));
  params.push_back({{u[0], u[1], u[2]}, {v[0], v[1], v[2]}});
  triangleCount++;
}

int64_t StaticNurbsPartitionPrimitive::expand(Raycaster* raycaster, int thread) {
  // The thread index selects evaluators, so one outside the instance's thread count is refused
  // before any work.
  if (isExpanded() || thread < 0 || thread >= keyframe.instance.threadCount) return 0;
  tessellate(thread);
  const int count = triangleCount;
  if (count == 0) {
    freeTriangles();
    return 0;
  }
  // The ids are reserved in one block once the count is known, so that
  // leaves expanding at once never share one; later expansions reuse them.
  if (baseId < 0 || count > reservedCount) {
    baseId = raycaster ? raycaster->reserveIds(count) : 0;
    reservedCount = count;
  }
  GeometryGenerator* owner = &part();
  if (raycaster) {
    int face = 0;
    for (GenericPrimitive* t : triangles()) raycaster->registerPrimitive(thread, t, owner, baseId + face++);
  } else {
    // The ids still hold bare face indices from triangle(), so adding the base gives the id that
    // setupHit expects.
    for (GenericPrimitive* t : triangles()) t->id += baseId;
  }
  expandedIn = raycaster;
  {
    // Other leaves of the keyframe may expand at the same time and change this shared count. The
    // lock taken in tessellate has already been released, so it is not nested here.
    CriticalSectionGuard guard(keyframe.ends[0].partition->lock);
    keyframe.triangleCount += count;
  }
  const size_t triangleSize = keyframe.moving ? sizeof(MovingTriangle) : sizeof(StaticTriangle);
  return int64_t(count) * int64_t(triangleSize + sizeof(NurbsTriangleParams)) +
         int64_t(referencePoints.size()) * int64_t(sizeof(Vector));
}

int64_t StaticNurbsPartitionPrimitive::collapse(Raycaster* raycaster, int thread) {
  if (!isExpanded()) return 0;
  // The counts needed for the result are saved first, because freeTriangles resets them.
  const int count = triangleCount;
  // Out of the raycaster before the triangles and their tables go.
  if (raycaster)
    for (GenericPrimitive* t : triangles()) raycaster->unregisterPrimitive(thread, t);
  const int64_t references = int64_t(referencePoints.size());
  freeTriangles();
  expandedIn = nullptr;
  {
    CriticalSectionGuard guard(keyframe.ends[0].partition->lock);
    keyframe.triangleCount -= count;
  }
  // The same terms as in expand, so the bytes reported as freed equal those reported as taken.
  const size_t triangleSize = keyframe.moving ? sizeof(MovingTriangle) : sizeof(StaticTriangle);
  return int64_t(count) * int64_t(triangleSize + sizeof(NurbsTriangleParams)) + references * int64_t(sizeof(Vector));
}

// ---- hits and shading ---------------------------------------------------------

const NurbsTriangleParams* StaticNurbsPartitionPrimitive::faceParams(int face) const {
  if (face < 0 || size_t(face) >= params.size()) return nullptr;
  return &params[size_t(face)];
}

int StaticNurbsPartitionPrimitive::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* t = hit.hit.primitive;
  // Only this leaf's triangles are accepted; for any other, subtracting baseId would give a
  // meaningless face.
  if (!t || t->owner != &part()) return 0;
  // With base 500, id 507 is face 7.
  const int face = t->id - baseId;
  const NurbsTriangleParams* p = faceParams(face);
  if (!p) return 0;
  Vector corners[3];
  cornersOf(t, hit.time, corners);
  if (!keyframe.fillHitRecord(hit, info, face, p, corners, this)) return 0;
  // Unlike the keyframe's own triangles, a leaf's hits report the medium
  // the node's object encloses.
  info.volume = keyframe.instance.volume;
  return 1;
}

PluginInterface* StaticNurbsPartitionPrimitive::getInterface(PluginInterfaceId id) {
  // With several base classes, the explicit casts select the right base subobject before the
  // pointer is converted to the interface type.
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  if (id == EXT_REFERENCED_SURFACE)
    return keyframe.instance.referencePatch ? static_cast<ReferencedSurface*>(this) : nullptr;
  if (id == EXT_LIGHT_LIST) return nullptr;
  return BaseShadeData::getInterface(id);
}

int StaticNurbsPartitionPrimitive::getPrimaryVisibility() { return keyframe.getPrimaryVisibility(); }

Vector StaticNurbsPartitionPrimitive::getUVWcoords(const TeskContext& context, int) {
  // The face index counts within this leaf; when it is out of range the keyframe receives a null
  // entry.
  return keyframe.uvwOf(faceParams(context.rayresult.faceIndex), context.rayresult.bary);
}

Transform StaticNurbsPartitionPrimitive::getLocalUVWTransform(const TeskContext& context, int) {
  return keyframe.uvwTransformOf(context, faceParams(context.rayresult.faceIndex));
}

Vector StaticNurbsPartitionPrimitive::getReferencePoint(const TeskContext& context) {
  // The leaf passes its own table, since the hit's face index does not refer to the keyframe's.
  return keyframe.referencePointOf(context, referencePoints);
}

}  // namespace TUtils
