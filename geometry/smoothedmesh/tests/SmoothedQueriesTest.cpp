// The surface queries of expanded smoothed faces over a mesh compiled by the
// built GeomStaticMesh library: the uvw of a channel that equals the
// positions follows the limit surface (its basis the identity), channels
// without data answer zeros, a channel's grid is built once even when eight
// threads ask at once, normals at grid points are the stored ones, the
// bundle forms answer the single-ray forms lane by lane, the original point
// lies on the unsmoothed mesh, and the face basis of a displaced face maps
// its frame onto the axes.
#include "framework/StaticTriangle.h"
#include "geometry/smoothedmesh/GridNumbering.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "geometry/smoothedmesh/tests/SmoothedTestMeshes.h"
#include "platform/core/TeskRayPacket.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// Keeps the inserted triangles and hands out ids from 1.
struct KeepingRaycaster final : Raycaster {
  std::map<int, StaticTriangle*> byId;
  int nextId = 1;
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    byId[id] = static_cast<StaticTriangle*>(p);
  }
  void forgetPrimitive(int, GenericPrimitive* p) override { byId.erase(p->id); }
  int newId() override { return nextId++; }
  int newIds(int count) override {
    const int first = nextId;
    nextId += count;
    return first;
  }
};

struct ShiftOut final : StaticSmoothedDisplacementFunc {
  Vector getDisplacement(int, int, const Vector&, int, GenericPrimitive*, int, const Vector*) override {
    return Vector(0, 0, 0.1f);
  }
  float getWaterLevel(int) override { return -1e30f; }
};

// The unit cube of quads with a map channel equal to the vertex positions,
// prepared, and its smoothed faces at one level.
class QueriesTest : public ::testing::Test {
protected:
  static constexpr int level = 2;
  void SetUp() override {
    ASSERT_TRUE(rig.ok());
    TestMesh m = cubeMesh();
    m.uvw = m.vertices;
    m.uvwFaces = m.faces;
    rig.prepare(mesh, m);
    ASSERT_EQ(mesh.numChannels, 1);
    vertexLevels.assign(size_t(mesh.numVertices), level);
  }
  void TearDown() override {
    for (auto& f : faces) f->collapse(nullptr, 0, &raycaster);
  }
  SmoothedFace& expandFace(int which, StaticSmoothedDisplacementFunc* displacement = nullptr) {
    int n = 0;
    for (int e = 0; e < mesh.numEdges; e++) {
      const SubdivMeshEdge& E = mesh.edges[size_t(e)];
      if (E.visible || E.numFaces != 2 || n++ != which) continue;
      faces.push_back(std::make_unique<SmoothedFace>());
      const int sides[4] = {level, level, level, level};
      faces.back()->init(true, sides, mesh, vertexLevels.data(), e, displacement, 0, nullptr, 1);
      faces.back()->expand(nullptr, 0, &raycaster);
      return *faces.back();
    }
    ADD_FAILURE() << "no quad " << which;
    return *faces.front();
  }
  // The base-face point (source face, weights) of grid point (w, u, v).
  static void basePoint(const SmoothedFace& f, const Vector& uvw, int& source, Vector& bary) {
    const FaceHitMapping at = f.mapToMesh(uvw);
    source = f.mesh->keptToSource[size_t(at.keptFace)];
    bary = at.bary;
  }

  SmoothedTestRig rig;
  SubdivMesh mesh;
  std::vector<int> vertexLevels;
  KeepingRaycaster raycaster;
  std::vector<std::unique_ptr<SmoothedFace>> faces;
};

TEST_F(QueriesTest, ChannelOfThePositionsFollowsTheLimitSurface) {
  SmoothedFace& f = expandFace(0);
  ASSERT_GT(f.triangleCount, 0);
  double worstPoint = 0, worstBasis = 0;
  for (const auto& [id, t] : raycaster.byId) {
    Vector uvw[3];
    quadTriangleUVW(f.level, id - f.firstTriangleId, uvw);
    for (int k = 0; k < 3; k++) {
      int source;
      Vector bary;
      basePoint(f, uvw[k], source, bary);
      Vector got;
      Matrix derivs;
      f.getUVW(got, source, bary, 0, nullptr, &derivs);
      // uvw and positions go through the same rules: the grid point itself.
      worstPoint = std::max(worstPoint, double((got - t->vertex(k)).length()));
      const Matrix basis = f.getUVWBasis(source, bary, 0, nullptr);
      for (int c = 0; c < 3; c++) {
        worstBasis = std::max(worstBasis, double((derivs.f[c] - Matrix::identity().f[c]).length()));
        worstBasis = std::max(worstBasis, double((basis.f[c] - Matrix::identity().f[c]).length()));
      }
    }
  }
  EXPECT_LT(worstPoint, 1e-5);
  EXPECT_LT(worstBasis, 1e-3);
}

