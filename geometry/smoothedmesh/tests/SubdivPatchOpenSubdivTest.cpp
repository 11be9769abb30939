// Triangle and quad patches against OpenSubdiv: at uniform levels every grid
// point of a triangle patch is the Loop limit of the matching vertex (position
// and normal direction), for static patches and for two-sample patches whose
// second sample is a rigid motion of the first; one pass of the quad rules
// gives Catmark's face and edge points; the quad surface does not depend on
// which diagonal the quads were split along.
#include "geometry/smoothedmesh/tests/OsdLimit.h"
#include "geometry/smoothedmesh/tests/PatchTestKit.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <string>

using namespace TUtils;

namespace {

// The diagonal of the bounding box scales the position tolerances to the size of the mesh. The
// list must not be empty, as the first vertex starts both bounds.
double diagonalOf(const std::vector<Vector>& v) {
  Vector lo = v[0], hi = v[0];
  for (const Vector& p : v) lo = vmin(lo, p), hi = vmax(hi, p);
  return (hi - lo).length();
}

// The arc tangent of cross length over dot product stays accurate for the tiny angles measured
// here, where an arc cosine near 1 would lose its digits. The vectors need no unit length, since
// both arguments scale alike.
double angleBetween(const Vector& a, const Vector& b) {
  const Vector c = crossNormal(a, b);
  return std::atan2(std::sqrt(dotd(c, c)), dotd(a, b));
}

// The rigid motion of the second samples.
Vector moved(const Vector& p) {
  // A turn by 0.7 radians about z, then a shift. Being rigid, it keeps the shape, so the second
  // sample has to meet the same tolerances as the first.
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  return {c * p.x - s * p.y + 0.0625f, s * p.x + c * p.y - 0.125f, p.z + 0.25f};
}

// Holds the largest errors found and the number of points compared. With no points the errors stay
// 0, so callers check the count as well.
struct Mismatch {
  double position = 0, angle = 0;
  int points = 0;
};

// Every triangle patch of the mesh (every faceStride-th, and only those the
// `use` mask keeps) at uniform level L against OpenSubdiv's Loop limit.
template <class T>
Mismatch compareLoop(const SubdivMesh& mesh, int L, int faceStride, const std::vector<unsigned char>& use) {
  std::vector<int> faces;
  for (const SubdivMeshFace& f : mesh.faces) faces.insert(faces.end(), {f.v[0], f.v[1], f.v[2]});
  const TriMeshInfoProvider source(mesh);
  // The patches take the second sample as an array parallel to the mesh's vertices, so it is built
  // from the prepared vertices and keeps their numbering.
  std::vector<Vector> second(mesh.vertices.size());
  for (size_t i = 0; i < second.size(); i++) second[i] = moved(mesh.vertices[i]);
  // Static patches have one sample, so the second reference is built for pairs alone and is null
  // otherwise. Each later use of it sits behind the same flag.
  const bool pair = std::is_same_v<T, VectorPair>;
  const OsdLimit osd(mesh.vertices, faces, 3, L);
  const std::unique_ptr<OsdLimit> osdMoved(pair ? new OsdLimit(second, faces, 3, L) : nullptr);
  // With the same level on all edges no side is coarser than its patch, so the whole grid can be
  // matched to one OpenSubdiv level.
  const std::vector<int> edgeLevels(size_t(mesh.numEdges), L);
  const std::vector<int> vertexLevels = vertexLevelsOf(mesh, edgeLevels);
  Mismatch worst;
  for (int f = 0; f < mesh.numFaces; f += faceStride) {
    // An empty mask means that no face is left out.
    if (!use.empty() && !use[size_t(f)]) continue;
    const FaceRings rings(mesh, source, {false, f}, edgeLevels);
    auto patch = makeTriPatch<T>(source, rings, vertexLevels.data(), second.data(), &mesh.vertexFlags);
    // The order matters: subdivide fills the grid, computeDerivatives works on that result, and
    // the visit then hands over points and normals. Visited without derivatives, the patch would
    // pass null ones.
    patch->subdivide();
    patch->computeDerivatives();
    GridRecorder grid;
    patch->forEachGridPoint(grid, false);
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    // The indices come in the order in which the patch visits its grid, so entry i of both lists
    // is the same surface point.
    const std::vector<int> osdIndex = osd.triangleGrid(face.v[0], face.v[1], face.v[2], L);
    EXPECT_EQ(grid.points.size(), osdIndex.size());
    // The size check above doesn't stop the test, so the loop also stops at the shorter list.
    for (size_t i = 0; i < osdIndex.size() && i < grid.points.size(); i++) {
      const int o = osdIndex[i];
      // OpenSubdiv gives two limit tangents, and their cross product is the reference normal. Its
      // length has no meaning here; the angle compares directions.
      const Vector n = crossNormal(osd.tangent1[size_t(o)], osd.tangent2[size_t(o)]);
      const VectorPair& p = grid.points[i];
      const VectorPair& q = grid.normals[i];
      worst.position = std::max(worst.position, double((p.a - osd.position[size_t(o)]).length()));
      worst.angle = std::max(worst.angle, angleBetween(q.a, n));
      if (pair) {
        const Vector m = crossNormal(osdMoved->tangent1[size_t(o)], osdMoved->tangent2[size_t(o)]);
        worst.position = std::max(worst.position, double((p.b - osdMoved->position[size_t(o)]).length()));
        worst.angle = std::max(worst.angle, angleBetween(q.b, m));
      }
      worst.points++;
    }
  }
  return worst;
}

struct LoopCase {
  const char* name;
  PatchMesh mesh;
};

TEST(SubdivPatchOpenSubdiv, LoopLimitPositionsAndNormalsOnClosedAndOpenMeshes) {
  // The cube is asked for without hidden edges, so its diagonals are ordinary edges and its faces
  // are triangle patches.
  const LoopCase cases[] = {{"icosahedron", icosahedron()},
                            {"tetrahedron", tetrahedron()},
                            {"visible cube", cube(false)},
                            {"open grid", heightGrid(4, 3, false, false)},
                            {"valences 3 to 9", ringedSphere()}};
  for (const LoopCase& c : cases) {
    SubdivMesh mesh;
    preparePatchMesh(mesh, c.mesh);
    const double tolerance = 1e-5 * diagonalOf(mesh.vertices);
    // Level 0 has no subdivision pass and so tests the limit rule at the corners alone; higher
    // levels add the side and inner points.
    for (int L = 0; L <= 4; L++) {
      SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(L));
      const Mismatch still = compareLoop<Vector>(mesh, L, 1, {});
      const Mismatch moving = compareLoop<VectorPair>(mesh, L, 1, {});
      // A comparison that visited nothing would pass with errors of 0.
      EXPECT_GT(still.points, 0);
      EXPECT_LE(still.position, tolerance);
      EXPECT_LE(still.angle, 1e-4);
      EXPECT_LE(moving.position, tolerance);
      EXPECT_LE(moving.angle, 1e-4);
    }
  }
}

