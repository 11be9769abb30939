// Meshes with dynamic_geometry on, the way the core uses them: GeomStaticMesh
// loaded from the plug-in folder, instances compiled into the default ray
// server with a DynamicMemoryManager, rays cast through the server (which
// expands the meshes' on-demand primitives when rays reach them and collapses
// them as the manager's policy says), hits filled by the primitive's owner.
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "framework/TeskStaticGeomSource.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshInstance.h"
#include "geometry/staticmesh/MovingDMesh.h"
#include "geometry/staticmesh/StaticDMesh.h"
#include "geometry/staticmesh/StaticMeshGeomGen.h"
#include "geometry/staticmesh/tests/MeshTestData.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/meshio/ObjMesh.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/rayserver/NDTree.h"

#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using namespace TUtils;
using TeskRaycast::DefaultRayServer;

namespace {

// The default ray server, counting what meshes hand it.
struct CountingServer : DefaultRayServer {
  // triangles counts still and moving triangles together, so a value of 0 shows that a dynamic
  // mesh handed over no geometry of either kind.
  std::atomic<int> triangles{0}, staticAdded{0}, movingAdded{0}, materialChanges{0};
  std::vector<MovingBox> movingBoxes;
  // Counts, then forwards, so the server still holds the triangle and rays can hit it.
  int addStaticTriangle(GeometryGenerator* owner, int id, const float v[9]) override {
    triangles++;
    return DefaultRayServer::addStaticTriangle(owner, id, v);
  }
  int addMovingTriangle(GeometryGenerator* owner, int id, const float v0[9], const float v1[9], float t0,
                        float t1) override {
    triangles++;
    return DefaultRayServer::addMovingTriangle(owner, id, v0, v1, t0, t1);
  }
  // The dynamic notifications are recorded here and not passed on to the base class.
  void dynamicStaticMeshAdded(TeskStaticGeometry*) override { staticAdded++; }
  void dynamicMovingMeshAdded(TeskStaticGeometry*, int, const MovingBox& box) override {
    movingAdded++;
    movingBoxes.push_back(box);
  }
  void dynamicMaterialChanged(TeskStaticGeometry*, MaterialInterface*, MaterialInterface*) override {
    materialChanges++;
  }
};


TraceTransform translate(double x, double y, double z) { return TraceTransform(Matrix::identity(), TracePoint(x, y, z)); }
TraceTransform scale(float s) { return TraceTransform(Matrix(s), TracePoint()); }

// The defaults stand for a miss: without a hit the depth, face and normal are not filled in.
struct Pixel {
  int hit = 0;
  double depth = 0;
  int face = -1;
  Vector normal;
};

// What the static image comparison accepts: the same hits, depths within
// 1e-4 relative, and on the same face the same shading normal.
struct Differences {
  int hits = 0, depths = 0, normals = 0, faces = 0;
  void add(const Pixel& a, const Pixel& b) {
    // When one side missed, its depth, face and normal mean nothing, so the pixel counts once as a
    // hit difference and the rest is skipped.
    if (a.hit != b.hit) {
      hits++;
      return;
    }
    if (!a.hit) return;
    // b is the reference, and its depth scales the tolerance: at a depth of 99 the two may differ
    // by 0.01.
    if (std::fabs(a.depth - b.depth) > 1e-4 * (1 + b.depth)) depths++;
    // Normals are compared exactly, but just on the same face: on a shared edge another face may
    // win and bring its own normal, which is counted under faces instead.
    if (a.face != b.face)
      faces++;
    else if (!(a.normal == b.normal))
      normals++;
  }
};

// A test sets the mesh parameters, calls compile, which registers an instance and builds the
// server, and then casts rays with cast or image. To compile again in the same test, it clears the
// server first, so that the earlier instance's geometry is no longer hit. Instances stay listed
// until endFrame, which TearDown calls.
class DynamicMeshTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(meshes.ok());
    plugin = meshes.make("mesh");
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    source = static_cast<StaticGeomSourceInterface*>(plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
    ASSERT_NE(source, nullptr);
    // The meshes take their ray server from the renderer's sequence data; StaticMeshGeomGen::emit
    // adds nothing when it finds none there.
    renderer.getSequenceData().rayServer = &server;
  }
  void TearDown() override { endFrame(); }
  // The core's frame end: the server goes first (collapsing what it expanded),
  // then the instances.
  void endFrame() {
    server.clear();
    for (BaseInstance* i : instances) {
      i->clearGeometry();
      source->deleteInstance(i);
    }
    instances.clear();
    // The plug-in goes last, because the instances above are deleted through its source interface.
    meshes.remove(plugin);
    plugin = nullptr;
  }

