// The built GeomStaticSmoothedMesh library through the stand-in core: its
// descriptor, and the settings each frame's set-up derives (one table), with
// the warnings of bad settings and of a mesh that gives nothing to smooth.
#include "framework/TeskStaticGeomSource.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/TeskIntersectionData.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "geometry/smoothedmesh/SmoothedFace.h"
#include "geometry/smoothedmesh/tests/SmoothedTestMeshes.h"
#include "platform/core/TeskTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

using namespace TUtils;

namespace {

// A texture plug-in of a given colour and float range.
struct RangeTexture : PluginBase, TextureInterface, TextureFloatInterface {
  AColor lo{0, 0, 0, 1}, hi{1, 1, 1, 1};
  float flo = 0, fhi = 1;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  void getTexColorBounds(AColor& l, AColor& h) override { l = lo, h = hi; }
  void getTexFloatBounds(float& l, float& h) override { l = flo, h = fhi; }
};

class SmoothedPlugin {
public:
  SmoothedPlugin() : lib(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticSmoothedMesh.so") {
    if (lib.ok()) desc = lib.find("GeomStaticSmoothedMesh");
    if (desc) {
      plugin = desc->newPlugin(nullptr);
      plugin->setPluginName("smoothy");
    }
  }
  ~SmoothedPlugin() {
    if (instance) source()->deleteInstance(instance);
    if (plugin) desc->deletePlugin(plugin);
  }
  StaticGeomSourceInterface* source() {
    return static_cast<StaticGeomSourceInterface*>(plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
  }
  void set(TeskPluginParameter* p) {
    static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))->setParameter(p);
  }
  void set(const char* name, const TeskParamValue& v) { set(new TeskPluginParameter(name, v)); }
  // The instance after one frame set-up.
  BaseDisplacedMeshInstance* frame(TeskRenderer& renderer,
                                   const TraceTransform& tm = TraceTransform(Matrix::identity(), TracePoint())) {
    instance = source()->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform(), 1, nullptr, 1);
    const double t = renderer.getFrameData().t;
    instance->compileGeometry(&renderer, &tm, &t, 1);
    return static_cast<BaseDisplacedMeshInstance*>(instance);
  }
  // The instance after a frame set-up with one transform per time sample.
  BaseDisplacedMeshInstance* frame(TeskRenderer& renderer, const std::vector<TraceTransform>& transforms,
                                   const std::vector<double>& times) {
    instance = source()->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform(), 1, nullptr, 1);
    instance->compileGeometry(&renderer, transforms.data(), times.data(), int(times.size()));
    return static_cast<BaseDisplacedMeshInstance*>(instance);
  }

  LoadedLibrary lib;
  PluginDesc* desc = nullptr;
  Plugin* plugin = nullptr;
  BaseInstance* instance = nullptr;
};

TEST(GeomStaticSmoothedMesh, DescriptorAnswersItsTwoInterfaces) {
  SmoothedPlugin p;
  ASSERT_NE(p.desc, nullptr);
  EXPECT_EQ(p.desc->getPluginID(), 2005072401);
  EXPECT_STREQ(p.lib.libDesc()->getName(), "GeomStaticSmoothedMesh");
  EXPECT_STREQ(p.lib.libDesc()->getDescription(), "Static smoothed mesh plugin for Tesk");
  for (PluginInterfaceId id : {PluginInterfaceId(0x77770003), PluginInterfaceId(0x7776FFFF)})
    EXPECT_EQ(p.desc->supportsInterface(id), 1) << id;
  for (PluginInterfaceId id : {PluginInterfaceId(0), PluginInterfaceId(EXT_TEXTURE), PluginInterfaceId(0x2007070102),
                               PluginInterfaceId(EXT_MESH_INFO)})
    EXPECT_EQ(p.desc->supportsInterface(id), 0) << id;
}

