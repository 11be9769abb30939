/*
 * Samples a piece's displacement over a triangular grid twice in its life: at creation to fix the
 * box, and at expansion to place the vertices. Both times one pass fills an array of raw samples
 * and a second blends them, because a blended vertex reads the samples of other vertices. Samples
 * are addressed by weights in the whole face, which the piece's corners supply, while positions
 * and normals come from the piece itself. Expansion and collapse report matching byte counts for
 * the vertex block.
 */
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"

#include "framework/FixedBlockPool.h"
#include "geometry/displacedmesh/DisplacedNormal.h"
#include "geometry/displacedmesh/DisplacementSampling.h"
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"
#include "platform/core/TeskRayPacket.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace TUtils {

namespace {

FixedBlockPool& subTrianglePool() {
  // One block size is enough, and operator new can ignore its size argument, because the class is
  // final.
  static FixedBlockPool pool(int(sizeof(StaticDisplacedSubTriangle)), 1);
  return pool;
}

// Rows of 17, 16, down to 1 vertices add up to 153. The sample arrays on the stack have this size,
// so no grid may exceed maxLevel cells per side.
constexpr int pieceMaxSamples = 153;  // vertices of a grid of 16 cells per side
constexpr float pieceNoWaterLevel = -1e10f;

}  // namespace

void* StaticDisplacedSubTriangle::operator new(size_t) { return subTrianglePool().allocate(); }
void StaticDisplacedSubTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

// Frees just the vertex block; releasePieces in the owner collapses an expanded piece before it
// deletes it.
StaticDisplacedSubTriangle::~StaticDisplacedSubTriangle() { freeVertices(); }

// Reads the owner, so it works only once init has stored it.
const StaticDisplacedTriangle& StaticDisplacedSubTriangle::root() const {
  return static_cast<const StaticDisplacedTriangle*>(owner)->getRoot();
}

Vector StaticDisplacedSubTriangle::displacement(int thread, float u, float v, const Vector& P) const {
  (void)P;  // the instance samples at the face point it derives from (u, v)
  // u and v are the weights of the face's second and third corners, not of the piece's.
  const Vector d = func->getDisplacement(thread, root().getFaceIndex(), u, v);
  return finiteDisplacement(d, func->getMinBound(), func->getMaxBound());
}

Vector StaticDisplacedSubTriangle::normalAt(const Vector& w) const {
  return normals[0] * w.x + normals[1] * w.y + normals[2] * w.z;
}

namespace {

// One pass over a grid of resolution n of the piece: for each vertex (i, j)
// its grid parameters (s, t) and element; false when an abort ended it.
template <class Visit>
bool forEachPieceVertex(StaticDisplacementFunc* func, int n, Visit&& visit) {
  // Row i holds n - i + 1 vertices. With n = 16, i = 4 and j = 8, s is 0.5 and t is 0.25, so the
  // corner weights are 0.25, 0.5 and 0.25. The abort test runs once per row, so an abort leaves
  // the remaining rows unvisited.
  for (int i = 0; i <= n; i++) {
    if (func->isAborted(0, i, n)) return false;
    for (int j = 0; j <= n - i; j++) visit(i, j, double(j) / n, double(i) / n, gridVertexIndex(n, i, j));
  }
  return true;
}

}  // namespace

void StaticDisplacedSubTriangle::init(StaticDisplacementFunc* f, const float l[3], const Vector p[3],
                                      const Vector nrm[3], const Vector faceBarycentrics[3], int thread,
                                      StaticDisplacedTriangle* triangle, int pieceId) {
  func = f;
  // Must come before the first use of root() below, which goes through the owner.
  owner = triangle;
  id = pieceId;
  for (int k = 0; k < 3; k++) {
    // Larger levels are cut to 16, which keeps the grid within the sample arrays.
    levels[k] = std::min(float(maxLevel), l[k]);
    positions[k] = p[k];
    normals[k] = nrm[k];
    corners[k] = faceBarycentrics[k];
  }
  box.init();
  // The edges are those of the whole face, not of the piece, so a displacement's edge parts mean
  // the same in all pieces of a face.
  const Vector* V = root().positions;
  const Vector e1 = V[1] - V[0], e2 = V[2] - V[0];
  func->forwardToProgressA("Presampling displacement...", 0, 1);
  const int g = std::min(gridCellsPerSide(levels), maxLevel);
  Vector samples[pieceMaxSamples];
  DisplacementRange range;
  const bool complete = forEachPieceVertex(func, g, [&](int, int, double s, double t, int k) {
    const Vector w(float(1 - s - t), float(s), float(t));
    const Vector P = positions[0] * w.x + positions[1] * w.y + positions[2] * w.z;
    const Vector C = corners[0] * w.x + corners[1] * w.y + corners[2] * w.z;
    samples[k] = displacement(thread, C.y, C.z, P);
    range.add(samples[k]);
    box.addPoint(displacedPoint(P, samples[k], e1, e2, normalAt(w)));
  });
  func->forwardToProgressB(0, 1, 1);
  // A piece whose samples are flat drops to the lowest levels, so its later expansion does not pay
  // for a fine grid. The blended pass is then skipped, as it is after an abort, when some samples
  // were never filled.
  if (range.flat()) levels[0] = levels[1] = levels[2] = 1;
  // The vertices blend samples of other points: the box holds them too, so
  // that no cell sticks out of its grid.
  if (complete && !range.flat())
    forEachPieceVertex(func, g, [&](int i, int j, double s, double t, int) {
      const Vector w(float(1 - s - t), float(s), float(t));
      const Vector P = positions[0] * w.x + positions[1] * w.y + positions[2] * w.z;
      box.addPoint(displacedPoint(P, blendedSample(samples, g, i, j, levels), e1, e2, normalAt(w)));
    });
  widenBox(box);
  reset();
}