  void set(const char* name, const TeskParamValue& value) {
    // A failed ASSERT leaves just this helper, not the calling test, which then goes on with the
    // old value.
    ASSERT_EQ(tesk->setParameter(new TeskPluginParameter(name, value)), 1) << name;
  }
  void setMesh(const std::vector<Vector>& v, const std::vector<int>& f) {
    set("vertices", TeskParamValue::ofVectorList(v));
    set("faces", TeskParamValue::ofIntList(f));
  }
  // Face 0 is the half below the diagonal y = x and face 1 the half above it. Tests choose their
  // points by this: (0.8, 0.3) must hit face 0 and (0.2, 0.7) face 1.
  void setSquare() { setMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}); }

  // The sample count is taken from transforms, so times must hold as many entries. threads has to
  // cover the thread numbers later passed to cast and image.
  MeshInstance* compile(std::vector<TraceTransform> transforms, std::vector<double> times, bool dynamic,
                        DynamicMemoryManager* manager, int threads = 1) {
    set("dynamic_geometry", TeskParamValue::ofBool(dynamic));
    tesk->frameBegin(&renderer);
    BaseInstance* i = source->newInstance(nullptr, nullptr, 7, nullptr, nullptr, Transform::identity(), 3, nullptr, 1);
    instances.push_back(i);
    auto* inst = static_cast<MeshInstance*>(i);
    inst->compileGeometry(&renderer, transforms.data(), times.data(), int(transforms.size()));
    // The build comes after compileGeometry, which is what hands the geometry to the server.
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(server.build(threads, manager, nullptr, nullptr), 1);
    return inst;
  }
  NearestHitRecorder cast(double x, double y, float time = 0, int thread = 0) {
    RayRecord ray;
    // Rays start at z = 10 and go straight down, so a surface at z = 2 is hit at distance 8.
    const double o[3] = {x, y, 10};
    ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
    ray.time = time;
    NearestHitRecorder cb;
    server.intersect(ray, thread, &cb, 0.0);
    return cb;
  }
  // An orthographic depth image down -z over the box.
  std::vector<Pixel> image(const StaticBox& box, int W, int H, int thread = 0, int row0 = 0, int rowStep = 1) {
    // The buffer has full size even when a part of the rows is drawn; rows left out keep the
    // default miss. This lets threads draw interleaved rows whose results are later picked by row.
    std::vector<Pixel> px(size_t(W * H));
    for (int y = row0; y < H; y += rowStep)
      for (int x = 0; x < W; x++) {
        RayRecord ray;
        // The half pixel offset aims at pixel centres, away from the box's border. Starting 1
        // above the top keeps the whole mesh in front of the origin.
        const double o[3] = {box.pmin.x + (box.pmax.x - box.pmin.x) * (x + 0.5) / W,
                             box.pmin.y + (box.pmax.y - box.pmin.y) * (y + 0.5) / H, box.pmax.z + 1.0};
        ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
        NearestHitRecorder cb;
        server.intersect(ray, thread, &cb, 0.0);
        Pixel& p = px[size_t(y * W + x)];
        p.hit = cb.filled;
        if (cb.filled) {
          p.depth = cb.data.distance;
          p.face = cb.data.faceIndex;
          p.normal = cb.data.normal;
        }
      }
    return px;
  }

  StaticMeshPlugins meshes;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  StaticGeomSourceInterface* source = nullptr;
  // The managers live until the server let go of them (TearDown).
  DynamicMemoryManager& newManager(DynamicMemoryPolicy policy = DynamicMemoryPolicy()) {
    managers.emplace_back(new DynamicMemoryManager(policy));
    return *managers.back();
  }
  // Declared before the server and therefore destroyed after it, as members go in reverse order.
  // Pointers keep a manager's address fixed when the vector grows, which the references from
  // newManager rely on.
  std::vector<std::unique_ptr<DynamicMemoryManager>> managers;
  TeskRenderer renderer;
  CountingServer server;
  std::vector<BaseInstance*> instances;
};

ObjMesh readBunny() {
  ObjMesh obj;
  std::string error;
  EXPECT_TRUE(readObjMesh(std::string(TESK_DATA_DIR) + "/meshes/stanford-bunny.obj", obj, error)) << error;
  return obj;
}

// The axes are scaled by different amounts, so normals turned by the plain matrix would come out
// wrong, and the offset shows up a mix-up of object and world space.
const TraceTransform bunnyPlacement(Matrix(Vector(10, 0, 0), Vector(0, 12, 0), Vector(0, 0, 9)),
                                    TracePoint(3.5, -1.25, 100.0));

