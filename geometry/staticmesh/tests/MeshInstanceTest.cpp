// The mesh render instance as the core uses it: GeomStaticMesh loaded from
// the plug-in folder, an instance made through EXT_STATIC_GEOM_SOURCE,
// compiled into the default ray server, rays cast through the server and
// their hits filled by the instance's generators.
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/TeskPlugin.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "geometry/staticmesh/MovingMeshGeomGen.h"
#include "geometry/staticmesh/StaticMeshGeomGen.h"
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskEnvironmentGeometry.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/EmbreeScene.h"
#include "platform/testing/TestData.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <embree3/rtcore.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace TUtils;
using TeskRaycast::DefaultRayServer;

namespace {

// The default ray server, remembering what each mesh handed it.
struct RecordingServer : DefaultRayServer {
  // One emitted triangle as the instance handed it over: p holds nine floats, x y z of corners 0,
  // 1 and 2 in turn, so p[3] is the x of corner 1. For a moving triangle p belongs to time t0 and
  // q to t1; a static one leaves q and both times at zero.
  struct Triangle {
    GeometryGenerator* owner;
    int id;
    float p[9], q[9];
    float t0, t1;
  };
  std::vector<Triangle> statics, movings;
  int meshBegins = 0, meshEnds = 0;
  // The corners are copied before the call goes on to the base class, so a test can compare the
  // exact floats after the caller's buffer is gone. The base still receives the triangle and its
  // answer is returned, which keeps the server able to trace real rays.
  int addStaticTriangle(GeometryGenerator* owner, int id, const float v[9]) override {
    Triangle t{owner, id, {}, {}, 0, 0};
    std::copy(v, v + 9, t.p);
    statics.push_back(t);
    return DefaultRayServer::addStaticTriangle(owner, id, v);
  }
  int addMovingTriangle(GeometryGenerator* owner, int id, const float v0[9], const float v1[9], float t0,
                        float t1) override {
    Triangle t{owner, id, {}, {}, t0, t1};
    std::copy(v0, v0 + 9, t.p);
    std::copy(v1, v1 + 9, t.q);
    movings.push_back(t);
    return DefaultRayServer::addMovingTriangle(owner, id, v0, v1, t0, t1);
  }
  void staticMeshBegin(MeshInfo*, const TraceTransform*, int) override { meshBegins++; }
  void staticMeshEnd(TeskStaticGeometry*, int) override { meshEnds++; }
  void movingMeshBegin(MeshInfo*, MeshInfo*, const TraceTransform&, const TraceTransform&, int) override {
    meshBegins++;
  }
  void movingMeshEnd(TeskStaticGeometry*, int) override { meshEnds++; }
  struct Change {
    GeometryGenerator* generator;
    MaterialInterface *before, *after;
    bool moving;
  };
  // Kept in call order and not passed on to the base class. Tests index into it, so one extra or
  // missing notification shows up as a wrong size or a wrong "before" material.
  std::vector<Change> changes;
  void staticMaterialChanged(GeometryGenerator* g, MaterialInterface* before, MaterialInterface* after) override {
    changes.push_back({g, before, after, false});
  }
  void movingMaterialChanged(GeometryGenerator* g, MaterialInterface* before, MaterialInterface* after) override {
    changes.push_back({g, before, after, true});
  }
};

// A material that is only an address.
struct NoMaterial : MaterialInterface {
  PluginBase* getPlugin() override { return nullptr; }
  void shade(TeskContext&, Shadeable&) override {}
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
};

// One GeomStaticMesh plug-in of the loaded library, and a frame to render it in.
class MeshInstanceTest : public ::testing::Test {
protected:
  // A failed ASSERT here makes gtest skip the test body, so the tests may use source and plugin
  // without checking them. The renderer keeps a pointer to the fixture's server; a test that wants
  // another server, or none, has to change it before it compiles an instance.
  void SetUp() override {
    ASSERT_TRUE(meshes.ok());
    plugin = meshes.make("mesh");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    source = static_cast<StaticGeomSourceInterface*>(plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
    ASSERT_NE(source, nullptr);
    renderer.getSequenceData().rayServer = &server;
  }
  // Instances go first, because deleting them needs the source interface, which comes from the
  // plug-in removed last. Many tests have already called clearGeometry themselves, so that method
  // must tolerate being called twice on the same instance.
  void TearDown() override {
    for (BaseInstance* i : instances) {
      i->clearGeometry();
      source->deleteInstance(i);
    }
    meshes.remove(plugin);
  }

  // Relies on setParameter answering 1 for a name the plug-in accepts, which turns a misspelt
  // parameter into a failure. An ASSERT inside a helper leaves the helper and not the calling
  // test, so the test runs on after such a failure.
  void set(const char* name, const TeskParamValue& value) {
    ASSERT_EQ(tesk->setParameter(new TeskPluginParameter(name, value)), 1) << name;
  }
  void setKeys(const char* name, std::vector<TeskPluginParameter::Key> keys) {
    ASSERT_EQ(tesk->setParameter(new TeskPluginParameter(name, std::move(keys))), 1) << name;
  }
  // The face list is flat, three vertex indices per face. Tests call this repeatedly on one
  // plug-in and count on the later lists replacing the earlier ones.
  void setMesh(const std::vector<Vector>& v, const std::vector<int>& f) {
    set("vertices", TeskParamValue::ofVectorList(v));
    set("faces", TeskParamValue::ofIntList(f));
  }
  // A unit square in z = 0 (two faces).
  void setSquare() { setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}); }

