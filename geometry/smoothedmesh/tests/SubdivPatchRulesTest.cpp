// The rules of the subdivision patches on small meshes: the weights of the
// corner, side and limit rules (measured by moving one control vertex at a
// time), the grids' counts, order and flatness, the blend of coarse sides,
// the visitors' null derivatives, and the bits of shared corners and sides
// across patches tessellated at mixed levels.
#include "geometry/smoothedmesh/tests/PatchTestKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace TUtils;

namespace {

// Positions count from 1. Quad rows hold size points; row r of a triangle holds r, so r(r - 1) / 2
// points come before it. Triangle position (3, 2) gives 3 + 1 = 4, and quad position (2, 3) at
// size 3 gives 3 + 2 = 5.
int gridIndex(const GridPos& p, bool quad, int size) {
  return quad ? (p.row - 1) * size + p.col - 1 : p.row * (p.row - 1) / 2 + p.col - 1;
}

// A mesh whose control vertices the weight probes move one at a time.
struct ProbeMesh {
  SubdivMesh mesh;
  // The prepared positions, put back after a probe so that the next one starts from the same mesh.
  std::vector<Vector> rest;

  explicit ProbeMesh(const PatchMesh& m) {
    preparePatchMesh(mesh, m);
    rest = mesh.vertices;
  }

  // The face (smoothed face k of the mesh) whose patch corner sits at `vertex`.
  SmoothedFaceRef faceAt(int vertex, bool quad, int& corner) const {
    const TriMeshInfoProvider source(mesh);
    // Level 0 is enough here, as the rings are built just to read their corner vertices.
    const std::vector<int> levels(size_t(mesh.numEdges), 0);
    for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
      if (f.quad != quad) continue;
      const FaceRings rings(mesh, source, f, levels);
      // The corner is written only on a match, together with the return of its face.
      for (int i = 0; i < rings.N; i++)
        if (rings.cornerVertex[i] == vertex) return corner = i, f;
    }
    // The failure is recorded and face 0 returned, so that the caller still gets a face it can
    // build.
    ADD_FAILURE() << "no face at vertex " << vertex;
    return {quad, 0};
  }

  // The weight of every control vertex in probe(patch): the x of the probed
  // value with that vertex at x = 1 and every other at the origin.
  std::vector<float> weights(const SmoothedFaceRef& f, int level, const BitArray* mask,
                             const std::function<float(SubdivPatchInterface&, int size)>& probe) {
    std::vector<float> out;
    const std::vector<int> levels(size_t(mesh.numEdges), level);
    const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
    // The rules are linear in the control vertices, so a result is the sum of weight times
    // position. With vertex j at x = 1 and the others at 0, the x of the result is the weight of
    // j.
    for (int j = 0; j < mesh.numVertices; j++) {
      for (int v = 0; v < mesh.numVertices; v++) mesh.vertices[size_t(v)] = Vector(v == j ? 1.0f : 0.0f, 0, 0);
      // Provider, rings and patch are built again after the vertices changed, so that no position
      // of the previous probe remains in them. Edges, faces and visibility stay as prepared.
      const TriMeshInfoProvider source(mesh);
      const FaceRings rings(mesh, source, f, levels);
      std::unique_ptr<SubdivPatchInterface> patch;
      if (f.quad)
        patch = makeQuadPatch<Vector>(source, rings, vertexLevels.data(), nullptr, mask);
      else
        patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, mask);
      patch->subdivide();
      // The probe gets the number of points along a side: 2 at level 0, 3 at level 1.
      out.push_back(probe(*patch, (1 << level) + 1));
    }
    // Without this the next call of a probe on this mesh would start from collapsed vertices.
    mesh.vertices = rest;
    return out;
  }
};

// Corners in patch order: down column 1, then along the last row. A triangle has no column beyond
// its row, so its last corner is (size, size); the quad adds (1, size).
GridPos cornerPos(int corner, int size, bool quad) {
  const GridPos tri[3] = {{1, 1}, {size, 1}, {size, size}};
  const GridPos q[4] = {{1, 1}, {size, 1}, {size, size}, {1, size}};
  return quad ? q[corner] : tri[corner];
}

