// The hit-to-face mapping against coordinates worked out here by plain
// geometry: the affine frame of a parallelogram, a sub-quad's corners, a
// triangle's own corners. Hits are made as a ray server makes them (render
// triangle, its barycentrics, base and edges in world space) on meshes whose
// object space is moved by a shade instance.
#include "framework/ObjectShadeInstance.h"
#include "framework/OriginalPointInterface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "textures/ptex/OrigMesh.h"
#include "textures/ptex/PtexFaceMapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// World = object + offset; the original point is the object-space point.
class OffsetShadeInstance : public TeskShadeInstance, public ObjectShadeInstance, public OriginalPointInterface {
public:
  explicit OffsetShadeInstance(const Vector& offset, bool original = true) : offset(offset), original(original) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_OBJECT_SHADE_INSTANCE) return static_cast<ObjectShadeInstance*>(this);
    if (id == EXT_ORIGINAL_POINT_INTERFACE && original) return static_cast<OriginalPointInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return nullptr; }
  Vector getLocalHitPoint(const TeskContext&) override { return Vector(); }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return v; }
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return p - offset; }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return v; }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return p + offset; }
  Vector getVelocity(const TeskContext&) override { return Vector(); }
  TracePoint getHitPoint(const TeskContext& c) override { return c.rayresult.hitPoint; }
  Vector getOriginalPoint(const Vector& p, const TeskContext&) override { return p - offset; }
  Vector offset;
  bool original;
};

template <class T>
SharedArray<T> shared(const std::vector<T>& values) {
  SharedArray<T> a;
  a.allocate(int(values.size()));
  for (size_t i = 0; i < values.size(); i++) a[int(i)] = values[i];
  return a;
}

struct MeshSpec {
  std::vector<Vector> vertices;
  std::vector<int> origFaces, degrees, faces;
};

std::unique_ptr<OrigMesh> makeMesh(const MeshSpec& m, bool quadFile, bool reverse) {
  OrigMeshLists lists{shared(m.vertices), shared(m.origFaces), shared(m.degrees), shared(m.faces)};
  EXPECT_EQ(checkOrigMeshLists(lists), "");
  std::unique_ptr<OrigMesh> mesh;
  if (quadFile) mesh = std::make_unique<OrigPolyMesh>();
  else mesh = std::make_unique<OrigTriMesh>();
  mesh->setLists(lists);
  EXPECT_TRUE(mesh->readDegrees(lists.origFacesDegree));
  mesh->prepare(reverse);
  return mesh;
}