TEST(SubdivPatchOpenSubdiv, RingedSphereHasValencesThreeToNine) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, ringedSphere());
  std::vector<int> valence(size_t(mesh.numVertices), 0);
  // A vertex's valence is the number of edge records that end at it.
  for (const SubdivMeshEdge& e : mesh.edges) valence[size_t(e.from)]++, valence[size_t(e.to)]++;
  for (int v = 3; v <= 9; v++)
    EXPECT_NE(std::find(valence.begin(), valence.end(), v), valence.end()) << "valence " << v;
  // Two faces on each edge show that the mesh is closed. They also keep the count above right,
  // since an edge with three faces would be stored as three records and counted three times.
  for (const SubdivMeshEdge& e : mesh.edges) EXPECT_EQ(e.numFaces, 2);
}

TEST(SubdivPatchOpenSubdiv, BunnyAwayFromNonManifoldVertices) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj;
  std::string error;
  ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) << error;
  SubdivMesh mesh;
  preparePatchMesh(mesh, {obj.vertices, obj.faces, {}});
  // A face whose one-ring neighbourhood reaches a non-manifold vertex is left out.
  std::vector<unsigned char> near(size_t(mesh.numVertices), 0);
  for (int v = 0; v < mesh.numVertices; v++) near[size_t(v)] = !mesh.vertexFlags.get(v);
  // The marks go into a copy while the loop reads the original. Writing into the array being read
  // would let marks run on from edge to edge, instead of spreading by one edge.
  std::vector<unsigned char> reach = near;
  for (const SubdivMeshEdge& e : mesh.edges)
    if (near[size_t(e.from)] || near[size_t(e.to)]) reach[size_t(e.from)] = reach[size_t(e.to)] = 1;
  std::vector<unsigned char> use(size_t(mesh.numFaces), 1);
  int left = 0;
  for (int f = 0; f < mesh.numFaces; f++) {
    const SubdivMeshFace& face = mesh.faces[size_t(f)];
    // A face is used when none of its corners is non-manifold or joined by an edge to a
    // non-manifold vertex.
    use[size_t(f)] = !(reach[size_t(face.v[0])] || reach[size_t(face.v[1])] || reach[size_t(face.v[2])]);
    left += !use[size_t(f)];
  }
  // Fewer than one face in a hundred may be left out, so the comparison still covers nearly the
  // whole mesh.
  EXPECT_LT(left, mesh.numFaces / 100);
  const double tolerance = 1e-5 * diagonalOf(mesh.vertices);
  for (int L = 0; L <= 2; L++) {
    SCOPED_TRACE("level " + std::to_string(L));
    const Mismatch m = compareLoop<Vector>(mesh, L, 7, use);
    // A triangle gives 3 points at level 0, so this asks for more than 333 sampled faces there.
    EXPECT_GT(m.points, 1000);
    EXPECT_LE(m.position, tolerance);
    EXPECT_LE(m.angle, 1e-4);
  }
}