// The limit (visited) point at a grid position, or with derivatives a tangent.
float visitedX(SubdivPatchInterface& patch, const GridPos& at, bool quad, int size, int what = 0) {
  // Tangents exist after computeDerivatives, so it runs when one is asked for. A position needs no
  // derivatives.
  if (what) patch.computeDerivatives();
  GridRecorder grid;
  patch.forEachGridPoint(grid, false);
  const size_t i = size_t(gridIndex(at, quad, size));
  // 0 reads the position, 1 the first tangent and other values the second.
  return what == 0 ? grid.points[i].a.x : (what == 1 ? grid.tangent1[i].a.x : grid.tangent2[i].a.x);
}

// The cast is unchecked, so N has to be the exact type of the patch: three corners from the
// triangle mesh, four from the quad mesh.
template <class N>
float controlX(SubdivPatchInterface& patch, const GridPos& at) {
  return static_cast<N&>(patch).controlPoint(at.row, at.col).x;
}

// Expected weights: the centre's and each neighbour's by kind.
struct Expected {
  int centre;
  float centreWeight;
  std::vector<std::pair<int, float>> others;  // vertex, weight; every vertex not listed: 0
};

void expectWeights(const std::vector<float>& got, const Expected& e) {
  // All weights start at 0, so a vertex that has influence but isn't listed fails as well.
  std::vector<float> want(got.size(), 0.0f);
  want[size_t(e.centre)] = e.centreWeight;
  // The weight is assigned, not added: a vertex listed twice keeps the last one.
  for (const auto& o : e.others) want[size_t(o.first)] = o.second;
  for (size_t v = 0; v < got.size(); v++) EXPECT_NEAR(got[v], want[v], 2e-6) << "vertex " << v;
}

std::vector<std::pair<int, float>> neighboursWithWeight(const SubdivMesh& mesh, int centre, float realWeight,
                                                        float diagonalWeight = 0) {
  std::vector<std::pair<int, float>> out;
  // These are the neighbours joined to the centre. On a quad mesh a hidden edge from the centre
  // leads to the opposite corner of a quad, so it gets the diagonal weight.
  for (const SubdivMeshEdge& e : mesh.edges) {
    if (e.from != centre && e.to != centre) continue;
    out.push_back({e.from == centre ? e.to : e.from, e.visible ? realWeight : diagonalWeight});
  }
  if (diagonalWeight != 0) {
    // Diagonal corners of the quads around the centre that no edge joins to it.
    for (const SubdivMeshEdge& e : mesh.edges) {
      // What remains are diagonals that pass the centre by. When the centre belongs to one of the
      // two triangles, the corner across from it belongs to the other.
      if (e.visible || e.numFaces != 2 || e.from == centre || e.to == centre) continue;
      for (int k = 0; k < 2; k++) {
        const SubdivMeshFace& f = mesh.faces[size_t(e.face[k])];
        if (f.v[0] == centre || f.v[1] == centre || f.v[2] == centre) {
          // Side k of a face runs from corner k to the next, so corner k + 2 is the one off the
          // side. For side 0 that is corner 2.
          const int other = mesh.faces[size_t(e.face[1 - k])].v[(e.local[1 - k] + 2) % 3];
          out.push_back({other, diagonalWeight});
        }
      }
    }
  }
  return out;
}

// A boundary vertex (0) with n neighbours on a half circle, n - 1 triangles.
PatchMesh halfFan(int n) {
  PatchMesh m;
  m.vertices.push_back(Vector(0, 0, 0));
  for (int k = 0; k < n; k++) {
    // The neighbours lie from 0 to pi in equal steps. With n = 5 they are at 0, 45, 90, 135 and
    // 180 degrees; n must be at least 2.
    const double a = 3.14159265358979 * k / (n - 1);
    m.vertices.push_back(Vector(float(std::cos(a)), float(std::sin(a)), 0.1f * float(k % 2)));
  }
  // Neighbouring spokes share an edge with vertex 0, but the last isn't joined to the first. That
  // leaves vertex 0 on the border, and n = 5 gives 4 triangles.
  for (int k = 1; k < n; k++) m.faces.insert(m.faces.end(), {0, k, k + 1});
  return m;
}