// Barycentrics of p in the triangle (a, b, c) of the z = 0 plane, by Cramer's rule.
bool barycentric(const Vector& a, const Vector& b, const Vector& c, const Vector& p, float& w1, float& w2) {
  const double det = double(b.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (b.y - a.y);
  w1 = float((double(p.x - a.x) * (c.y - a.y) - double(c.x - a.x) * (p.y - a.y)) / det);
  w2 = float((double(b.x - a.x) * (p.y - a.y) - double(p.x - a.x) * (b.y - a.y)) / det);
  const float eps = 1e-6f;
  return w1 >= -eps && w2 >= -eps && w1 + w2 <= 1 + eps;
}

// A context hitting object-space point p (z = 0) of the mesh, on the first
// render triangle that holds it, seen through `instance` (may be null).
bool hitAt(const MeshSpec& m, const Vector& p, TeskContext& rc, OffsetShadeInstance* instance, int* triangle = nullptr) {
  const Vector offset = instance ? instance->offset : Vector(0, 0, 0);
  for (int t = 0; t < int(m.faces.size() / 3); t++) {
    const Vector a = m.vertices[size_t(m.faces[3 * t])], b = m.vertices[size_t(m.faces[3 * t + 1])],
                 c = m.vertices[size_t(m.faces[3 * t + 2])];
    float w1, w2;
    if (!barycentric(a, b, c, p, w1, w2)) continue;
    rc.rayresult.faceIndex = t;
    rc.rayresult.bary = Vector(1 - w1 - w2, w1, w2);
    rc.rayresult.p0 = a + offset;
    rc.rayresult.e1 = b - a;
    rc.rayresult.e2 = c - a;
    rc.rayresult.hitPoint = TracePoint(p + offset);
    rc.currentPoint = rc.rayresult.hitPoint;
    rc.rayresult.shadeInstance = instance;
    rc.rayDir = Vector(0, 0, -1);
    if (triangle) *triangle = t;
    return true;
  }
  return false;
}

// A planar parallelogram quad: corners 0..3 at o, o + A, o + A + B, o + B.
const Vector o(1, 1, 0), A(2, 0.5f, 0), B(0.5f, 1.5f, 0);
MeshSpec parallelogram(bool otherDiagonal) {
  MeshSpec m;
  m.vertices = {o, o + A, o + A + B, o + B};
  m.origFaces = {0, 1, 2, 3};
  m.degrees = {4};
  m.faces = otherDiagonal ? std::vector<int>{0, 1, 3, 1, 2, 3} : std::vector<int>{0, 1, 2, 0, 2, 3};
  return m;
}

// A regular n-gon of radius 2 around (5, 5), corner 0 at angle 0.
MeshSpec polygon(int n) {
  MeshSpec m;
  for (int i = 0; i < n; i++) {
    const double a = 2 * M_PI * i / n;
    m.vertices.push_back(Vector(float(5 + 2 * std::cos(a)), float(5 + 2 * std::sin(a)), 0));
    m.origFaces.push_back(i);
  }
  m.degrees = {n};
  for (int i = 1; i + 1 < n; i++) m.faces.insert(m.faces.end(), {0, i, i + 1});
  return m;
}

Vector lerpTo(const Vector& from, const Vector& to, float f) { return from + (to - from) * f; }

struct Case {
  std::string label;
  MeshSpec mesh;
  bool quadFile;
  bool reverse;
  Vector point;  // object space
  int ptexFace;
  float u, v;
  float tolerance;
};

std::vector<Case> mappingCases() {
  std::vector<Case> cases;
  // Quad corners, both diagonals, and inner points of the affine frame.
  const float inner[][2] = {{0.25f, 0.25f}, {0.8f, 0.3f}, {0.3f, 0.9f}, {0.6f, 0.6f}, {0.95f, 0.05f}};
  for (bool other : {false, true}) {
    const std::string d = other ? "diagonal 1-3" : "diagonal 0-2";
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; c++)
      cases.push_back({d + ", corner " + std::to_string(c), parallelogram(other), true, false,
                       o + A * corner[c][0] + B * corner[c][1], 0, corner[c][0], corner[c][1], 1e-5f});
    for (const auto& uv : inner)
      cases.push_back({d + ", inner (" + std::to_string(uv[0]) + ", " + std::to_string(uv[1]) + ")", parallelogram(other),
                       true, false, o + A * uv[0] + B * uv[1], 0, uv[0], uv[1], 1e-5f});
  }
  // A trapezoid is no parallelogram: each triangle's frame is exact at its own corners only.
  for (bool other : {false, true}) {
    MeshSpec trapezoid = parallelogram(other);
    trapezoid.vertices = {Vector(0, 0, 0), Vector(4, 0, 0), Vector(3, 2, 0), Vector(1, 2, 0)};
    const float corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; c++)
      cases.push_back({std::string("trapezoid, ") + (other ? "diagonal 1-3" : "diagonal 0-2") + ", corner " +
                           std::to_string(c),
                       trapezoid, true, false, trapezoid.vertices[size_t(c)], 0, corner[c][0], corner[c][1], 1e-5f});
  }
  // A pentagon of a quad file: five sub-faces; a hit near corner i is sub-face i near (0, 0),
  // one near the centre is (1, 1) of the sub-face it lies in.
  const MeshSpec penta = polygon(5);
  const Vector centre(5, 5, 0);
  for (int i = 0; i < 5; i++) {
    const Vector corner = penta.vertices[size_t(i)];
    cases.push_back({"pentagon, near corner " + std::to_string(i), penta, true, false, lerpTo(corner, centre, 0.001f), i,
                     0, 0, 2e-3f});
    const Vector mid = (corner + penta.vertices[size_t((i + 1) % 5)]) * 0.5f;
    const Vector insideSub = lerpTo(centre, lerpTo(corner, mid, 0.5f), 0.001f);
    cases.push_back({"pentagon, near the centre in sub-face " + std::to_string(i), penta, true, false, insideSub, i, 1, 1,
                     2e-3f});
    cases.push_back({"pentagon, edge midpoint after corner " + std::to_string(i), penta, true, false,
                     lerpTo(lerpTo(mid, corner, 0.001f), centre, 0.001f), i, 1, 0, 2e-3f});
  }
  // A triangle of a quad file: three sub-quads around its centre.
  const MeshSpec tri = polygon(3);
  const Vector triCentre = (tri.vertices[0] + tri.vertices[1] + tri.vertices[2]) * (1.0f / 3.0f);
  for (int i = 0; i < 3; i++) {
    const Vector corner = tri.vertices[size_t(i)];
    const Vector mid = (corner + tri.vertices[size_t((i + 1) % 3)]) * 0.5f;
    cases.push_back({"triangle in a quad file, centre of sub-face " + std::to_string(i), tri, true, false,
                     lerpTo(triCentre, lerpTo(corner, mid, 0.5f), 0.0005f), i, 1, 1, 2e-3f});
    cases.push_back({"triangle in a quad file, corner " + std::to_string(i), tri, true, false, corner, i, 0, 0, 1e-5f});
  }
  // A triangle file: the triangle's own corners; reversed, u and v swap edges.
  MeshSpec single;
  single.vertices = {Vector(0, 0, 0), Vector(3, 0, 0), Vector(1, 2, 0)};
  single.origFaces = {0, 1, 2};
  single.degrees = {3};
  single.faces = {0, 1, 2};
  const float triangleUV[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  const float reversedUV[3][2] = {{0, 0}, {0, 1}, {1, 0}};
  for (int c = 0; c < 3; c++) {
    cases.push_back({"triangle file, corner " + std::to_string(c), single, false, false, single.vertices[size_t(c)], 0,
                     triangleUV[c][0], triangleUV[c][1], 1e-5f});
    cases.push_back({"reversed triangle file, corner " + std::to_string(c), single, false, true,
                     single.vertices[size_t(c)], 0, reversedUV[c][0], reversedUV[c][1], 1e-5f});
  }
  cases.push_back({"triangle file, inner point", single, false, false, Vector(1.2f, 0.5f, 0), 0,
                   // P = u (3, 0) + v (1, 2): v = 0.25, u = (1.2 - 0.25) / 3
                   (1.2f - 0.25f) / 3, 0.25f, 1e-5f});
  // A second face after faces of fewer than three corners (no triangles, their degree in Ptex faces).
  MeshSpec sparse = parallelogram(false);
  sparse.vertices.push_back(o + A * 3);
  sparse.origFaces = {0, 1, 2, 3, 4, 1, 4, 0, 1, 2, 3};
  sparse.degrees = {4, 2, 1, 4};
  sparse.faces = {0, 1, 2, 0, 2, 3, 0, 1, 2, 0, 2, 3};
  cases.push_back({"quad after faces of 2 and 1 corners", sparse, true, false, o + A * 0.5f + B * 0.25f, 0, 0.5f, 0.25f,
                   1e-5f});
  return cases;
}