// The quads of a prepared mesh in patch corner order, with their patches' level-1 control grids.
TEST(SubdivPatchOpenSubdiv, QuadRulesOnceGiveCatmarkFaceAndEdgePoints) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, heightGrid(4, 3, true, false));
  const TriMeshInfoProvider source(mesh);
  // Level 1 is one pass of the rules, the step OpenSubdiv's first refinement level is compared
  // with.
  const std::vector<int> edgeLevels(size_t(mesh.numEdges), 1);
  const std::vector<int> vertexLevels = vertexLevelsOf(mesh, edgeLevels);
  std::vector<std::unique_ptr<FaceRings>> quads;
  std::vector<int> corners;
  for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
    ASSERT_TRUE(f.quad);
    quads.push_back(std::make_unique<FaceRings>(mesh, source, f, edgeLevels));
    // OpenSubdiv gets the quads in this order and with these corners, so its face q is the patch q
    // below.
    corners.insert(corners.end(), quads.back()->cornerVertex, quads.back()->cornerVertex + 4);
  }
  ASSERT_EQ(quads.size(), 12u);
  const OsdLimit catmark(mesh.vertices, corners, 4, 1, false);
  const auto& level0 = catmark.refiner->GetLevel(0);
  const double tolerance = 1e-6 * diagonalOf(mesh.vertices);
  for (size_t q = 0; q < quads.size(); q++) {
    SCOPED_TRACE("quad " + std::to_string(q));
    auto patch = makeQuadPatch<Vector>(source, *quads[q], vertexLevels.data(), nullptr, nullptr);
    patch->subdivide();
    const int* v = quads[q]->cornerVertex;
    const int face = level0.GetFaceChildVertex(int(q));
    // The control points are compared, not the limit points: the middle of the 3 x 3 grid is the
    // new face point.
    EXPECT_LE((patch->controlPoint(2, 2) - catmark.controlPoint(face)).length(), tolerance) << "face point";
    // The patch corners sit at (1, 1), (3, 1), (3, 3) and (1, 3), so the edge points lie halfway
    // between them.
    const GridPos edgePoints[4] = {{2, 1}, {3, 2}, {2, 3}, {1, 2}};  // sides v0-v1, v1-v2, v2-v3, v3-v0
    for (int k = 0; k < 4; k++) {
      const int e = level0.GetEdgeChildVertex(level0.FindEdge(v[k], v[(k + 1) % 4]));
      EXPECT_LE((patch->controlPoint(edgePoints[k].row, edgePoints[k].col) - catmark.controlPoint(e)).length(),
                tolerance)
          << "edge point " << k;
    }
  }
}

TEST(SubdivPatchOpenSubdiv, QuadSurfaceDoesNotDependOnTheHiddenDiagonal) {
  SubdivMesh a, b;
  preparePatchMesh(a, heightGrid(4, 3, true, false));
  // The last argument is the one difference between the meshes: it splits the same quads along the
  // other diagonal.
  preparePatchMesh(b, heightGrid(4, 3, true, true));
  const TriMeshInfoProvider sourceA(a), sourceB(b);
  const int L = 3;
  const std::vector<int> levelsA(size_t(a.numEdges), L), levelsB(size_t(b.numEdges), L);
  const std::vector<int> vertexA = vertexLevelsOf(a, levelsA), vertexB = vertexLevelsOf(b, levelsB);
  auto tessellate = [&](const SubdivMesh& mesh, const MeshInfoProvider& source, const std::vector<int>& levels,
                        const std::vector<int>& vertexLevels, std::vector<std::vector<int>>& keys) {
    std::vector<GridRecorder> grids;
    for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
      const FaceRings rings(mesh, source, f, levels);
      auto patch = makeQuadPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
      patch->subdivide();
      grids.emplace_back();
      patch->forEachGridPoint(grids.back(), false);
      // The two meshes may list a quad's corners from another start. Sorted, the four vertex
      // numbers name the quad in both.
      std::vector<int> key(rings.cornerVertex, rings.cornerVertex + 4);
      std::sort(key.begin(), key.end());
      keys.push_back(key);
    }
    return grids;
  };
  std::vector<std::vector<int>> keysA, keysB;
  const auto gridsA = tessellate(a, sourceA, levelsA, vertexA, keysA);
  const auto gridsB = tessellate(b, sourceB, levelsB, vertexB, keysB);
  ASSERT_EQ(gridsA.size(), 12u);
  ASSERT_EQ(gridsB.size(), 12u);
  double worst = 0;
  for (size_t i = 0; i < gridsA.size(); i++) {
    // A quad without a partner gives the size of the list as its index, which the assert below
    // stops before it is used.
    const size_t j = size_t(std::find(keysB.begin(), keysB.end(), keysA[i]) - keysB.begin());
    ASSERT_LT(j, gridsB.size());
    ASSERT_EQ(gridsA[i].points.size(), gridsB[j].points.size());
    for (const VectorPair& p : gridsA[i].points) {
      // The two patches may start at different corners, so equal indices needn't be the same
      // point. The nearest point of the partner's grid is taken instead.
      double nearest = 1e30;
      for (const VectorPair& q : gridsB[j].points) nearest = std::min(nearest, double((p.a - q.a).length()));
      worst = std::max(worst, nearest);
    }
  }
  EXPECT_LE(worst, 1e-6 * diagonalOf(a.vertices));
}

}  // namespace