TEST(SubdivPatchRules, WeightsOfTheRules) {
  // Triangle grid 2 x 2: vertex 4 inside (valence 6), vertex 1 on the border (n = 4).
  ProbeMesh tri(heightGrid(2, 2, false, false));
  // Quad grid 2 x 2: vertex 4 a regular quad corner.
  ProbeMesh quad(heightGrid(2, 2, true, false));
  int corner = 0;
  {
    SCOPED_TRACE("valence-6 corner: 5/8 and 1/16 after one pass");
    const SmoothedFaceRef f = tri.faceAt(4, false, corner);
    // At level 1 the control point at the corner is the vertex after one pass, before the limit
    // rule is applied.
    const auto w = tri.weights(f, 1, nullptr, [&](SubdivPatchInterface& p, int s) {
      return controlX<SubdivPatch<Vector, 3>>(p, cornerPos(corner, s, false));
    });
    // The weights add up to 1: 0.625 + 6 * 0.0625.
    expectWeights(w, {4, 0.625f, neighboursWithWeight(tri.mesh, 4, 0.0625f)});
  }
  {
    SCOPED_TRACE("valence-6 corner limit: D(6) = 1/2");
    const SmoothedFaceRef f = tri.faceAt(4, false, corner);
    // At level 0 no pass has moved the vertex, so the visited corner shows the limit rule alone.
    const auto w = tri.weights(f, 0, nullptr,
                               [&](SubdivPatchInterface& p, int s) { return visitedX(p, cornerPos(corner, s, false), false, s); });
    expectWeights(w, {4, 0.5f, neighboursWithWeight(tri.mesh, 4, 1.0f / 12)});
  }
  {
    SCOPED_TRACE("boundary corner: (6, 1, 1) / 8, limit (4, 1, 1) / 6");
    const SmoothedFaceRef f = tri.faceAt(1, false, corner);
    const auto moved = tri.weights(f, 1, nullptr, [&](SubdivPatchInterface& p, int s) {
      return controlX<SubdivPatch<Vector, 3>>(p, cornerPos(corner, s, false));
    });
    // The inner neighbours are left out of the list and must weigh 0: on the border only the
    // border's own vertices count.
    expectWeights(moved, {1, 0.75f, {{0, 0.125f}, {2, 0.125f}}});
    const auto limit = tri.weights(f, 0, nullptr,
                                   [&](SubdivPatchInterface& p, int s) { return visitedX(p, cornerPos(corner, s, false), false, s); });
    expectWeights(limit, {1, 4.0f / 6, {{0, 1.0f / 6}, {2, 1.0f / 6}}});
  }
  {
    SCOPED_TRACE("regular quad corner: 5/8, 1/16, 1/32; limit 1/2, 1/12, 1/24");
    const SmoothedFaceRef f = quad.faceAt(4, true, corner);
    const auto moved = quad.weights(f, 1, nullptr, [&](SubdivPatchInterface& p, int s) {
      return controlX<SubdivPatch<Vector, 4>>(p, cornerPos(corner, s, true));
    });
    // The four side neighbours and four diagonal ones give 4/16 + 4/32 = 3/8, which makes 1 with
    // the centre's 5/8.
    expectWeights(moved, {4, 0.625f, neighboursWithWeight(quad.mesh, 4, 1.0f / 16, 1.0f / 32)});
    const auto limit = quad.weights(f, 0, nullptr,
                                    [&](SubdivPatchInterface& p, int s) { return visitedX(p, cornerPos(corner, s, true), true, s); });
    // Here too the sum is 1: 1/2 + 4/12 + 4/24.
    expectWeights(limit, {4, 0.5f, neighboursWithWeight(quad.mesh, 4, 1.0f / 12, 1.0f / 24)});
  }
  {
    SCOPED_TRACE("unsmoothed corner stays put; a side between two unsmoothed corners is straight");
    SubdivMesh mesh;
    preparePatchMesh(mesh, icosahedron());
    BitArray mask;
    mask.setSize(mesh.numVertices);
    mask.setAll();
    const SubdivMeshFace& face = mesh.faces[0];
    // A cleared bit means that the vertex isn't smoothed. Two corners of the face are cleared and
    // the third keeps its bit.
    mask.clear(face.v[0]);
    mask.clear(face.v[1]);
    const TriMeshInfoProvider source(mesh);
    for (int L = 0; L <= 3; L++) {
      const std::vector<int> levels(size_t(mesh.numEdges), L);
      const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
      const FaceRings rings(mesh, source, {false, 0}, levels);
      auto patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, &mask);
      patch->subdivide();
      const int s = patch->size;
      // These refer to the patch's own grid, so they hold as long as the patch lives.
      const Vector& a = patch->point(1, 1, patch->gridBuffer);
      const Vector& b = patch->point(s, 1, patch->gridBuffer);
      // The comparison is exact: the corner must be the control vertex itself, not a result that
      // comes close to it.
      EXPECT_EQ(a, mesh.vertices[size_t(face.v[0])]) << "level " << L;
      EXPECT_EQ(b, mesh.vertices[size_t(face.v[1])]) << "level " << L;
      // The third corner is still smoothed and has to leave its vertex, which shows that the mask
      // works by corner and not by face.
      EXPECT_NE(patch->point(s, s, patch->gridBuffer), mesh.vertices[size_t(face.v[2])]);
      for (int r = 2; r < s; r++) {
        // The points must also be evenly spaced. At level 2 there are 5 rows, and row 2 lies at t
        // = 1/4. At level 0 there is nothing between the corners.
        const float t = float(r - 1) / float(s - 1);
        EXPECT_LE((patch->point(r, 1, patch->gridBuffer) - (a * (1 - t) + b * t)).length(), 1e-6f);
      }
    }
  }
}

