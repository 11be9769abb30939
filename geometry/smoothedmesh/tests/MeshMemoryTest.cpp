/*
 * Checks that estimateMeshMemory charges for an array only when its pointer is set, whatever the
 * counts say.
 */
#include "geometry/smoothedmesh/MeshMemory.h"
#include "geometry/smoothedmesh/PreparedMesh.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

TEST(MeshMemory, CountsOnlyPresentArrays) {
  PreparedMesh mesh;
  mesh.numFaces = 10;
  mesh.numVertices = 4;
  EXPECT_EQ(estimateMeshMemory(mesh), 0u);
  Vector verts[4];
  int items[3];
  mesh.vertices = verts;
  mesh.vertexArrays[1] = verts;
  mesh.faceArray4b = items;
  mesh.edges = items;
  mesh.numEdges = 2;
  mesh.items = items;
  mesh.numItems = 3;
  // Two vertex arrays 96, faces 40, edges 104, items 12: 252 bytes.
  EXPECT_EQ(estimateMeshMemory(mesh), 4u * 12 * 2 + 10u * 4 + 2u * 52 + 3u * 4);
}

}  // namespace
