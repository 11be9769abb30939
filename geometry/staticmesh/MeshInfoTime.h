// What a mesh plug-in lends: a compiled mesh with a use count, and a pair of
// compiled meshes (a motion segment) with a use count. Each dies when its
// count reaches zero; the plug-in's caches only point at them.
#pragma once
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/DefMovingMeshInfo.h"

namespace TUtils {

class MeshInfoTime : public DefMeshInfo {
public:
  using DefMeshInfo::DefMeshInfo;
  int useCount = 1;
};

class MovingMeshInfoReference : public DefMovingMeshInfo {
public:
  using DefMovingMeshInfo::DefMovingMeshInfo;
  int useCount = 1;
};

}  // namespace TUtils