TEST(SubdivPatchRules, BoundaryTangentWeightsWhereverTheRingStarts) {
  // n = 5: the three inner neighbours weigh sin(pi/4), sin(pi/2), sin(3pi/4)
  // by (2 cos - 2), the two boundary ones sin(pi/4), all negated.
  ProbeMesh fan(halfFan(5));
  // The angle is pi / (n - 1), so c is about -0.586.
  const float theta = 3.14159265f / 4, c = 2 * std::cos(theta) - 2;
  // In numbers: -0.707 for the two border neighbours and 0.414, 0.586, 0.414 for the inner ones.
  // They add up to 0, as tangent weights must, or moving the whole mesh would change the tangent.
  const Expected want{0, 0.0f, {{1, -std::sin(theta)}, {5, -std::sin(theta)}, {2, -c * std::sin(theta)},
                                {3, -c * std::sin(2 * theta)}, {4, -c * std::sin(3 * theta)}}};
  std::vector<float> first;
  // All four triangles of the fan contain vertex 0, and each sees it from its own place in the
  // fan. The same weights must come out of all of them.
  for (int f = 0; f < 4; f++) {
    SCOPED_TRACE("face " + std::to_string(f));
    const SmoothedFaceRef face{false, f};
    const TriMeshInfoProvider source(fan.mesh);
    const FaceRings rings(fan.mesh, source, face, std::vector<int>(size_t(fan.mesh.numEdges), 0));
    // Vertex 0 may be any corner of the face. The search has no bound and relies on the face
    // containing it.
    int corner = 0;
    while (rings.cornerVertex[corner] != 0) corner++;
    // The 2 asks for the second tangent, which is the one across the border.
    const auto w = fan.weights(face, 0, nullptr, [&](SubdivPatchInterface& p, int s) {
      return visitedX(p, cornerPos(corner, s, false), false, s, 2);
    });
    // The across tangent points into the fan or out of it with the ring's turn; the weights are these.
    std::vector<float> sign = w;
    // Vertex 1 has a negative expected weight, so its sign tells which way the tangent points.
    if (w[1] > 0)
      for (float& x : sign) x = -x;
    expectWeights(sign, want);
  }
}