// ---- static dynamic meshes -------------------------------------------------

TEST_F(DynamicMeshTest, TheDepthImageIsThatOfTheServersTrianglesAndNoTriangleReachesTheServer) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj = readBunny();
  setMesh(obj.vertices, obj.faces);
  DynamicMemoryManager& manager = newManager();
  // The reference image comes from the same mesh with its triangles in the server, one for each
  // face of the file.
  MeshInstance* plain = compile({bunnyPlacement}, {0.0}, false, &manager);
  ASSERT_NE(plain->staticGen, nullptr);
  ASSERT_EQ(server.triangles.load(), obj.numFaces());
  StaticBox box;
  for (const Vector& v : obj.vertices) box.addPoint(bunnyPlacement.m * v + Vector(3.5f, -1.25f, 100.0f));
  const int W = 96, H = 96;
  const std::vector<Pixel> reference = image(box, W, H);
  // The first instance stays listed until TearDown, but after this the server no longer holds its
  // triangles. The counter starts again at 0 so that the check below sees the dynamic mesh alone.
  server.clear();
  server.triangles = 0;

  MeshInstance* inst = compile({bunnyPlacement}, {0.0}, true, &manager);
  EXPECT_EQ(inst->staticGen, nullptr);
  ASSERT_NE(inst->staticDMesh, nullptr);
  EXPECT_EQ(server.triangles.load(), 0);
  EXPECT_EQ(server.staticAdded.load(), 1);
  // Compiling and building must not expand the mesh; that waits for a ray.
  EXPECT_EQ(manager.getExpansions(), 0);
  const std::vector<Pixel> ours = image(box, W, H);
  int covered = 0;
  Differences diff;
  for (size_t i = 0; i < ours.size(); i++) {
    // Counts the reference's hits, so that two empty images cannot pass as equal: more than 921 of
    // the 9216 pixels have to be covered.
    covered += reference[i].hit;
    diff.add(ours[i], reference[i]);
  }
  EXPECT_GT(covered, W * H / 10);
  EXPECT_EQ(diff.hits, 0);
  EXPECT_EQ(diff.depths, 0);
  EXPECT_EQ(diff.faces, 0);
  EXPECT_EQ(diff.normals, 0);
  // One expansion, by the first ray that reached the box.
  EXPECT_EQ(manager.getExpansions(), 1);
  // Under the default policy the tree stays expanded after the image is done.
  EXPECT_GT(manager.getExpandedBytes(), 0);
}

TEST_F(DynamicMeshTest, HitRecordOfADynamicFace) {
  setSquare();
  DynamicMemoryManager& manager = newManager();
  MeshInstance* inst = compile({translate(0, 0, 2)}, {0.0}, true, &manager);
  StaticDMesh* dm = inst->staticDMesh;
  ASSERT_NE(dm, nullptr);
  NearestHitRecorder cb = cast(0.75, 0.25);
  ASSERT_EQ(cb.filled, 1);
  const IntersectionData& d = cb.data;
  EXPECT_EQ(d.primitive, &dm->primitive.tree);
  EXPECT_EQ(d.faceIndex, 0);
  // The hit value is the face's surface tag, the first identifier plus the face index, which is
  // how setupHit finds the face again. For face 0 it equals the first identifier.
  EXPECT_EQ(d.hitValue, double(dm->primitive.tree.firstFaceId));
  EXPECT_EQ(d.shadeData, static_cast<TeskShadeData*>(inst->staticShadeData));
  EXPECT_EQ(d.shadeDataBase, static_cast<DefaultTeskShadeData*>(inst->staticShadeData));
  EXPECT_EQ(d.shadeInstance, static_cast<TeskShadeInstance*>(&dm->shadeInstance));
  EXPECT_EQ(d.handle, inst->registration);
  EXPECT_DOUBLE_EQ(d.distance, 8.0);
  EXPECT_DOUBLE_EQ(d.hitPoint.z, 2.0);
  // The weights belong to the corners (0, 0), (1, 0) and (1, 1). The point (0.75, 0.25) is 0.25,
  // 0.5 and 0.25 of them: x = 0.5 + 0.25 and y = 0.25.
  EXPECT_NEAR(d.bary.x, 0.25f, 1e-6f);
  EXPECT_NEAR(d.bary.y, 0.5f, 1e-6f);
  // The corner and edges are in world space: p0 carries the shift of 2 in z, while the edges are
  // differences and do not.
  EXPECT_EQ(d.p0, Vector(0, 0, 2));
  EXPECT_EQ(d.e1, Vector(1, 0, 0));
  EXPECT_EQ(d.e2, Vector(1, 1, 0));
  EXPECT_GT(d.gnormal.z, 0);
  EXPECT_EQ(d.normal, Vector(0, 0, 1));
  TeskContext ctx;
  ctx.rayresult.faceIndex = 1;
  EXPECT_EQ(inst->getPrimitiveId(ctx), dm->primitive.tree.firstFaceId + 1);
  // The answer is an untyped pointer, so the address must be that of the TeskShadeInstance base,
  // which can differ from the address of the whole object. Hence the cast to the base before the
  // one to void.
  EXPECT_EQ(inst->getTimeGeometry(ctx), static_cast<void*>(static_cast<TeskShadeInstance*>(&dm->shadeInstance)));
  EXPECT_EQ(cast(1.5, 0.5).filled, 0);
  // Passing through the hit face finds the next surface: none here.
  RayRecord ray;
  const double o[3] = {0.75, 0.25, 10};
  ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
  // The skipped tag is that of face 0. Face 1 does not cover this point, so leaving face 0 out
  // must give a miss.
  ray.skipTag = int64_t(dm->primitive.tree.firstFaceId);
  NearestHitRecorder skipped;
  server.intersect(ray, 0, &skipped, 0.0);
  EXPECT_EQ(skipped.filled, 0);
  inst->updateMaterial(nullptr, nullptr, 7, nullptr, nullptr, 3);
  EXPECT_EQ(server.materialChanges.load(), 1);
}