TEST_F(QueriesTest, ChannelsWithoutDataAnswerZerosAndAGridIsBuiltOnce) {
  SmoothedFace& f = expandFace(1);
  int source;
  Vector bary;
  basePoint(f, Vector(0.5f, 0.25f, 0.25f), source, bary);
  for (int channel : {-1, 1}) {
    SCOPED_TRACE(channel);
    Vector uvw(7, 7, 7);
    Matrix derivs(7.0f);
    f.getUVW(uvw, source, bary, channel, nullptr, &derivs);
    EXPECT_EQ(uvw, Vector(0, 0, 0));
    EXPECT_EQ(derivs, Matrix(0.0f));
    EXPECT_EQ(f.getUVWBasis(source, bary, channel, nullptr), Matrix(0.0f));
  }
  ASSERT_TRUE(f.channels);
  EXPECT_EQ(f.channels->builds.load(), 0) << "nothing asked of channel 0 yet";
  Vector a, b;
  f.getUVW(a, source, bary, 0, nullptr, nullptr);
  f.getUVW(b, source, bary, 0, nullptr, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(f.channels->builds.load(), 1);
  // Without displacement the face keeps no undisplaced points.
  EXPECT_EQ(f.getFaceBasis(source, bary, nullptr), Matrix(0.0f));
}

TEST_F(QueriesTest, EightThreadsAskingAtOnceBuildTheGridOnce) {
  SmoothedFace& f = expandFace(2);
  int source;
  Vector bary;
  basePoint(f, Vector(0.2f, 0.3f, 0.5f), source, bary);
  std::vector<Vector> answers(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&, i] {
      Matrix derivs;
      f.getUVW(answers[size_t(i)], source, bary, 0, nullptr, &derivs);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(f.channels->builds.load(), 1);
  for (const Vector& v : answers) EXPECT_EQ(v, answers[0]);
}

TEST_F(QueriesTest, NormalsBundlesAndOriginalPoints) {
  SmoothedFace& f = expandFace(3);
  RayPacket packet{};
  RayPacketHits hits{};
  int lane = 0;
  for (const auto& [id, t] : raycaster.byId) {
    int corners[3];
    f.gridTriangleCorners(id - f.firstTriangleId, corners);
    // A hit at a grid corner: the stored normal, unchanged.
    RayRecord ray{};
    ray.hit.clear();
    ray.hit.primitive = t;
    ray.hit.coords[0] = 1, ray.hit.coords[1] = 0, ray.hit.coords[2] = 0;
    Vector n;
    f.getNormal(&n, ray);
    EXPECT_EQ(n, f.normals[size_t(corners[0])]);
    // The original point of a corner lies on a side of the unsmoothed cube,
    // off the smoothed point.
    const Vector o = f.getOriginalPoint(id, Vector(1, 0, 0), 0);
    bool onSide = false;
    for (int a = 0; a < 3; a++) onSide = onSide || std::fabs(o[a]) < 1e-6f || std::fabs(o[a] - 1) < 1e-6f;
    EXPECT_TRUE(onSide) << o.x << " " << o.y << " " << o.z;
    EXPECT_GT((o - t->vertex(0)).length(), 1e-3f);
    // Lanes of a bundle at interior weights.
    if (lane < RayPacket::laneCount) {
      RayPacketHit& h = hits.lanes[lane];
      h.primitive = t;
      h.coords[0] = 0.2f, h.coords[1] = 0.3f, h.coords[2] = 0.5f;
      h.hit = 1;
      packet.lanes[lane].time = 0;
      lane++;
    }
  }
  for (int i = 0; i < lane; i++) {
    SCOPED_TRACE(i);
    RayRecord ray{};
    ray.hit.clear();
    ray.hit.primitive = hits.lanes[i].primitive;
    for (int k = 0; k < 3; k++) ray.hit.coords[k] = hits.lanes[i].coords[k];
    Vector single, bunch;
    f.getNormal(&single, ray);
    f.getNormalBunch(&bunch, packet, hits, i, 0);
    EXPECT_EQ(single, bunch);
    const FaceHitMapping a = f.mapHit(ray.hit.primitive->id, ray.hit.coords), b = f.mapPacketHit(hits, i);
    EXPECT_EQ(a.keptFace, b.keptFace);
    EXPECT_EQ(a.bary, b.bary);
  }
}

TEST_F(QueriesTest, DisplacedFaceBasisAndNormal) {
  ShiftOut shift;
  SmoothedFace& f = expandFace(4, &shift);
  ASSERT_TRUE(f.originalPoints);
  for (const auto& [id, t] : raycaster.byId) {
    int c[3];
    f.gridTriangleCorners(id - f.firstTriangleId, c);
    int source;
    Vector bary;
    Vector uvw[3];
    quadTriangleUVW(f.level, id - f.firstTriangleId, uvw);
    basePoint(f, uvw[0] * 0.5f + uvw[1] * 0.25f + uvw[2] * 0.25f, source, bary);
    // The basis maps the point's grid frame onto the axes.
    const Matrix B = f.getFaceBasis(source, bary, nullptr);
    const Vector* O = f.originalPoints.get();
    const Vector e1 = O[c[1]] - O[c[0]], e2 = O[c[2]] - O[c[0]];
    EXPECT_LT((B * e1 - Vector(1, 0, 0)).length(), 1e-3f);
    EXPECT_LT((B * e2 - Vector(0, 1, 0)).length(), 1e-3f);
    // A constant shift leaves the normal along the limit normal.
    const float centre[3] = {1 / 3.0f, 1 / 3.0f, 1 / 3.0f};
    const Vector n = normalize(f.smoothNormalAt(id, centre, 0, 0));
    const Vector limit = normalize(f.normals[size_t(c[0])] + f.normals[size_t(c[1])] + f.normals[size_t(c[2])]);
    EXPECT_GT(dotf(n, limit), 0.999f);
  }
}

}  // namespace