TEST(SubdivPatchRules, GenericQuadSidePointHasTheRegularLimitWeights) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, heightGrid(4, 4, true, false));
  const TriMeshInfoProvider source(mesh);
  const std::vector<int> levels(size_t(mesh.numEdges), 1);
  const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
  int checked = 0;
  for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
    const FaceRings rings(mesh, source, f, levels);
    auto patch = makeQuadPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
    patch->subdivide();
    // The sum below reads column 0, the control points across the side, and holds where a quad
    // lies there. Border sides and sides next to a triangle are passed over.
    if (!patch->edges[1].quadBeyond) continue;
    // Side 1 runs down column 1: its middle (2, 1) with its eight level-1 neighbours.
    auto C = [&](int r, int c) { return patch->controlPoint(r, c); };
    // C reads control points while the grid buffer holds limit points, so this applies the regular
    // limit rule by hand to the side's middle.
    const Vector want = C(2, 1) * 0.5f + (C(1, 1) + C(3, 1) + C(2, 0) + C(2, 2)) * (1.0f / 12) +
                        (C(1, 0) + C(3, 0) + C(1, 2) + C(3, 2)) * (1.0f / 24);
    EXPECT_LE((patch->point(2, 1, patch->gridBuffer) - want).length(), 1e-6f);
    checked++;
  }
  // Without this the test would pass if no side had a quad beyond it.
  EXPECT_GT(checked, 0);
}

