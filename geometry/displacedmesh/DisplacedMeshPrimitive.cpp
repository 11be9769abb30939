#include "geometry/displacedmesh/DisplacedMeshPrimitive.h"

#include "geometry/displacedmesh/DisplacedMeshInstance.h"
#include "geometry/displacedmesh/DisplacementSampling.h"
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace TUtils {

namespace {

// Shorter corner normals stay as they are.
constexpr float unitNormalLength = 1e-6f;

// The step of the normal's central differences when the ray carries no
// footprint: this fraction of the face's longest edge.
constexpr float defaultStepFraction = 1e-3f;

// The footprint width of a hit: the smaller of the two pixel offsets at the
// hit distance; 0 for a ray without differentials.
float footprintWidth(const RayRecord& hit) {
  const TeskContext* c = hit.context;
  if (!c) return 0;
  const float s = float(hit.hit.distance) * Vector(hit.direction[0], hit.direction[1], hit.direction[2]).length();
  const Vector a = c->rayOrgDx + c->rayDirDx * s, b = c->rayOrgDy + c->rayDirDy * s;
  return std::sqrt(std::min(a.lengthSqr(), b.lengthSqr()));
}

float normalStep(const RayRecord& hit, const Vector V[3]) {
  const float w = footprintWidth(hit);
  if (w > 0 && std::isfinite(w)) return w;
  const float edge = std::max({(V[1] - V[0]).length(), (V[2] - V[1]).length(), (V[0] - V[2]).length()});
  return std::max(edge * defaultStepFraction, 1e-6f);
}

// How far the face-edge parts of a displacement reach from face V (what a
// displaced triangle pads its box by).
float tangentialReach(const Vector& lo, const Vector& hi, const Vector V[3]) {
  const float a = std::max(std::fabs(lo.x), std::fabs(hi.x)), b = std::max(std::fabs(lo.y), std::fabs(hi.y));
  return a * (V[1] - V[0]).length() + b * (V[2] - V[0]).length();
}

// How far a vector displacement can move a point of a node placed by T, in
// any direction, from any point its corners' height range gives: the uvw
// and face frames turn the clamped vector (at most r, the sum of its
// components' largest magnitudes, long) before the node's matrix (at most
// its Frobenius norm) carries the face-edge part and the unit normal the
// rest (at most r, and r from the height range). 0 for scalar displacement.
float vectorReach(const DisplacementParams& s, const TraceTransform& T) {
  if (!s.vectorDisplacement) return 0;
  float r = 0;
  for (int a = 0; a < 3; a++) r += std::max(std::fabs(s.minBound[a]), std::fabs(s.maxBound[a]));
  const float norm = std::sqrt(T.m.f[0].lengthSqr() + T.m.f[1].lengthSqr() + T.m.f[2].lengthSqr());
  return (norm + 2) * r;
}

}  // namespace

MeshEdgeList::MeshEdgeList(MeshInfo& mesh) {
  const int n = mesh.getNumFaces();
  const int* faces = mesh.getFaces();
  faceEdges.assign(size_t(3) * size_t(n), -1);
  // The open edge (one face so far) of each vertex pair.
  std::unordered_map<uint64_t, int> open;
  for (int f = n - 1; f >= 0; f--)
    for (int k = 0; k < 3; k++) {
      const int a = faces[3 * f + k], b = faces[3 * f + (k + 1) % 3];
      const uint64_t key = uint64_t(uint32_t(std::min(a, b))) << 32 | uint32_t(std::max(a, b));
      auto it = open.find(key);
      if (it != open.end()) {
        edges[size_t(it->second)].numFaces = 2;
        faceEdges[size_t(3 * f + k)] = it->second;
        open.erase(it);
        continue;
      }
      faceEdges[size_t(3 * f + k)] = int(edges.size());
      open[key] = int(edges.size());
      edges.push_back({a, b, 1});
    }
}

template <int Moving>
DisplacedMeshPrimitive<Moving>::DisplacedMeshPrimitive(DisplacedMeshInstance* instance, int segment)
    : instance(instance), mesh(instance->sampleMeshes[segment]),
      endMesh(instance->segmentEndMeshes ? instance->segmentEndMeshes[segment] : nullptr),
      shadeData(*this, segment, instance), shadeInstance(segment, instance), timeIndex(segment) {
  this->expansionLink = &link;
  if (!endMesh) endMesh = mesh;
  if (Moving && instance->sampleCount > 1) {
    const float n = float(instance->sampleCount - 1);
    time0 = float(segment) / n;
    time1 = float(segment + 1) / n;
  }
  computeBox();
}

template <int Moving>
void DisplacedMeshPrimitive<Moving>::computeBox() {
  const DisplacementParams& s = instance->settings;
  const int i = timeIndex;
  const TraceTransform* T = instance->sampleTransforms;
  const Matrix* N = instance->normalMatrices;
  if constexpr (Moving)
    mesh->getMovingDisplacedBounds(box, s.minBound, s.maxBound, s.keepContinuity, time0, time1, T[i], T[i + 1], N[i],
                                   N[i + 1], endMesh);
  else
    mesh->getDisplacedBounds(box, s.minBound, s.maxBound, T[i], N[i], s.keepContinuity);
  // The raycaster cuts children to this box: it also holds what each
  // displaced triangle bounds itself by (its corners moved along its corner
  // normals over the height range, padded by the face's tangential reach;
  // a moving one by its sampled points, which the vector modes' frames may
  // carry further).
  const float heights[2] = {s.minBound.z, s.maxBound.z};
  for (int f = 0, n = mesh->getNumFaces(); f < n; f++) {
    if (degenerate(f)) continue;
    Vector p[3], normals[3];
    faceCorners(mesh, i, f, p, normals);
    float pad = std::max(tangentialReach(s.minBound, s.maxBound, p), vectorReach(s, T[i]));
    if constexpr (Moving) {
      Vector p1[3], n1[3];
      faceCorners(endMesh, i + 1, f, p1, n1);
      pad = std::max({pad, tangentialReach(s.minBound, s.maxBound, p1), vectorReach(s, T[i + 1])});
      for (int k = 0; k < 3; k++)
        for (float h0 : heights) {
          const Vector X0 = p[k] + normals[k] * h0;
          StaticBox at;
          at.addPoint(X0);
          at.expand(pad);
          box.pbox.addBox(at);
          for (float h1 : heights) {
            StaticBox step;
            step.addPoint(p1[k] + n1[k] * h1 - X0);
            step.expand(2 * pad);
            box.vbox.addBox(step);
          }
        }
    } else {
      for (int k = 0; k < 3; k++)
        for (float h : heights) {
          StaticBox at;
          at.addPoint(p[k] + normals[k] * h);
          at.expand(pad);
          box.addBox(at);
        }
    }
  }
  // Twice: a triangle widens its box from its own sampled points, whose
  // rounding may pass the corners' bound by an ulp.
  for (int pass = 0; pass < 2; pass++) {
    if constexpr (Moving) {
      widenBox(box.pbox);
      widenBox(box.vbox);
    } else {
      widenBox(box);
    }
  }
}

template <int Moving>
DisplacedMeshPrimitive<Moving>::~DisplacedMeshPrimitive() {
  // Never free an expanded child: its pieces and cells go first.
  releaseChildren(nullptr, 0);
}

template <int Moving>
void* DisplacedMeshPrimitive<Moving>::getRegistration(const RayRecord&) {
  return instance->registration;
}

template <int Moving>
void DisplacedMeshPrimitive<Moving>::split(int axis, float position, Box& below, Box& above) {
  below = above = box;
  if constexpr (Moving) {
    const int a = axis % 4, which = axis / 4;
    if (axis < 0 || a > 2 || which > 1) return;
    (which ? below.vbox : below.pbox).pmax[a] = position;
    (which ? above.vbox : above.pbox).pmin[a] = position;
  } else {
    if (axis < 0 || axis > 2) return;
    below.pmax[axis] = position;
    above.pmin[axis] = position;
  }
}

template <int Moving>
bool DisplacedMeshPrimitive<Moving>::degenerate(int f) const {
  const Vector n = mesh->getGeometricNormal(f);
  return !(std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z) > degenerateNormal);
}

