// Surface points that no ray found: shading one through the context, its
// shade data, and the motion bound of a moving mesh.
#include "geometry/staticmesh/MeshShadeData.h"
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/TeskContext.h"

#include <gtest/gtest.h>

#include <random>

using namespace TUtils;

namespace {

// What the callback saw of the context and its shade data.
struct Seen : ShadePointCallback {
  int calls = 0;
  int stamp = -1;
  TeskHitResult hit;
  TracePoint origin;
  Vector dir;
  double maxDistance = 0;
  Vector uvw;
  PluginInterface* mapped = nullptr;
  void shade(TeskContext& ctx) override {
    // The count lets a test tell a point shaded exactly once from one that was never shaded.
    calls++;
    stamp = ctx.shadeStamp;
    hit = ctx.rayresult;
    origin = ctx.rayOrigin;
    dir = ctx.rayDir;
    maxDistance = ctx.rayMax;
    // ASSERT_NE only leaves this callback; the test itself goes on with `mapped` still null.
    ASSERT_NE(ctx.rayresult.shadeData, nullptr);
    mapped = ctx.rayresult.shadeData->getInterface(EXT_MAPPED_SURFACE);
    // The uvw is read while the context still holds this point's hit, which the lookup gets
    // through ctx. Channel 1 is the one that Mesh fills.
    if (mapped) uvw = static_cast<MappedSurface*>(mapped)->getUVWcoords(ctx, 1);
  }
};

// One triangle in the plane z = 0. Channel 1 repeats the vertex positions as uvws, so the uvw of a
// surface point equals its object-space position. The parameters stay beside the compiled mesh, so
// a test can add to them and compile again.
struct Mesh {
  MeshTestData data;
  std::unique_ptr<DefMeshInfo> mesh;
  Mesh() {
    data.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}})
        .faces({0, 1, 2})
        .channels({channel(1, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2})});
    mesh = data.compile();
  }
};

