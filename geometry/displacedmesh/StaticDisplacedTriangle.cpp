/*
 * Cuts a triangle recursively into leaf pieces and child triangles, and keeps them in two linked
 * lists. Expansion first runs a counting pass to reserve ids, then an emitting pass that creates
 * the pieces, and finally registers each with the ray caster. Both passes must cut identically, or
 * the emitted ids would leave the reserved range. Releasing undoes this piece by piece but keeps
 * the range, so a later expansion can use it again. Boxes are computed from displacement bounds
 * alone, before any sampling.
 */
#include "geometry/displacedmesh/StaticDisplacedTriangle.h"

#include "framework/FixedBlockPool.h"
#include "geometry/displacedmesh/DisplacementSampling.h"
#include "geometry/displacedmesh/StaticDisplacedSubTriangle.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Serves single children only; arrays of triangles use operator new[] and the general heap.
FixedBlockPool& childTrianglePool() {
  static FixedBlockPool pool(int(sizeof(StaticDisplacedTriangle)), 1);
  return pool;
}

Vector atBarycentric(const Vector p[3], const Vector& c) { return p[0] * c.x + p[1] * c.y + p[2] * c.z; }

}  // namespace

void* StaticDisplacedTriangle::operator new(size_t) { return childTrianglePool().allocate(); }
void StaticDisplacedTriangle::operator delete(void* p) { FixedBlockPool::free(p); }

// ---- subdivision

void DisplacementSubdivCallback::subdivide(const Vector c[3], int depth) {
  // Edge levels are measured between world positions, while the cut itself is made in barycentric
  // coordinates.
  const Vector W[3] = {atBarycentric(positions, c[0]), atBarycentric(positions, c[1]), atBarycentric(positions, c[2])};
  float levels[3] = {edgeLevel(W[0], W[1]), edgeLevel(W[1], W[2]), edgeLevel(W[2], W[0])};
  if (faceCorners) {
    // A face edge spans sqrt(2) in barycentric space; a piece's edges lie
    // along the face's.
    const Vector F[3] = {atBarycentric(faceCorners, c[0]), atBarycentric(faceCorners, c[1]),
                         atBarycentric(faceCorners, c[2])};
    for (int k = 0; k < 3; k++) {
      // A whole face edge has length 1.414 here and so a share of 1; each cut halves it. With a
      // cap of 1000 levels per face edge, pieces at depth 6 get at most 15.6 per edge and become
      // leaves, whatever edgeLevel answers.
      const float share = (F[(k + 1) % 3] - F[k]).length() * 0.70710678f;
      levels[k] = std::min(levels[k], std::max(1.0f, maxFaceEdgeLevel * share));
    }
  }
  const float L = std::max(levels[0], std::max(levels[1], levels[2]));
  if (!(L > StaticDisplacedTriangle::leafLevel)) return emit(levels, c, 1);  // a NaN level too
  // Levels between the two limits go on being cut at any depth. At depth 6 a level of 2000 ends in
  // a child, whose own expansion starts again at depth 0, while a level of 300 is cut further.
  if (depth > StaticDisplacedTriangle::childDepth && L >= StaticDisplacedTriangle::childLevel)
    return emit(levels, c, 0);
  // Three corner parts and the middle one, all listed in the turning sense of the original
  // triangle.
  const Vector m01 = (c[0] + c[1]) * 0.5f, m12 = (c[1] + c[2]) * 0.5f, m02 = (c[0] + c[2]) * 0.5f;
  const Vector parts[4][3] = {{c[0], m01, m02}, {c[1], m12, m01}, {c[2], m02, m12}, {m01, m12, m02}};
  for (const auto& part : parts) subdivide(part, depth + 1);
}

CountTrisCb::CountTrisCb(int* counter, StaticDisplacedTriangle* triangle) : counter(counter), triangle(triangle) {
  splitInFour = triangle->func->getFlagB();
  positions = triangle->positions;
  faceCorners = triangle->corners;
  maxFaceEdgeLevel = triangle->func->getMaxEdgeLevel();
}

float CountTrisCb::edgeLevel(const Vector& p0, const Vector& p1) { return triangle->func->getEdgeLevel(p0, p1); }

