// Inverse mapping, rounded edges, polygons and edge flags of a compiled mesh.
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/TeskContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;

namespace {

// An n x n grid of quads over [0,1]^2 in the xy plane with uv = xy.
void makeGrid(MeshTestData& data, int n) {
  std::vector<Vector> v;
  std::vector<int> f;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) v.push_back(Vector(float(i) / n, float(j) / n, 0));
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      // a is the lower left corner, b its right neighbour, c the one above and d the one diagonal
      // to a. Each quad is cut along a-d, so quad (i, j) becomes faces 2 * (j * n + i) and the
      // next one.
      int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      f.insert(f.end(), {a, b, d, a, d, c});
    }
  // The same vertex and index lists serve as map channel 1, which is what makes uv equal to xy.
  data.vertices(v).faces(f).channels({channel(1, v, f)});
}

// Sends 10000 points with a fixed seed through the inverse mapping and rebuilds the uv from the
// returned face and weights. The points keep 0.001 away from the border, so each lies inside some
// face and a negative answer is an error.
TEST(MapChannel, InverseMappingReproducesTheUv) {
  MeshTestData data;
  makeGrid(data, 20);
  auto mesh = data.compile();
  MapChannel* ch = mesh->getMapChannel(mesh->getMapChannelIndex(1));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(0.001f, 0.999f);
  int worst = 0;
  for (int i = 0; i < 10000; i++) {
    Vector uv(unit(rng), unit(rng), 0);
    Vector w;
    int face = ch->invertMapping(uv, w, 0.01f);
    ASSERT_GE(face, 0);
    const int* t = ch->faces + 3 * face;
    Vector back = ch->vertices[t[0]] * w.x + ch->vertices[t[1]] * w.y + ch->vertices[t[2]] * w.z;
    if (std::fabs(back.x - uv.x) > 1e-5f || std::fabs(back.y - uv.y) > 1e-5f) worst++;
    EXPECT_NEAR(w.x + w.y + w.z, 1.0f, 1e-5f);
  }
  EXPECT_EQ(worst, 0);

  Vector untouched(7, 7, 7);
  // The nearest grid point is (1, 1), about 2.83 away and far beyond 0.5. The answer is -1 and the
  // weights keep their earlier value.
  EXPECT_EQ(ch->invertMapping(Vector(3, 3, 0), untouched, 0.5f), -1);  // beyond the radius
  EXPECT_EQ(untouched, Vector(7, 7, 7));
  Vector w;
  int near = ch->invertMapping(Vector(1.001f, 1.001f, 0), w, 0.01f);  // next to the corner (1, 1)
  ASSERT_GE(near, 0);
  // The point lies outside the grid but within the radius, so the nearest corner wins. Its weight
  // stops at 1 - 2e-6, since the weights are held slightly inside the face.
  EXPECT_FLOAT_EQ(std::max({w.x, w.y, w.z}), 1.0f - 2e-6f);
}

TEST(MapChannel, MirroredFaceWinsWhereUvsOverlap) {
  MeshTestData data;
  data.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}})
      .faces({0, 1, 2, 3, 4, 5})
      .channels({channel(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1})});
  auto mesh = data.compile();
  Vector w;
  // Both faces use the same three uv points, the second in reverse order, and both contain (0.2,
  // 0.2). The expected answer 1 fixes which one is chosen.
  EXPECT_EQ(mesh->getMapChannel(0)->invertMapping(Vector(0.2f, 0.2f, 0), w, 0.1f), 1);
}