TEST_F(DynamicMeshTest, ExpandCollapseExpandReusesTheTreeIdentifierAndReturnsTheMemory) {
  setSquare();
  // The manager keeps nothing expanded past a ray: every ray expands anew.
  DynamicMemoryPolicy policy;
  policy.maxExpanded = 0;
  DynamicMemoryManager& manager = newManager(policy);
  MeshInstance* inst = compile({translate(0, 0, 0)}, {0.0}, true, &manager);
  StaticDMesh* dm = inst->staticDMesh;
  ASSERT_NE(dm, nullptr);
  // -1 marks a tree that has not been given an identifier yet; the first expansion assigns one.
  EXPECT_EQ(dm->primitive.treeId, -1);
  int firstTreeId = 0;
  for (int round = 1; round <= 3; round++) {
    SCOPED_TRACE(round);
    NearestHitRecorder cb = cast(0.25, 0.75);
    ASSERT_EQ(cb.filled, 1);
    EXPECT_EQ(cb.data.faceIndex, 1);
    // The first round's identifier is the yardstick for the later rounds. Taking a new one for
    // each expansion would use up identifiers for as long as rays keep coming.
    if (round == 1) firstTreeId = dm->primitive.treeId;
    EXPECT_NE(firstTreeId, -1);
    EXPECT_EQ(dm->primitive.treeId, firstTreeId);
    EXPECT_EQ(dm->primitive.tree.id, firstTreeId);
    // Each ray expands the mesh and collapses it again once it is done, so both counts follow the
    // round number and no bytes stay behind.
    EXPECT_EQ(manager.getExpansions(), round);
    EXPECT_EQ(manager.getCollapses(), round);
    EXPECT_EQ(manager.getExpandedCount(), 0);
    EXPECT_EQ(manager.getExpandedBytes(), 0);
  }

  // Directly: what expanding built is what collapsing frees, and a second
  // holder of the tree shares it (the compiled mesh counts its users).
  struct Recording : Raycaster {
    std::vector<GenericPrimitive*> inserted, forgotten;
    GeometryGenerator* owner = nullptr;
    // Numbers start at 100, so an expansion that asked for a new identifier instead of reusing the
    // stored one would show up in tree.id.
    int ids = 100;
    void removeChildren(int, GenericPrimitive*) override {}
    void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* o, int id) override {
      inserted.push_back(p);
      owner = o;
      // The identifier is written to the primitive here, and the check on top.tree.id below reads
      // it back.
      p->id = id;
    }
    void forgetPrimitive(int, GenericPrimitive* p) override { forgotten.push_back(p); }
    int newId() override { return ids++; }
    // Answers the first number of the block: with ids at 100 and n = 5, ids becomes 105 and the
    // result is 100.
    int newIds(int n) override { return (ids += n) - n; }
  } raycaster;
  StaticDMeshPrimitive& top = dm->primitive;
  const int built = top.expand(nullptr, 0, &raycaster);
  EXPECT_GT(built, 0);
  EXPECT_EQ(top.expand(nullptr, 0, &raycaster), 0);  // shared
  // The second expansion built nothing, yet it inserts the tree too: building is shared, inserting
  // is done for each expansion.
  ASSERT_EQ(raycaster.inserted.size(), 2u);
  EXPECT_EQ(raycaster.inserted[0], &top.tree);
  EXPECT_EQ(raycaster.owner, &top);
  EXPECT_EQ(top.tree.id, firstTreeId);
  // The first collapse frees nothing, because the other holder still uses the tree. The second
  // gives back exactly what the first expansion built.
  EXPECT_EQ(top.collapse(nullptr, 0, &raycaster), 0);
  EXPECT_EQ(top.collapse(nullptr, 0, &raycaster), built);
  EXPECT_EQ(raycaster.forgotten.size(), 2u);
  EXPECT_EQ(top.collapse(nullptr, 0, &raycaster), 0);  // a stray collapse frees nothing
}