EmitTrisCb::EmitTrisCb(StaticDisplacedTriangle* triangle, int thread) : triangle(triangle), thread(thread) {
  // Takes the same inputs as the counting pass, so that subdivide makes the same decisions in the
  // same order.
  splitInFour = triangle->func->getFlagB();
  positions = triangle->positions;
  faceCorners = triangle->corners;
  maxFaceEdgeLevel = triangle->func->getMaxEdgeLevel();
}

float EmitTrisCb::edgeLevel(const Vector& p0, const Vector& p1) { return triangle->func->getEdgeLevel(p0, p1); }

void EmitTrisCb::emit(const float levels[3], const Vector c[3], int leaf) {
  StaticDisplacedTriangle& T = *triangle;
  Vector p[3], n[3], face[3];
  for (int k = 0; k < 3; k++) {
    p[k] = atBarycentric(T.positions, c[k]);
    n[k] = atBarycentric(T.normals, c[k]);
    // c is relative to the triangle being cut, so it is carried on into the face's space. In a
    // child with corners (1, 0, 0), (0.5, 0.5, 0) and (0.5, 0, 0.5), the point (0, 1, 0) becomes
    // (0.5, 0.5, 0).
    face[k] = atBarycentric(T.corners, c[k]);
  }
  // Ids follow the order of emission. Each emitter counts from 0, so expanding again after a
  // collapse starts from the same first id.
  const int pieceId = T.firstId + count++;
  if (leaf) {
    auto* piece = new StaticDisplacedSubTriangle;
    T.addSubTriangle(piece);
    piece->init(T.func, levels, p, n, face, thread, &T, pieceId);
  } else {
    auto* child = new StaticDisplacedTriangle;
    T.addChild(child);
    // The child is not given the levels; its own expansion measures its edges again.
    child->initChild(T.func, p, n, face, thread, &T, pieceId, T.root);
  }
}

// ---- the triangle

StaticDisplacedTriangle::~StaticDisplacedTriangle() { releasePieces(nullptr, 0); }

void StaticDisplacedTriangle::init(StaticDisplacementFunc* f, const Vector p[3], const Vector n[3], int face,
                                   GeometryGenerator* o, int i) {
  func = f;
  owner = o;
  id = i;
  // -1 marks that no ids are reserved yet; the first expansion replaces it.
  firstId = -1;
  faceIndex = face;
  // Has to be set before computeBox, which reads the face's edges and reach through root.
  root = this;
  for (int k = 0; k < 3; k++) {
    positions[k] = p[k];
    normals[k] = n[k];
    corners[k] = Vector(k == 0, k == 1, k == 2);
  }
  computeBox();
}

void StaticDisplacedTriangle::initChild(StaticDisplacementFunc* f, const Vector p[3], const Vector n[3],
                                        const Vector c[3], int, StaticDisplacedTriangle* parent, int i,
                                        StaticDisplacedTriangle* r) {
  func = f;
  owner = parent;
  id = i;
  firstId = -1;
  // The root's reach must already be final here, because the child's box is padded by it.
  root = r;
  faceIndex = r->faceIndex;
  for (int k = 0; k < 3; k++) {
    positions[k] = p[k];
    normals[k] = n[k];
    corners[k] = c[k];
  }
  computeBox();
}

void StaticDisplacedTriangle::getBBox(StaticBox& out) const { out = box; }

void StaticDisplacedTriangle::setReach(float r) {
  // computeBox reads the reach of the root, so the value counts when set on a face's own triangle.
  // Children that already exist keep their boxes, so set it before expansion.
  reach = r;
  computeBox();
}

void StaticDisplacedTriangle::computeBox() {
  const Vector lo = func->getMinBound(), hi = func->getMaxBound();
  // The face-edge parts of a displacement move a point by up to |a|·|e1| +
  // |b|·|e2| (any sign, in the vector modes any direction): pad by that.
  const Vector* V = root->positions;
  const float a = std::max(std::fabs(lo.x), std::fabs(hi.x)), b = std::max(std::fabs(lo.y), std::fabs(hi.y));
  // The larger of the two bounds is taken, not their sum. With x bounds -0.2 and 0.1, a first edge
  // of length 3, no y part and a reach of 0.5, the pad is max(0.6, 0.5) = 0.6.
  const float pad = std::max(a * (V[1] - V[0]).length() + b * (V[2] - V[0]).length(), root->reach);
  StaticBox result;
  for (int k = 0; k < 3; k++)
    for (float h : {lo.z, hi.z}) {
      // Positions and normals are interpolated with the same weights, so a point moved along its
      // normal by a height within the bounds lies in the hull of these six points: each corner at
      // the lowest and the highest height.
      StaticBox point;
      point.addPoint(positions[k] + normals[k] * h);
      point.expand(pad);
      result.addBox(point);
    }
  widenBox(result);
  box = result;
}