TEST(SubdivPatchRules, GridCountsOrderAndUvw) {
  SubdivMesh tri, quad;
  preparePatchMesh(tri, icosahedron());
  preparePatchMesh(quad, cube(true));
  // Keeps the number of triangles and the last index, which together show whether the numbering
  // ends where it should.
  struct Counter final : TriangleCallback {
    int triangles = 0, last = -1;
    void visitPair(VectorPair**, int) override {}
    void visit(Vector**, int index) override { triangles++, last = index; }
  };
  for (int L = 0; L <= 2; L++)
    for (bool isQuad : {false, true}) {
      SCOPED_TRACE((isQuad ? "quad level " : "triangle level ") + std::to_string(L));
      const SubdivMesh& mesh = isQuad ? quad : tri;
      const TriMeshInfoProvider source(mesh);
      const std::vector<int> levels(size_t(mesh.numEdges), L);
      const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
      // The first face is enough, as the counts depend on level and shape and not on the position
      // in the mesh.
      const FaceRings rings(mesh, source, smoothedFaces(mesh)[0], levels);
      std::unique_ptr<SubdivPatchInterface> patch;
      if (isQuad)
        patch = makeQuadPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
      else
        patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
      patch->subdivide();
      GridRecorder grid;
      patch->forEachGridPoint(grid, true);
      Counter count;
      patch->forEachTriangle(count);
      EXPECT_EQ(int(grid.points.size()), isQuad ? quadPointCount(L) : triPointCount(L));
      EXPECT_EQ(count.triangles, isQuad ? quadTriangleCount(L) : triTriangleCount(L));
      // Triangle indices start at 0, so the last must be one less than the count.
      EXPECT_EQ(count.last, count.triangles - 1);
      // The derivatives haven't been computed yet, so the visitor must get null ones, and at no
      // point real ones.
      EXPECT_TRUE(grid.sawNullDerivatives);
      EXPECT_FALSE(grid.sawDerivatives);
      // The visited order and uvw are those of the face's grid numbering.
      const std::vector<GridPos> at = gridPositions((1 << L) + 1, isQuad);
      // Two numberings meet here: a triangle's corners by the formulas for a level, and the points
      // in visiting order. The uvw are compared exactly, so a shifted or swapped index shows at
      // once.
      for (int t = 0; t < count.triangles; t++) {
        Vector uvw[3];
        int corners[3];
        if (isQuad)
          quadTriangleUVW(L, t, uvw), quadTriangleVertices(L, t, corners);
        else
          triTriangleUVW(L, t, uvw), triTriangleVertices(L, t, corners);
        for (int k = 0; k < 3; k++) EXPECT_EQ(grid.uvw[size_t(corners[k])], uvw[k]) << "triangle " << t;
      }
      if (!isQuad && L == 1) {
        const GridPos order[6] = {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
        // Row and column are packed into one number, (3, 2) as 32, so that one comparison covers
        // both.
        for (int i = 0; i < 6; i++) EXPECT_EQ(at[size_t(i)].row * 10 + at[size_t(i)].col, order[i].row * 10 + order[i].col);
      }
      // The same patch is visited again after the derivatives were computed, and now none may be
      // null.
      patch->computeDerivatives();
      GridRecorder withDerivatives;
      patch->forEachGridPoint(withDerivatives, false);
      EXPECT_TRUE(withDerivatives.sawDerivatives);
      EXPECT_FALSE(withDerivatives.sawNullDerivatives);
    }
}

// Every other quad of a mesh split back into two visible triangles.
PatchMesh mixed(PatchMesh m) {
  // The list has one mask per triangle, and the two triangles of a quad follow each other. A step
  // of 4 is therefore every second quad, and both of its masks are cleared to make the diagonal
  // visible from either side.
  for (size_t f = 0; f < m.hidden.size(); f += 4) m.hidden[f] = m.hidden[f + 1] = 0;
  return m;
}

TEST(SubdivPatchRules, FlatGridStaysInItsPlane) {
  for (int kind = 0; kind < 3; kind++) {
    SCOPED_TRACE(kind == 0 ? "triangles" : (kind == 1 ? "quads" : "quads and triangles"));
    PatchMesh flat = heightGrid(3, 3, kind > 0, false);
    if (kind == 2) flat = mixed(flat);
    // The heights go before the mesh is prepared, so the prepared vertices are flat too.
    for (Vector& v : flat.vertices) v.z = 0;
    SubdivMesh mesh;
    preparePatchMesh(mesh, flat);
    const TriMeshInfoProvider source(mesh);
    const std::vector<int> levels(size_t(mesh.numEdges), 3);
    const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
    for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
      const FaceRings rings(mesh, source, f, levels);
      std::unique_ptr<SubdivPatchInterface> patch;
      if (f.quad)
        patch = makeQuadPatch<VectorPair>(source, rings, vertexLevels.data(), mesh.vertices.data(), nullptr);
      else
        patch = makeTriPatch<VectorPair>(source, rings, vertexLevels.data(), mesh.vertices.data(), nullptr);
      patch->subdivide();
      patch->computeDerivatives();
      GridRecorder grid;
      patch->forEachGridPoint(grid, false);
      for (size_t i = 0; i < grid.points.size(); i++) {
        // The comparison is exact because a weighted sum of zeros is 0, whatever the weights.
        EXPECT_EQ(grid.points[i].a.z, 0.0f);
        EXPECT_EQ(grid.points[i].b.z, 0.0f);
        const Vector& n = grid.normals[i].a;
        // The bound scales with the normal's length, as normals aren't of unit length here.
        EXPECT_LE(std::hypot(n.x, n.y), 1e-6f * n.length());
        // A zero normal would pass the check above, so it is ruled out here.
        EXPECT_GT(n.length(), 0.0f);
      }
    }
  }
}

// Corner and side points of every face of a mesh at mixed edge levels.
struct SharedBits {
  std::map<int, std::vector<Vector>> corners;                 // mesh vertex: its point in every patch
  std::map<int, std::vector<std::vector<Vector>>> sides;      // mesh edge: its points from the lower vertex on