template <int Moving>
void DisplacedMeshPrimitive<Moving>::faceCorners(MeshInfo* from, int s, int f, Vector p[3], Vector n[3]) const {
  const TraceTransform& T = instance->sampleTransforms[s];
  const Matrix& N = instance->normalMatrices[s];
  const int* faces = from->getFaces();
  const Vector* vertices = from->getVertices();
  const int keep = instance->settings.keepContinuity;
  for (int k = 0; k < 3; k++) {
    p[k] = place(T, vertices[faces[3 * f + k]]);
    Vector corner = from->getCornerNormal(f, k, keep);
    // A mesh without normals displaces along its face's.
    if (!(corner.lengthSqr() > 0)) corner = from->getGeometricNormal(f);
    n[k] = N * corner;
    const float length = n[k].length();
    if (length >= unitNormalLength) n[k] = n[k] / length;
  }
}

template <int Moving>
bool DisplacedMeshPrimitive<Moving>::cornerNormalsAt(int f, double time, Vector n[3]) const {
  if (f < 0 || f >= mesh->getNumFaces() || (Moving && f >= endMesh->getNumFaces())) return false;
  Vector p[3];
  faceCorners(mesh, timeIndex, f, p, n);
  if constexpr (Moving) {
    // As the moving triangle blends them: linearly over the segment.
    Vector p1[3], n1[3];
    faceCorners(endMesh, timeIndex + 1, f, p1, n1);
    const double span = double(time1) - double(time0);
    const float w = span != 0 ? float((time - double(time0)) / span) : 0.0f;
    for (int k = 0; k < 3; k++) {
      n[k] = n[k] + (n1[k] - n[k]) * w;
      const float length = n[k].length();
      if (length >= unitNormalLength) n[k] = n[k] / length;
    }
  }
  return true;
}