TEST(MapChannel, DerivativesPerFaceAndSmoothed) {
  MeshTestData data;
  makeGrid(data, 4);
  auto mesh = data.compile();
  TeskContext ctx;
  ctx.rayresult.faceIndex = 5;
  ctx.rayresult.bary = Vector(0.2f, 0.3f, 0.5f);
  Transform t = mesh->getUVWTransform(ctx, 1, Matrix::identity());
  // uv = xy: the derivative matrix maps x to u and y to v.
  EXPECT_NEAR(t.m[0].x, 1, 1e-5f);
  EXPECT_NEAR(t.m[1].y, 1, 1e-5f);
  EXPECT_NEAR(t.m[0].y, 0, 1e-5f);
  // The flag is set after the first call, so t was taken without it and perFace with it. On a
  // linear mapping the two must agree.
  ctx.rayFlags = rayFlagFaceDerivs;
  Transform perFace = mesh->getUVWTransform(ctx, 1, Matrix::identity());
  EXPECT_NEAR(perFace.m[0].x, 1, 1e-5f);
  Vector uvw = mesh->getUVW(ctx, 1);
  // Face 5 has the corners (0.5, 0), (0.75, 0.25) and (0.5, 0.25), so the weights give u = 0.1 +
  // 0.225 + 0.25 = 0.575, and the offset of the transform must be that same value.
  EXPECT_NEAR(uvw.x, t.offs.x, 1e-6f);
  EXPECT_EQ(mesh->getUVW(ctx, 9), Vector(0, 0, 0));  // no such channel
  EXPECT_EQ(mesh->getUVWTransform(ctx, 9, Matrix::identity()), Transform::identity());
}

// A unit cube from (0,0,0) to (1,1,1): 8 shared vertices, one normal per side.
void makeCube(MeshTestData& data) {
  // Corners are listed so that each face's cross product points outwards. Vertices are shared
  // between sides while normal indices are not, so the hard edges show in the normals alone.
  data.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})
      .faces({1, 2, 6, 1, 6, 5,    // +x
              3, 7, 6, 3, 6, 2,    // +y
              4, 5, 6, 4, 6, 7,    // +z
              0, 4, 7, 0, 7, 3,    // -x
              0, 1, 5, 0, 5, 4,    // -y
              0, 3, 2, 0, 2, 1})   // -z
      .normals({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}})
      .faceNormals({0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2,
                    3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5});
}

// Corners 2 and 6 with weight 0.5 each give (1, 1, 0.5), midway between +x and +y, hence (0.707,
// 0.707, 0).
TEST(RoundedEdges, CubeEdgeTurnsToTheBisector) {
  MeshTestData data;
  makeCube(data);
  auto mesh = data.compile();
  // Face 0 is (1,2,6): the point halfway along its edge 2-6 lies on the +x/+y edge.
  Vector onEdge(0, 0.5f, 0.5f);
  Vector n = mesh->getRoundedNormal(0, onEdge, 0.1f, 0);
  float s = 1 / std::sqrt(2.0f);
  EXPECT_NEAR(n.x, s, 1e-3f);
  EXPECT_NEAR(n.y, s, 1e-3f);
  EXPECT_NEAR(n.z, 0, 1e-3f);
  // Farther than the radius from every hard edge: the face's own normal.
  Vector inside(0.4f, 0.3f, 0.3f);
  Vector p = mesh->getPoint(0, inside);
  // The point is (1, 0.6, 0.3), so its nearest side edge is 0.3 away. This guards the test's own
  // premise before the exact comparison.
  ASSERT_GT(std::min({p.y, 1 - p.y, p.z, 1 - p.z}), 0.1f);
  EXPECT_EQ(mesh->getRoundedNormal(0, inside, 0.1f, 0), Vector(1, 0, 0));
}