  // frameBegin runs before each instance is made, so parameters have to be set before this call.
  // The instance is stored in the list before it is returned, which lets TearDown delete it even
  // when the test stops early. The numbers 7 and 3 are the same ones the tests later hand to
  // updateMaterial.
  MeshInstance* newInstance() {
    tesk->frameBegin(&renderer);
    BaseInstance* i = source->newInstance(nullptr, nullptr, 7, nullptr, nullptr, Transform::identity(), 3, nullptr, 1);
    instances.push_back(i);
    return static_cast<MeshInstance*>(i);
  }
  // Compiles the instance at the samples and builds the server.
  MeshInstance* compile(std::vector<TraceTransform> transforms, std::vector<double> times) {
    // The sample count is taken from the transforms alone, so times must have at least as many
    // entries. Both vectors live until this helper returns, which covers the compile call that
    // reads them. Rays may be cast after the build, which has to answer 1 even when nothing was
    // emitted.
    MeshInstance* inst = newInstance();
    inst->compileGeometry(&renderer, transforms.data(), times.data(), int(transforms.size()));
    EXPECT_EQ(server.build(1, nullptr, nullptr, nullptr), 1);
    return inst;
  }
  // The hit of a ray down the z axis at (x, y), at the time; filled = 0 without one.
  NearestHitRecorder castDown(double x, double y, float time = 0) {
    // The ray starts at z = 10 with a unit direction, so a surface at height z is reported at
    // distance 10 - z, and test geometry has to stay below 10. The time is written after setRay
    // and picks the position of moving triangles.
    RayRecord ray;
    const double o[3] = {x, y, 10};
    ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
    ray.time = time;
    NearestHitRecorder cb;
    server.intersect(ray, 0, &cb, 0.0);
    return cb;
  }

  // Declared first and therefore destroyed last, after the renderer and the server. The raw
  // pointers below own nothing by themselves; TearDown releases what they refer to.
  StaticMeshPlugins meshes;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  StaticGeomSourceInterface* source = nullptr;
  TeskRenderer renderer;
  RecordingServer server;
  std::vector<BaseInstance*> instances;
};

TraceTransform translate(double x, double y, double z) { return TraceTransform(Matrix::identity(), TracePoint(x, y, z)); }

// ---- images beside Embree -------------------------------------------------

struct Pixel {
  // The defaults describe a miss. Depth, normal and face mean something just when hit is true, and
  // the comparison looks at hit before the rest.
  bool hit = false;
  double depth = 0;
  Vector normal;
  int face = -1;
};

// A zero vector comes back unchanged, which avoids a division by zero for a degenerate triangle.
Vector unit(const Vector& v) {
  const double l = std::sqrt(dotd(v, v));
  return l > 0 ? Vector(float(v.x / l), float(v.y / l), float(v.z / l)) : v;
}