template <int Moving>
Vector DisplacedMeshShadeData<Moving>::getShadowOffset(const TeskHitResult& hit, double time) {
  const Vector none(0, 0, 0);
  if (primitive.instance->settings.vectorDisplacement != 0) return none;
  Vector n[3];
  if (!primitive.cornerNormalsAt(hit.faceIndex, time, n)) return none;
  // The flat face the cells stand on (the hit record's corners at the ray
  // time) and the hit's place on it.
  const Vector corner[3] = {hit.p0, hit.p0 + hit.e1, hit.p0 + hit.e2};
  const Vector& b = hit.bary;
  const Vector flat = hit.p0 + hit.e1 * b.y + hit.e2 * b.z;
  // The corner normals on the side the hit is seen from.
  const Vector seen = hit.backFace ? -hit.gnormal : hit.gnormal;
  const float side = dotf(n[0] + n[1] + n[2], seen) < 0 ? -1.0f : 1.0f;
  const float w[3] = {std::max(0.0f, b.x), std::max(0.0f, b.y), std::max(0.0f, b.z)};
  Vector lift = none;
  for (int k = 0; k < 3; k++) {
    const Vector nk = n[k] * side;
    const float below = dotf(flat - corner[k], nk);
    if (below < 0) lift = lift - nk * (w[k] * below);
  }
  return lift;
}

template <int Moving>
int64_t DisplacedMeshPrimitive<Moving>::expandChildren(Raycaster* raycaster, int threadIndex) {
  if (children) return 0;
  const int n = mesh->getNumFaces();
  numChildren = 0;
  if (firstId == -1) firstId = raycaster ? raycaster->reserveIds(n) : 0;
  std::vector<float> levels;
  std::unique_ptr<MeshEdgeList> edgeList;
  if constexpr (Moving) {
    // One level per unique edge, at the segment start, so that faces
    // sharing an edge split it alike.
    edgeList = std::make_unique<MeshEdgeList>(*mesh);
    const TraceTransform& T = instance->sampleTransforms[timeIndex];
    const Vector* V = mesh->getVertices();
    levels.reserve(edgeList->edges.size());
    for (const MeshEdgeList::Edge& e : edgeList->edges)
      levels.push_back(instance->getEdgeLevel(place(T, V[e.fromVertex]),
                                              place(T, V[e.toVertex])));
  }
  children.reset(new Child[size_t(n)]);
  for (int f = 0; f < n; f++) {
    if (degenerate(f)) continue;
    Child& c = children[size_t(numChildren++)];
    Vector p[3], normals[3];
    faceCorners(mesh, timeIndex, f, p, normals);
    if constexpr (Moving) {
      Vector p1[3], n1[3];
      faceCorners(endMesh, timeIndex + 1, f, p1, n1);
      const int* e = &edgeList->faceEdges[size_t(3 * f)];
      const float faceLevels[3] = {levels[size_t(e[0])], levels[size_t(e[1])], levels[size_t(e[2])]};
      c.init(static_cast<MovingDisplacementFunc*>(instance), faceLevels, p, normals, p1, n1, time0, time1,
             threadIndex, f, this, firstId + f);
    } else {
      c.init(static_cast<StaticDisplacementFunc*>(instance), p, normals, f, this, firstId + f);
      if (const float reach = vectorReach(instance->settings, instance->sampleTransforms[timeIndex])) c.setReach(reach);
    }
    if (raycaster) raycaster->registerPrimitive(threadIndex, &c, this, firstId + f);
  }
  return int64_t(numChildren) * int64_t(sizeof(Child));
}

