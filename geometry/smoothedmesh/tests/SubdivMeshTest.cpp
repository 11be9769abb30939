// The prepared subdivision mesh from real GeomStaticMesh data: faces kept and
// removed with their warnings, the edge table, visibility, manifold flags, the
// face maps and the local origin; and the edge levels.
#include "geometry/smoothedmesh/SubdivMesh.h"
#include "geometry/smoothedmesh/tests/SmoothedTestMeshes.h"

#include <gtest/gtest.h>

#include <functional>

using namespace TUtils;

namespace {

// A line counts once however often the text occurs in it, so the result is the number of separate
// warnings.
int count(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const auto& l : lines) n += l.find(text) != std::string::npos;
  return n;
}

// Both warnings carry the instance name, here smoothed, the name the far-origin test passes to
// prepare explicitly.
const std::string duplicateWarning = "Some faces of smoothed were removed because they were duplicates of other faces.";
const std::string zeroAreaWarning = "Some faces of smoothed were removed because they had zero area.";

// What holds for every prepared mesh: the face maps invert each other, and
// every face side's record names that face and side.
void expectConsistent(const SubdivMesh& m) {
  // This is an assert because the next loop reads keptToSource at each face number below numFaces.
  // It leaves this helper only; the calling test goes on.
  ASSERT_EQ(int(m.keptToSource.size()), m.numFaces);
  for (int f = 0; f < m.numFaces; f++) EXPECT_EQ(m.sourceToKept[size_t(m.keptToSource[size_t(f)])], f);
  int kept = 0;
  // This is the other direction of the inverse. Removed source faces hold -1 and are passed over;
  // any other entry must lead back to its own source face.
  for (size_t s = 0; s < m.sourceToKept.size(); s++)
    if (m.sourceToKept[s] >= 0) {
      kept++;
      EXPECT_EQ(m.keptToSource[size_t(m.sourceToKept[s])], int(s));
    }
  EXPECT_EQ(kept, m.numFaces);
  for (int f = 0; f < m.numFaces; f++)
    for (int k = 0; k < 3; k++) {
      const SubdivMeshEdge& e = m.edges[size_t(m.faces[size_t(f)].e[k])];
      bool found = false;
      // An edge record may hold the face in either slot, so both used slots are searched. A
      // one-face record has just slot 0 to look at.
      for (int i = 0; i < e.numFaces; i++) found = found || (e.face[i] == f && e.local[i] == k);
      EXPECT_TRUE(found) << "face " << f << " side " << k;
      // A hidden edge is the diagonal that joins two triangles into a quad, so it needs a face on
      // both sides.
      if (!e.visible) {
        EXPECT_EQ(e.numFaces, 2);
      }
    }
}