  template <class P>
  void add(P& patch, const FaceRings& rings, bool blend) {
    // Points must exist before their derivatives are computed, and the blend comes last because it
    // changes the finished grid.
    patch.subdivide();
    patch.computeDerivatives();
    if (blend) patch.blendCoarseEdges();
    const int N = rings.N, b = patch.gridBuffer;
    for (int i = 0; i < N; i++) {
      const auto& edge = patch.edges[i];
      const auto& v = patch.vertices[i];
      corners[rings.cornerVertex[i]].push_back(patch.point(v.gridRow, v.gridCol, b));
      std::vector<Vector> side;
      // The side is walked from its start in steps of its direction, at the full resolution of the
      // patch even when the edge has a lower level.
      for (int p = 0; p < patch.size; p++)
        side.push_back(patch.point(edge.edgeLine.row + p * edge.direction.row, edge.edgeLine.col + p * edge.direction.col, b));
      // The side ends at corner i and starts at the one before it. Two neighbours walk a shared
      // edge in opposite directions, so it is turned to start at the lower mesh vertex.
      if (rings.cornerVertex[(i + N - 1) % N] > rings.cornerVertex[i]) std::reverse(side.begin(), side.end());
      sides[rings.sideEdge[i]].push_back(side);
    }
  }
};

struct LabelledMesh {
  const char* name;
  PatchMesh mesh;
};

// The bytes are compared, which is stricter than ==: 0 and -0 differ. Neighbouring patches have to
// produce identical points, or small gaps could open along a shared side.
bool sameBits(const Vector& a, const Vector& b) { return std::memcmp(&a, &b, sizeof(Vector)) == 0; }

TEST(SubdivPatchRules, SharedCornersAndSidesHaveTheSameBitsAtMixedLevels) {
  const LabelledMesh cases[] = {{"icosahedron", icosahedron()},
                                {"quad cube", cube(true)},
                                {"cube of quads and triangles", mixed(cube(true))},
                                {"open grid of quads and triangles", mixed(heightGrid(3, 3, true, false))}};
  for (const LabelledMesh& c : cases) {
    SCOPED_TRACE(c.name);
    SubdivMesh mesh;
    preparePatchMesh(mesh, c.mesh);
    const TriMeshInfoProvider source(mesh);
    for (int seed = 1; seed <= 3; seed++) {
      // The generator starts from the seed, so a run always gets the same levels. The unsigned
      // arithmetic wraps around by definition.
      unsigned state = 2654435761u * unsigned(seed);
      std::vector<int> levels(size_t(mesh.numEdges));
      // The top byte modulo 5 gives levels 0 to 4, so neighbouring edges often differ.
      for (int& l : levels) l = int(((state = state * 1664525u + 1013904223u) >> 24) % 5);
      const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
      // The points at the edge's own level must agree without the blend too.
      for (bool blend : {false, true}) {
        SharedBits bits;
        for (const SmoothedFaceRef& f : smoothedFaces(mesh)) {
          const FaceRings rings(mesh, source, f, levels);
          if (f.quad) {
            auto patch = makeQuadPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
            bits.add(*patch, rings, blend);
          } else {
            auto patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
            bits.add(*patch, rings, blend);
          }
        }
        int differing = 0, compared = 0;
        // The first patch's point is the reference for a vertex. It is also compared with itself,
        // which adds to the count but never to the differences.
        for (const auto& [vertex, points] : bits.corners)
          for (const Vector& p : points) differing += !sameBits(p, points[0]), compared++;
        for (const auto& [edge, sides] : bits.sides) {
          // One side was collected per face of the edge, so a lost or doubled side shows here.
          EXPECT_EQ(int(sides.size()), mesh.edges[size_t(edge)].numFaces) << "edge " << edge;
          const int level = levels[size_t(edge)];
          for (const auto& side : sides) {
            // The side's own-level points, and with the blend every point.
            const int a = int(side.size() - 1) >> level, b = int(sides[0].size() - 1) >> level;
            for (int q = 0; q <= (1 << level); q++)
              differing += !sameBits(side[size_t(q * a)], sides[0][size_t(q * b)]), compared++;
            // Grids of equal size have a partner for every side point. With different sizes only
            // the points at the edge's level correspond.
            if (blend && side.size() == sides[0].size())
              for (size_t p = 0; p < side.size(); p++) differing += !sameBits(side[p], sides[0][p]), compared++;
          }
        }
        EXPECT_GT(compared, 100);
        EXPECT_EQ(differing, 0) << "seed " << seed << (blend ? " blended" : "");
      }
    }
  }
}