// Traces the same 128 x 128 rays through the instance's server and through Embree, then counts the
// pixels that disagree. Embree is fed the test's own world-space corners, computed apart from the
// plug-in, so a wrong placement, a wrong face number or a wrong normal shows as a difference.
TEST_F(MeshInstanceTest, DepthAndNormalImagesMatchEmbree) {
  TESK_REQUIRE_TEST_DATA();
  // The first placement scales the axes unequally by 10, 12 and 9 and moves the mesh; the second
  // is a quarter turn about y. Both determinants are positive, 1080 and 1, so neither case mirrors
  // the mesh and corner order still gives the outward side.
  struct Case {
    const char* file;
    TraceTransform placement;
  } cases[] = {
      {"stanford-bunny.obj", TraceTransform(Matrix(Vector(10, 0, 0), Vector(0, 12, 0), Vector(0, 0, 9)),
                                            TracePoint(3.5, -1.25, 100.0))},
      {"spot.obj", TraceTransform(Matrix(Vector(0, 0, -1), Vector(0, 1, 0), Vector(1, 0, 0)),
                                  TracePoint(-2, 0.5, 1))},
  };
  RTCDevice device = rtcNewDevice(nullptr);
  ASSERT_NE(device, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ObjMesh obj;
    std::string error;
    ASSERT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/" + c.file, obj, error)) << error;
    setMesh(obj.vertices, obj.faces);
    server.clear();
    // The recorded list belongs to the derived class, so the inherited clear() leaves it alone.
    // Without this line the second mesh would be counted on top of the first.
    server.statics.clear();
    MeshInstance* inst = compile({c.placement}, {0.0});
    const int F = obj.numFaces();

    // One triangle per face, consecutive identifiers, world space as placed.
    ASSERT_EQ(int(server.statics.size()), F);
    ASSERT_NE(inst->staticGen, nullptr);
    // Identifiers are unique across the server, while face indices start at zero in each mesh.
    // Face i is expected to carry firstFaceId + i, which is how later checks turn one into the
    // other.
    const int first = inst->staticGen->firstFaceId;
    StaticBox bounds;
    // Nine floats per face: axis a of corner k of face i sits at 9 * i + 3 * k + a. The z of
    // corner 1 of face 2, for example, is at 18 + 3 + 2 = 23.
    std::vector<float> world(size_t(9 * F));
    for (int i = 0; i < F; i++) {
      EXPECT_EQ(server.statics[size_t(i)].id, first + i);
      EXPECT_EQ(server.statics[size_t(i)].owner, inst->staticGen);
      for (int k = 0; k < 3; k++) {
        const Vector p = place(c.placement, obj.vertices[size_t(obj.faces[size_t(3 * i + k)])]);
        bounds.addPoint(p);
        for (int a = 0; a < 3; a++) world[size_t(9 * i + 3 * k + a)] = p[a];
      }
    }
    // Compared without tolerance: the emitted corners must round exactly as place() does. A change
    // in the order of the arithmetic can fail here although the picture looks the same.
    ASSERT_EQ(std::vector<float>(server.statics[0].p, server.statics[0].p + 9),
              std::vector<float>(world.begin(), world.begin() + 9));

    // Corners are not shared between faces: each one becomes its own vertex and the index list
    // simply counts up. Embree's face number then equals the mesh's face index, which the
    // comparison below depends on.
    std::vector<Vector> corners(size_t(3 * F));
    std::vector<int> corner(size_t(3 * F));
    for (size_t i = 0; i < corners.size(); i++) {
      corners[i] = Vector(world[3 * i], world[3 * i + 1], world[3 * i + 2]);
      corner[i] = int(i);
    }
    const EmbreeScene scene(device, corners, corner);

    // An orthographic view down -z over the bounds.
    const int W = 128, H = 128;
    const Vector lo = bounds.pmin, hi = bounds.pmax;
    std::vector<Pixel> ours(W * H), theirs(W * H);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // Rays go through pixel centres, from 0.5 / 128 to 127.5 / 128 of the extent, so none runs
        // exactly along the border of the bounds. The origin is worked out in float, which gives
        // both tracers the same start point.
        const float ox = lo.x + (hi.x - lo.x) * (x + 0.5f) / W, oy = lo.y + (hi.y - lo.y) * (y + 0.5f) / H;
        // One unit above the highest point, so that each ray starts outside the mesh.
        const float oz = hi.z + 1;
        Pixel& a = ours[size_t(y * W + x)];
        NearestHitRecorder cb;
        RayRecord ray;
        const double o[3] = {ox, oy, oz};
        ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
        server.intersect(ray, 0, &cb, 0.0);
        if (cb.filled) {
          a.hit = true;
          a.depth = cb.data.distance;
          a.normal = unit(cb.data.normal);
          a.face = cb.data.faceIndex;
          EXPECT_EQ(cb.data.shadeInstance, static_cast<TeskShadeInstance*>(&inst->staticGen->shadeInstance));
          // With a unit direction along -z the hit point lies exactly the distance below the
          // origin; this ties the two separately stored fields of the record together.
          EXPECT_NEAR(cb.data.hitPoint.z, oz - cb.data.distance, 1e-9);
        }
        const EmbreeScene::Hit rh = scene.nearest(Vector(ox, oy, oz), Vector(0, 0, -1));
        Pixel& b = theirs[size_t(y * W + x)];
        if (rh.hit) {
          b.hit = true;
          b.depth = rh.distance;
          b.face = int(rh.face);
          // The reference normal is built from the corners, (p1 - p0) x (p2 - p0), so the sign
          // follows the corner order just as the mesh's own normal should.
          const float* t = &world[size_t(9 * b.face)];
          const Vector p0(t[0], t[1], t[2]), p1(t[3], t[4], t[5]), p2(t[6], t[7], t[8]);
          b.normal = unit(crossf(p1 - p0, p2 - p0));
        }
      }

    int differing = 0, covered = 0;
    for (size_t i = 0; i < ours.size(); i++) {
      const Pixel &a = ours[i], &b = theirs[i];
      covered += b.hit;
      // Two hits agree when their depths differ by at most 1e-4 * (1 + depth), which is 0.001 at
      // depth 9. Normals are compared just when both tracers name the same face: on a shared edge
      // either neighbour is a correct answer. A dot product of 0.9999 allows about 0.8 degrees.
      const bool same = a.hit == b.hit &&
                        (!a.hit || (std::fabs(a.depth - b.depth) <= 1e-4 * (1 + b.depth) &&
                                    (a.face == b.face ? dotf(a.normal, b.normal) > 0.9999f : true)));
      differing += !same;
    }
    // More than 1638 of the 16384 pixels must be covered, or two empty images would pass as equal.
    // The next check allows at most 16 differing pixels, room for rays that graze a silhouette.
    EXPECT_GT(covered, W * H / 10);
    EXPECT_LE(differing, W * H / 1000) << differing << " of " << W * H << " pixels differ";
    std::printf("%s: %d of %d pixels differ from Embree (%.3f%%)\n", c.file, differing, W * H,
                100.0 * differing / (W * H));
    inst->clearGeometry();
  }
  // The Embree scenes are local to the loop body, so each is gone before the device it was made
  // from is released.
  rtcReleaseDevice(device);
}

