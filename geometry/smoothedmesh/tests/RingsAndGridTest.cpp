// Corner rings of smoothed faces on prepared meshes (interior, all-quad,
// boundary, uv seam, uv-degenerate), and the grid numbering of both face
// shapes for levels 0 to 8.
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/RingCollector.h"
#include "geometry/smoothedmesh/tests/SmoothedTestMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace TUtils;

namespace {

// A fan of n triangles around vertex 0 (at the origin), closed.
TestMesh fan(int n) {
  TestMesh m;
  m.vertices.push_back(Vector(0, 0, 0));
  for (int i = 0; i < n; i++) {
    const double a = 2 * 3.14159265358979 * i / n;
    m.vertices.push_back(Vector(float(std::cos(a)), float(std::sin(a)), 0));
  }
  // The modulo joins the last triangle back to vertex 1: for n = 5 the faces run (0, 1, 2) to (0,
  // 5, 1), so vertex 0 is interior and every other vertex is on the rim.
  for (int i = 0; i < n; i++) m.faces.insert(m.faces.end(), {0, 1 + i, 1 + (i + 1) % n});
  return m;
}

// A 3 x 3 grid of quads (each two triangles across a hidden diagonal).
TestMesh quadGrid() {
  TestMesh m;
  // Vertices are numbered row by row, four to a row, so a check can recover the column as index %
  // 4 and the row as index / 4.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++) m.vertices.push_back(Vector(float(x), float(y), 0));
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 3; x++) {
      // For the centre cell, x = y = 1, this gives a = 5, b = 6, c = 10, d = 9.
      const int a = 4 * y + x, b = a + 1, c = a + 5, d = a + 4;
      m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
      // The diagonal a-c is side 2 of (a, b, c), mask 4, and side 0 of (a, c, d), mask 1; both
      // triangles mark it as hidden.
      m.hiddenSides.insert(m.hiddenSides.end(), {4, 1});
    }
  return m;
}

// The edge may be stored in either direction, so both are compared. Visible edges are skipped,
// which makes the answer -1 even when a and b are joined by one.
int hiddenEdgeOf(const SubdivMesh& m, int a, int b) {
  for (int e = 0; e < m.numEdges; e++) {
    const SubdivMeshEdge& r = m.edges[size_t(e)];
    if (!r.visible && ((r.from == a && r.to == b) || (r.from == b && r.to == a))) return e;
  }
  return -1;
}

struct Collected {
  bool ok;
  CornerRing rings[4];
  // A closed ring reports gap -1, so -2 keeps a corner that was not filled in from passing for a
  // closed one.
  int gaps[4] = {-2, -2, -2, -2};
};

