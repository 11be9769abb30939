/*
 * Holds two compiled meshes as the ends of a motion segment and traces rays against the triangles
 * moving between them. The constructor settles whether the pair moves; a static pair passes tree
 * and ray calls on to its first mesh. A moving pair builds one face tree for its first user,
 * shares it under a count and a lock, and frees it with the last, so rays belong between
 * acquireTree and releaseTree.
 */
#include "geometry/staticmesh/DefMovingMeshInfo.h"

#include "geometry/staticmesh/DefMeshInfo.h"

#include <cmath>

namespace TUtils {

// Equal counts, say 8 vertices and 12 faces in each, make the pair moving; 8 against 9 vertices,
// or one mesh passed twice, make it static.
DefMovingMeshInfo::DefMovingMeshInfo(DefMeshInfo* first, DefMeshInfo* second)
    : firstInfo(first),
      secondInfo(second),
      topologyInfo(second->getNumVertices() == first->getNumVertices() && second->getNumFaces() == first->getNumFaces()
                       ? second
                       : first) {}

DefMovingMeshInfo::~DefMovingMeshInfo() {
  if (tree) {
    tree->freeMem();
    delete tree;
  }
}

namespace {

float normalLength(const Vector* v, const int* f) {
  Vector e1 = v[f[1]] - v[f[0]], e2 = v[f[2]] - v[f[0]];
  Vector n(float(double(e1.y) * e2.z - double(e1.z) * e2.y), float(double(e1.z) * e2.x - double(e1.x) * e2.z),
           float(double(e1.x) * e2.y - double(e1.y) * e2.x));
  return n.length();
}

}  // namespace

// For a moving pair, the caller that builds the tree gets its size in bytes and later callers get
// 0, so summing the results counts the memory once.
int64_t DefMovingMeshInfo::acquireTree(ThreadManager* threadManager) {
  if (!isMoving()) return firstInfo->acquireTree(threadManager);
  CriticalSectionGuard guard(treeLock);
  treeUsers++;
  if (tree) return 0;
  tree = new MeshInfoTree_mb;
  tree->view.vertices0 = firstInfo->getVertices();
  tree->view.vertices1 = topologyInfo->getVertices();
  tree->view.faces = firstInfo->getFaces();
  tree->mesh = &tree->view;
  const int* faces = firstInfo->getFaces();
  const int* faces1 = topologyInfo->getFaces();
  for (int f = 0; f < firstInfo->getNumFaces(); f++) {
    // Both meshes must hold the face whole; its index triples are taken to agree.
    if (!firstInfo->isFaceValid(f) || !topologyInfo->isFaceValid(f)) continue;
    // The view has one face list for both times, so a face whose corners differ between the meshes
    // stays out of the tree.
    if (faces1[3 * f] != faces[3 * f] || faces1[3 * f + 1] != faces[3 * f + 1] || faces1[3 * f + 2] != faces[3 * f + 2])
      continue;
    float l0 = normalLength(tree->view.vertices0, faces + 3 * f);
    float l1 = normalLength(tree->view.vertices1, faces + 3 * f);
    // A face with area at one end only, such as lengths 0 and 2, is kept because it opens up
    // during the motion.
    if (!std::isfinite(l0) || !std::isfinite(l1) || (l0 < 1e-12f && l1 < 1e-12f)) continue;
    tree->faces.newElement()->index = f;
  }
  tree->multithreaded = 1;
  tree->build(nullptr, threadManager, 0, 1);
  return tree->getMemUsage();
}

int64_t DefMovingMeshInfo::releaseTree() {
  if (!isMoving()) return firstInfo->releaseTree();
  CriticalSectionGuard guard(treeLock);
  int users = treeUsers;
  if (users <= 0) return 0;  // nothing held
  treeUsers = users - 1;
  if (users >= 2 || !tree) return 0;
  int64_t bytes = tree->getMemUsage();
  tree->freeMem();
  delete tree;
  tree = nullptr;
  return bytes;
}

// Takes no lock, and writes to the ray only on a hit.
int DefMovingMeshInfo::intersect(MeshRayRecord& ray, int idBase, double time) {
  if (!isMoving()) return firstInfo->intersect(ray, idBase);
  if (!tree || !tree->root) return 0;
  TreeRayHit hit;
  TreeRayQuery query;
  query.setRay(ray.origin[0], ray.origin[1], ray.origin[2], ray.direction, ray.tmin, ray.tmax, &hit);
  query.skipId = ray.skipId;
  query.idBase = idBase;
  query.time = float(time);
  if (!tree->intersect(query)) return 0;
  const MeshInfoFace_mb* face = hit.faceAs<MeshInfoFace_mb>();
  ray.distance = hit.distance;
  ray.bary = Vector(hit.w0, hit.w1, hit.w2);
  ray.faceIndex = face->index;
  // The identity the walk's skip test compares: the face record's address and the base.
  ray.hitId = int64_t(uint64_t(reinterpret_cast<uintptr_t>(face)) ^ (uint64_t(uint32_t(idBase)) << 16));
  return 1;
}

}  // namespace TUtils