TEST(GeomStaticSmoothedMesh, FrameSettings) {
  struct Case {
    const char* label;
    std::function<void(SmoothedPlugin&, RangeTexture&, TeskRenderer&)> setup;
    Vector lo, hi;
    std::function<void(const BaseDisplacedMeshInstance&)> more;
    const char* warning;  // part of the one expected warning, or null
  } cases[] = {
      {"vector mode 1 with bounds (the quad has no map channel to orient it)",
       [](SmoothedPlugin& p, RangeTexture& t, TeskRenderer&) {
         p.set("use_globals", TeskParamValue::ofBool(false));
         p.set("displacement_tex_color", TeskParamValue::ofPlugin(&t));
         p.set("vector_displacement", TeskParamValue::ofInt(1));
         p.set("use_bounds", TeskParamValue::ofBool(true));
         p.set("min_bound", TeskParamValue::ofColor(Color(0.2f, 0.4f, 0.6f)));
         p.set("max_bound", TeskParamValue::ofColor(Color(0.8f, 0.9f, 1.0f)));
       },
       {-0.6f, -0.2f, 0.6f}, {0.6f, 0.8f, 1.0f}, nullptr, "smoothy has no map channel 0 for its vector displacement"},
      {"a negative amount swaps the range",
       [](SmoothedPlugin& p, RangeTexture& t, TeskRenderer&) {
         p.set("use_globals", TeskParamValue::ofBool(false));
         p.set("displacement_tex_color", TeskParamValue::ofPlugin(&t));
         p.set("displacement_amount", TeskParamValue::ofFloat(-2));
       },
       {0, 0, -2}, {0, 0, 0}, nullptr, nullptr},
      {"no texture and shift 2: displaced by the shift",
       [](SmoothedPlugin& p, RangeTexture&, TeskRenderer&) {
         p.set("displacement_shift", TeskParamValue::ofFloat(2));
       },
       {0, 0, 2}, {0, 0, 2}, [](const BaseDisplacedMeshInstance& i) { EXPECT_EQ(i.displacementEnabled, 1); }, nullptr},
      {"use_globals takes the default displacement settings and scales the shift too",
       [](SmoothedPlugin& p, RangeTexture&, TeskRenderer& r) {
         DefaultDisplacementFields& g = r.getSequenceData().defaultDisplacement;
         g.viewDependent = 0, g.edgeLength = 7, g.maxSubdivs = 100, g.amount = 3;
         p.set("displacement_amount", TeskParamValue::ofFloat(2));
         p.set("displacement_shift", TeskParamValue::ofFloat(1));
         p.set("max_subdivs", TeskParamValue::ofInt(5));
       },
       {0, 0, 3}, {0, 0, 3},
       [](const BaseDisplacedMeshInstance& i) {
         EXPECT_EQ(i.settings.viewDependent, 0);
         EXPECT_EQ(i.settings.edgeLength, 7.0f);
         EXPECT_EQ(i.settings.maxSubdivs, 100);
         EXPECT_EQ(i.settings.amount, 6.0f);
         EXPECT_EQ(i.settings.shift, 3.0f);
       },
       nullptr},
      {"float texture: its own range",
       [](SmoothedPlugin& p, RangeTexture& t, TeskRenderer&) {
         t.flo = -1, t.fhi = 2;
         p.set("displacement_tex_float", TeskParamValue::ofPlugin(&t));
       },
       {0, 0, -1}, {0, 0, 2}, nullptr, nullptr},
      {"float texture with bounds: the smallest and largest components",
       [](SmoothedPlugin& p, RangeTexture& t, TeskRenderer&) {
         p.set("displacement_tex_float", TeskParamValue::ofPlugin(&t));
         p.set("use_bounds", TeskParamValue::ofBool(true));
         p.set("min_bound", TeskParamValue::ofColor(Color(0.3f, 0.1f, 0.2f)));
         p.set("max_bound", TeskParamValue::ofColor(Color(0.5f, 0.9f, 0.7f)));
       },
       {0, 0, 0.1f}, {0, 0, 0.9f}, nullptr, nullptr},
      {"max_subdivs 10^6 becomes 2048",
       [](SmoothedPlugin& p, RangeTexture&, TeskRenderer&) {
         p.set("use_globals", TeskParamValue::ofBool(false));
         p.set("max_subdivs", TeskParamValue::ofInt(1000000));
       },
       {0, 0, 0}, {0, 0, 0}, [](const BaseDisplacedMeshInstance& i) { EXPECT_EQ(i.settings.maxSubdivs, 2048); },
       "The max subdivs 1000000 of smoothy is above 2048"},
      {"edge_length 0 becomes 0.001",
       [](SmoothedPlugin& p, RangeTexture&, TeskRenderer&) {
         p.set("use_globals", TeskParamValue::ofBool(false));
         p.set("edge_length", TeskParamValue::ofFloat(0));
       },
       {0, 0, 0}, {0, 0, 0}, [](const BaseDisplacedMeshInstance& i) { EXPECT_EQ(i.settings.edgeLength, 0.001f); },
       "The edge length of smoothy is below 0.001"},
      {"a parameter keyed in time takes the frame's value",
       [](SmoothedPlugin& p, RangeTexture&, TeskRenderer& r) {
         r.getFrameData().t = 1;
         p.set(new TeskPluginParameter("displacement_shift", std::vector<TeskPluginParameter::Key>{
                                                                  {0.0, TeskParamValue::ofFloat(1)},
                                                                  {2.0, TeskParamValue::ofFloat(5)}}));
       },
       {0, 0, 3}, {0, 0, 3}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmoothedTestRig rig;
    ASSERT_TRUE(rig.ok());
    Plugin* mesh = rig.meshes.make("quad");
    auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter(
        "vertices", TeskParamValue::ofVectorList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})));
    tesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList({0, 1, 2, 1, 3, 2})));
    SmoothedPlugin p;
    ASSERT_NE(p.plugin, nullptr);
    RangeTexture texture;
    p.set("mesh", TeskParamValue::ofPlugin(mesh));
    c.setup(p, texture, rig.renderer);
    BaseDisplacedMeshInstance* inst = p.frame(rig.renderer);
    EXPECT_EQ(inst->settingsSet, 1);
    const Vector& lo = inst->settings.minBound;
    const Vector& hi = inst->settings.maxBound;
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR((&lo.x)[a], (&c.lo.x)[a], 1e-6f) << "minimum, axis " << a;
      EXPECT_NEAR((&hi.x)[a], (&c.hi.x)[a], 1e-6f) << "maximum, axis " << a;
    }
    if (c.more) c.more(*inst);
    const auto w = rig.warnings();
    if (c.warning) {
      ASSERT_EQ(w.size(), 1u);
      EXPECT_NE(w[0].find(c.warning), std::string::npos) << w[0];
    } else {
      EXPECT_TRUE(w.empty()) << w.front();
    }
    inst->clearGeometry();
  }
}