// Each case pairs a mesh with its own check. An ASSERT inside a check returns from that lambda
// only, so the remaining cases still run.
TEST(RingCollector, CornerRings) {
  struct Case {
    const char* label;
    TestMesh mesh;
    std::function<void(const SubdivMesh&, MeshInfo*)> check;
  } cases[] = {
      {"an interior corner of valence 5: n + 1 entries, no gap", fan(5),
       [](const SubdivMesh& m, MeshInfo*) {
         // Face 0 is (0, 1, 2): its corner 2 has the centre v[0] = vertex 0.
         Collected c;
         // The provider is a temporary that lives until the end of this full expression, which
         // includes the call of collect; the collector must not be kept beyond it.
         c.ok = RingCollector(m, TriMeshInfoProvider(m), nullptr, 0, 3).collect(c.rings, c.gaps);
         ASSERT_TRUE(c.ok);
         const CornerRing& r = c.rings[2];
         // Five neighbours around vertex 0 and the centre itself, which is always the last entry
         // here: 5 + 1 = 6.
         ASSERT_EQ(r.count(), 6);
         EXPECT_EQ(c.gaps[2], -1);
         for (int i = 0; i < 5; i++) {
           EXPECT_EQ(r[i].realEdge, 1) << i;
           EXPECT_NE(r[i].meshVertex, 0);
         }
         EXPECT_EQ(r[5].meshVertex, 0);
         EXPECT_EQ(r[5].realEdge, 0);
         // Corners 0 and 1 are on the fan's rim: open rings.
         EXPECT_GE(c.gaps[0], 0);
         EXPECT_GE(c.gaps[1], 0);
       }},
      {"a regular all-quad corner: 9 alternating entries", quadGrid(),
       [](const SubdivMesh& m, MeshInfo*) {
         // The centre quad (5, 6, 10, 9), its diagonal 5-10.
         const int e = hiddenEdgeOf(m, 5, 10);
         // The result is used as a face reference below, so -1 has to stop the check here.
         ASSERT_GE(e, 0);
         Collected c;
         // For a quad (4 corners) the collector is given the index of the hidden edge, where a
         // triangle gives its face index.
         ASSERT_TRUE(RingCollector(m, TriMeshInfoProvider(m), nullptr, e, 4).collect(c.rings, c.gaps));
         for (int k = 0; k < 4; k++) {
           SCOPED_TRACE(k);
           const CornerRing& r = c.rings[k];
           // All four corners of the centre quad are interior with four quads around them: 4 edge
           // neighbours, 4 diagonal corners and the centre make 9.
           ASSERT_EQ(r.count(), 9);
           EXPECT_EQ(c.gaps[k], -1);
           const int centre = r[8].meshVertex;
           // Example: centre 5 is column 1, row 1; neighbour 6 is one step away, while vertex 10
           // is one step off in both directions and sums to 2.
           const int cx = centre % 4, cy = centre / 4;
           for (int i = 0; i < 8; i++) {
             const int v = r[i].meshVertex, dx = std::abs(v % 4 - cx), dy = std::abs(v / 4 - cy);
             // Edge neighbours (one step) and diagonal corners alternate.
             EXPECT_EQ(dx + dy, i % 2 == 0 ? 1 : 2) << "entry " << i;
             // Only a neighbour across a quad's side is joined to the centre by a real edge; the
             // opposite corner of a quad is not.
             EXPECT_EQ(r[i].realEdge, i % 2 == 0 ? 1 : 0);
           }
         }
       }},
      {"a boundary corner whose first side is a border: gap 1",
       {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 1, 2, 1, 3, 2}},
       [](const SubdivMesh& m, MeshInfo*) {
         Collected c;
         ASSERT_TRUE(RingCollector(m, TriMeshInfoProvider(m), nullptr, 0, 3).collect(c.rings, c.gaps));
         // Corner 0 of face (0, 1, 2) crosses side 0 (0-1), a border, around vertex 1.
         EXPECT_EQ(c.gaps[0], 1);
         const CornerRing& r = c.rings[0];
         // An open ring starts at the far end of the border side, vertex 0, and still ends with
         // its centre, vertex 1.
         EXPECT_EQ(r[0].meshVertex, 0);
         EXPECT_EQ(r[r.count() - 1].meshVertex, 1);
         EXPECT_EQ(r.count(), 4);  // 0, then 2 and 3 reversed... and the centre
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmoothedTestRig rig;
    ASSERT_TRUE(rig.ok());
    SubdivMesh m;
    rig.prepare(m, c.mesh);
    c.check(m, nullptr);
  }
}

TEST(RingCollector, ChannelRingsOpenAtSeamsAndFailOnDegenerateFaces) {
  SmoothedTestRig rig;
  ASSERT_TRUE(rig.ok());
  // A closed fan of 4 around vertex 0 whose uvw are cut along the side 0-1:
  // the channel ring opens there, the geometry ring stays closed.
  TestMesh m = fan(4);
  m.uvw = {{0.5f, 0.5f, 0}, {1, 0.5f, 0}, {0.5f, 1, 0}, {0, 0.5f, 0}, {0.5f, 0, 0}, {1, 0.4f, 0}};
  // Vertex 1 has two uvw vertices: face 0 uses number 1 and the last face number 5, slightly
  // apart, which is what cuts the channel along 0-1.
  m.uvwFaces = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5};
  MeshInfo* info = rig.compile(m);
  ASSERT_NE(info, nullptr);
  SubdivMesh mesh;
  buildSubdivMesh(mesh, info, info, TraceTransform(Matrix::identity(), TracePoint()),
                  TraceTransform(Matrix::identity(), TracePoint()), 0, &rig.log, "smoothed");
  ASSERT_EQ(mesh.numChannels, 1);
  Collected geometry, channel;
  // The same face is collected twice, first from the geometry without seams, then from the
  // channel's own provider with its seams, so the results differ only through the uvw.
  ASSERT_TRUE(RingCollector(mesh, TriMeshInfoProvider(mesh), nullptr, 0, 3).collect(geometry.rings, geometry.gaps));
  ASSERT_TRUE(RingCollector(mesh, *mesh.channelProviders[0], &mesh.channelSeams[0], 0, 3)
                  .collect(channel.rings, channel.gaps));
  EXPECT_EQ(geometry.gaps[2], -1);
  // Four neighbours and the centre.
  EXPECT_EQ(geometry.rings[2].count(), 5);
  EXPECT_GE(channel.gaps[2], 0);
  EXPECT_FALSE(mesh.channelSeams[0].get(0));  // the centre's uvw vertex is on the seam

  // A face whose three uvw corners are one uvw vertex.
  TestMesh flat{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}};
  flat.uvw = {{0, 0, 0}};
  // The triangle itself has a proper area; only its uvw collapse, so the failure comes from the
  // channel alone.
  flat.uvwFaces = {0, 0, 0};
  MeshInfo* flatInfo = rig.compile(flat);
  ASSERT_NE(flatInfo, nullptr);
  SubdivMesh flatMesh;
  buildSubdivMesh(flatMesh, flatInfo, flatInfo, TraceTransform(Matrix::identity(), TracePoint()),
                  TraceTransform(Matrix::identity(), TracePoint()), 0, &rig.log, "smoothed");
  ASSERT_EQ(flatMesh.numChannels, 1);
  Collected c;
  EXPECT_FALSE(RingCollector(flatMesh, *flatMesh.channelProviders[0], &flatMesh.channelSeams[0], 0, 3)
                   .collect(c.rings, c.gaps));
  // A failed collection leaves the ring empty, which callers can test through its count.
  EXPECT_EQ(c.rings[0].count(), 0);
}