TEST(SubdivMesh, PreparedFromCompiledMeshes) {
  struct Case {
    const char* label;
    TestMesh mesh;
    std::function<void(const SubdivMesh&, const std::vector<std::string>&)> check;
  } cases[] = {
      {"a reordered duplicate is removed, the warning names the instance once",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 2, 1, 0, 1, 3, 2, 1, 2, 0}},
       [](const SubdivMesh& m, const std::vector<std::string>& w) {
         // Face 1 (2, 1, 0) is face 0 with its winding reversed and face 3 (1, 2, 0) is face 0
         // rotated, so both count as duplicates. The first occurrence stays, which makes source
         // face 2 the kept face 1.
         EXPECT_EQ(m.numFaces, 2);
         EXPECT_EQ(m.keptToSource, (std::vector<int>{0, 2}));
         EXPECT_EQ(m.sourceToKept, (std::vector<int>{0, -1, 1, -1}));
         // Two faces were removed, yet the warning must come once.
         EXPECT_EQ(count(w, duplicateWarning), 1);
         EXPECT_EQ(count(w, zeroAreaWarning), 0);
       }},
      {"a repeated-index face goes with the zero-area warning",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 0, 1, 2, 2, 1}},
       [](const SubdivMesh& m, const std::vector<std::string>& w) {
         EXPECT_EQ(m.numFaces, 1);
         EXPECT_EQ(m.sourceToKept, (std::vector<int>{0, -1, -1}));
         // The removed faces must leave no entries in the edge table: the remaining triangle has
         // three sides.
         EXPECT_EQ(m.numEdges, 3);
         EXPECT_EQ(count(w, zeroAreaWarning), 1);
         EXPECT_EQ(count(w, duplicateWarning), 0);
       }},
      {"the cube of 12 triangles with 6 hidden diagonals", cubeMesh(),
       [](const SubdivMesh& m, const std::vector<std::string>& w) {
         // 12 triangles have 36 sides, shared in pairs: 18 edges, which are the cube's 12 and the
         // 6 diagonals.
         EXPECT_EQ(m.numEdges, 18);
         int hidden = 0;
         for (const SubdivMeshEdge& e : m.edges) {
           hidden += !e.visible;
           EXPECT_EQ(e.numFaces, 2);
         }
         EXPECT_EQ(hidden, 6);
         for (int v = 0; v < 8; v++) EXPECT_TRUE(m.vertexFlags.get(v)) << v;
         EXPECT_TRUE(w.empty());
       }},
      {"three faces on one edge give three one-face records, all visible",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 1, 2, 1, 0, 3, 0, 1, 4}, {1, 1, 1}},
       [](const SubdivMesh& m, const std::vector<std::string>&) {
         int shared = 0;
         for (const SubdivMeshEdge& e : m.edges) {
           // The mask 1 on each face marks its side 0, which is the shared edge 0-1. With one face
           // per record there is no pair to hide it between, so it stays visible.
           EXPECT_TRUE(e.visible);
           EXPECT_EQ(e.numFaces, 1);
           // The faces run along the shared edge in different directions, so the ends are compared
           // as a sorted pair.
           shared += std::min(e.from, e.to) == 0 && std::max(e.from, e.to) == 1;
         }
         EXPECT_EQ(shared, 3);
         // Nothing is paired here: 3 faces with 3 sides give 9 records.
         EXPECT_EQ(m.numEdges, 9);
       }},
      {"a single triangle: 3 visible border edges",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, {7}},
       [](const SubdivMesh& m, const std::vector<std::string>&) {
         ASSERT_EQ(m.numEdges, 3);
         for (const SubdivMeshEdge& e : m.edges) {
           // The mask 7 marks all three sides, but a border side has no second face and must
           // remain visible.
           EXPECT_TRUE(e.visible);
           EXPECT_EQ(e.numFaces, 1);
         }
       }},
      {"a bow-tie vertex loses its flag",
       {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}}, {0, 1, 2, 0, 3, 4}},
       [](const SubdivMesh& m, const std::vector<std::string>&) {
         // The two triangles meet at vertex 0 without a common edge, so its faces form two
         // separate fans. The other four vertices lie on the border with one fan each and keep the
         // flag.
         EXPECT_FALSE(m.vertexFlags.get(0));
         for (int v = 1; v < 5; v++) EXPECT_TRUE(m.vertexFlags.get(v)) << v;
       }},
  };
  // The rig is built anew for each case, so the warnings a check counts come from its own mesh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmoothedTestRig rig;
    ASSERT_TRUE(rig.ok());
    SubdivMesh m;
    rig.prepare(m, c.mesh);
    expectConsistent(m);
    c.check(m, rig.warnings());
    m.release();
  }
}

TEST(SubdivMesh, FarFromTheOriginKeepsLocalPrecision) {
  SmoothedTestRig rig;
  ASSERT_TRUE(rig.ok());
  TestMesh small{{{0, 0, 0}, {0.001f, 0, 0}, {0, 0.001f, 0}}, {0, 1, 2}};
  const TraceTransform far(Matrix::identity(), TracePoint(1e6, -1e6, 1e6));
  SubdivMesh m;
  rig.prepare(m, small, "smoothed", far);
  // The origin is expected at the mean of the vertices: the x values 0, 0.001 and 0 average to
  // 0.001 / 3.
  const double mean = 0.001 / 3;
  // Neighbouring floats near 1e6 are 0.0625 apart, hence the tolerance of 0.07. World positions in
  // float would let the whole triangle, 0.001 wide, fall together, which is why the vertices are
  // checked relative to the origin.
  EXPECT_NEAR(double(m.origin.x), 1e6 + mean, 0.07);
  EXPECT_NEAR(m.vertices[1].x - m.vertices[0].x, 0.001f, 1e-9f);
  EXPECT_NEAR(m.vertices[0].x, -mean, 1e-9);
  EXPECT_NEAR(m.vertices[2].y, 0.001 - mean, 1e-9);
}

