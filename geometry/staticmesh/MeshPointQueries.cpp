// Points, normals, uvw, ids, bounds and rays of a compiled mesh.
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshInfoTree.h"
#include "platform/core/TeskContext.h"

#include <cmath>

namespace TUtils {

namespace {

// A vector that is too short, or whose length is not a number, comes back unchanged, so callers
// can get a result that is not of unit length.
Vector normalizedOrSame(const Vector& v, double minLength) {
  double len = std::sqrt(dotd(v, v));
  return len > minLength ? Vector(float(v.x / len), float(v.y / len), float(v.z / len)) : v;
}

// The product of two floats is exact in a double, so rounding starts only at the subtraction. That
// matters for thin triangles, where the two products nearly cancel.
Vector crossInDouble(const Vector& a, const Vector& b) {
  return Vector(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
                float(double(a.x) * b.y - double(a.y) * b.x));
}

}  // namespace

// b holds the weights of the three corners, so (1, 0, 0) gives the first corner. The weights are
// used as given and should add up to 1.
Vector DefMeshInfo::getPoint(int face, const Vector& b) {
  if (!isFaceValid(face)) return Vector(0, 0, 0);
  const int* f = faces + 3 * face;
  const Vector &p0 = vertices[f[0]], &p1 = vertices[f[1]], &p2 = vertices[f[2]];
  return Vector((b.x * p0.x + b.y * p1.x) + b.z * p2.x, (b.x * p0.y + b.y * p1.y) + b.z * p2.y,
                (b.x * p0.z + b.y * p1.z) + b.z * p2.z);
}

// Not normalised: the length is twice the face's area. Corners (0,0,0), (2,0,0) and (0,3,0) give
// (0,0,6) for an area of 3. A collapsed face gives zero.
Vector DefMeshInfo::getGeometricNormal(int face) {
  if (!isFaceValid(face)) return Vector(0, 0, 0);
  const int* f = faces + 3 * face;
  Vector e1 = vertices[f[1]] - vertices[f[0]];
  Vector e2 = vertices[f[2]] - vertices[f[0]];
  return crossInDouble(e1, e2);
}

// The blend of corner normals is not normalised either. Faces without stored normals fall back to
// the geometric normal.
Vector DefMeshInfo::getNormal(int face, const Vector& b) {
  const int* n = faceNormalIndices(face);
  if (!n) return getGeometricNormal(face);
  return normals[n[0]] * b.x + normals[n[1]] * b.y + normals[n[2]] * b.z;
}

// Smoothed normals are computed from the faces on first use; the others are the stored ones.
// Unlike getNormal, a face without stored normals gives zero here.
Vector DefMeshInfo::getCornerNormal(int face, int corner, int smoothed) {
  if (corner < 0 || corner > 2) return Vector(0, 0, 0);
  if (smoothed) {
    if (!isFaceValid(face)) return Vector(0, 0, 0);
    buildVertexNormals();
    return vertexNormals[faces[3 * face + corner]];
  }
  const int* n = faceNormalIndices(face);
  return n ? normals[n[corner]] : Vector(0, 0, 0);
}

// Each face adds its unit normal to its corners, weighted by the corner's angle, so neither face
// size nor the way a flat polygon is cut matters: two 45 degree corners weigh as much as one of
// 90.
void DefMeshInfo::buildVertexNormals() {
  if (vertexNormalsReady.load(std::memory_order_acquire)) return;
  CriticalSectionGuard guard(vertexNormalsLock);
  // Checked again under the lock, as another thread may have finished the build while this one
  // waited.
  if (vertexNormalsReady.load(std::memory_order_relaxed)) return;
  delete[] vertexNormals;
  vertexNormals = new Vector[size_t(numVertices)]();
  for (int f = 0; f < numFaces; f++) {
    if (!faceValid[size_t(f)]) continue;
    Vector n = normalizedOrSame(getGeometricNormal(f), 1e-12);
    const int* idx = faces + 3 * f;
    for (int k = 0; k < 3; k++) {
      const Vector& p = vertices[idx[k]];
      Vector a = normalizedOrSame(vertices[idx[(k + 1) % 3]] - p, 1e-12);
      Vector b = normalizedOrSame(vertices[idx[(k + 2) % 3]] - p, 1e-12);
      float c = float(dotd(a, b));
      // Rounding can push the cosine past 1, where acos is not a number. The test also drops
      // corners whose edges are parallel or whose cosine is not a number.
      if (c > -1 && c < 1) vertexNormals[idx[k]] += n * std::acos(c);
    }
  }
  for (int i = 0; i < numVertices; i++) vertexNormals[i] = normalizedOrSame(vertexNormals[i], 1e-12);
  // Stored last: a thread that sees the flag without taking the lock must also see the finished
  // normals.
  vertexNormalsReady.store(1, std::memory_order_release);
}

// Works out how fast the barycentric weights of corners 1 and 2 change along dir, then applies
// those rates to the differences of the mapped corner normals.
Vector DefMeshInfo::getNormalDerivative(int face, const Vector& dir, const Matrix& m) {
  const int* n = faceNormalIndices(face);
  if (!n || !isFaceValid(face)) return Vector(0, 0, 0);
  const int* f = faces + 3 * face;
  Vector e1 = vertices[f[1]] - vertices[f[0]];
  Vector e2 = vertices[f[2]] - vertices[f[0]];
  Vector nn = crossInDouble(e1, e2);
  double d = dotd(nn, nn);
  Vector gu(0, 0, 0), gv(0, 0, 0);
  if (d != 0) {
    // gu and gv are the gradients of the two weights. For e1 = (2,0,0) and e2 = (0,3,0), gu is
    // (0.5,0,0): a step of 2 along e1 raises the weight of corner 1 by 1. A collapsed face keeps
    // zero gradients.
    Vector a = crossInDouble(e2, nn), b = crossInDouble(nn, e1);
    gu = Vector(float(a.x / d), float(a.y / d), float(a.z / d));
    gv = Vector(float(b.x / d), float(b.y / d), float(b.z / d));
  }
  float du = dotf(dir, gu), dv = dotf(dir, gv);
  Vector N[3];
  for (int k = 0; k < 3; k++) {
    Vector mapped = m * normals[n[k]];
    float len = mapped.length();
    N[k] = len >= 1e-6f ? mapped / len : mapped;
  }
  return (N[1] - N[0]) * du + (N[2] - N[0]) * dv;
}

// Transforms every vertex instead of the corners of a ready box, which keeps the box tight under
// rotation. One infinite coordinate would spoil it, so such vertices are left out.
StaticBox DefMeshInfo::getTransformedBBox(const TraceTransform& t) {
  StaticBox box;
  Vector offs = t.offs.toVector();
  for (int i = 0; i < numVertices; i++)
    if (std::isfinite(vertices[i].x) && std::isfinite(vertices[i].y) && std::isfinite(vertices[i].z))
      box.addPoint(t.m * vertices[i] + offs);
  return box;
}

int DefMeshInfo::getEdgeVisibility(int face) {
  int count = edgeVisData.size();
  if (count == 0 || face < 0 || face / 10 >= count) return 7;  // faces past a short list show their edges
  // Ten faces share an int, three bits each: face 23 is in word 2, shifted by 9. Bits of later
  // faces stay above the low three, so callers must mask.
  return edgeVisData[face / 10] >> (3 * (face % 10));
}

int DefMeshInfo::isEdgeVisible(int face, int edge) {
  if (edgeVisData.size() == 0) return 1;
  // Visible is any non-zero value (1, 2 or 4 by edge), so do not compare with 1.
  return getEdgeVisibility(face) & (1 << edge);
}

int DefMeshInfo::getFaceMtlID(int face) {
  return faceMtlIDs && face >= 0 && face < mtlIDData.size() ? faceMtlIDs[face] : 0;
}

int DefMeshInfo::getHitMtlID(const TeskContext& ctx) { return getFaceMtlID(ctx.rayresult.faceIndex); }

Vector DefMeshInfo::getUVW(const TeskContext& ctx, int channelIndex) {
  int i = getMapChannelIndex(channelIndex);
  if (i < 0) return Vector(0, 0, 0);
  Vector uvw(0, 0, 0);
  channels[i]->getUVW(uvw, ctx);
  return uvw;
}

Transform DefMeshInfo::getUVWTransform(const TeskContext& ctx, int channelIndex, const Matrix& m) {
  int i = getMapChannelIndex(channelIndex);
  if (i < 0) return Transform::identity();
  UVWAndDerivs d;
  channels[i]->getUVWAndDerivs(ctx, d, this);
  // Each vector of m is passed through the channel's derivatives, and the uvw becomes the offset.
  return Transform(Matrix(d.derivs * m[0], d.derivs * m[1], d.derivs * m[2]), d.uvw);
}

// Counts a user, and builds the tree for the first one. Only the building call returns the memory
// size, so a caller adding up the results counts the tree once. The lock is held during the build,
// so a second caller waits for a finished tree.
int64_t DefMeshInfo::acquireTree(ThreadManager* threadManager) {
  CriticalSectionGuard guard(treeLock);
  treeUsers++;
  if (tree) return 0;
  tree = new MeshInfoTree;
  tree->view.vertices = vertices;
  tree->view.faces = faces;
  tree->mesh = &tree->view;
  for (int f = 0; f < numFaces; f++) {
    if (!faceValid[size_t(f)]) continue;
    const int* idx = faces + 3 * f;
    Vector e1 = vertices[idx[1]] - vertices[idx[0]];
    Vector e2 = vertices[idx[2]] - vertices[idx[0]];
    double cx = double(e1.y) * e2.z - double(e1.z) * e2.y, cy = double(e1.z) * e2.x - double(e1.x) * e2.z,
           cz = double(e1.x) * e2.y - double(e1.y) * e2.x;
    double len = std::sqrt(cx * cx + cy * cy + cz * cz);
    // Faces with no area or with broken coordinates stay out of the tree. The others keep their
    // mesh index, so hits need no translation.
    if (!std::isfinite(len) || len < 1e-12) continue;
    tree->faces.newElement()->index = f;
  }
  tree->multithreaded = 1;
  tree->build(nullptr, threadManager, 0, 1);
  return tree->getMemUsage();
}

int64_t DefMeshInfo::releaseTree() {
  CriticalSectionGuard guard(treeLock);
  int users = treeUsers;
  if (users <= 0) return 0;  // nothing held: a stray release changes nothing
  treeUsers = users - 1;
  if (users > 1 || !tree) return 0;
  // Read before freeMem, while the tree still has its memory. With three users, the first two
  // releases return 0 and the third returns this size.
  int64_t bytes = tree->getMemUsage();
  tree->freeMem();
  delete tree;
  tree = nullptr;
  return bytes;
}

// Takes no lock, so the caller must hold the tree through acquireTree while tracing. The ray's
// result fields are written only on a hit.
int DefMeshInfo::intersect(MeshRayRecord& ray, int idBase) {
  if (!tree || !tree->root) return 0;
  TreeRayHit hit;
  TreeRayQuery query;
  query.setRay(ray.origin[0], ray.origin[1], ray.origin[2], ray.direction, ray.tmin, ray.tmax, &hit);
  query.skipId = ray.skipId;
  query.idBase = idBase;
  if (!tree->intersect(query)) return 0;
  const MeshInfoFace* face = hit.faceAs<MeshInfoFace>();
  ray.distance = hit.distance;
  ray.bary = Vector(hit.w0, hit.w1, hit.w2);
  ray.faceIndex = face->index;
  // Widened before the addition so that a large base cannot overflow: face 7 with base 100 gives
  // 107.
  ray.hitId = int64_t(face->index) + idBase;
  return 1;
}

}  // namespace TUtils