TEST(RoundedEdges, FlatMeshKeepsItsNormal) {
  MeshTestData data;
  data.vertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).faces({0, 1, 2, 0, 2, 3}).normals(
      {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  auto mesh = data.compile();
  // The radius of 10 reaches past the whole square, yet neither the inner diagonal nor the open
  // border may bend the normal.
  EXPECT_EQ(mesh->getRoundedNormal(0, Vector(0.3f, 0.3f, 0.4f), 10.0f, 0), Vector(0, 0, 1));
}

// Edge bits of one face: bit k is the edge from corner k.
int bits(bool e0, bool e1, bool e2) { return (e0 ? 1 : 0) | (e1 ? 2 : 0) | (e2 ? 4 : 0); }

TEST(Polygons, FromEdgeVisibility) {
  // An empty faceBits means that no edge flags are set at all, and an empty firstPoly leaves the
  // starting vertex to the mesh. Hidden edges join faces: the split quad hides edge 2-0 of face 0
  // and edge 0-2 of face 1, so the two become one polygon.
  struct Case {
    const char* what;
    std::vector<Vector> vertices;
    std::vector<int> faces;
    std::vector<int> faceBits;
    std::vector<int> firstPoly;
    std::vector<std::vector<int>> polygons;
  } cases[] = {
      {"no edge flags: one polygon per face", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}, {}, {},
       {{0, 1, 2}, {0, 2, 3}}},
      {"split quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3},
       {bits(true, true, false), bits(false, true, true)}, {}, {{0, 1, 2, 3}}},
      {"pentagon fan", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3, 0, 3, 4},
       {bits(true, true, false), bits(false, true, false), bits(false, true, true)}, {}, {{0, 1, 2, 3, 4}}},
      {"pentagon fan rotated", {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3, 0, 3, 4},
       {bits(true, true, false), bits(false, true, false), bits(false, true, true)}, {3}, {{3, 4, 0, 1, 2}}},
  };
  for (const Case& c : cases) {
    MeshTestData data;
    data.vertices(c.vertices).faces(c.faces);
    if (!c.faceBits.empty()) {
      int packed = 0;
      // Three bits per face, lowest face first. The split quad has 3 and 6, packed as 3 + 6 * 8 =
      // 51.
      for (size_t f = 0; f < c.faceBits.size(); f++) packed |= c.faceBits[f] << (3 * f);
      data.edgeVisibility({packed});
    }
    if (!c.firstPoly.empty()) data.firstPolyVertices(c.firstPoly);
    auto mesh = data.compile();
    ASSERT_EQ(mesh->getNumPolygons(), int(c.polygons.size())) << c.what;
    for (size_t p = 0; p < c.polygons.size(); p++) {
      const MeshPolygon& poly = mesh->getPolygons()[p];
      // The order is compared too: naming 3 as first vertex turns the same pentagon into 3, 4, 0,
      // 1, 2.
      EXPECT_EQ(std::vector<int>(poly.vertices, poly.vertices + poly.vertexCount), c.polygons[p]) << c.what;
    }
    EXPECT_EQ(mesh->getFacePolygon(mesh->getNumFaces() - 1), int(c.polygons.size()) - 1);
  }
}

TEST(EdgeVisibility, PackedTenFacesAnInt) {
  MeshTestData data;
  std::vector<int> faces;
  std::vector<Vector> v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int f = 0; f < 14; f++) faces.insert(faces.end(), {0, 1, 2});
  int a = 0x12345678, b = 0x0000F0F0;
  data.vertices(v).faces(faces).edgeVisibility({a, b});
  auto mesh = data.compile();
  // Face 13 is the fourth in the second int, so its bits start at 3 * 3 = 9. The value is shifted
  // but not masked: bits of later faces remain above the low three.
  EXPECT_EQ(mesh->getEdgeVisibility(13), b >> 9);
  // This result is the masked bit itself, so a visible edge 2 would read as 4 and not as 1.
  EXPECT_EQ(mesh->isEdgeVisible(12, 2), (b >> 6) & 4);
  MeshTestData plain;
  plain.vertices(v).faces({0, 1, 2});
  auto plainMesh = plain.compile();
  EXPECT_EQ(plainMesh->getEdgeVisibility(0), 7);
  EXPECT_EQ(plainMesh->isEdgeVisible(0, 2), 1);
}

}  // namespace