int64_t StaticDisplacedSubTriangle::vertexBytes() const {
  // Uses the same formula as the allocation in expandChildren: 153 vertices need 153 / 8 + 1 = 20
  // mask bytes. It reads res and mask, so it must run before freeVertices clears the mask.
  const int64_t t = gridVertexCount(res);
  return t * int64_t(sizeof(Vector)) + (mask ? t / 8 + 1 : 0);
}

void StaticDisplacedSubTriangle::freeVertices() {
  ::operator delete(vertices);
  // The mask lies in the same block behind the vertices, so clearing its pointer is enough. The
  // null vertex pointer is also what marks the piece as collapsed.
  vertices = nullptr;
  mask = nullptr;
}

int64_t StaticDisplacedSubTriangle::expandChildren(Raycaster* target, int thread) {
  if (func->isAborted(0, 0, 0)) return 0;
  if (vertices) return 0;  // already expanded
  const float water = func->getWaterLevel();
  const int n = std::min(gridCellsPerSide(levels), maxLevel);
  res = n;
  const int64_t t = gridVertexCount(n);
  // A water level below the limit means no mask at all, and the block then holds vertices alone.
  const bool masked = water >= pieceNoWaterLevel;
  const size_t bytes = size_t(t) * sizeof(Vector) + (masked ? size_t(t / 8 + 1) : 0);
  char* block = static_cast<char*>(::operator new(bytes));
  vertices = reinterpret_cast<Vector*>(block);
  mask = masked ? reinterpret_cast<uint8_t*>(block + size_t(t) * sizeof(Vector)) : nullptr;
  // The bits are only ever set below, so they have to start clear.
  if (mask) std::memset(mask, 0, size_t(t / 8 + 1));
  const Vector* V = root().positions;
  const Vector e1 = V[1] - V[0], e2 = V[2] - V[0];
  Vector samples[pieceMaxSamples];
  // Gives each vertex a defined place before sampling. If an abort ends the first pass, the second
  // is skipped and the vertices all stay at the first corner, yet the cells can still be built
  // from initialised memory.
  for (int64_t k = 0; k < t; k++) samples[k] = Vector(0, 0, 0), vertices[k] = positions[0];
  auto pointAt = [&](double s, double tt, Vector& w) {
    w = Vector(float(1 - s - tt), float(s), float(tt));
    return positions[0] * w.x + positions[1] * w.y + positions[2] * w.z;
  };
  if (forEachPieceVertex(func, n, [&](int, int, double s, double tt, int k) {
        Vector w;
        const Vector P = pointAt(s, tt, w);
        const Vector C = corners[0] * w.x + corners[1] * w.y + corners[2] * w.z;
        samples[k] = displacement(thread, C.y, C.z, P);
        // The raw sample decides, not the blended one used for the position. Vertex 19 is bit 3 of
        // byte 2.
        if (mask && samples[k].z >= water) mask[k >> 3] |= uint8_t(1u << (k & 7));
      }))
    forEachPieceVertex(func, n, [&](int i, int j, double s, double tt, int k) {
      Vector w;
      const Vector P = pointAt(s, tt, w);
      // Blending may read the sample of any grid vertex, so it waits until the first pass has
      // finished.
      vertices[k] = displacedPoint(P, blendedSample(samples, n, i, j, levels), e1, e2, normalAt(w));
    });
  return int64_t(bytes) + expandCells(target, thread);
}

int64_t StaticDisplacedSubTriangle::collapseChildren(Raycaster* target, int thread) {
  if (!vertices) return 0;
  // Measured first, while the mask pointer still tells whether mask bytes were allocated. The
  // cells go next, and the vertices they were built over last.
  const int64_t arrays = vertexBytes();
  const int64_t cellBytes = collapseCells(target, thread);
  freeVertices();
  return arrays + cellBytes;
}

bool StaticDisplacedSubTriangle::pieceCorners(float, Vector out[3]) const {
  // These are the undisplaced corners; the time is ignored because the piece does not move.
  for (int k = 0; k < 3; k++) out[k] = positions[k];
  return true;
}

Vector StaticDisplacedSubTriangle::getGNormal(const RayRecord& hit) const {
  const GenericPrimitive* cell = hit.hit.primitive;
  // A hit on a primitive that is not one of this grid's cells gives the zero vector.
  return cell && cell->owner == this ? cell->getGNormal(hit) : Vector(0, 0, 0);
}

Vector* StaticDisplacedSubTriangle::getNormal(Vector* result, const RayRecord& hit) {
  *result = getGNormal(hit);
  return result;
}

Vector StaticDisplacedSubTriangle::getDisplacedNormal(const RayRecord& hit, float e) const {
  // The weights refer to the whole face, which is why they go with the root's positions below. The
  // callback samples the displacement afresh, so the normal does not depend on the stored
  // vertices.
  const Vector w = getFaceBarycentrics(hit);
  const int thread = int(hit.threadIndex);
  const int face = root().getFaceIndex();
  return displacedNormal(root().positions, w, func->getNormal(0, face, w.y, w.z), e,
                         [&](float u, float v, const Vector& P) { return displacement(thread, u, v, P); });
}

Vector StaticDisplacedSubTriangle::getDisplacedNormalBundle(const RayPacketHits& hits, int lane, int thread,
                                                            float e) const {
  // The lane's hit supplies the weights; the thread index for sampling comes from the caller.
  const Vector w = getFaceBarycentricsBundle(hits, lane);
  const int face = root().getFaceIndex();
  return displacedNormal(root().positions, w, func->getNormal(0, face, w.y, w.z), e,
                         [&](float u, float v, const Vector& P) { return displacement(thread, u, v, P); });
}

}  // namespace TUtils