TEST(PtexFaceMapping, HitsMapToTheFaceAndCoordinatesOfPlainGeometry) {
  OffsetShadeInstance instance(Vector(10, -3, 2));
  for (const Case& c : mappingCases()) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<OrigMesh> mesh = makeMesh(c.mesh, c.quadFile, c.reverse);
    TeskContext rc;
    ASSERT_TRUE(hitAt(c.mesh, c.point, rc, &instance));
    PtexFaceHit hit;
    ASSERT_TRUE(mapPtexHit(rc, *mesh, c.quadFile, 100, 1, hit));
    EXPECT_EQ(hit.faceId, c.ptexFace);
    EXPECT_NEAR(hit.u, c.u, c.tolerance);
    EXPECT_NEAR(hit.v, c.v, c.tolerance);
  }
}

TEST(PtexFaceMapping, BothDiagonalsAgreeEverywhereOnAParallelogram) {
  std::unique_ptr<OrigMesh> a = makeMesh(parallelogram(false), true, false);
  std::unique_ptr<OrigMesh> b = makeMesh(parallelogram(true), true, false);
  for (int i = 0; i <= 20; i++)
    for (int j = 0; j <= 20; j++) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const Vector p = o + A * (i / 20.0f) + B * (j / 20.0f);
      TeskContext ra, rb;
      ASSERT_TRUE(hitAt(parallelogram(false), p, ra, nullptr));
      ASSERT_TRUE(hitAt(parallelogram(true), p, rb, nullptr));
      PtexFaceHit ha, hb;
      ASSERT_TRUE(mapPtexHit(ra, *a, true, 1, 0, ha));
      ASSERT_TRUE(mapPtexHit(rb, *b, true, 1, 0, hb));
      EXPECT_NEAR(ha.u, hb.u, 1e-5f);
      EXPECT_NEAR(ha.v, hb.v, 1e-5f);
      EXPECT_NEAR(ha.u, i / 20.0f, 1e-5f);
      EXPECT_NEAR(ha.v, j / 20.0f, 1e-5f);
    }
}