TEST(GeomStaticSmoothedMesh, AMeshWithNothingToSmoothIsReportedOnce) {
  RangeTexture notAMesh;
  struct Case {
    const char* label;
    PluginBase* mesh;
  } cases[] = {{"no mesh", nullptr}, {"a plug-in that is no mesh", &notAMesh}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmoothedTestRig rig;
    SmoothedPlugin p;
    ASSERT_NE(p.plugin, nullptr);
    if (c.mesh) p.set("mesh", TeskParamValue::ofPlugin(c.mesh));
    BaseDisplacedMeshInstance* inst = p.frame(rig.renderer);
    EXPECT_EQ(inst->sampleMeshes, nullptr);
    const auto w = rig.warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], "smoothy has no triangle mesh to smooth; it adds nothing to the scene.\n");
    EXPECT_EQ(inst->clearGeometry(), inst->clearGeometry());
  }
}

// The icosahedron of the ray-server tests.
const float g = 1.618034f;
const std::vector<Vector> icosahedronVertices = {{-1, g, 0}, {1, g, 0},  {-1, -g, 0}, {1, -g, 0},
                                                 {0, -1, g}, {0, 1, g},  {0, -1, -g}, {0, 1, -g},
                                                 {g, 0, -1}, {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
const std::vector<int> icosahedronFaces = {0, 11, 5, 0, 5, 1, 0, 1, 7, 0, 7, 10, 0, 10, 11, 1, 5, 9, 5, 11, 4,
                                           11, 10, 2, 10, 7, 6, 7, 1, 8, 3, 9, 4, 3, 4, 2, 3, 2, 6, 3, 6, 8,
                                           3, 8, 9, 4, 9, 5, 2, 4, 11, 6, 2, 10, 8, 6, 7, 9, 8, 1};

// The icosahedron; with `leadingBadFaces` its faces come after a face that
// repeats a vertex and a copy of its first face, which the smoothed mesh removes.
Plugin* icosahedronPlugin(SmoothedTestRig& rig, std::vector<int>* facesOut = nullptr, bool leadingBadFaces = false) {
  std::vector<int> faces = icosahedronFaces;
  if (leadingBadFaces) faces.insert(faces.begin(), {0, 0, 1, 11, 5, 0});
  Plugin* mesh = rig.meshes.make("cage");
  auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
  tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(icosahedronVertices)));
  tesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(faces)));
  if (facesOut) *facesOut = faces;
  return mesh;
}