TEST(GridNumbering, CountsCentroidsAndPointsJustOutside) {
  // The exponent is the smallest e with 2^e at least the argument: 3 needs 4 = 2^2 and 5 needs 8 =
  // 2^3, while 0 and 1 both give 0.
  EXPECT_EQ(subdivExponent(1), 0);
  EXPECT_EQ(subdivExponent(0), 0);
  EXPECT_EQ(subdivExponent(2), 1);
  EXPECT_EQ(subdivExponent(3), 2);
  EXPECT_EQ(subdivExponent(4), 2);
  EXPECT_EQ(subdivExponent(5), 3);
  for (int L = 0; L <= 8; L++) {
    SCOPED_TRACE(L);
    // Grid points along one side. At L = 2 that is 5, giving 25 quad and 15 triangle points, with
    // 32 and 16 triangles.
    const int s = (1 << L) + 1;
    EXPECT_EQ(quadPointCount(L), s * s);
    EXPECT_EQ(triPointCount(L), s * (s + 1) / 2);
    EXPECT_EQ(quadTriangleCount(L), 2 << (2 * L));
    EXPECT_EQ(triTriangleCount(L), 1 << (2 * L));
    // Both shapes offer functions of the same signatures, so one loop can check either numbering.
    struct Shape {
      const char* name;
      int triangles, points;
      void (*vertices)(int, int, int*);
      void (*uvw)(int, int, Vector*);
      void (*locate)(int, const Vector&, int&, float*);
    } shapes[] = {
        {"triangle", triTriangleCount(L), triPointCount(L), triTriangleVertices, triTriangleUVW, triLocate},
        {"quad", quadTriangleCount(L), quadPointCount(L), quadTriangleVertices, quadTriangleUVW, quadLocate},
    };
    for (const Shape& sh : shapes) {
      SCOPED_TRACE(sh.name);
      std::vector<int> used(size_t(sh.points), 0);
      int wrong = 0;
      for (int t = 0; t < sh.triangles; t++) {
        int v[3];
        Vector uvw[3];
        sh.vertices(L, t, v);
        sh.uvw(L, t, uvw);
        for (int i = 0; i < 3; i++) {
          // These assertions also guard the index into used on the next lines.
          ASSERT_GE(v[i], 0);
          ASSERT_LT(v[i], sh.points);
          used[size_t(v[i])] = 1;
        }
        const Vector centroid = (uvw[0] + uvw[1] + uvw[2]) * (1.0f / 3);
        int found;
        float w[3];
        sh.locate(L, centroid, found, w);
        // Corner numbering and location must be inverse to each other: the centroid of triangle t
        // has to be found in t with equal weights. Mismatches are counted rather than reported one
        // by one, as the quad has 131072 triangles at L = 8.
        wrong += found != t || std::fabs(w[0] - 1.0f / 3) > 1e-4f || std::fabs(w[1] - 1.0f / 3) > 1e-4f;
      }
      EXPECT_EQ(wrong, 0);
      // A grid point that belongs to no triangle would mean a hole in the numbering.
      int unused = 0;
      for (int u : used) unused += !u;
      EXPECT_EQ(unused, 0);
    }
    // Just outside the face, on every side: a triangle of the grid.
    const float e = 1e-7f;
    const Vector triOutside[] = {{1 + e, -e, 0}, {-e, 1 + e, 0}, {-e, 0, 1 + e}, {1 + e, 0, -e}};
    for (const Vector& p : triOutside) {
      int t;
      float w[3];
      triLocate(L, p, t, w);
      // Points beyond the border must be brought back to an existing triangle; at L = 0 the only
      // valid answer for the triangle is 0.
      EXPECT_GE(t, 0);
      EXPECT_LT(t, triTriangleCount(L));
    }
    const Vector quadOutside[] = {{0, -e, -e}, {0, 1 + e, 1 + e}, {0, -e, 1 + e}, {0, 1 + e, -e}};
    for (const Vector& p : quadOutside) {
      int t;
      float w[3];
      quadLocate(L, p, t, w);
      EXPECT_GE(t, 0);
      EXPECT_LT(t, quadTriangleCount(L));
    }
  }
}

}  // namespace