// The footprint is the pixel differentials in face coordinates, measured on
// the original (object-space) surface; none with the point filter or without
// an original-point interface.
TEST(PtexFaceMapping, FootprintFollowsTheDifferentialsExceptWithThePointFilter) {
  const MeshSpec m = parallelogram(true);
  std::unique_ptr<OrigMesh> mesh = makeMesh(m, true, false);
  OffsetShadeInstance withOriginal(Vector(-4, 2, 7)), without(Vector(-4, 2, 7), false);
  struct FootprintCase {
    const char* label;
    OffsetShadeInstance* instance;
    int filter;
    bool expectFootprint;
  } cases[] = {{"bilinear", &withOriginal, 1, true},
               {"box", &withOriginal, 2, true},
               {"point", &withOriginal, 0, false},
               {"no original point", &without, 1, false}};
  for (const FootprintCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const Vector p : {o + A * 0.3f + B * 0.2f, o + A * 0.7f + B * 0.8f}) {
      TeskContext rc;
      ASSERT_TRUE(hitAt(m, p, rc, c.instance));
      // One pixel is 0.1 of A across and 0.2 of B up (plus some of the other).
      rc.rayresult.dPdx = A * 0.1f + B * 0.05f;
      rc.rayresult.dPdy = B * 0.2f - A * 0.03f;
      PtexFaceHit hit;
      ASSERT_TRUE(mapPtexHit(rc, *mesh, true, 1, c.filter, hit));
      const float expected[4] = {0.1f, 0.05f, -0.03f, 0.2f};
      const float got[4] = {hit.dudx, hit.dvdx, hit.dudy, hit.dvdy};
      for (int i = 0; i < 4; i++) EXPECT_NEAR(got[i], c.expectFootprint ? expected[i] : 0.0f, 1e-4f) << i;
    }
  }
}

// A shading point moved off the hit (flag 0x400000) is mapped where it lies.
TEST(PtexFaceMapping, AMovedShadingPointIsMappedWhereItLies) {
  const MeshSpec m = parallelogram(false);
  std::unique_ptr<OrigMesh> mesh = makeMesh(m, true, false);
  TeskContext rc;
  ASSERT_TRUE(hitAt(m, o + A * 0.2f + B * 0.3f, rc, nullptr));
  const Vector moved = o + A * 0.25f + B * 0.4f + Vector(0, 0, 0.5f);  // above the surface, along the ray
  rc.currentPoint = TracePoint(moved);
  PtexFaceHit hit;
  ASSERT_TRUE(mapPtexHit(rc, *mesh, true, 1, 0, hit));
  EXPECT_NEAR(hit.u, 0.2f, 1e-5f) << "without the flag the hit stays";
  rc.rayFlags = rayFlagNoResultCache;
  ASSERT_TRUE(mapPtexHit(rc, *mesh, true, 1, 0, hit));
  EXPECT_NEAR(hit.u, 0.25f, 1e-5f);
  EXPECT_NEAR(hit.v, 0.4f, 1e-5f);
}

TEST(PtexFaceMapping, HitsOutsideTheTablesOrTheFileFail) {
  const MeshSpec m = parallelogram(false);
  std::unique_ptr<OrigMesh> mesh = makeMesh(m, true, false);
  TeskContext rc;
  ASSERT_TRUE(hitAt(m, o + A * 0.5f + B * 0.1f, rc, nullptr));
  PtexFaceHit hit;
  EXPECT_TRUE(mapPtexHit(rc, *mesh, true, 1, 0, hit));
  EXPECT_FALSE(mapPtexHit(rc, *mesh, true, 0, 0, hit)) << "a file with no faces";
  for (int tri : {2, 1000, -1}) {
    SCOPED_TRACE(tri);
    rc.rayresult.faceIndex = tri;
    EXPECT_FALSE(mapPtexHit(rc, *mesh, true, 1, 0, hit));
  }
}