// Rays from outside a smoothed icosahedron (after two faces the mesh removes)
// through the default ray server: in a plain node and in a mirrored one both
// normals of every hit record face the ray's origin (the mirrored node's
// triangles and limit normals turn inwards, and the hit set-up turns both
// back); the record names the source face, whose corners are its base
// triangle; the bundle form fills the records the single-ray form does.
TEST(GeomStaticSmoothedMesh, HitRecordsOfPlainAndMirroredNodes) {
  for (const float mirror : {1.0f, -1.0f}) {
    SCOPED_TRACE(mirror);
    SmoothedTestRig rig;
    ASSERT_TRUE(rig.ok());
    std::vector<int> sourceFaces;
    Plugin* mesh = icosahedronPlugin(rig, &sourceFaces, true);
    TeskRaycast::DefaultRayServer server;
    DynamicMemoryManager manager;
    rig.renderer.getSequenceData().rayServer = &server;
    SmoothedPlugin p;
    ASSERT_NE(p.plugin, nullptr);
    p.set("mesh", TeskParamValue::ofPlugin(mesh));
    p.set("use_globals", TeskParamValue::ofBool(false));
    p.set("view_dep", TeskParamValue::ofInt(0));
    p.set("edge_length", TeskParamValue::ofFloat(0.3f));
    BaseDisplacedMeshInstance* inst =
        p.frame(rig.renderer, TraceTransform(Matrix(Vector(mirror, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint()));
    EXPECT_EQ(inst->flipped, mirror < 0 ? 1 : 0);
    ASSERT_EQ(server.build(1, &manager, nullptr, nullptr), 1);
    constexpr int rays = 16;
    RayRecord hitRays[rays];
    IntersectionData single[rays];
    int hits = 0;
    for (int i = 0; i < rays; i++) {
      const double a = 0.4 * i, z = 0.2 * (i - 8);
      const double o[3] = {5 * std::cos(a), 5 * std::sin(a), z};
      RayRecord ray;
      ray.setRay(o, Vector(float(-o[0]), float(-o[1]), float(-o[2])) * 0.2f, 0.0, 1e30);
      NearestHitRecorder cb;
      server.intersect(ray, 0, &cb, 0.0);
      if (!cb.filled) continue;
      hitRays[hits] = ray;
      single[hits++] = cb.data;
      const Vector towardsOrigin{float(o[0]), float(o[1]), float(o[2])};
      EXPECT_GT(dotf(cb.data.gnormal, towardsOrigin), 0.0f) << i;
      EXPECT_GT(dotf(cb.data.normal, towardsOrigin), 0.0f) << i;
      const int f = cb.data.faceIndex;
      ASSERT_NE(f, 0) << "the removed face";
      ASSERT_LT(f, int(sourceFaces.size() / 3));
      auto world = [&](int corner) {
        const Vector& v = icosahedronVertices[size_t(sourceFaces[size_t(3 * f + corner)])];
        return Vector(mirror * v.x, v.y, v.z);
      };
      EXPECT_LT((cb.data.p0 - world(0)).length(), 1e-5f) << i;
      EXPECT_LT((cb.data.p0 + cb.data.e1 - world(1)).length(), 1e-5f) << i;
      EXPECT_LT((cb.data.p0 + cb.data.e2 - world(2)).length(), 1e-5f) << i;
    }
    ASSERT_EQ(hits, rays);
    IntersectionData bundle[rays];
    int lanes[rays];
    for (int i = 0; i < rays; i++) lanes[i] = i;
    GeometryGenerator* primitive = static_cast<GenericPrimitive*>(hitRays[0].hit.primitive->owner)->owner;
    EXPECT_EQ(primitive->setupHits(bundle, hitRays, lanes, rays), rays);
    for (int i = 0; i < rays; i++) {
      EXPECT_EQ(bundle[i].faceIndex, single[i].faceIndex) << i;
      EXPECT_EQ(bundle[i].bary, single[i].bary) << i;
      EXPECT_EQ(bundle[i].normal, single[i].normal) << i;
      EXPECT_EQ(bundle[i].gnormal, single[i].gnormal) << i;
      EXPECT_EQ(bundle[i].distance, single[i].distance) << i;
    }
    server.clear();
    inst->clearGeometry();
  }
}

// The default ray server keeping the dynamic primitives it is given, and
// the time ranges of the moving triangles.
struct KeepingServer : TeskRaycast::DefaultRayServer {
  std::vector<GenericPrimitive*> dynamic, moving;
  std::set<std::pair<float, float>> triangleTimes;
  int addStaticDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    dynamic.push_back(p);
    return DefaultRayServer::addStaticDynamicPrimitive(p, owner, id);
  }
  int addMovingDynamicPrimitive(GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    moving.push_back(p);
    return DefaultRayServer::addMovingDynamicPrimitive(p, owner, id);
  }
  int addMovingTriangle(GeometryGenerator* owner, int id, const float v0[9], const float v1[9], float t0,
                        float t1) override {
    triangleTimes.insert({t0, t1});
    return DefaultRayServer::addMovingTriangle(owner, id, v0, v1, t0, t1);
  }
};

// Takes the children a primitive expands into.
struct ChildRecorder final : Raycaster {
  std::vector<GenericPrimitive*> children, forgotten;
  int nextId = 1;
  void removeChildren(int, GenericPrimitive*) override {}
  void insertPrimitive(int, GenericPrimitive* p, GeometryGenerator* owner, int id) override {
    p->owner = owner;
    p->id = id;
    children.push_back(p);
  }
  void forgetPrimitive(int, GenericPrimitive* p) override { forgotten.push_back(p); }
  int newId() override { return nextId++; }
  int newIds(int count) override {
    const int first = nextId;
    nextId += count;
    return first;
  }
};

// The raycaster cuts children to their parent's box: with displacement every
// face's box lies inside the mesh primitive's, whatever the transform.
TEST(GeomStaticSmoothedMesh, EveryFaceBoxLiesInsideTheMeshBox) {
  struct Case {
    const char* label;
    float shift, scale;
  } cases[] = {{"shifted out", 0.6f, 1}, {"shifted in", -0.5f, 1}, {"shifted out, scaled by 3", 0.6f, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SmoothedTestRig rig;
    ASSERT_TRUE(rig.ok());
    Plugin* mesh = icosahedronPlugin(rig);
    KeepingServer server;
    rig.renderer.getSequenceData().rayServer = &server;
    SmoothedPlugin p;
    ASSERT_NE(p.plugin, nullptr);
    p.set("mesh", TeskParamValue::ofPlugin(mesh));
    p.set("use_globals", TeskParamValue::ofBool(false));
    p.set("view_dep", TeskParamValue::ofInt(0));
    p.set("edge_length", TeskParamValue::ofFloat(0.2f));
    p.set("displacement_shift", TeskParamValue::ofFloat(c.shift));
    BaseDisplacedMeshInstance* inst = p.frame(rig.renderer, TraceTransform(Matrix(c.scale), TracePoint(1, 2, 3)));
    ASSERT_EQ(server.dynamic.size(), 1u);
    GenericPrimitive* primitive = server.dynamic[0];
    StaticBox box;
    primitive->getBBox(box);
    ChildRecorder faces;
    primitive->expand(nullptr, 0, &faces);
    ASSERT_EQ(faces.children.size(), 20u);
    for (GenericPrimitive* f : faces.children) {
      StaticBox b;
      f->getBBox(b);
      ASSERT_FALSE(b.isEmpty());
      StaticBox joined = box;
      joined.addBox(b);
      EXPECT_EQ(joined.pmin, box.pmin);
      EXPECT_EQ(joined.pmax, box.pmax);
    }
    primitive->collapse(nullptr, 0, &faces);
    inst->clearGeometry();
  }
}

// A smoothed icosahedron of 20 faces at a fixed edge length, registered with
// a server that keeps its dynamic primitive.
struct SmoothedIcosahedron {
  explicit SmoothedIcosahedron(float edgeLength = 0.3f) {
    Plugin* mesh = icosahedronPlugin(rig);
    rig.renderer.getSequenceData().rayServer = &server;
    p.set("mesh", TeskParamValue::ofPlugin(mesh));
    p.set("use_globals", TeskParamValue::ofBool(false));
    p.set("view_dep", TeskParamValue::ofInt(0));
    p.set("edge_length", TeskParamValue::ofFloat(edgeLength));
    instance = p.frame(rig.renderer);
  }
  // Tests with a memory manager clear the server before it goes.
  ~SmoothedIcosahedron() {
    server.clear();
    if (instance) instance->clearGeometry();
  }
  SmoothedTestRig rig;
  KeepingServer server;
  SmoothedPlugin p;
  BaseDisplacedMeshInstance* instance = nullptr;
};

// What expansions and collapses answer balances: the primitive's collapse
// answers only what no face's collapse answered (the rings of faces that
// collapsed on their own went with them), each round answers the same
// bytes, a face's re-expansion answers its collapse (its rings anew), and a
// face still expanded when its primitive collapses hands its triangles back
// to the raycaster first.
TEST(GeomStaticSmoothedMesh, MemoryBooksOfFacesAndPrimitiveBalance) {
  SmoothedIcosahedron ico;
  ASSERT_EQ(ico.server.dynamic.size(), 1u);
  GenericPrimitive* primitive = ico.server.dynamic[0];
  int64_t firstRound[3] = {};
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    ChildRecorder rc;
    const int64_t expanded = primitive->expand(nullptr, 0, &rc);
    ASSERT_EQ(rc.children.size(), 20u);
    GenericPrimitive* face = rc.children[0];
    const int64_t faceExpanded = face->expand(nullptr, 0, &rc);
    const size_t triangles = rc.children.size() - 20;
    ASSERT_GT(triangles, 0u);
    const int64_t faceCollapsed = face->collapse(nullptr, 0, &rc);
    EXPECT_GT(faceCollapsed, faceExpanded) << "the rings that set-up made go with the face's collapse";
    EXPECT_EQ(face->expand(nullptr, 0, &rc), faceCollapsed);
    EXPECT_EQ(face->collapse(nullptr, 0, &rc), faceCollapsed);
    const int64_t collapsed = primitive->collapse(nullptr, 0, &rc);
    EXPECT_EQ(expanded + faceExpanded - faceCollapsed - collapsed, 0);
    const int64_t figures[3] = {expanded, faceExpanded, collapsed};
    for (int k = 0; k < 3; k++) {
      if (round == 0) firstRound[k] = figures[k];
      EXPECT_EQ(figures[k], firstRound[k]) << k;
    }
  }
  // Collapsed with a face expanded: every triangle is forgotten before the
  // faces go, and (under the sanitizer) nothing is left behind.
  ChildRecorder rc;
  primitive->expand(nullptr, 0, &rc);
  GenericPrimitive* face = rc.children[5];
  face->expand(nullptr, 0, &rc);
  const std::vector<GenericPrimitive*> made(rc.children.begin() + 20, rc.children.end());
  primitive->collapse(nullptr, 0, &rc);
  for (GenericPrimitive* t : made)
    EXPECT_NE(std::find(rc.forgotten.begin(), rc.forgotten.end(), t), rc.forgotten.end());
  EXPECT_NE(std::find(rc.forgotten.begin(), rc.forgotten.end(), face), rc.forgotten.end());
}

// Rays from all around through the default ray server: under a budget of one
// byte every quiet point collapses the faces, the deepest expansions, while
// the primitive (the one expansion left) stays, so after each ray the books
// hold just the primitive's bytes; on 8 threads at once, each
// expanding and collapsing faces of its own rays, every hit is the
// unbudgeted one-thread hit.
TEST(GeomStaticSmoothedMesh, ATightBudgetCollapsesFacesFirstAndKeepsEveryHit) {
  constexpr int rays = 64, threads = 8;
  auto shoot = [](RayServerInterface& server, int i, int threadIndex) {
    const double a = 0.7 * i, z = 0.05 * (i - rays / 2);
    const double o[3] = {5 * std::cos(a), 5 * std::sin(a), z};
    RayRecord ray;
    ray.setRay(o, Vector(float(-o[0]), float(-o[1]), float(-o[2])) * 0.2f, 0.0, 1e30);
    NearestHitRecorder cb;
    server.intersect(ray, threadIndex, &cb, 0.0);
    return cb.filled ? cb.data.distance : -1.0;
  };
  std::vector<double> unbudgeted(rays);
  {
    SmoothedIcosahedron ico;
    DynamicMemoryManager manager;
    ASSERT_EQ(ico.server.build(1, &manager, nullptr, nullptr), 1);
    for (int i = 0; i < rays; i++) unbudgeted[size_t(i)] = shoot(ico.server, i, 0);
    EXPECT_EQ(manager.getCollapses(), 0);
    ico.server.clear();
    EXPECT_EQ(manager.getBytesLeft(), 0);
  }
  DynamicMemoryPolicy tight;
  tight.maxBytes = 1;
  {
    SCOPED_TRACE("one thread");
    SmoothedIcosahedron ico;
    DynamicMemoryManager manager(tight);
    ASSERT_EQ(ico.server.build(1, &manager, nullptr, nullptr), 1);
    // A face's collapse also answers the rings its set-up made (booked with
    // the primitive's expansion), so the books only shrink while the faces
    // come and go, and never below the face array the primitive keeps.
    int64_t primitiveBytes = -1, last = 0;
    for (int i = 0; i < rays; i++) {
      EXPECT_EQ(shoot(ico.server, i, 0), unbudgeted[size_t(i)]) << i;
      EXPECT_EQ(manager.getExpandedCount(), 1) << i;
      const int64_t left = manager.getBytesLeft();
      if (i == 0) primitiveBytes = left;
      EXPECT_LE(left, i == 0 ? left : last) << i;
      EXPECT_GE(left, int64_t(20 * sizeof(SmoothedFace))) << i;
      last = left;
    }
    EXPECT_LT(last, primitiveBytes);
    EXPECT_GE(manager.getCollapses(), rays);
    EXPECT_GT(manager.getPeakBytes(), primitiveBytes);
    ico.server.clear();
    EXPECT_EQ(manager.getBytesLeft(), 0);
  }
  {
    SCOPED_TRACE("eight threads");
    SmoothedIcosahedron ico;
    DynamicMemoryManager manager(tight);
    ASSERT_EQ(ico.server.build(threads, &manager, nullptr, nullptr), 1);
    std::vector<double> got(rays);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t] {
        for (int i = t; i < rays; i += threads) got[size_t(i)] = shoot(ico.server, i, t);
      });
    for (std::thread& w : workers) w.join();
    for (int i = 0; i < rays; i++) EXPECT_EQ(got[size_t(i)], unbudgeted[size_t(i)]) << i;
    EXPECT_GT(manager.getCollapses(), 0);
    ico.server.clear();
    EXPECT_EQ(manager.getBytesLeft(), 0);
  }
}