TEST(SubdivPatchRules, BlendPutsCoarseSidesOnStraightSegments) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, icosahedron());
  const TriMeshInfoProvider source(mesh);
  // The patch is at level 3 and so has 9 points a side; the side changed below has level 1 and so
  // two segments of 4 steps.
  std::vector<int> levels(size_t(mesh.numEdges), 3);
  const SubdivMeshFace& face = mesh.faces[0];
  levels[size_t(face.e[0])] = 1;  // the side ending at corner 0: patch side 1
  const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
  const FaceRings rings(mesh, source, {false, 0}, levels);
  auto patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
  patch->subdivide();
  // The rest of the test reads column 1 as the coarse side, so this has to hold first.
  ASSERT_EQ(patch->edges[1].level, 1);
  const int s = patch->size, b = patch->gridBuffer;
  // The limit already puts them there; the blend keeps them there after visitors moved the grid.
  for (bool blended : {false, true}) {
    if (blended) {
      // The shifts 0, 0.01 and 0.02 take turns, so the points leave their segments, and the
      // segment ends at p = 4 and p = 8 move as well. The blend has to follow the moved ends.
      for (int p = 0; p < s; p++) patch->point(1 + p, 1, b) += Vector(0.01f * float(p % 3), 0, 0);
      patch->blendCoarseEdges();
    }
    for (int p = 0; p < s; p++) {
      // h is the start of the segment: p = 6 gives h = 4 and t = 1/2. The last point, p = 8, is an
      // end itself and is skipped, so h + 4 stays within the side.
      const int h = p / 4 * 4;
      if (p == h) continue;
      const float t = float(p - h) / 4;
      const Vector want = patch->point(1 + h, 1, b) * (1 - t) + patch->point(1 + h + 4, 1, b) * t;
      EXPECT_LE((patch->point(1 + p, 1, b) - want).length(), 1e-6f) << "side point " << p << (blended ? " blended" : "");
    }
  }
  // A side at the patch's level is left alone.
  const Vector before = patch->point(s, 2, b);
  // Position (s, 2) lies on the last row, between corners 1 and 2, and that side has the patch's
  // level. The shift must survive the blend exactly.
  patch->point(s, 2, b) += Vector(0.5f, 0, 0);
  patch->blendCoarseEdges();
  EXPECT_EQ(patch->point(s, 2, b), before + Vector(0.5f, 0, 0));
}

TEST(SubdivPatchRules, RingWithoutItsCentreGivesNoPoints) {
  SubdivMesh mesh;
  preparePatchMesh(mesh, icosahedron());
  const TriMeshInfoProvider source(mesh);
  const std::vector<int> levels(size_t(mesh.numEdges), 2);
  const std::vector<int> vertexLevels = vertexLevelsOf(mesh, levels);
  FaceRings rings(mesh, source, {false, 0}, levels);
  // This ring belongs to corner 1 and now lacks even its centre vertex. The other two corners keep
  // theirs.
  rings.rings[1].setCount(0);
  // All the calls a patch normally goes through are made, so none of them may depend on the
  // missing ring. A lambda lets both branches below run the same steps.
  auto build = [&] {
    auto patch = makeTriPatch<Vector>(source, rings, vertexLevels.data(), nullptr, nullptr);
    patch->subdivide();
    patch->computeDerivatives();
    GridRecorder grid;
    patch->forEachGridPoint(grid, true);
    patch->blendCoarseEdges();
    return grid.points.size();
  };
#ifdef TESK_SUBDIVPATCH_ASSERTS
  // With the asserts on, building must end the process with a message about the corner ring. The
  // death test runs it in a child process, so the other tests go on.
  EXPECT_DEATH(build(), "corner ring");
#else
  // With the asserts off, the steps run through and the visitor gets no point at all, not even for
  // the two intact corners.
  EXPECT_EQ(build(), 0u);
#endif
}

}  // namespace