TEST_F(DynamicMeshTest, FaultsOfTheSceneRegisterNothing) {
  struct Case {
    const char* name;
    std::vector<Vector> vertices;
    std::vector<int> faces;
    // How often the server must be told of the mesh. A mesh without vertices is not announced; one
    // whose single face is bad still is, and rays simply miss it.
    int registered;
  } cases[] = {
      {"no vertices", {}, {}, 0},
      {"faces naming missing vertices", {{0, 0, 0}}, {0, 1, 2}, 1},
      {"a plain square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous round's mesh from the server, so that the counts and the ray below
    // concern this case alone.
    server.clear();
    server.staticAdded = 0;
    setMesh(c.vertices, c.faces);
    DynamicMemoryManager& manager = newManager();
    MeshInstance* inst = compile({translate(0, 0, 0)}, {0.0}, true, &manager);
    ASSERT_NE(inst->staticDMesh, nullptr);
    EXPECT_EQ(server.staticAdded.load(), c.registered);
    EXPECT_EQ(server.getPrimitiveCount(3), 0);
    // The face identifiers are reserved all the same.
    TeskContext ctx;
    ctx.rayresult.faceIndex = 2;
    // The mesh has at most one face here, yet index 2 gets an answer: the identifier is the first
    // one plus the index, whatever became of the faces.
    EXPECT_EQ(inst->getPrimitiveId(ctx), inst->staticDMesh->primitive.tree.firstFaceId + 2);
    NearestHitRecorder cb = cast(0.7, 0.2);
    // The expected hit hangs on the first letter of the case name: of the three, just "a plain
    // square" starts with an a. Renaming a case can change what is expected. Its triangle covers
    // (0.7, 0.2).
    EXPECT_EQ(cb.filled, c.name[0] == 'a' ? 1 : 0);
    // The server lets go before the instance clears its geometry, the same order as in endFrame.
    // TearDown clears the instance a second time, so clearing has to bear repetition.
    server.clear();
    inst->clearGeometry();
  }
}

TEST_F(DynamicMeshTest, ThreadsRaceToTheFirstExpansionAndShareTheTree) {
  TESK_REQUIRE_TEST_DATA();
  ObjMesh obj = readBunny();
  setMesh(obj.vertices, obj.faces);
  DynamicMemoryManager& plainManager = newManager();
  compile({bunnyPlacement}, {0.0}, false, &plainManager);
  StaticBox box;
  for (const Vector& v : obj.vertices) box.addPoint(bunnyPlacement.m * v + Vector(3.5f, -1.25f, 100.0f));
  const int W = 64, H = 64, T = 4;
  const std::vector<Pixel> reference = image(box, W, H);
  server.clear();

  DynamicMemoryManager& manager = newManager();
  // The server is built for T threads, and each worker below casts under its own thread number.
  compile({bunnyPlacement}, {0.0}, true, &manager, T);
  // Sized before the threads start, so each one assigns to its own element and the vector does not
  // move.
  std::vector<std::vector<Pixel>> parts(T);
  std::vector<std::thread> threads;
  for (int t = 0; t < T; t++) threads.emplace_back([&, t] { parts[size_t(t)] = image(box, W, H, t, t, T); });
  for (auto& th : threads) th.join();
  Differences diff;
  // Row y was drawn by thread y % T, so the image is put together by taking each row from that
  // thread's part.
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) diff.add(parts[size_t(y % T)][size_t(y * W + x)], reference[size_t(y * W + x)]);
  EXPECT_EQ(diff.hits + diff.depths + diff.faces + diff.normals, 0);
  // Four threads may reach the collapsed mesh together, but one expansion must serve them all.
  EXPECT_EQ(manager.getExpansions(), 1);
}