// Runs one surface point through combinations of explicit normal, explicit position and viewing
// origin, and checks the ray and the hit that the callback receives. The barycentrics weight the
// vertices in order: 0.3 * (1, 0, 0) + 0.5 * (0, 1, 0) is (0.3, 0.5, 0) in object space, and T
// doubles that and moves it by 5 on z, which gives (0.6, 1.0, 5).
TEST(ShadePoint, SetsUpARayAndAHitAtTheSurfacePoint) {
  Mesh m;
  const TraceTransform T(Matrix(2.0f), TracePoint(0, 0, 5));
  // The scale differs from that of T, so a normal of (0, 0, 4) shows that this matrix was applied
  // to (0, 0, 1) and that the result was not normalized.
  const Matrix N(4.0f);
  const Vector bary(0.2f, 0.3f, 0.5f);
  // The explicit normal has unit length and must arrive without the factor 4. The explicit
  // position lies off the triangle, so it cannot be mistaken for the computed point.
  const Vector given(0, 0.6f, 0.8f), at(9, 9, 9);
  struct Case {
    const char* name;
    int useOrigin;
    const Vector* normal;
    const Vector* position;
    Vector point, normalSeen;
  } cases[] = {
      {"from the mesh", 0, nullptr, nullptr, Vector(0.6f, 1.0f, 5), Vector(0, 0, 4)},
      {"an explicit normal is taken as it is", 0, &given, nullptr, Vector(0.6f, 1.0f, 5), given},
      {"an explicit position", 0, nullptr, &at, at, Vector(0, 0, 4)},
      {"seen from the context's origin", 1, nullptr, nullptr, Vector(0.6f, 1.0f, 5), Vector(0, 0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TeskContext ctx;
    // This origin lies 10 units straight above the world-space point, hence the direction (0, 0,
    // -1) and the distance 10 in the case that uses it.
    ctx.rayOrigin = TracePoint(0.6, 1.0, 15);
    Seen seen;
    m.mesh->shadePoint(ctx, 0, bary, c.useOrigin, 3, 0.5f, T, N, &seen, nullptr, nullptr, c.normal, c.position);
    // A failed ASSERT ends the test here, as the checks below read what only the callback fills
    // in.
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.hit.faceIndex, 0);
    EXPECT_EQ(seen.hit.bary, bary);
    EXPECT_EQ(seen.hit.normal, c.normalSeen);
    EXPECT_EQ(seen.hit.gnormal, c.normalSeen);
    EXPECT_NEAR(seen.hit.hitPoint.x, c.point.x, 1e-6);
    EXPECT_NEAR(seen.hit.hitPoint.z, c.point.z, 1e-6);
    // The limit is the float value widened to double; the double literal 1e18 is a different
    // number and would fail this exact comparison.
    EXPECT_EQ(seen.maxDistance, double(1e18f));
    if (c.useOrigin) {
      EXPECT_EQ(seen.dir, Vector(0, 0, -1));
      EXPECT_NEAR(seen.hit.distance, 10.0, 1e-6);  // the point's place along the ray
    } else {
      // Without an origin the ray runs against the normal and keeps its length, so the first case
      // expects (0, 0, -4).
      EXPECT_EQ(seen.dir, -c.normalSeen);
      EXPECT_EQ(seen.hit.distance, 0.0);
    }
    EXPECT_NE(seen.mapped, nullptr);
    // The uvw follows from the face and the barycentrics alone, so it stays (0.3, 0.5) even where
    // an explicit position replaces the point.
    EXPECT_NEAR(seen.uvw.x, 0.3f, 1e-6f);
    EXPECT_NEAR(seen.uvw.y, 0.5f, 1e-6f);
  }
  // A face the mesh does not have is not shaded.
  TeskContext ctx;
  Seen seen;
  // The only face has index 0, so 1 is the first index past the end.
  m.mesh->shadePoint(ctx, 1, bary, 0, 0, 0, T, N, &seen, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(seen.calls, 0);
}

// Each evaluation is a shading point of its own: the thread's per-point
// caches (keyed on the stamp) must not take one point's answers for another.
TEST(ShadePoint, EachEvaluationTakesAFreshShadeStampOfItsThread) {
  // Hands out 41, 42 and so on, so the stamp seen by the callback shows how often a new one was
  // requested.
  struct CountingContext : TeskContext {
    int next = 40;
    int newShadeStamp() override { return ++next; }
  };
  Mesh m;
  const TraceTransform T(Matrix::identity(), TracePoint());
  CountingContext ctx;
  int stamps[2];
  for (int& s : stamps) {
    Seen seen;
    // Both rounds shade the same face at the same barycentrics with one context, so the stamps can
    // differ only because each evaluation asks for its own.
    m.mesh->shadePoint(ctx, 0, Vector(1, 0, 0), 0, 0, 0, T, Matrix::identity(), &seen, nullptr, nullptr, nullptr,
                       nullptr);
    s = seen.stamp;
  }
  EXPECT_EQ(stamps[0], 41);
  EXPECT_EQ(stamps[1], 42);
}

TEST(ShadePoint, ADegenerateNormalIsReplacedByTheOther) {
  Mesh m;
  // All three corners refer to one zero-length normal, so interpolation gives no direction
  // anywhere on the face. The constructor compiled the mesh without normals, which is why it is
  // compiled again below.
  m.data.normals({{0, 0, 0}}).faceNormals({0, 0, 0});
  m.mesh = m.data.compile();
  TeskContext ctx;
  Seen seen;
  const TraceTransform T(Matrix::identity(), TracePoint());
  m.mesh->shadePoint(ctx, 0, Vector(1, 0, 0), 0, 0, 0, T, Matrix::identity(), &seen, nullptr, nullptr, nullptr,
                     nullptr);
  // The shading normal falls back to the geometric one, which the edges (1, 0, 0) and (0, 1, 0)
  // make (0, 0, 1).
  EXPECT_EQ(seen.hit.normal, Vector(0, 0, 1));
  EXPECT_EQ(seen.hit.gnormal, Vector(0, 0, 1));
}

TEST(MeshShadeData, PlacesTheUvwTransformInWorldSpaceAndAsksItsDelegateFirst) {
  Mesh m;
  const TraceTransform T(Matrix(2.0f), TracePoint(0, 0, 5));
  struct Delegate : PluginBase {
    PluginInterface* answer = nullptr;
    PluginInterface* getInterface(PluginInterfaceId id) override { return id == 42 ? answer : nullptr; }
  } delegate;
  MeshShadeData sd(&T, m.mesh.get(), &delegate);
  // The delegate returns null for this id, so the shade data answers with itself.
  EXPECT_EQ(sd.getInterface(EXT_MAPPED_SURFACE), static_cast<MappedSurface*>(&sd));
  EXPECT_EQ(sd.getInterface(42), nullptr);
  TeskContext ctx;
  ctx.rayresult.faceIndex = 0;
  ctx.rayresult.bary = Vector(0.5f, 0.25f, 0.25f);
  // The hit is at (0.25, 0.25, 0) in object space. One world unit is half an object unit, hence
  // the 0.5 on the diagonal, and the offset is the uvw at the hit itself.
  const Transform t = sd.getLocalUVWTransform(ctx, 1);
  // uvw is the object position; the world is twice as large.
  EXPECT_NEAR(t.m[0].x, 0.5f, 1e-6f);
  EXPECT_NEAR(t.m[1].y, 0.5f, 1e-6f);
  EXPECT_NEAR(t.offs.x, 0.25f, 1e-6f);
  // The mesh has no channel 7, so the queries return their defaults: identity, zero and a scalar
  // of 1.
  EXPECT_EQ(sd.getLocalUVWTransform(ctx, 7), Transform::identity());
  EXPECT_EQ(sd.getUVWcoords(ctx, 7), Vector(0, 0, 0));
  EXPECT_EQ(sd.getChannelScalar(ctx, 7), 1.0f);
}

// Samples random times and checks that each vertex, moved in a straight line between its two
// placed positions, stays inside the box for that time.
TEST(MovingBounds, HoldTheVerticesAtEveryTime) {
  MeshTestData a, b;
  a.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, -2, 1}}).faces({0, 1, 2, 1, 3, 2});
  b.vertices({{0, 1, 0}, {2, 0, -1}, {0, 1, 4}, {-3, 2, 1}}).faces({0, 1, 2, 1, 3, 2});
  auto start = a.compile(), end = b.compile();
  // The two transforms differ in shear, scale, rotation and offset, so bounds taken from one end
  // alone would not hold the vertices.
  const TraceTransform T0(Matrix(Vector(1, 0, 0), Vector(0, 2, 0), Vector(0.5f, 0, 1)), TracePoint(1, 2, 3));
  const TraceTransform T1(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 3)), TracePoint(-4, 0, 2));
  const float t0 = 0.25f, t1 = 1.75f;
  MovingBox box;
  start->getMovingBounds(box, end.get(), T0, T1, t0, t1);
  // The fixed seed repeats the same times on every run, so a failure can be reproduced.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> time(t0, t1);
  for (int i = 0; i < 100; i++) {
    const float t = time(random);
    // Runs from 0 at t0 to 1 at t1; t = 1 gives 0.75 / 1.5 = 0.5.
    const float f = (t - t0) / (t1 - t0);
    const StaticBox at = box.at(t);
    for (int v = 0; v < 4; v++) {
      // Each end is placed by its own transform first and the results are blended; blending the
      // transforms instead would give a curved path.
      const Vector p = place(T0, start->getVertices()[v]) * (1 - f) + place(T1, end->getVertices()[v]) * f;
      for (int k = 0; k < 3; k++) {
        // The tolerance grows with the coordinate to cover float rounding: 1e-4 near zero, 4e-4 at
        // a coordinate of 3.
        const float slack = 1e-4f * (1 + std::fabs(p[k]));
        EXPECT_GE(p[k], at.pmin[k] - slack) << t << " " << v;
        EXPECT_LE(p[k], at.pmax[k] + slack) << t << " " << v;
      }
    }
  }
}

}  // namespace