// ---- static hits, faults of the scene ------------------------------------

TEST_F(MeshInstanceTest, HitRecordOfAStaticFace) {
  // The square is lifted to z = 2 and the ray meets it at (0.75, 0.25). Since y is less than x
  // there, the point lies in face 0, with corners (0,0), (1,0) and (1,1).
  setSquare();
  MeshInstance* inst = compile({translate(0, 0, 2)}, {0.0});
  NearestHitRecorder cb = castDown(0.75, 0.25);
  ASSERT_EQ(cb.filled, 1);
  const IntersectionData& d = cb.data;
  EXPECT_EQ(d.faceIndex, 0);
  EXPECT_EQ(d.primitive->id, inst->staticGen->firstFaceId);
  // The hit value is the server-wide identifier as a double, not the index within the mesh that
  // faceIndex gives.
  EXPECT_EQ(d.hitValue, double(inst->staticGen->firstFaceId));
  // The shade data object is reached through two of its base classes. Each expectation casts to
  // the type of the field, because the two base pointers may hold different addresses.
  EXPECT_EQ(d.shadeData, static_cast<TeskShadeData*>(inst->staticShadeData));
  EXPECT_EQ(d.shadeDataBase, static_cast<DefaultTeskShadeData*>(inst->staticShadeData));
  EXPECT_DOUBLE_EQ(d.distance, 8.0);
  EXPECT_DOUBLE_EQ(d.hitPoint.x, 0.75);
  EXPECT_DOUBLE_EQ(d.hitPoint.z, 2.0);
  // Weights of the corners (0,0), (1,0), (1,1) at (0.75, 0.25).
  EXPECT_NEAR(d.bary.x, 0.25f, 1e-6f);
  // The weights follow from the corners: y comes from corner 2 alone, so its weight is 0.25; x =
  // w1 + w2 = 0.75 leaves w1 = 0.5; the remaining 0.25 is w0.
  EXPECT_NEAR(d.bary.y, 0.5f, 1e-6f);
  EXPECT_NEAR(d.bary.z, 0.25f, 1e-6f);
  // p0 is the placed first corner, and e1 and e2 run from it to corners 1 and 2. Their cross
  // product, (1,0,0) x (1,1,0) = (0,0,1), is the geometric normal expected below.
  EXPECT_EQ(d.p0, Vector(0, 0, 2));
  EXPECT_EQ(d.e1, Vector(1, 0, 0));
  EXPECT_EQ(d.e2, Vector(1, 1, 0));
  EXPECT_EQ(d.gnormal, Vector(0, 0, 1));
  EXPECT_EQ(d.normal, Vector(0, 0, 1));
  TeskContext ctx;
  // A bare context with nothing but a face index is enough here: the instance adds firstFaceId to
  // it, giving the identifier of face 1.
  ctx.rayresult.faceIndex = 1;
  EXPECT_EQ(inst->getPrimitiveId(ctx), inst->staticGen->firstFaceId + 1);
  EXPECT_EQ(inst->getTimeGeometry(ctx), static_cast<void*>(static_cast<TeskShadeInstance*>(&inst->staticGen->shadeInstance)));
  EXPECT_EQ(inst->queryShadeData(ctx, 0, 0), static_cast<TeskShadeData*>(inst->staticShadeData));
  EXPECT_EQ(castDown(1.5, 0.5).filled, 0);

  // A packet's lanes, given by number, each fill their own record.
  RayRecord rays[3];
  // The first point has y greater than x and so falls in face 1; the second lies far outside the
  // square. Lane 1 is left out on purpose, so lane numbers and positions in the lane list differ.
  const double inside[3] = {0.25, 0.75, 10}, outside[3] = {5, 5, 10};
  rays[0].setRay(inside, Vector(0, 0, -1), 0.0, 1e30);
  rays[2].setRay(outside, Vector(0, 0, -1), 0.0, 1e30);
  NearestHitRecorder ignored;
  // Each ray has to be traced before setupHits, which reads the hit left in the ray record. The
  // recorder is needed for the call, but its contents are not used.
  server.intersect(rays[0], 0, &ignored, 0.0);
  server.intersect(rays[2], 0, &ignored, 0.0);
  IntersectionData values[3];
  const int lanes[2] = {0, 2};
  // One of the two listed lanes has a hit and the answer is 1. Lane 2 missed, so its record must
  // show a null primitive.
  EXPECT_EQ(inst->staticGen->setupHits(values, rays, lanes, 2), 1);
  EXPECT_EQ(values[0].faceIndex, 1);
  EXPECT_EQ(values[2].primitive, nullptr);

  NoMaterial m;
  // The instance was made without a material, hence the null "before". A static instance must
  // report through the static callback, with its own generator.
  inst->updateMaterial(&m, nullptr, 7, nullptr, nullptr, 3);
  ASSERT_EQ(server.changes.size(), 1u);
  EXPECT_FALSE(server.changes[0].moving);
  EXPECT_EQ(server.changes[0].generator, inst->staticGen);
  EXPECT_EQ(server.changes[0].before, nullptr);
  EXPECT_EQ(server.changes[0].after, &m);
}