template <int Moving>
int64_t DisplacedMeshPrimitive<Moving>::releaseChildren(Raycaster* raycaster, int threadIndex) {
  if (!children) return 0;
  for (int i = 0; i < numChildren; i++) {
    Child& c = children[size_t(i)];
    if (c.isExpanded()) c.collapse(nullptr, threadIndex, raycaster);
    if (raycaster) raycaster->unregisterPrimitive(threadIndex, &c);
  }
  children.reset();
  return int64_t(numChildren) * int64_t(sizeof(Child));
}

template <int Moving>
int64_t DisplacedMeshPrimitive<Moving>::collapseChildren(Raycaster* raycaster, int threadIndex) {
  return int(releaseChildren(raycaster, threadIndex));
}

template <int Moving>
int DisplacedMeshPrimitive<Moving>::fillHit(const RayRecord& hit, IntersectionData& info, bool bundle) {
  GenericPrimitive* cell = hit.hit.primitive;
  if (!cell || !cell->owner || !children) return 0;
  // Vector displacement shades a single ray with the displaced surface's
  // own normal; scalar displacement, and every lane of a bundle, with the
  // undisplaced normal bent by the texture's slope.
  const bool surfaceNormal = !bundle && instance->settings.vectorDisplacement != 0;
  Vector bary, normal, c[3];
  int face;
  if constexpr (Moving) {
    auto* triangle = dynamic_cast<MovingDisplacedTriangle*>(cell->owner);
    if (!triangle || triangle->owner != this) return 0;
    bary = triangle->getFaceBarycentrics(hit);
    face = triangle->faceIndex;
    for (int k = 0; k < 3; k++) c[k] = triangle->basePositions[k] + triangle->positionVelocities[k] * hit.time;
    normal = surfaceNormal ? triangle->getDisplacedNormal(hit, normalStep(hit, c))
                           : instance->shadingNormalMoving(int(hit.threadIndex), face, bary, hit.time);
  } else {
    auto* piece = dynamic_cast<StaticDisplacedSubTriangle*>(cell->owner);
    if (!piece || !piece->owner) return 0;
    const StaticDisplacedTriangle& root = static_cast<const StaticDisplacedTriangle*>(piece->owner)->getRoot();
    if (root.owner != this) return 0;
    bary = piece->getFaceBarycentrics(hit);
    face = root.getFaceIndex();
    for (int k = 0; k < 3; k++) c[k] = root.positions[k];
    normal = surfaceNormal ? piece->getDisplacedNormal(hit, normalStep(hit, c))
                           : instance->shadingNormal(int(hit.threadIndex), face, bary, hit.time);
  }
  info.primitive = cell;
  info.shadeData = &shadeData;
  info.shadeDataBase = &shadeData;
  info.shadeInstance = &shadeInstance;
  info.handle = instance->registration;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  const double t = hit.hit.distance;
  info.distance = t;
  info.hitPoint = TracePoint(hit.origin[0] + t * hit.direction[0], hit.origin[1] + t * hit.direction[1],
                             hit.origin[2] + t * hit.direction[2]);
  info.gnormal = cell->getGNormal(hit) * (instance->flipped ? -1.0f : 1.0f);
  if (!(normal.lengthSqr() > 0) || !std::isfinite(normal.lengthSqr())) normal = info.gnormal;
  float length;
  info.normal = normalize(normal, length);
  info.bary = bary;
  info.p0 = c[0];
  info.e1 = c[1] - c[0];
  info.e2 = c[2] - c[0];
  info.faceIndex = face;
  return 1;
}

template <int Moving>
int DisplacedMeshPrimitive<Moving>::setupHit(const RayRecord& hit, IntersectionData& info) {
  return fillHit(hit, info, false);
}

// The core's packets hand each lane over as its own ray record.
template <int Moving>
int DisplacedMeshPrimitive<Moving>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                              int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += fillHit(rays[indices[i]], values[indices[i]], true);
  return filled;
}

template class DisplacedMeshShadeData<0>;
template class DisplacedMeshShadeData<1>;
template class DisplacedMeshPrimitive<0>;
template class DisplacedMeshPrimitive<1>;

}  // namespace TUtils