TEST_F(DynamicMeshTest, ThreadsKeepHittingWhileTheManagerCollapsesBetweenRays) {
  setSquare();
  DynamicMemoryPolicy policy;
  policy.maxExpanded = 0;
  DynamicMemoryManager& manager = newManager(policy);
  const int T = 4, rays = 150;
  compile({translate(0, 0, 0)}, {0.0}, true, &manager, T);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < T; t++)
    threads.emplace_back([&, t] {
      for (int i = 0; i < rays; i++) {
        // The target alternates with the ray and the thread number, so a stale or mixed-up tree
        // would answer with the wrong face, not just with a miss.
        const bool upper = (i + t) % 2 == 1;
        NearestHitRecorder cb = cast(upper ? 0.2 : 0.8, upper ? 0.7 : 0.3, 0, t);
        if (cb.filled != 1 || cb.data.faceIndex != (upper ? 1 : 0)) wrong++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  // The exact number depends on timing, since rays that overlap share an expansion. Once the
  // threads are done, expansions and collapses must balance.
  EXPECT_GE(manager.getExpansions(), 2);
  EXPECT_EQ(manager.getExpandedBytes(), 0);
  EXPECT_EQ(manager.getExpansions(), manager.getCollapses());
}

TEST_F(DynamicMeshTest, TheCoresRequestRegistersWithItsOwnIdentifierSource) {
  setSquare();
  // A dynamic raycaster of the core's own, remembering the registrations.
  struct Source : NDTree::Tree<StaticBox> {
    // Both overrides record the call and then pass it on to the real tree, so registrations can be
    // checked and rays still work.
    std::vector<std::pair<GenericPrimitive*, int>> inserted;
    std::vector<GenericPrimitive*> forgotten;
    int next = 50;
    void insertPrimitive(int t, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
      inserted.push_back({p, id});
      NDTree::Tree<StaticBox>::insertPrimitive(t, p, owner, id);
    }
    void forgetPrimitive(int t, GenericPrimitive* p) override {
      forgotten.push_back(p);
      NDTree::Tree<StaticBox>::forgetPrimitive(t, p);
    }
    int newId() override { return next++; }
    int newIds(int n) override { return (next += n) - n; }
  };
  DynamicMemoryManager& manager = newManager();
  Source source;
  source.init(1, &manager, nullptr);
  set("dynamic_geometry", TeskParamValue::ofBool(true));
  tesk->frameBegin(&renderer);
  // The local raycaster hides the fixture's member of the same name, hence this->source.
  BaseInstance* i = this->source->newInstance(nullptr, nullptr, 7, nullptr, nullptr, Transform::identity(), 3, nullptr, 1);
  instances.push_back(i);
  auto* inst = static_cast<MeshInstance*>(i);
  auto* dynamic = static_cast<DynamicGeometryInterface*>(inst->getInterface(EXT_DYNAMIC_GEOM));
  ASSERT_NE(dynamic, nullptr);
  EXPECT_STREQ(dynamic->getName(), "EXT_DYNAMIC_GEOM");
  EXPECT_EQ(dynamic->getPlugin(), nullptr);
  const TraceTransform T = translate(0, 0, 0);
  const double t0 = 0;
  // Preparing comes first: it makes the shade data, which is checked before the primitives are
  // created.
  dynamic->prepareDynamic(&renderer, &T, &t0, 1);
  ASSERT_NE(inst->staticShadeData, nullptr);
  dynamic->createMovingDynamic(&renderer, 0, &source, nullptr);  // one still sample: nothing moves
  EXPECT_EQ(inst->movingDMeshes, nullptr);
  dynamic->createStaticDynamic(&renderer, 0, &source, nullptr);
  ASSERT_NE(inst->staticDMesh, nullptr);
  ASSERT_EQ(source.inserted.size(), 1u);
  EXPECT_EQ(source.inserted[0].first, &inst->staticDMesh->primitive);
  // 50 is the source's first number, so the mesh took its identifier from the raycaster it was
  // given and not from the renderer's ray server.
  EXPECT_EQ(source.inserted[0].second, 50);
  // A ray through the core's raycaster expands the mesh and hits its face.
  RayRecord ray;
  const double o[3] = {0.8, 0.3, 10};
  ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
  ASSERT_NE(source.intersect(0, ray), 0);
  EXPECT_EQ(ray.hit.primitive, &inst->staticDMesh->primitive.tree);
  IntersectionData d;
  EXPECT_EQ(ray.hit.primitive->owner->setupHit(ray, d), 1);
  EXPECT_EQ(d.faceIndex, 0);
  // With a direct intersect call the release falls to the caller. It comes after setupHit, which
  // still needs the expanded primitive, and before the tree is freed.
  manager.releasePrimitive(0, ray.releasePtr, 0);
  EXPECT_EQ(manager.getExpansions(), 1);
  source.freeMem();  // collapses what it expanded
  EXPECT_EQ(manager.getExpandedBytes(), 0);
  // The primitive is destroyed after freeMem, because until then the raycaster's tree still refers
  // to it. The shade data goes last.
  dynamic->destroyStaticDynamic(0, &source);
  EXPECT_EQ(inst->staticDMesh, nullptr);
  dynamic->releaseDynamicShadeData();
  EXPECT_EQ(inst->staticShadeData, nullptr);
}

// ---- moving dynamic meshes ---------------------------------------------------

TEST_F(DynamicMeshTest, MovingSegmentsFollowTheTrueSampleTimes) {
  setSquare();
  renderer.getSequenceData().motionBlur.on = 1;
  // Samples at 0, 0.25 and 1: the square moves 10 in the first quarter and 1
  // in the rest. A ray's time is normalised to the sample range.
  const std::vector<TraceTransform> transforms = {translate(0, 0, 0), translate(10, 0, 0), translate(11, 0, 0)};
  const std::vector<double> times = {0.0, 0.25, 1.0};
  // The left edge is interpolated within its segment: at 0.2 it is 0.2 / 0.25 * 10 = 8, and at 0.5
  // it is 10 + 0.25 / 0.75 = 10.333. Spreading the samples evenly would give other places.
  struct Case {
    float time;
    double x;  // the square's left edge at that time
  } cases[] = {{0.0f, 0}, {0.2f, 8}, {0.25f, 10}, {0.5f, 10 + 1.0 / 3}, {0.99f, 10.986666}, {1.0f, 11}};

  // The moving triangles of the same mesh are the yardstick.
  DynamicMemoryManager& plain = newManager();
  compile(transforms, times, false, &plain);
  // Filled case by case with four offsets each: two points 0.05 inside the square's edges, then
  // two 0.05 outside. The loop at the end walks in the same order with i.
  std::vector<int> expected;
  for (const Case& c : cases)
    for (double dx : {0.05, 0.95, -0.05, 1.05}) expected.push_back(cast(c.x + dx, 0.1, c.time).filled);
  server.clear();
  server.triangles = 0;

  DynamicMemoryManager& manager = newManager();
  MeshInstance* inst = compile(transforms, times, true, &manager);
  ASSERT_NE(inst->movingDMeshes, nullptr);
  // Three samples make two segments, and each registers its own moving primitive.
  ASSERT_EQ(inst->movingDMeshCount, 2);
  EXPECT_EQ(server.triangles.load(), 0);
  EXPECT_EQ(server.movingAdded.load(), 2);
  EXPECT_EQ(inst->movingDMeshes[0]->bounds.t1, 0.25f);
  EXPECT_EQ(inst->movingDMeshes[1]->bounds.t0, 0.25f);
  // The instance's own segment look-ups agree with the boxes.
  struct Lookup {
    double time;
    int segment;
  } lookups[] = {{0.0, 0}, {0.2, 0}, {0.25, 1}, {0.5, 1}, {1.0, 1}, {-1.0, 0}};
  // The shared time 0.25 belongs to the later segment, while 1.0 stays in the last one and a time
  // before the range falls to the first.
  for (const Lookup& l : lookups) {
    TeskContext ctx;
    ctx.rayTime = l.time;
    EXPECT_EQ(inst->getTimeGeometry(ctx),
              static_cast<void*>(static_cast<TeskShadeInstance*>(&inst->movingDMeshes[l.segment]->shadeInstance)))
        << l.time;
    EXPECT_EQ(inst->getShadeDataAt(l.time), static_cast<TeskShadeData*>(inst->segmentShadeData[l.segment])) << l.time;
  }
  size_t i = 0;
  for (const Case& c : cases) {
    int j = 0;
    for (double dx : {0.05, 0.95, -0.05, 1.05}) {
      SCOPED_TRACE(::testing::Message() << "time " << c.time << " x " << c.x + dx);
      NearestHitRecorder cb = cast(c.x + dx, 0.1, c.time);
      EXPECT_EQ(cb.filled, j < 2 ? 1 : 0);
      EXPECT_EQ(cb.filled, expected[i]);
      if (cb.filled) {
        // Follows the same rule as the look-ups above: at exactly 0.25 the hit has to come from
        // the second segment.
        const int k = c.time < 0.25f ? 0 : 1;
        EXPECT_EQ(cb.data.shadeInstance, static_cast<TeskShadeInstance*>(&inst->movingDMeshes[k]->shadeInstance));
        EXPECT_EQ(cb.data.shadeData, static_cast<TeskShadeData*>(inst->segmentShadeData[k]));
        // The corner is interpolated in float and gets the wider tolerance; the hit point is held
        // far closer to the ray's own x.
        EXPECT_NEAR(cb.data.p0.x, c.x, 1e-4);
        EXPECT_NEAR(cb.data.hitPoint.x, c.x + dx, 1e-9);
        EXPECT_NEAR(cb.data.normal.z, 1, 1e-6);
      }
      i++;
      j++;
    }
  }
}

TEST_F(DynamicMeshTest, ASingularBlendOfTransformsMissesOnlyWhereItIsSingular) {
  setSquare();
  renderer.getSequenceData().motionBlur.on = 1;
  // From the identity to the point mirror: at half time the blend is zero.
  DynamicMemoryManager& manager = newManager();
  // The blend scales by (1 - t) - t = 1 - 2t: 0.5 at a quarter, 0 at half time and -0.5 at three
  // quarters. By then the square covers -0.5 to 0 on both axes, so the point that was hit at 0.25
  // is missed.
  MeshInstance* inst = compile({scale(1), scale(-1)}, {0.0, 1.0}, true, &manager);
  ASSERT_NE(inst->movingDMeshes, nullptr);
  struct Case {
    float time;
    double x, y;
    int hit;
  } cases[] = {
      {0.25f, 0.25, 0.25, 1},   // scaled by 0.5
      {0.5f, 0.0, 0.0, 0},      // singular: a miss, not a NaN
      {0.5f, 0.25, 0.25, 0},
      {0.75f, -0.25, -0.25, 1}, // scaled by -0.5
      {0.75f, 0.25, 0.25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "time " << c.time << " at " << c.x << ", " << c.y);
    NearestHitRecorder cb = cast(c.x, c.y, c.time);
    EXPECT_EQ(cb.filled, c.hit);
    if (cb.filled) {
      // Close to the singular time a careless inverse would give an infinite or undefined
      // distance, which a check for a hit alone would let through.
      EXPECT_TRUE(std::isfinite(cb.data.distance));
      EXPECT_NEAR(cb.data.hitPoint.z, 0, 1e-9);
    }
  }
}

TEST_F(DynamicMeshTest, MovingBoxesSplitOnPositionsOrVelocities) {
  setSquare();
  renderer.getSequenceData().motionBlur.on = 1;
  DynamicMemoryManager& manager = newManager();
  // The square moves 2 along x in one unit of time and stands still in y and z.
  MeshInstance* inst = compile({translate(0, 0, 0), translate(2, 0, 0)}, {0.0, 1.0}, true, &manager);
  ASSERT_NE(inst->movingDMeshes, nullptr);
  MovingDMeshPrimitive& p = inst->movingDMeshes[0]->primitive;
  GenericPrimitive& g = p;  // as the raycaster asks
  const MovingBox whole = inst->movingDMeshes[0]->bounds;
  // value selects what is cut: 0 and 2 cut positions on that same axis, while 4 and 5 cut
  // velocities on axis value - 4.
  struct Case {
    int value;
    bool velocity;
    int axis;
  } cases[] = {{0, false, 0}, {2, false, 2}, {4, true, 0}, {5, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    MovingBox l, r;
    g.split(c.value, 0.5f, l, r);
    // A cut in position or velocity leaves time alone, so the left part keeps the start and the
    // right part the end.
    EXPECT_EQ(l.t0, whole.t0);
    EXPECT_EQ(r.t1, whole.t1);
    const StaticBox& lb = c.velocity ? l.vbox : l.pbox;
    const StaticBox& rb = c.velocity ? r.vbox : r.pbox;
    const StaticBox& wb = c.velocity ? whole.vbox : whole.pbox;
    // Both parts meet at the plane, which must come back as given and not clamped to the box: the
    // square is flat at z = 0, yet a cut of z at 0.5 has to answer 0.5. The outer sides stay those
    // of the whole box.
    EXPECT_EQ(lb.pmax[c.axis], 0.5f);
    EXPECT_EQ(rb.pmin[c.axis], 0.5f);
    EXPECT_EQ(lb.pmin[c.axis], wb.pmin[c.axis]);
    EXPECT_EQ(rb.pmax[c.axis], wb.pmax[c.axis]);
  }
  // The outer primitive expands on demand; the tree it holds is an ordinary primitive, so the
  // raycaster does not try to expand it again.
  EXPECT_EQ(p.isDynamic(), 1);
  EXPECT_EQ(p.tree.isDynamic(), 0);
}

}  // namespace