// Quads whose four corners are all among the hit triangle's vertices stay
// within the face (ASan watches the reads).
TEST(PtexFaceMapping, RepeatedVertexIndicesStayWithinTheFace) {
  MeshSpec m;
  m.vertices = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)};
  m.origFaces = {0, 1, 2, 0};
  m.degrees = {4};
  m.faces = {0, 1, 2, 0, 2, 0};
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reversed" : "forward");
    std::unique_ptr<OrigMesh> mesh = makeMesh(m, true, reverse);
    TeskContext rc;
    ASSERT_TRUE(hitAt(m, Vector(0.2f, 0.3f, 0), rc, nullptr));
    PtexFaceHit hit;
    ASSERT_TRUE(mapPtexHit(rc, *mesh, true, 1, 0, hit));
    EXPECT_EQ(hit.faceId, 0);
    EXPECT_TRUE(std::isfinite(hit.u) && std::isfinite(hit.v));
  }
}

TEST(OrigPolyMesh, PtexFaceIdsAndTriangleFacesFollowTheDegrees) {
  MeshSpec m;
  for (int i = 0; i < 12; i++) m.vertices.push_back(Vector(float(i), float(i * i % 7), 0));
  m.origFaces = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  m.degrees = {4, 3, 5};
  m.faces = {0, 1, 2, 0, 2, 3, 4, 5, 6, 7, 8, 9, 7, 9, 10, 7, 10, 11};
  auto mesh = makeMesh(m, true, false);
  auto* poly = static_cast<OrigPolyMesh*>(mesh.get());
  EXPECT_EQ(poly->firstPtexFaceIds, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(poly->triangleToFace, (std::vector<int>{0, 0, 1, 2, 2, 2}));
  EXPECT_EQ(poly->faceStart, (std::vector<int>{0, 4, 7}));
  const Vector c = poly->faceCenter(1);
  EXPECT_NEAR(c.x, 5.0f, 1e-6f);
}

TEST(OrigMeshLists, DisagreeingListsAreNamed) {
  const MeshSpec good = parallelogram(false);
  struct ListCase {
    const char* label;
    MeshSpec mesh;
    const char* expected;  // part of the message
  };
  auto with = [&](auto edit) {
    MeshSpec m = good;
    edit(m);
    return m;
  };
  const ListCase cases[] = {
      {"no vertices", with([](MeshSpec& m) { m.vertices.clear(); }), "\"vertices\""},
      {"no origFaces", with([](MeshSpec& m) { m.origFaces.clear(); }), "\"origFaces\""},
      {"no degrees", with([](MeshSpec& m) { m.degrees.clear(); }), "\"origFacesDegree\""},
      {"two faces values", with([](MeshSpec& m) { m.faces = {0, 1}; }), "\"faces\""},
      {"origFaces index past the vertices", with([](MeshSpec& m) { m.origFaces[2] = 4; }), "origFaces"},
      {"negative faces index", with([](MeshSpec& m) { m.faces[4] = -1; }), "faces"},
      {"degrees longer than origFaces", with([](MeshSpec& m) { m.degrees = {5}; }), "add up to 5"},
      {"more triangles than faces holds", with([](MeshSpec& m) { m.degrees = {3, 1}; }), "make 1 triangles"},
      {"negative degree", with([](MeshSpec& m) { m.degrees = {6, -2}; }), "negative"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.label);
    OrigMeshLists lists{shared(c.mesh.vertices), shared(c.mesh.origFaces), shared(c.mesh.degrees), shared(c.mesh.faces)};
    const std::string why = checkOrigMeshLists(lists);
    EXPECT_NE(why.find(c.expected), std::string::npos) << why;
  }
  OrigMeshLists lists{shared(good.vertices), shared(good.origFaces), shared(good.degrees), shared(good.faces)};
  EXPECT_EQ(checkOrigMeshLists(lists), "");
}

}  // namespace
}  // namespace TUtils
