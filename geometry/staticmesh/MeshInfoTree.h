// The compiled mesh's own face tree: faces are face indices of the mesh.
#pragma once
#include "geometry/facetrees/SDTree.h"

namespace TUtils {

class MeshInfoTree : public SDTree<MeshInfoFace, 1000, 1000> {
public:
  TriangleMeshView view;
};

}  // namespace TUtils