// Smooths `mesh` at a fixed edge length in scene units.
void smoothAtEdgeLength(SmoothedPlugin& p, Plugin* mesh, float edgeLength) {
  p.set("mesh", TeskParamValue::ofPlugin(mesh));
  p.set("use_globals", TeskParamValue::ofBool(false));
  p.set("view_dep", TeskParamValue::ofInt(0));
  p.set("edge_length", TeskParamValue::ofFloat(edgeLength));
}

// A smoothed icosahedron on a node translating by `move` over the shutter,
// with motion blur on and three time samples: two moving primitives, one per
// segment ([0, 0.5] and [0.5, 1]), on demand or tessellated at set-up into
// the ray server's moving triangles. A ray at any time of the shutter,
// the shutter's close included, hits the sphere where the same sphere
// standing still at its start hits the ray moved back by the distance
// travelled: the same distance, and a base triangle moved along.
TEST(GeomStaticSmoothedMesh, ThreeSamplesMakeTwoMovingPrimitivesThatHitTheSphereWhereItIsAtTheRayTime) {
  const Vector move(0.6f, 0.0f, 0.8f);
  auto at = [&](double t) { return TraceTransform(Matrix::identity(), TracePoint(move.x * t, move.y * t, move.z * t)); };
  auto setUp = [](SmoothedPlugin& p, SmoothedTestRig& rig, int staticSubdiv) {
    smoothAtEdgeLength(p, icosahedronPlugin(rig), 0.3f);
    p.set("static_subdiv", TeskParamValue::ofBool(staticSubdiv != 0));
  };
  // The sphere standing still at its start.
  SmoothedTestRig stillRig;
  ASSERT_TRUE(stillRig.ok());
  KeepingServer still;
  DynamicMemoryManager stillManager;
  stillRig.renderer.getSequenceData().rayServer = &still;
  SmoothedPlugin stillPlugin;
  ASSERT_NE(stillPlugin.plugin, nullptr);
  setUp(stillPlugin, stillRig, 0);
  BaseDisplacedMeshInstance* stillInstance = stillPlugin.frame(stillRig.renderer, at(0));
  ASSERT_EQ(still.dynamic.size(), 1u);
  ASSERT_EQ(still.build(1, &stillManager, nullptr, nullptr), 1);

  for (const int staticSubdiv : {0, 1}) {
    SCOPED_TRACE(staticSubdiv ? "static_subdiv" : "on demand");
    SmoothedTestRig rig;
    KeepingServer server;
    DynamicMemoryManager manager;
    rig.renderer.getSequenceData().rayServer = &server;
    rig.renderer.getSequenceData().motionBlur.on = 1;
    SmoothedPlugin p;
    setUp(p, rig, staticSubdiv);
    BaseDisplacedMeshInstance* inst = p.frame(rig.renderer, {at(0), at(0.5), at(1)}, {0.0, 0.5, 1.0});
    EXPECT_TRUE(server.dynamic.empty());
    EXPECT_TRUE(rig.warnings().empty());
    if (staticSubdiv) {
      EXPECT_TRUE(server.moving.empty());
      EXPECT_EQ(server.triangleTimes, (std::set<std::pair<float, float>>{{0.0f, 0.5f}, {0.5f, 1.0f}}));
    } else {
      ASSERT_EQ(server.moving.size(), 2u);
      for (int i = 0; i < 2; i++) {
        MovingBox box;
        server.moving[size_t(i)]->getBBox(box);
        EXPECT_EQ(box.t0, 0.5f * float(i)) << i;
        EXPECT_EQ(box.t1, 0.5f * float(i + 1)) << i;
      }
    }
    ASSERT_EQ(server.build(1, &manager, nullptr, nullptr), 1);
    int hits = 0;
    for (int i = 0; i < 12; i++) {
      const double a = 0.5 * i, z = 0.25 * (i - 6);
      const double o[3] = {5 * std::cos(a), 5 * std::sin(a), z};
      const Vector d = Vector(float(-o[0]), float(-o[1]), float(-o[2])) * 0.2f;
      for (const float t : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "ray " << i << " at time " << t);
        RayRecord ray;
        ray.setRay(o, d, 0.0, 1e30);
        ray.time = t;
        NearestHitRecorder got;
        server.intersect(ray, 0, &got, 0.0);
        const double back[3] = {o[0] - double(move.x) * t, o[1] - double(move.y) * t, o[2] - double(move.z) * t};
        RayRecord stillRay;
        stillRay.setRay(back, d, 0.0, 1e30);
        NearestHitRecorder want;
        still.intersect(stillRay, 0, &want, 0.0);
        ASSERT_EQ(got.filled, want.filled);
        if (!want.filled) continue;
        hits++;
        EXPECT_NEAR(got.data.distance, want.data.distance, 1e-5 * (1 + want.data.distance));
        EXPECT_EQ(got.data.faceIndex, want.data.faceIndex);
        EXPECT_LT((got.data.p0 - (want.data.p0 + move * t)).length(), 1e-5f);
        EXPECT_LT((got.data.e1 - want.data.e1).length(), 1e-5f);
        EXPECT_LT((got.data.normal - want.data.normal).length(), 1e-4f);
      }
    }
    EXPECT_GT(hits, 40);
    server.clear();
    inst->clearGeometry();
  }
  still.clear();
  stillInstance->clearGeometry();
}

