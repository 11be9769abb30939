/*
 * Answers what a mesh's mapping channel holds at a hit: the uvw coordinates, how they change
 * across the surface and, in reverse, which face and weights lie at a given uv. Lookups take face
 * and weights from the hit and give a neutral result when the face has no valid uvw corners. Two
 * structures are built on first use under the channel's lock and then read without it: derivatives
 * averaged at the uvw vertices, and a search tree over the uv triangles. Freeing takes no lock, so
 * no lookup may run at that time.
 */
#include "geometry/staticmesh/MapChannel.h"

#include "geometry/staticmesh/MeshInfo.h"
#include "geometry/facetrees/SDTree.h"
#include "platform/core/TeskContext.h"

#include <cmath>
#include <vector>

namespace TUtils {

// The uv search tree of a channel: uv faces scaled by 128, w dropped, faces of
// negative uv winding pushed slightly below the others so that a mirrored
// face wins where two overlap.
class UVTree : public SDTree<TexFace, 20000, 20000> {};

namespace {

const float uvScale = 128.0f;
const float mirroredDepth = -0.5f / 128.0f;

struct DVec {
  double x, y, z;
};
DVec crossD(const DVec& a, const DVec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dotD(const DVec& a, const DVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
DVec toD(const Vector& v) { return {v.x, v.y, v.z}; }

// The scaled normal n / sqrt((|a|^2 + |b|^2) / 2) of an edge pair; false when
// the pair is degenerate.
bool scaledNormal(const Vector& a, const Vector& b, DVec& out) {
  // Dividing by the root of the mean squared edge length makes the normal grow in step with the
  // edges: two edges of length 2 at right angles give a cross product of 4, s = 4 and a result of
  // length 2.
  DVec n = crossD(toD(a), toD(b));
  Vector nf(float(n.x), float(n.y), float(n.z));
  double s = (dotd(a, a) + dotd(b, b)) / 2;
  if (s != 0) {
    double k = 1.0 / std::sqrt(s);
    out = {nf.x * k, nf.y * k, nf.z * k};
  } else {
    out = {0, 0, 0};
  }
  // ab * ab - D is minus the squared cross product, so nearly parallel edges make it small against
  // D whatever their size. A zero edge gives D = 0 and a zero normal, which also counts as
  // degenerate.
  double D = dotd(a, a) * dotd(b, b);
  double ab = dotd(a, b);
  double lhs = double(1e-6f) * D;
  return !(lhs >= dotD(out, out) && lhs >= std::fabs(ab * ab - D));
}

}  // namespace

// Finds the matrix that takes e1 to d1, e2 to d2 and the position normal to the uvw normal, as [d1
// d2 m] times the inverse of G. For e1 = (2,0,0), e2 = (0,2,0), d1 = (1,0,0) and d2 = (0,1,0) it
// has 0.5 on the diagonal. On a degenerate face it returns 0 and leaves out untouched, which
// getDerivs relies on.
int faceUVWDerivs(const Vector P[3], const Vector T[3], Matrix& out) {
  Vector e1 = P[1] - P[0], e2 = P[2] - P[0];
  Vector d1 = T[1] - T[0], d2 = T[2] - T[0];
  DVec n, m;
  if (!scaledNormal(e1, e2, n) || !scaledNormal(d1, d2, m)) return 0;
  // Inverse of G = [e1 e2 n] by its adjugate: rows are the cross products of the columns.
  DVec c0 = toD(e1), c1 = toD(e2);
  DVec r0 = crossD(c1, n), r1 = crossD(n, c0), r2 = crossD(c0, c1);
  double det = dotD(c0, r0);
  if (det == 0 || !std::isfinite(det)) return 0;
  DVec target[3] = {toD(d1), toD(d2), m};
  DVec rows[3] = {r0, r1, r2};
  Matrix result;
  for (int col = 0; col < 3; col++) {
    double acc[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
      double coef = (col == 0 ? rows[k].x : col == 1 ? rows[k].y : rows[k].z) / det;
      acc[0] += target[k].x * coef;
      acc[1] += target[k].y * coef;
      acc[2] += target[k].z * coef;
    }
    result[col] = Vector(float(acc[0]), float(acc[1]), float(acc[2]));
  }
  out = result;
  return 1;
}

MapChannel::MapChannel() = default;

MapChannel::~MapChannel() { freeMem(); }

void MapChannel::reset() {
  freeMem();
  channelIndex = -1;
  name = nullptr;
  faceData.release();
  vertexData.release();
  numFaces = numVertices = 0;
  smoothDerivs = 0;
}

bool MapChannel::faceValid(int face) const {
  if (!faces || !vertices || face < 0 || face >= numFaces) return false;
  const int* t = faces + 3 * face;
  return t[0] >= 0 && t[0] < numVertices && t[1] >= 0 && t[1] < numVertices && t[2] >= 0 && t[2] < numVertices;
}

void MapChannel::freeMem() {
  delete[] vertexDerivs;
  vertexDerivs = nullptr;
  faces = nullptr;
  vertices = nullptr;
  derivsReady = 0;
  delete uvTree.exchange(nullptr);
}

// Averages the face derivatives at each uvw vertex, weighted by twice the face's area: weights 1
// and 3 with values 0.2 and 0.6 give (0.2 + 1.8) / 4 = 0.5. Faces blend only where they share a
// uvw index, so a seam with separate uvw vertices stays sharp. A vertex without a usable face
// keeps a zero matrix.
void MapChannel::computeSmoothDerivs(MeshInfoBase* mesh) {
  if (!faces || !vertices) return;
  delete[] vertexDerivs;
  vertexDerivs = new Matrix[size_t(numVertices)];
  for (int i = 0; i < numVertices; i++) vertexDerivs[i] = Matrix::zero();
  std::vector<float> weights(size_t(numVertices), 0.0f);
  const Vector* mv = mesh->getVertices();
  const int* mf = mesh->getFaces();
  int nv = mesh->getNumVertices();
  int nf = std::min(numFaces, mesh->getNumFaces());
  for (int i = 0; i < nf; i++) {
    const int* f = mf + 3 * i;
    if (f[0] < 0 || f[0] >= nv || f[1] < 0 || f[1] >= nv || f[2] < 0 || f[2] >= nv || !faceValid(i)) continue;
    Vector P[3] = {mv[f[0]], mv[f[1]], mv[f[2]]};
    const int* t = faces + 3 * i;
    Vector T[3] = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
    Matrix d;
    if (!faceUVWDerivs(P, T, d)) continue;
    DVec n = crossD(toD(P[1] - P[0]), toD(P[2] - P[0]));
    float w = float(std::sqrt(dotD(n, n)));
    for (int k = 0; k < 3; k++) {
      Matrix& acc = vertexDerivs[t[k]];
      for (int c = 0; c < 3; c++) acc[c] += d[c] * w;
      weights[size_t(t[k])] += w;
    }
  }
  for (int i = 0; i < numVertices; i++)
    if (weights[size_t(i)] > 0)
      for (int c = 0; c < 3; c++) vertexDerivs[i][c] = vertexDerivs[i][c] / weights[size_t(i)];
}

// The second test, under the lock, stops a thread that waited from building again. The release
// store makes the finished matrices visible to a thread whose acquire load sees 1.
void MapChannel::ensureSmoothDerivs(MeshInfoBase* mesh) {
  if (derivsReady.load(std::memory_order_acquire)) return;
  PlainCriticalSectionGuard guard(lock);
  if (derivsReady.load(std::memory_order_relaxed)) return;
  computeSmoothDerivs(mesh);
  derivsReady.store(1, std::memory_order_release);
}

void MapChannel::getVertexDerivs(int face, int corner, Matrix& out, MeshInfoBase* mesh) {
  ensureSmoothDerivs(mesh);
  out = vertexDerivs && faceValid(face) ? vertexDerivs[faces[3 * face + corner]] : Matrix::zero();
}

void MapChannel::getDerivs(const TeskContext& ctx, Matrix& out, MeshInfoBase* mesh) {
  out = Matrix::zero();
  int face = ctx.rayresult.faceIndex;
  if (!faceValid(face)) return;
  // rayFlagSmoothDerivs turns smoothing on for a channel that lacks it, but rayFlagFaceDerivs wins
  // over both.
  int smoothing = (ctx.rayFlags & rayFlagSmoothDerivs) ? 1 : smoothDerivs;
  const int* t = faces + 3 * face;
  if ((ctx.rayFlags & rayFlagFaceDerivs) || !smoothing) {
    const int* mf = mesh->getFaces();
    int nv = mesh->getNumVertices();
    if (face >= mesh->getNumFaces()) return;
    const int* f = mf + 3 * face;
    if (f[0] < 0 || f[0] >= nv || f[1] < 0 || f[1] >= nv || f[2] < 0 || f[2] >= nv) return;
    const Vector* mv = mesh->getVertices();
    Vector P[3] = {mv[f[0]], mv[f[1]], mv[f[2]]};
    Vector T[3] = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
    faceUVWDerivs(P, T, out);
    return;
  }
  ensureSmoothDerivs(mesh);
  if (!vertexDerivs) return;
  const Vector& b = ctx.rayresult.bary;
  for (int c = 0; c < 3; c++)
    out[c] = vertexDerivs[t[0]][c] * b.x + vertexDerivs[t[1]][c] * b.y + vertexDerivs[t[2]][c] * b.z;
}

// A face without valid corners gets identity derivatives here, where getDerivs alone gives zero.
void MapChannel::getUVWAndDerivs(const TeskContext& ctx, UVWAndDerivs& out, MeshInfoBase* mesh) {
  int face = ctx.rayresult.faceIndex;
  if (face < 0 || face >= numFaces || !faceValid(face)) {
    out.derivs = Matrix::identity();
    out.uvw = Vector(0, 0, 0);
    return;
  }
  getDerivs(ctx, out.derivs, mesh);
  getUVW(out.uvw, ctx);
}

void MapChannel::getUVW(Vector& out, const TeskContext& ctx) {
  int face = ctx.rayresult.faceIndex;
  if (!faceValid(face)) {
    out = Vector(0, 0, 0);
    return;
  }
  const int* t = faces + 3 * face;
  const Vector& b = ctx.rayresult.bary;
  out = vertices[t[0]] * b.x + vertices[t[1]] * b.y + vertices[t[2]] * b.z;
}

// Sums the weights of the corners that use the channel's last vertex: with 5 vertices, corners (4,
// 1, 4) and weights (0.2, 0.3, 0.5) the result is 0.7.
float MapChannel::getLastVertexWeight(const TeskContext& ctx) {
  int face = ctx.rayresult.faceIndex;
  if (!faceValid(face)) return 0;
  const int* t = faces + 3 * face;
  const Vector& b = ctx.rayresult.bary;
  float w = 0;
  for (int k = 0; k < 3; k++)
    if (t[k] == numVertices - 1) w += b[k];
  return w;
}

// Runs under the lock taken by invertMapping and publishes the tree only once it is built. An
// empty tree is stored too, so a channel without usable faces is not scanned again.
void MapChannel::buildUVTree() {
  UVTree* tree = new UVTree;
  for (int i = numFaces - 1; i >= 0; i--) {
    if (!faceValid(i)) continue;
    const int* t = faces + 3 * i;
    Vector C[3];
    for (int k = 0; k < 3; k++) C[k] = Vector(vertices[t[k]].x * uvScale, vertices[t[k]].y * uvScale, 0);
    float nz = float((double(C[1].x) - C[0].x) * (double(C[2].y) - C[0].y) -
                     (double(C[2].x) - C[0].x) * (double(C[1].y) - C[0].y));
    // The negated test drops NaN along with faces that are flat in uv.
    if (!(std::fabs(nz) >= 1e-12f)) continue;
    if (nz < 0)
      for (Vector& c : C) c.z = mirroredDepth;
    TexFace face;
    face.set(i, C[0], C[1], C[2]);
    double len = std::sqrt(face.normal[0] * face.normal[0] + face.normal[1] * face.normal[1] +
                           face.normal[2] * face.normal[2]);
    if (!std::isfinite(len) || len < 1e-12) continue;
    *tree->faces.newElement() = face;
  }
  tree->build(nullptr, nullptr, 0, 1);
  uvTree.store(tree, std::memory_order_release);
}

namespace {

struct NearestSearch {
  DVec q;
  double best;
  const TexFace* face = nullptr;
  Vector weights;

  void candidate(const TexFace* f, double d2, const Vector& w) {
    if (d2 < best) {
      best = d2;
      face = f;
      weights = w;
    }
  }

  // Tries only corners and edges, because a query inside a face was already answered by the ray.
  // The weights are nudged off the border and still sum to 1: a corner gets 0.999998 and twice
  // 0.000001, and an edge point at t = 0.25 gets 0.749999, 0.249999 and 0.000002.
  void examine(const TexFace* f) {
    Vector corner[3] = {f->p0, f->p0 + f->e1, f->p0 + f->e2};
    const float big = 1.0f - 2e-6f, small = 1e-6f;
    for (int k = 0; k < 3; k++) {
      DVec d = {q.x - corner[k].x, q.y - corner[k].y, q.z - corner[k].z};
      Vector w(small, small, small);
      w[k] = big;
      candidate(f, dotD(d, d), w);
    }
    const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& e : edges) {
      const Vector& a = corner[e[0]];
      const Vector& b = corner[e[1]];
      DVec ab = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
      DVec ap = {q.x - a.x, q.y - a.y, q.z - a.z};
      double len2 = dotD(ab, ab);
      if (len2 <= 0) continue;
      double t = dotD(ap, ab) / len2;
      if (!(t > 0 && t < 1)) continue;
      Vector w(2e-6f, 2e-6f, 2e-6f);
      w[e[0]] = float(0.999999 - t);
      w[e[1]] = float(t - 1e-6);
      candidate(f, dotD(ap, ap) - len2 * t * t, w);
    }
  }

  // Visits the query's side of the split first so that best shrinks early. Whatever lies beyond
  // the split is at least gap away: with split 10, query 7 and best 4 the other side is skipped,
  // as 9 is more than 4.
  void walk(const SDTreeNode* node) {
    if (node->isLeaf()) {
      const TexFace* const* list = node->leafFaces<TexFace>();
      for (int i = node->count - 1; i >= 0; i--) examine(list[i]);
      return;
    }
    int axis = node->axis();
    double qa = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
    const SDTreeNode* children = node->children();
    bool lowerFirst = node->split >= qa;
    walk(&children[lowerFirst ? 0 : 1]);
    double gap = double(node->split) - qa;
    if (best > gap * gap) walk(&children[lowerFirst ? 1 : 0]);
  }
};

double boxDistance2(const StaticBox& b, const DVec& p) {
  double d = 0;
  const double pc[3] = {p.x, p.y, p.z};
  for (int k = 0; k < 3; k++) {
    double lo = b.pmin[k], hi = b.pmax[k];
    double e = pc[k] < lo ? lo - pc[k] : pc[k] > hi ? pc[k] - hi : 0;
    d += e * e;
  }
  return d;
}

}  // namespace

int MapChannel::invertMapping(const Vector& uvw, Vector& weights, float radius) {
  UVTree* tree = uvTree.load(std::memory_order_acquire);
  if (!tree) {
    PlainCriticalSectionGuard guard(lock);
    tree = uvTree.load(std::memory_order_relaxed);
    if (!tree) {
      buildUVTree();
      tree = uvTree.load(std::memory_order_relaxed);
    }
  }
  double qx = double(uvw.x) * uvScale, qy = double(uvw.y) * uvScale;
  if (tree->root) {
    TreeRayHit hit;
    TreeRayQuery query;
    // The ray climbs in z from -12.8, so it meets mirrored faces at about -0.0039 before the
    // others at 0.
    query.setRay(qx, qy, double(-12.8f), Vector(0, 0, 1), 0.0, double(51.2f), &hit);
    if (tree->intersect(query)) {
      weights = Vector(hit.w0, hit.w1, hit.w2);
      return hit.faceAs<TexFace>()->index;
    }
  }
  // The radius comes in uv units and is scaled like the faces: 0.01 becomes 1.28, so best starts
  // at 1.6384.
  double r = double(radius) * uvScale;
  NearestSearch search;
  search.q = {qx, qy, 0};
  search.best = r * r;
  // A query further from the tree's bounds than the radius ends here without a walk.
  if (!tree->root || tree->faces.countUnlocked() == 0 || boxDistance2(tree->bounds, search.q) > search.best) return -1;
  search.walk(tree->root);
  if (!search.face) return -1;
  weights = search.weights;
  return search.face->index;
}

}  // namespace TUtils
