// The pair of compiled meshes at the start and end of a motion segment. With
// one topology (vertex and face counts) every vertex moves on a straight line
// and the pair keeps a motion-blur face tree; otherwise the pair is static and
// forwards to the first mesh. The pair does not own the two meshes.
#pragma once
#include "framework/base/CriticalSection.h"
#include "geometry/facetrees/MBTree.h"
#include "geometry/staticmesh/MeshInfo.h"

namespace TUtils {

class DefMeshInfo;

class MovingMeshInfo {
public:
  virtual DefMeshInfo* getFirstInfo() = 0;
  virtual DefMeshInfo* getSecondInfo() = 0;
  virtual DefMeshInfo* getTopologyInfo() = 0;
  virtual int64_t acquireTree(ThreadManager* threadManager) = 0;
  virtual int64_t releaseTree() = 0;
  // time: 0 the segment start, 1 its end.
  virtual int intersect(MeshRayRecord& ray, int idBase, double time) = 0;

protected:
  ~MovingMeshInfo() = default;
};

class MeshInfoTree_mb : public MBTree<MeshInfoFace_mb, 1000, 1000> {
public:
  MovingTriangleMeshView view;
};

class DefMovingMeshInfo : public MovingMeshInfo {
public:
  // Both meshes are compiled by the caller.
  DefMovingMeshInfo(DefMeshInfo* first, DefMeshInfo* second);
  virtual ~DefMovingMeshInfo();
  DefMovingMeshInfo(const DefMovingMeshInfo&) = delete;
  DefMovingMeshInfo& operator=(const DefMovingMeshInfo&) = delete;

  DefMeshInfo* getFirstInfo() override { return firstInfo; }
  DefMeshInfo* getSecondInfo() override { return secondInfo; }
  DefMeshInfo* getTopologyInfo() override { return topologyInfo; }
  int64_t acquireTree(ThreadManager* threadManager) override;
  int64_t releaseTree() override;
  int intersect(MeshRayRecord& ray, int idBase, double time) override;
  bool isMoving() const { return topologyInfo != firstInfo; }

private:
  DefMeshInfo* firstInfo;
  DefMeshInfo* secondInfo;
  DefMeshInfo* topologyInfo;
  int treeUsers = 0;
  MeshInfoTree_mb* tree = nullptr;
  CriticalSection treeLock;
};

}  // namespace TUtils