// A mesh whose end sample has another topology (one face fewer): the
// segment keeps its start mesh, still carried by the node's motion, with one
// warning naming the plug-in.
TEST(GeomStaticSmoothedMesh, ASegmentEndOfAnotherTopologyKeepsTheStartMeshWithOneWarning) {
  SmoothedTestRig rig;
  ASSERT_TRUE(rig.ok());
  Plugin* mesh = icosahedronPlugin(rig);
  std::vector<int> fewer = icosahedronFaces;
  fewer.resize(fewer.size() - 3);
  auto* tesk = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
  tesk->setParameter(new TeskPluginParameter(
      "faces", std::vector<TeskPluginParameter::Key>{{0.0, TeskParamValue::ofIntList(icosahedronFaces)},
                                                     {1.0, TeskParamValue::ofIntList(fewer)}}));
  KeepingServer server;
  DynamicMemoryManager manager;
  rig.renderer.getSequenceData().rayServer = &server;
  rig.renderer.getSequenceData().motionBlur.on = 1;
  SmoothedPlugin p;
  ASSERT_NE(p.plugin, nullptr);
  smoothAtEdgeLength(p, mesh, 0.5f);
  BaseDisplacedMeshInstance* inst =
      p.frame(rig.renderer, {TraceTransform(Matrix::identity(), TracePoint()),
                             TraceTransform(Matrix::identity(), TracePoint(0, 0, 2))},
              {0.0, 1.0});
  const auto w = rig.warnings();
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0], "smoothy: the mesh at the end of motion segment 0 has another topology; the segment keeps its "
                  "start mesh.\n");
  ASSERT_EQ(server.moving.size(), 1u);
  ASSERT_EQ(server.build(1, &manager, nullptr, nullptr), 1);
  // Down the z axis onto the sphere's top (at z = 1.7 less the smoothing's
  // shrink), which rises by 2 over the shutter: all 20 faces, moved along.
  double previous = 1e30;
  for (const float t : {0.0f, 0.5f, 1.0f}) {
    const double o[3] = {0.01, 0.02, 10};
    RayRecord ray;
    ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
    ray.time = t;
    NearestHitRecorder got;
    server.intersect(ray, 0, &got, 0.0);
    ASSERT_TRUE(got.filled) << t;
    if (t > 0) EXPECT_NEAR(got.data.distance, previous - 1.0, 1e-5) << t;
    previous = got.data.distance;
  }
  server.clear();
  inst->clearGeometry();
}

}  // namespace