// Mirroring reverses the corner order as seen from above, so the primitive's own normal points
// down, to (0,0,-1). The instance must notice this, set flipped and negate the normal in the hit
// record. The plain square covers x from 0.5 to 1.5 and the mirrored one from -0.5 to 0.5, hence
// the two ray positions.
TEST_F(MeshInstanceTest, AMirroredNodeFlipsTheGeometricNormal) {
  struct Case {
    const char* name;
    Matrix m;
    int flipped;
    double x;  // inside the placed square
  } cases[] = {
      {"plain", Matrix::identity(), 0, 0.7},
      {"mirrored in x", Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), 1, 0.2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setSquare();
    server.clear();
    MeshInstance* inst = compile({TraceTransform(c.m, TracePoint(0.5, 0, 0))}, {0.0});
    EXPECT_EQ(inst->flipped, c.flipped);
    NearestHitRecorder cb = castDown(c.x, 0.1);
    ASSERT_EQ(cb.filled, 1);
    RayRecord ray;
    const Vector served = cb.data.primitive->getGNormal(ray);
    EXPECT_EQ(cb.data.gnormal, c.flipped ? -served : served);
    // The mesh's outside stays its outside: both normals agree, and face up.
    EXPECT_GT(dotf(cb.data.gnormal, cb.data.normal), 0);
    EXPECT_GT(cb.data.gnormal.z, 0);
    inst->clearGeometry();
  }
}