TEST(SubdivMesh, EdgeLevels) {
  SmoothedTestRig rig;
  ASSERT_TRUE(rig.ok());
  // Edges 10.7, 0.2 and 1000 long (two triangles that only share a corner).
  TestMesh m{{{0, 0, 0}, {10.7f, 0, 0}, {0, 0.2f, 0}, {1000, 0, 0}, {1000, 0.2f, 0}}, {0, 1, 2, 0, 3, 4}};
  SubdivMesh mesh;
  rig.prepare(mesh, m);
  // The prepared vertices are relative to the mesh's origin, so this translation puts them back in
  // the world.
  const TraceTransform toWorld(Matrix::identity(), TracePoint(mesh.origin));
  // Without a renderer the level is the length over 1.0, rounded down and held to 256: 10.7 gives
  // 10 and 1000 gives 256.
  const std::vector<int> levels = mesh.computeEdgeLevels(toWorld, nullptr, 0, 1.0f, 256);
  // An edge is stored in one direction, so both are tried. The -1 for a missing edge matches none
  // of the expected levels.
  auto levelOf = [&](int a, int b) {
    for (int i = 0; i < mesh.numEdges; i++)
      if ((mesh.edges[size_t(i)].from == a && mesh.edges[size_t(i)].to == b) ||
          (mesh.edges[size_t(i)].from == b && mesh.edges[size_t(i)].to == a))
        return levels[size_t(i)];
    return -1;
  };
  // After the propagation every side of a face is at least its longest visible side.
  EXPECT_EQ(levelOf(0, 1), 10);
  EXPECT_EQ(levelOf(0, 2), 10);  // 0.2 long: level 1, raised to 10
  EXPECT_EQ(levelOf(0, 3), 256);
  EXPECT_EQ(levelOf(3, 4), 256);

  // View dependent, 10 units before the camera, 100 pixels over a radian:
  // the unit sides are 10 pixels, the diagonal 14; all sides end at 14.
  TeskFrameData& frame = rig.renderer.getFrameData();
  // The frame data is a reference into the renderer, so this and the later camera move are seen
  // through the renderer pointer passed below.
  frame.cameraView.position = TracePoint(0, 0, -10);
  frame.fov = 1;
  frame.output.imgWidth = 100;
  TestMesh one{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
  SubdivMesh tri;
  rig.prepare(tri, one);
  const std::vector<int> view = tri.computeEdgeLevels(TraceTransform(Matrix::identity(), TracePoint(tri.origin)),
                                                      &rig.renderer, 1, 1.0f, 256);
  EXPECT_EQ(view, (std::vector<int>{14, 14, 14}));
  // An edge touching the camera is level 1 (and raised by the others): at
  // vertex 0 only the diagonal counts, 1.414 units at 1 unit: 141 pixels.
  frame.cameraView.position = TracePoint(0, 0, 0);
  // The 141 comes from the distance of the diagonal's ends, 1; its midpoint is 0.707 away and
  // would give 200.
  const std::vector<int> touching = tri.computeEdgeLevels(
      TraceTransform(Matrix::identity(), TracePoint(tri.origin)), &rig.renderer, 1, 1.0f, 256);
  EXPECT_EQ(touching, (std::vector<int>{141, 141, 141}));
}

TEST(SubdivMesh, HiddenSideLevelsFollowTheVisibleSides) {
  SmoothedTestRig rig;
  ASSERT_TRUE(rig.ok());
  // Two triangles of a quad across the hidden diagonal 0-2, the quad's sides 2, 3, 9 and 1 long.
  TestMesh quad{{{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 9, 0}}, {0, 1, 2, 0, 2, 3}, {4, 1}};
  SubdivMesh m;
  // The masks 4 and 1 mark side 2 of the first face and side 0 of the second, which are both the
  // diagonal 0-2.
  rig.prepare(m, quad);
  const std::vector<int> levels =
      m.computeEdgeLevels(TraceTransform(Matrix::identity(), TracePoint(m.origin)), nullptr, 0, 1.0f, 256);
  // The diagonal is about 3.6 long itself, so a level of 9 has to come from the visible side 3-0.
  for (int i = 0; i < m.numEdges; i++)
    if (!m.edges[size_t(i)].visible) {
      EXPECT_GE(levels[size_t(i)], 9);
    }
}

}  // namespace
