// The prepared mesh's topology against OpenSubdiv's level 0 of the same
// faces: edge count, each edge's faces, border and non-manifold vertices.
#include "geometry/smoothedmesh/tests/ObjMeshProvider.h"
#include "geometry/smoothedmesh/tests/SmoothedTestMeshes.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace TUtils;

namespace {

// Builds both topologies from the same lists and counts mismatches, so a large mesh reports one
// number per property instead of a failure per element.
void expectSameTopology(const std::vector<Vector>& vertices, const std::vector<int>& faces) {
  const ObjMeshProvider source(vertices, faces);
  SubdivMesh mesh;
  const TraceTransform identity(Matrix::identity(), TracePoint());
  SubdivMeshBuilder{&source, &source, identity, identity, 0, nullptr, "osd"}.build(mesh);
  // Stops here if the builder dropped a face, since face numbers are compared directly below.
  ASSERT_EQ(mesh.numFaces, int(faces.size() / 3)) << "the mesh has no duplicate or degenerate faces";
  auto refiner = osdTopology(int(vertices.size()), faces);
  ASSERT_TRUE(refiner);
  const auto& level = refiner->GetLevel(0);
  EXPECT_EQ(mesh.numEdges, level.GetNumEdges());
  int wrongFaces = 0;
  std::vector<unsigned char> border(vertices.size(), 0);
  for (const SubdivMeshEdge& e : mesh.edges) {
    const int osd = level.FindEdge(e.from, e.to);
    // An edge unknown to OpenSubdiv counts as wrong and marks no border.
    if (osd < 0) {
      wrongFaces++;
      continue;
    }
    const auto osdFaces = level.GetEdgeFaces(osd);
    // Compared as sets because the order of faces around an edge may differ: {3, 7} equals {7, 3}.
    std::set<int> a(osdFaces.begin(), osdFaces.end()), b(e.face, e.face + e.numFaces);
    wrongFaces += a != b;
    // An edge with a single face puts both its ends on the border.
    if (e.numFaces == 1) border[size_t(e.from)] = border[size_t(e.to)] = 1;
  }
  EXPECT_EQ(wrongFaces, 0);
  int wrongBorder = 0, wrongManifold = 0;
  for (int v = 0; v < int(vertices.size()); v++) {
    // Vertices used by no face are left out of the comparison.
    if (level.GetVertexFaces(v).size() == 0) continue;
    wrongBorder += bool(border[size_t(v)]) != level.IsVertexBoundary(v);
    // The flag means manifold, the opposite of OpenSubdiv's query, so equal values are the
    // mismatch.
    wrongManifold += mesh.vertexFlags.get(v) == level.IsVertexNonManifold(v);
  }
  EXPECT_EQ(wrongBorder, 0);
  EXPECT_EQ(wrongManifold, 0);
}

TEST(OpenSubdivTopology, CubeAgrees) {
  const TestMesh cube = cubeMesh();
  expectSameTopology(cube.vertices, cube.faces);
}

TEST(OpenSubdivTopology, BunnyAgrees) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj;
  std::string error;
  ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) << error;
  expectSameTopology(obj.vertices, obj.faces);
}

}  // namespace