// Each case counts the triangles that reach the server and checks that their coordinates are
// finite. There are four vertices, so index 9 names none; the zero matrix collapses each face to a
// single point.
TEST_F(MeshInstanceTest, BadScenesPutNothingBadIntoTheServer) {
  struct Case {
    const char* name;
    std::vector<int> faces;
    Matrix m;
    int triangles;  // emitted
  } cases[] = {
      {"a face naming a missing vertex is left out", {0, 1, 2, 0, 2, 9}, Matrix::identity(), 1},
      {"a node scaled to zero emits nothing", {0, 1, 2, 0, 2, 3}, Matrix::zero(), 0},
      {"no faces", {}, Matrix::identity(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, c.faces);
    server.clear();
    server.statics.clear();
    MeshInstance* inst = compile({TraceTransform(c.m, TracePoint(0, 0, 0))}, {0.0});
    EXPECT_EQ(int(server.statics.size()), c.triangles);
    for (const auto& t : server.statics)
      for (float v : t.p) EXPECT_TRUE(std::isfinite(v));
    if (c.triangles) {
      // Identifiers are one per face the compiled mesh kept.
      const int next = server.newIds(0);
      // Asking for zero identifiers shows the next one to be handed out. With one face kept it
      // must be firstFaceId + 1, so the dropped face uses up no identifier.
      EXPECT_EQ(next - inst->staticGen->firstFaceId, c.triangles);
      EXPECT_EQ(castDown(0.25, 0.75).filled, 0);  // where the left-out face would be
    }
    inst->clearGeometry();
  }
}

TEST_F(MeshInstanceTest, WithoutARayServerNothingIsEmittedAndHitsAreRefused) {
  setSquare();
  // Has to happen before the instance is compiled. The helper still builds the fixture's own
  // server, which stays empty because the renderer no longer points to it.
  renderer.getSequenceData().rayServer = nullptr;
  MeshInstance* inst = compile({translate(0, 0, 0)}, {0.0});
  EXPECT_TRUE(server.statics.empty());
  RayRecord ray;
  // The ray carries no hit, and the generator, which exists even without a server, must answer 0
  // instead of filling the record.
  ray.hit.clear();
  IntersectionData d;
  EXPECT_EQ(inst->staticGen->setupHit(ray, d), 0);
}

// ---- moving triangles ------------------------------------------------------

TEST_F(MeshInstanceTest, TwoTransformsMakeOneMovingGenerator) {
  setSquare();
  // Set before compiling, since the switch helps decide whether moving triangles are made. Samples
  // at 0 and 1 form one segment, so there is a single moving generator and no static one.
  renderer.getSequenceData().motionBlur.on = 1;
  MeshInstance* inst = compile({translate(0, 0, 0), translate(2, 0, 0)}, {0.0, 1.0});
  ASSERT_EQ(inst->staticGen, nullptr);
  ASSERT_NE(inst->movingGens, nullptr);
  ASSERT_EQ(server.movings.size(), 2u);
  for (const auto& t : server.movings) {
    EXPECT_EQ(t.owner, inst->movingGens[0]);
    EXPECT_EQ(t.t0, 0.0f);
    EXPECT_EQ(t.t1, 1.0f);
    EXPECT_EQ(t.q[0], t.p[0] + 2);
  }
  // The square spans x from 2t to 2t + 1. At t = 0.5 that is 1 to 2, so x = 1.9 hits, while x =
  // 0.5 hits at time 0 and misses at time 1.
  struct Hit {
    float time;
    double x;
    int hits;
  } hits[] = {{0.0f, 0.5, 1}, {0.0f, 2.5, 0}, {1.0f, 2.5, 1}, {1.0f, 0.5, 0}, {0.5f, 1.9, 1}};
  for (const Hit& h : hits) {
    SCOPED_TRACE(h.time);
    NearestHitRecorder cb = castDown(h.x, 0.2, h.time);
    ASSERT_EQ(cb.filled, h.hits) << h.x;
    if (!h.hits) continue;
    EXPECT_EQ(cb.data.shadeInstance, static_cast<TeskShadeInstance*>(&inst->movingGens[0]->shadeInstance));
    EXPECT_EQ(cb.data.shadeData, static_cast<TeskShadeData*>(inst->segmentShadeData[0]));
    // The triangle as it stands at the hit's time.
    EXPECT_NEAR(cb.data.p0.x, 2 * h.time, 1e-6f);
    EXPECT_EQ(cb.data.normal, Vector(0, 0, 1));
  }
  // Moving geometry has no single surface point for a uvw value.
  auto* invert = static_cast<InvertMappingInterface*>(inst->getInterface(EXT_INVERT_MAPPING));
  IntersectionData result;
  // A non-null marker: it shows that a refused query resets the record and does not leave old
  // contents behind.
  result.handle = &result;
  EXPECT_EQ(invert->invertMapping(Vector(0, 0, 0), 1, result, nullptr), 0);
  EXPECT_EQ(result.handle, nullptr);
  // Material changes reach the server for every segment's generator.
  NoMaterial a, b;
  // Two updates in a row, because the second one proves that the instance remembers the material
  // it was given last: its "before" has to be the first material.
  inst->updateMaterial(&a, nullptr, 7, nullptr, nullptr, 3);
  inst->updateMaterial(&b, nullptr, 7, nullptr, nullptr, 3);
  ASSERT_EQ(server.changes.size(), 2u);
  EXPECT_TRUE(server.changes[1].moving);
  EXPECT_EQ(server.changes[1].generator, inst->movingGens[0]);
  EXPECT_EQ(server.changes[1].before, &a);
  EXPECT_EQ(server.changes[1].after, &b);
  EXPECT_EQ(inst->getInterface(EXT_NODE_MATERIAL), static_cast<PluginInterface*>(&b));
  TeskContext ctx;
  for (double t : {0.3, 0.99}) {
    ctx.rayTime = t;
    EXPECT_EQ(inst->getTimeGeometry(ctx), static_cast<void*>(static_cast<TeskShadeInstance*>(&inst->movingGens[0]->shadeInstance)));
    EXPECT_EQ(inst->queryShadeData(ctx, 0, 0), static_cast<TeskShadeData*>(inst->segmentShadeData[0]));
  }
}

TEST_F(MeshInstanceTest, SegmentsOfThreeSamples) {
  // Same topology at 0 and 0.5, one more face at 1: segment 1 keeps mesh 1 at both ends.
  setKeys("vertices", {{0.0, TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})},
                       {0.5, TeskParamValue::ofVectorList({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}})},
                       {1.0, TeskParamValue::ofVectorList({{0, 0, 5}, {1, 0, 5}, {1, 1, 5}, {0, 1, 5}})}});
  // The face list has keys at 0 and 1, so the sample at 0.5 uses the two faces of the first key.
  // Segment 0 can blend two meshes with matching faces; segment 1 cannot, since its end has three
  // faces.
  setKeys("faces", {{0.0, TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3})}, {1.0, TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3, 1, 2, 3})}});
  renderer.getSequenceData().motionBlur.on = 1;
  MeshInstance* inst = compile({translate(0, 0, 0), translate(0, 0, 0), translate(3, 0, 0)}, {0.0, 0.5, 1.0});
  ASSERT_NE(inst->movingGens, nullptr);
  // Two faces in each of two segments. The third face at time 1 is not emitted, and entries 0 and
  // 1 belong to segment 0, 2 and 3 to segment 1.
  ASSERT_EQ(server.movings.size(), 4u);
  const RecordingServer::Triangle& a = server.movings[0];
  EXPECT_EQ(a.t0, 0.0f);
  EXPECT_EQ(a.t1, 0.5f);
  EXPECT_EQ(a.p[2], 0);
  EXPECT_EQ(a.q[2], 1);
  const RecordingServer::Triangle& b = server.movings[2];
  EXPECT_EQ(b.owner, inst->movingGens[1]);
  EXPECT_EQ(b.t0, 0.5f);
  EXPECT_EQ(b.t1, 1.0f);
  EXPECT_EQ(inst->movingGens[1]->nextMeshInfo, inst->movingGens[1]->meshInfo);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(b.p[3 * k + 2], 1);  // mesh 1 ...
    EXPECT_EQ(b.q[3 * k + 2], 1);  // ... at both ends, only the transform moves it
    EXPECT_EQ(b.q[3 * k], b.p[3 * k] + 3);
  }
  TeskContext ctx;
  // A time on the boundary belongs to the later segment, so 0.5 gives 1. The end time 1.0 stays in
  // the last segment, and times outside the range are held to the nearest one: 7 gives 1 and -1
  // gives 0.
  struct Lookup {
    double time;
    int segment;
  } lookups[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {1.0, 1}, {7.0, 1}, {-1.0, 0}};
  for (const Lookup& l : lookups) {
    ctx.rayTime = l.time;
    EXPECT_EQ(inst->getTimeGeometry(ctx), static_cast<void*>(static_cast<TeskShadeInstance*>(&inst->movingGens[l.segment]->shadeInstance))) << l.time;
    EXPECT_EQ(inst->getShadeDataAt(l.time), static_cast<TeskShadeData*>(inst->segmentShadeData[l.segment])) << l.time;
  }
  // At time 1 the square spans x from 3 to 4.
  EXPECT_EQ(castDown(3.5, 0.2, 1.0f).filled, 1);
}