void StaticDisplacedTriangle::split(int dim, float position, StaticBox& left, StaticBox& right) {
  left = right = box;
  // For an axis outside 0 to 2 both halves keep the whole box. Otherwise only the cut axis
  // changes, so the halves bound the contents without fitting them.
  if (dim < 0 || dim > 2) return;
  left.pmax[dim] = position;
  right.pmin[dim] = position;
}

int64_t StaticDisplacedTriangle::expandChildren(Raycaster* target, int thread) {
  if (isExpanded()) return 0;
  const Vector whole[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Done once in the triangle's life, since a collapse leaves firstId in place.
  if (firstId == -1) {
    int pieces = 0;
    CountTrisCb counter(&pieces, this);
    counter.subdivide(whole, 0);
    firstId = target->reserveIds(pieces);
  }
  EmitTrisCb emitter(this, thread);
  emitter.subdivide(whole, 0);
  int64_t subs = 0, children = 0;
  // The lists run against the order of emission, which does no harm because each piece carries its
  // id. Registration starts only after all pieces are initialised.
  for (StaticDisplacedSubTriangle* s = subHead; s; s = s->nextPiece, subs++)
    target->registerPrimitive(thread, s, this, s->id);
  for (StaticDisplacedTriangle* c = childHead; c; c = c->nextChild, children++)
    target->registerPrimitive(thread, c, this, c->id);
  // Counts the piece records alone; what a piece allocates later is reported by its own expansion.
  return subs * int64_t(sizeof(StaticDisplacedSubTriangle)) + children * int64_t(sizeof(StaticDisplacedTriangle));
}

int64_t StaticDisplacedTriangle::collapseChildren(Raycaster* target, int thread) {
  return int(releasePieces(target, thread));
}

int64_t StaticDisplacedTriangle::releasePieces(Raycaster* target, int thread) {
  int64_t bytes = 0;
  // A piece is never deleted while expanded: its cells or pieces go first;
  // what that frees closes with its own expansion's books.
  while (subHead) {
    StaticDisplacedSubTriangle* s = subHead;
    // The head moves on before the delete, because the link is stored inside the piece.
    subHead = s->nextPiece;
    if (s->isExpanded()) s->collapse(nullptr, thread, target);
    // The destructor passes no target, and then nothing is unregistered.
    if (target) target->unregisterPrimitive(thread, s);
    delete s;
    bytes += int64_t(sizeof(StaticDisplacedSubTriangle));
  }
  while (childHead) {
    StaticDisplacedTriangle* c = childHead;
    childHead = c->nextChild;
    if (c->isExpanded()) c->collapse(nullptr, thread, target);
    if (target) target->unregisterPrimitive(thread, c);
    // Runs the child's destructor, which releases any pieces the child still holds.
    delete c;
    bytes += int64_t(sizeof(StaticDisplacedTriangle));
  }
  // Both heads are null by now, so isExpanded answers false and a new expansion may fill the
  // lists.
  subTail = nullptr;
  childTail = nullptr;
  return bytes;
}

void StaticDisplacedTriangle::addSubTriangle(StaticDisplacedSubTriangle* piece) {
  // Adds at the front: pieces emitted as 0, 1, 2 are listed as 2, 1, 0, and the tail stays at the
  // first one.
  piece->nextPiece = subHead;
  if (!subHead) subTail = piece;
  subHead = piece;
}

void StaticDisplacedTriangle::addChild(StaticDisplacedTriangle* child) {
  // Same front insertion as for sub-triangles, in a separate list.
  child->nextChild = childHead;
  if (!childHead) childTail = child;
  childHead = child;
}

}  // namespace TUtils