TEST_F(MeshInstanceTest, VelocitiesMoveAOneSampleMeshOnlyWithMotionBlur) {
  setSquare();
  set("velocities", TeskParamValue::ofVectorList({{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}));
  // The interval supplies the second sample for a mesh that has one: over a length of 1, a
  // velocity of 1 along x moves each corner by 1, which q[3] and p[3] show for corner 1.
  renderer.getFrameData().mbIntervalStart = 0;
  renderer.getFrameData().mbIntervalEnd = 1;
  for (int blur : {1, 0}) {
    SCOPED_TRACE(blur);
    renderer.getSequenceData().motionBlur.on = blur;
    server.clear();
    server.movings.clear();
    server.statics.clear();
    MeshInstance* inst = compile({translate(0, 0, 0)}, {0.0});
    EXPECT_EQ(inst->sampleCount, blur ? 2 : 1);
    EXPECT_EQ(server.movings.size(), blur ? 2u : 0u);
    EXPECT_EQ(server.statics.size(), blur ? 0u : 2u);
    if (blur) {
      EXPECT_EQ(server.movings[0].t0, 0.0f);
      EXPECT_EQ(server.movings[0].t1, 1.0f);
      EXPECT_EQ(server.movings[0].q[3], server.movings[0].p[3] + 1);
      // A repeated set-up keeps what this frame has.
      BaseMeshShadeData<1>* before = inst->segmentShadeData[0];
      TraceTransform one = translate(0, 0, 0);
      double t = 0;
      // Calling both steps again within the frame must neither replace the shade data, to which
      // others may hold pointers, nor emit the triangles twice; the count stays at 2.
      inst->prepareShadeData(&renderer, &one, &t, 1);
      inst->compileGeometry(&renderer, &one, &t, 1);
      EXPECT_EQ(inst->segmentShadeData[0], before);
      EXPECT_EQ(server.movings.size(), 2u);
    }
    inst->clearGeometry();
  }
}

// ---- environment geometry ----------------------------------------------------

struct RecordingEnvironment : SequenceDataEnvironmentGeometry {
  // Separate from the fixture's server, so a test can tell which of the two received a triangle.
  RecordingServer server;
  int done = 0;
  RayServerInterface* getRayServer() override { return &server; }
  void objectDone() override { done++; }
  void traceEnvironment(EnvironmentTraceContext&) override {}
};

TEST_F(MeshInstanceTest, EnvironmentTrianglesGoToTheEnvironmentServerWhenThereIsOne) {
  setSquare();
  set("environment_geometry", TeskParamValue::ofBool(true));
  MeshInstance* plain = compile({translate(0, 0, 0)}, {0.0});  // the core offers no environment server
  EXPECT_EQ(server.statics.size(), 2u);
  plain->clearGeometry();

  RecordingEnvironment environment;
  // From here on the instance finds an environment server. The triangles then go to both servers
  // under the same identifiers, and objectDone is called once for the compiled object.
  renderer.getSequenceData().addInterface(&environment, 0);
  server.clear();
  server.statics.clear();
  MeshInstance* inst = compile({translate(0, 0, 0)}, {0.0});
  EXPECT_EQ(server.statics.size(), 2u);
  ASSERT_EQ(environment.server.statics.size(), 2u);
  EXPECT_EQ(environment.server.statics[1].id, server.statics[1].id);
  EXPECT_EQ(environment.done, 1);
  inst->clearGeometry();

  set("environment_geometry", TeskParamValue::ofBool(false));
  // The environment's server was not cleared, so unchanged counts of 2 and 1 mean that nothing was
  // added once the parameter was off.
  compile({translate(0, 0, 0)}, {0.0})->clearGeometry();
  EXPECT_EQ(environment.server.statics.size(), 2u);
  EXPECT_EQ(environment.done, 1);
  // The environment is a local object while the renderer belongs to the fixture and lives longer,
  // so it has to be taken out before this scope ends.
  renderer.getSequenceData().removeInterface(&environment);
}

// ---- queries ------------------------------------------------------------------

TEST_F(MeshInstanceTest, InvertMappingGivesTheTransformedSurfacePoint) {
  setSquare();
  set("map_channels", TeskParamValue::ofList({channel(1, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {0, 1, 2, 0, 2, 3})}));
  set("face_mtlIDs", TeskParamValue::ofIntList({4, 9}));
  // An instance that has not been compiled still hands out its interfaces; they must answer zero
  // and not fail.
  MeshInstance* fresh = newInstance();
  auto* invert = static_cast<InvertMappingInterface*>(fresh->getInterface(EXT_INVERT_MAPPING));
  auto* mtl = static_cast<RTMeshFaceMtlInterface*>(fresh->getInterface(EXT_RTMESH_FACE_MTL));
  ASSERT_NE(invert, nullptr);
  ASSERT_NE(mtl, nullptr);
  EXPECT_EQ(invert->getPlugin(), nullptr);
  IntersectionData result;
  // A marker value, which the refused query has to reset to 0.
  result.hitValue = 5;
  EXPECT_EQ(invert->invertMapping(Vector(0.5f, 1.5f, 0), 1, result, nullptr), 0);  // nothing compiled
  EXPECT_EQ(result.hitValue, 0);
  EXPECT_EQ(mtl->getNumFaces(), 0);
  EXPECT_EQ(mtl->getFaceMtlID(1), 0);

  // A quarter turn about z, a scale of 2 and an offset, so a step that forgets any of the three
  // gives a wrong point.
  const TraceTransform T(Matrix(Vector(0, 2, 0), Vector(-2, 0, 0), Vector(0, 0, 2)), TracePoint(10, 20, 30));
  MeshInstance* inst = compile({T}, {0.0});
  // compile() makes a new instance, so the interfaces must be fetched again; the earlier pointers
  // belong to the uncompiled one.
  invert = static_cast<InvertMappingInterface*>(inst->getInterface(EXT_INVERT_MAPPING));
  mtl = static_cast<RTMeshFaceMtlInterface*>(inst->getInterface(EXT_RTMESH_FACE_MTL));
  EXPECT_EQ(mtl->getNumFaces(), 2);
  EXPECT_EQ(mtl->getFaceMtlID(1), 9);
  ASSERT_EQ(invert->invertMapping(Vector(0.5f, 1.5f, 0), 1, result, nullptr), 1);
  EXPECT_EQ(result.faceIndex, 1);  // the uvw point (0.5, 1.5) is the surface point (0.25, 0.75)
  const Vector p = place(T, inst->sampleMeshes[0]->getPoint(1, result.bary));
  EXPECT_EQ(p, place(T, Vector(0.25f, 0.75f, 0)));
  EXPECT_DOUBLE_EQ(result.hitPoint.x, p.x);
  EXPECT_DOUBLE_EQ(result.hitPoint.y, p.y);
  EXPECT_DOUBLE_EQ(result.hitPoint.z, p.z);
  EXPECT_EQ(result.hitValue, double(inst->staticGen->firstFaceId + 1));
  EXPECT_EQ(result.shadeInstance, static_cast<TeskShadeInstance*>(&inst->staticGen->shadeInstance));
  EXPECT_EQ(result.shadeData, static_cast<TeskShadeData*>(inst->staticShadeData));
  EXPECT_EQ(result.p0, place(T, Vector(0, 0, 0)));
  // The geometric normal is not brought to unit length: doubling both edges makes their cross
  // product four times as long.
  EXPECT_EQ(result.gnormal, Vector(0, 0, 4));
  EXPECT_EQ(invert->invertMapping(Vector(0.5f, 1.5f, 0), 2, result, nullptr), 0);  // no such channel
  EXPECT_EQ(result.shadeData, nullptr);
  // The channel's scalar reaches the shade data.
  TeskContext ctx;
  ctx.rayresult.faceIndex = 1;  // its third corner is the channel's last vertex
  ctx.rayresult.bary = Vector(0.2f, 0.3f, 0.5f);
  // The third corner weighs 0.5, so the result fits a scalar of 1 on that vertex and 0 on the
  // other two. A channel the mesh lacks answers 1.
  EXPECT_EQ(inst->staticShadeData->getChannelScalar(ctx, 1), 0.5f);
  EXPECT_EQ(inst->staticShadeData->getChannelScalar(ctx, 3), 1.0f);
}

TEST_F(MeshInstanceTest, TheInstanceAnswersItsInterfaces) {
  setSquare();
  MeshInstance* inst = newInstance();
  struct Part {
    PluginInterfaceId id;
    const char* name;
  } parts[] = {{EXT_RTMESH_FACE_MTL, "EXT_RTMESH_FACE_MTL"},
               {EXT_QUERY_SHADA_DATA, "EXT_QUERY_SHADA_DATA"},
               {EXT_INVERT_MAPPING, "EXT_INVERT_MAPPING"},
               {EXT_GEOM_PARTICLE_DATA, "EXT_GEOM_PARTICLE_DATA"}};
  // Each part must report the identifier it was asked for, which catches a lookup that returns a
  // neighbouring interface.
  for (const Part& p : parts) {
    PluginInterface* part = inst->getInterface(p.id);
    ASSERT_NE(part, nullptr) << p.name;
    EXPECT_EQ(part->getId(), p.id);
    EXPECT_STREQ(part->getName(), p.name);
    EXPECT_EQ(part->getPlugin(), nullptr) << p.name;
  }
  EXPECT_EQ(inst->getInterface(EXT_NODE_MATERIAL), nullptr);  // the node has no material
  EXPECT_EQ(inst->getShadeDataAt(0.5), nullptr);               // nothing prepared
  TeskContext ctx;
  EXPECT_EQ(inst->getTimeGeometry(ctx), nullptr);
  EXPECT_EQ(inst->getPrimitiveId(ctx), 0);
}

}  // namespace
