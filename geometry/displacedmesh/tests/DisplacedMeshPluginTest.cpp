// The built GeomDisplacedMesh library over GeomStaticMesh planes, driven by
// hand: the displacement normal shader and the instance's shading normals
// against the analytic slope normal and the blended normal matrices, the
// primitives' children and ids through a recording raycaster, their boxes
// on a scaled and rotated node, and the hit records of rays through the
// default ray server, single and bundled.
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/displacedmesh/DisplacedMeshInstance.h"
#include "geometry/displacedmesh/DisplacedMeshPrimitive.h"
#include "geometry/displacedmesh/DisplacedMeshPrimitive2d.h"
#include "geometry/displacedmesh/DisplacementNormalShader.h"
#include "geometry/displacedmesh/tests/CellCollector.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedLibrary.h"
#include "platform/testing/RecordingRaycaster.h"
#include "platform/testing/StaticMeshPlugins.h"
#include "raycast/rayserver/DefaultRayServer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace displacedplugin {

// A texture whose value rises linearly with the world point:
// h = base + slope.x x + slope.y y. Its colour is (red, green, h); its
// bounds are [lo, hi] in every channel.
struct RampTexture : PluginBase, TextureInterface, TextureFloatInterface {
  float base = 0;
  Vector slope{0, 0, 0};
  float red = 0.5f, green = 0.5f;
  float lo = 0, hi = 1;
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  float height(const TeskContext& rc) const {
    const TracePoint& p = rc.rayresult.hitPoint;
    return base + slope.x * float(p.x) + slope.y * float(p.y);
  }
  AColor getTexColor(TeskContext& rc) override { return AColor(Color(red, green, height(rc)), 1); }
  float getTexFloat(TeskContext& rc) override { return height(rc); }
  void getTexColorBounds(AColor& l, AColor& h) override { l = AColor(Color(lo), 1), h = AColor(Color(hi), 1); }
  void getTexFloatBounds(float& l, float& h) override { l = lo, h = hi; }
};

// An n x n plane of quads (two triangles each) over [0, 1]^2 at z = 0,
// after `leading` faces far off the plane (vertex 0 repeated: no normal),
// with map channel 0 the vertex positions.
struct PlaneMesh {
  std::vector<Vector> vertices;
  std::vector<int> faces;
  int leading = 0;
};

PlaneMesh planeMesh(int n, int leading = 0) {
  PlaneMesh m;
  m.leading = leading;
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) m.vertices.push_back(Vector(float(i) / float(n), float(j) / float(n), 0));
  const int far = int(m.vertices.size());
  m.vertices.push_back(Vector(5, 5, 5));
  m.vertices.push_back(Vector(6, 5, 5));
  for (int f = 0; f < leading; f++) m.faces.insert(m.faces.end(), {far, far + 1, far});
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
      m.faces.insert(m.faces.end(), {a, b, c, a, c, d});
    }
  return m;
}

const TraceTransform identityPlacement(Matrix::identity(), TracePoint());

class DisplacedRig {
public:
  DisplacedRig() : lib(std::string(TESK_PLUGIN_DIR) + "/tesk_GeomStaticDisplacedMesh.so") {
    if (lib.ok()) desc = lib.find("GeomDisplacedMesh");
    renderer.getSequenceData().progress = &log;
    TeskFrameData& frame = renderer.getFrameData();
    frame.output.imgWidth = 64;
    frame.fov = 0.5f;
    frame.cameraView.position = TracePoint(0.4, 0.3, 4);
    frame.cameraView.axes[1] = Vector(0, -1, 0);
    frame.cameraView.axes[2] = Vector(0, 0, -1);
  }
  ~DisplacedRig() {
    if (instance) {
      instance->clearGeometry();
      source()->deleteInstance(instance);
    }
    if (plugin) desc->deletePlugin(plugin);
  }
  bool ok() const { return desc && meshes.ok(); }

  Plugin* mesh(const std::vector<Vector>& vertices, const std::vector<int>& faces) {
    Plugin* m = meshes.make("plane");
    auto* tesk = static_cast<TeskPluginInterface*>(m->getInterface(EXT_TESK_PLUGIN));
    tesk->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(vertices)));
    tesk->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList(faces)));
    auto channel = TeskParamValue::ofList(
        {TeskParamValue::ofInt(0), TeskParamValue::ofVectorList(vertices), TeskParamValue::ofIntList(faces)});
    tesk->setParameter(new TeskPluginParameter("map_channels", TeskParamValue::ofList({channel})));
    return m;
  }
  // The displaced plug-in over `m` with fixed quality (edges of `edge`
  // world units) and no other parameter set.
  void displace(Plugin* m, float edge = 0.1f) {
    plugin = desc->newPlugin(nullptr);
    plugin->setPluginName("bumpy");
    set("mesh", TeskParamValue::ofPlugin(m));
    set("use_globals", TeskParamValue::ofBool(false));
    set("view_dep", TeskParamValue::ofInt(0));
    set("edge_length", TeskParamValue::ofFloat(edge));
  }
  void set(const char* name, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))
        ->setParameter(new TeskPluginParameter(name, v));
  }
  // The instance after a frame set-up with one transform per time sample.
  DisplacedMeshInstance* frame(const std::vector<TraceTransform>& transforms) {
    instance = source()->newInstance(nullptr, nullptr, 1, nullptr, nullptr, Transform(), 1, nullptr, 1);
    std::vector<double> times;
    for (size_t i = 0; i < transforms.size(); i++) times.push_back(double(i));
    instance->compileGeometry(&renderer, transforms.data(), times.data(), int(times.size()));
    return static_cast<DisplacedMeshInstance*>(instance);
  }
  StaticGeomSourceInterface* source() {
    return static_cast<StaticGeomSourceInterface*>(plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
  }
  int warnings() const {
    int n = 0;
    for (const auto& e : log.entries()) n += e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning;
    return n;
  }

  StaticMeshPlugins meshes;
  LoadedLibrary lib;
  PluginDesc* desc = nullptr;
  TeskRenderer renderer;
  RecordingProgress log;
  Plugin* plugin = nullptr;
  BaseInstance* instance = nullptr;
};

Vector unit(const Vector& v) { return v / v.length(); }

void expectNear(const Vector& got, const Vector& want, float tolerance) {
  EXPECT_NEAR(got.x, want.x, tolerance) << "x";
  EXPECT_NEAR(got.y, want.y, tolerance) << "y";
  EXPECT_NEAR(got.z, want.z, tolerance) << "z";
}

// Rotation by `angle` about the x axis.
Matrix rotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return Matrix(Vector(1, 0, 0), Vector(0, c, s), Vector(0, -s, c));
}

// The children a primitive inserted, in order.
StaticDisplacedTriangle& staticChild(const RecordingRaycaster& r, int i) {
  return *static_cast<StaticDisplacedTriangle*>(r.inserted[size_t(i)]);
}
MovingDisplacedTriangle& movingChild(const RecordingRaycaster& r, int i) {
  return *static_cast<MovingDisplacedTriangle*>(r.inserted[size_t(i)]);
}

}  // namespace displacedplugin

using namespace displacedplugin;

// The shader at a context placed by hand: a ramp of slope s along the
// surface bends the normal N to the normal of the displaced surface,
// N - amount grad h (in units of N's length); a constant texture, amount 0
// or no texture leave N; only the colour texture is bumped when both are
// set; a bent normal shorter than 1e-6 gives N; N of any length and tilt.
TEST(DisplacementNormalShader, BendsTheNormalByTheTextureSlope) {
  RampTexture rampX, rampY, flat;
  rampX.slope = Vector(0.5f, 0, 0);
  rampY.slope = Vector(0, 0.7f, 0);
  flat.base = 0.3f;
  const float third = 1.0f / 3;  // the colour's mean carries a third of its blue ramp
  const Vector tilted = unit(Vector(0, 0.6f, 0.8f));
  struct Case {
    const char* label;
    TextureInterface* color;
    TextureFloatInterface* value;
    float amount;
    Vector N;
    Vector want;
  } cases[] = {
      {"float ramp along x", nullptr, &rampX, 1, Vector(0, 0, 1), unit(Vector(-0.5f, 0, 1))},
      {"float ramp along y, amount 2, N of length 2", nullptr, &rampY, 2, Vector(0, 0, 2),
       unit(Vector(0, -1.4f, 1)) * 2.0f},
      {"colour ramp (the channels' mean)", &rampX, nullptr, 3, Vector(0, 0, 1), unit(Vector(-0.5f * 3 * third, 0, 1))},
      {"colour and float set: the colour is bumped", &rampX, &rampY, 1, Vector(0, 0, 1),
       unit(Vector(-0.5f * third, 0, 1))},
      {"a tilted normal, ramp across its tilt", nullptr, &rampX, 1, tilted, unit(tilted - Vector(0.5f, 0, 0))},
      {"constant texture", nullptr, &flat, 4, Vector(0, 0, 1), Vector(0, 0, 1)},
      {"amount 0", nullptr, &rampX, 0, Vector(0, 0, 1), Vector(0, 0, 1)},
      {"no texture", nullptr, nullptr, 1, Vector(0, 0, 1), Vector(0, 0, 1)},
      {"a bent normal shorter than 1e-6", nullptr, &rampX, 1, Vector(0, 0, 1e-7f), Vector(0, 0, 1e-7f)},
  };
  TeskRenderer renderer;
  TeskFrameData& frame = renderer.getFrameData();
  frame.output.imgWidth = 64;
  frame.fov = 0.5f;
  frame.cameraView.axes[1] = Vector(0, -1, 0);
  frame.cameraView.axes[2] = Vector(0, 0, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacementParams params;
    params.colorTexture = c.color;
    params.floatTexture = c.value;
    params.amount = c.amount;
    TeskContext* rc = renderer.getThreadContext(0);
    rc->rayresult.hitPoint = TracePoint(0.3, 0.2, 0);
    rc->rayresult.wpoint = Vector(0.3f, 0.2f, 0);
    rc->currentPoint = rc->rayresult.hitPoint;
    rc->rayresult.normal = c.N;
    rc->rayresult.distance = 4;
    DisplacementNormalShader shader(&params);
    shader.shade(*rc);
    expectNear(shader.normal, c.want, 1e-4f * c.N.length());
    EXPECT_NEAR(shader.normal.length(), c.N.length(), 1e-6f * c.N.length());
    // The pixel's footprint at distance 4 lies in the surface.
    const float f = 4 * 0.5f / 64;
    EXPECT_NEAR(rc->rayresult.dPdx.length(), f, 1e-6f);
    EXPECT_NEAR(dotf(rc->rayresult.dPdy, unit(c.N)), 0, 1e-6f);
    renderer.releaseContext(rc);
  }
}

// Through the built library: on a plane displaced by a float ramp the
// static shading normal is the analytic slope normal, as long as the mesh's; on three samples
// turning the plane about x (-90, 0 and 90 degrees) the moving one blends
// the normal matrices of the ray time's segment, with or without a texture
// (a constant one bends nothing), and keeps the blend's length.
TEST(DisplacedMeshInstance, ShadingNormalsFollowTheSlopeAndTheRayTime) {
  {
    DisplacedRig rig;
    ASSERT_TRUE(rig.ok());
    const PlaneMesh m = planeMesh(2);
    RampTexture ramp;
    ramp.slope = Vector(0.5f, -0.25f, 0);
    rig.displace(rig.mesh(m.vertices, m.faces));
    rig.set("displacement_tex_float", TeskParamValue::ofPlugin(&ramp));
    rig.set("displacement_amount", TeskParamValue::ofFloat(0.4));
    DisplacedMeshInstance* inst = rig.frame({identityPlacement});
    for (int face : {0, 3, 6}) {
      SCOPED_TRACE(face);
      const Vector n = inst->shadingNormal(0, face, Vector(0.2f, 0.3f, 0.5f), 0);
      expectNear(unit(n), unit(Vector(-0.2f, 0.1f, 1)), 1e-3f);
      // As long as the mesh's normal there (the faces' own, 0.25 long).
      const Vector plain = static_cast<StaticDisplacementFunc*>(inst)->getNormal(0, face, 0.3f, 0.5f);
      EXPECT_NEAR(n.length(), plain.length(), 1e-6f);
    }
    EXPECT_EQ(rig.warnings(), 0);
  }
  RampTexture flat;
  flat.base = 0.5f;
  const float quarter = 0.7853982f * 2;
  const std::vector<TraceTransform> turning = {TraceTransform(rotationX(-quarter), TracePoint()), identityPlacement,
                                               TraceTransform(rotationX(quarter), TracePoint())};
  struct Case {
    const char* label;
    RampTexture* texture;
    float time;
    Vector want;  // (1 - l) N[k] z + l N[k + 1] z
  } cases[] = {
      {"no texture, time 0.25", nullptr, 0.25f, Vector(0, 0.5f, 0.5f)},
      {"no texture, time 0.75", nullptr, 0.75f, Vector(0, -0.5f, 0.5f)},
      {"no texture, time 1", nullptr, 1, Vector(0, -1, 0)},
      {"constant texture, time 0.25", &flat, 0.25f, Vector(0, 0.5f, 0.5f)},
      {"constant texture, time 0.75", &flat, 0.75f, Vector(0, -0.5f, 0.5f)},
      {"constant texture, time 1", &flat, 1, Vector(0, -1, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacedRig rig;
    ASSERT_TRUE(rig.ok());
    const PlaneMesh m = planeMesh(1);
    rig.displace(rig.mesh(m.vertices, m.faces));
    if (c.texture) rig.set("displacement_tex_float", TeskParamValue::ofPlugin(c.texture));
    rig.set("displacement_amount", TeskParamValue::ofFloat(1));
    DisplacedMeshInstance* inst = rig.frame(turning);
    ASSERT_EQ(inst->movingPrimitiveCount(), 2);
    expectNear(inst->shadingNormalMoving(0, 1, Vector(0.2f, 0.3f, 0.5f), c.time), c.want, 1e-5f);
  }
}

// Through a recording raycaster: a face whose normal is float(1e-12) long
// makes no child and no one takes its id, the next float up makes one with
// its own; ids are reserved once and handed out again on a second
// expansion; an empty mesh reserves and expands to nothing.
TEST(DisplacedMeshPrimitive, ChildrenAndIdsOfDegenerateAndEmptyMeshes) {
  const float atThreshold = 1e-12f;  // 9.99999996e-13
  const float above = std::nextafter(atThreshold, 1.0f);
  DisplacedRig rig;
  ASSERT_TRUE(rig.ok());
  // Face 0: normal length float(1e-12); face 1: the next float; face 2: a unit triangle.
  const std::vector<Vector> vertices = {{0, 0, 0}, {atThreshold, 0, 0}, {0, 1, 0}, {0, 2, 0}, {above, 2, 0},
                                        {0, 3, 0}, {4, 0, 0},           {5, 0, 0}, {4, 1, 0}};
  rig.displace(rig.mesh(vertices, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
  DisplacedMeshInstance* inst = rig.frame({identityPlacement});
  StaticDisplacedMeshPrimitive* primitive = inst->getPrimitive();
  ASSERT_NE(primitive, nullptr);
  GenericPrimitive* generic = primitive;
  RecordingRaycaster raycaster;
  EXPECT_GT(generic->expandChildren(&raycaster, 0), 0);
  const int first = raycaster.nextId - 3;
  EXPECT_EQ(raycaster.reserved, 3);
  ASSERT_EQ(raycaster.inserted.size(), 2u);
  EXPECT_EQ(raycaster.insertedIds, (std::vector<int>{first + 1, first + 2}));
  EXPECT_EQ(staticChild(raycaster, 0).getFaceIndex(), 1);
  EXPECT_EQ(staticChild(raycaster, 1).getFaceIndex(), 2);
  const std::vector<int> ids = raycaster.insertedIds;
  EXPECT_GT(generic->collapseChildren(&raycaster, 0), 0);
  EXPECT_EQ(raycaster.forgotten.size(), 2u);
  raycaster.clear();
  generic->expandChildren(&raycaster, 0);
  EXPECT_EQ(raycaster.insertedIds, ids) << "a second expansion";
  EXPECT_EQ(raycaster.reserveCalls, 1);
  generic->collapseChildren(&raycaster, 0);

  DisplacedRig empty;
  empty.displace(empty.mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}));
  DisplacedMeshInstance* none = empty.frame({identityPlacement});
  if (StaticDisplacedMeshPrimitive* p = none->getPrimitive()) {
    RecordingRaycaster r;
    GenericPrimitive* g = p;
    EXPECT_EQ(g->expandChildren(&r, 0), 0);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_TRUE(r.inserted.empty());
    EXPECT_EQ(g->collapseChildren(&r, 0), 0);
    EXPECT_TRUE(r.forgotten.empty());
  }
}

// A moving primitive's triangles take one level per unique edge: the edge
// two faces share has the same level in both, whether they run it the
// opposite way (a consistently wound pair) or the same way, and each level
// is the instance's level of that edge at the segment start (the
// displacement is not flat, which would keep every level at 1).
TEST(DisplacedMeshPrimitive, MovingTrianglesShareTheLevelOfTheirCommonEdge) {
  const std::vector<Vector> vertices = {{0, 0, 0}, {1.3f, 0.1f, 0}, {0.2f, 0.9f, 0}, {1.7f, 1.6f, 0}};
  struct Case {
    const char* label;
    std::vector<int> faces;
  } cases[] = {{"opposite ways", {0, 1, 2, 2, 1, 3}}, {"the same way", {0, 1, 2, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacedRig rig;
    ASSERT_TRUE(rig.ok());
    rig.displace(rig.mesh(vertices, c.faces), 0.07f);
    RampTexture ramp;
    ramp.slope = Vector(0.3f, 0.2f, 0);
    rig.set("displacement_tex_float", TeskParamValue::ofPlugin(&ramp));
    rig.set("displacement_amount", TeskParamValue::ofFloat(0.5));
    const TraceTransform later(Matrix::identity(), TracePoint(0, 0, 1));
    DisplacedMeshInstance* inst = rig.frame({identityPlacement, later});
    ASSERT_EQ(inst->movingPrimitiveCount(), 1);
    MovingDisplacedMeshPrimitive* primitive = inst->getMovingPrimitive(0);
    RecordingRaycaster raycaster;
    static_cast<GenericPrimitive*>(primitive)->expandChildren(&raycaster, 0);
    ASSERT_EQ(raycaster.inserted.size(), 2u);
    auto levelOf = [&](int face, int a, int b) {
      const int* f = &c.faces[size_t(3 * face)];
      for (int k = 0; k < 3; k++)
        if ((f[k] == a && f[(k + 1) % 3] == b) || (f[k] == b && f[(k + 1) % 3] == a))
          return movingChild(raycaster, face).levels[k];
      return -1.0f;
    };
    EXPECT_EQ(levelOf(0, 1, 2), levelOf(1, 1, 2));
    for (int face = 0; face < 2; face++)
      for (int k = 0; k < 3; k++) {
        const Vector& a = vertices[size_t(c.faces[size_t(3 * face + k)])];
        const Vector& b = vertices[size_t(c.faces[size_t(3 * face + (k + 1) % 3)])];
        EXPECT_FLOAT_EQ(movingChild(raycaster, face).levels[k], static_cast<StaticDisplacementFunc*>(inst)->getEdgeLevel(a, b))
            << "face " << face << ", edge " << k;
      }
    static_cast<GenericPrimitive*>(primitive)->collapseChildren(&raycaster, 0);
  }
}

// On a node that scales and turns the plane, each displaced triangle's box
// (corners moved over the height range, padded by the tangential reach)
// lies inside its primitive's box, which the raycaster cuts children to,
// and a static one's cells all the way down inside its own: scalar and
// vector displacement, static and moving.
TEST(DisplacedMeshPrimitive, EveryDisplacedTriangleLiesInsideThePrimitiveBox) {
  const Matrix turnAndScale =
      rotationX(0.6f) * Matrix(Vector(2.5f, 0.4f, 0), Vector(-0.3f, 0.7f, 0), Vector(0, 0, 1.8f));
  const TraceTransform node(turnAndScale, TracePoint(1, -2, 0.5));
  const TraceTransform later(rotationX(0.9f) * turnAndScale, TracePoint(1.5, -2, 0.7));
  struct Case {
    const char* label;
    int vector;
    bool moving;
  } cases[] = {{"scalar", 0, false}, {"vector mode 1", 1, false}, {"vector mode 2", 2, false},
               {"scalar, moving", 0, true}, {"vector mode 1, moving", 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacedRig rig;
    ASSERT_TRUE(rig.ok());
    const PlaneMesh m = planeMesh(2);
    RampTexture texture;
    texture.red = 0.95f, texture.green = 0.05f, texture.base = 0.6f;
    rig.displace(rig.mesh(m.vertices, m.faces), 0.2f);
    rig.set("displacement_tex_color", TeskParamValue::ofPlugin(&texture));
    rig.set("displacement_amount", TeskParamValue::ofFloat(0.5));
    rig.set("vector_displacement", TeskParamValue::ofInt(c.vector));
    DisplacedMeshInstance* inst = c.moving ? rig.frame({node, later}) : rig.frame({node});
    EXPECT_EQ(rig.warnings(), 0);
    auto inside = [](const StaticBox& in, const StaticBox& out) {
      for (int a = 0; a < 3; a++) {
        EXPECT_GE(in.pmin[a], out.pmin[a]) << "axis " << a;
        EXPECT_LE(in.pmax[a], out.pmax[a]) << "axis " << a;
      }
    };
    RecordingRaycaster raycaster;
    if (c.moving) {
      MovingDisplacedMeshPrimitive* p = inst->getMovingPrimitive(0);
      static_cast<GenericPrimitive*>(p)->expandChildren(&raycaster, 0);
      ASSERT_EQ(raycaster.inserted.size(), m.faces.size() / 3);
      for (int i = 0; i < int(raycaster.inserted.size()); i++) {
        MovingBox box;
        movingChild(raycaster, i).getBBox(box);
        inside(box.pbox, p->box.pbox);
        inside(box.vbox, p->box.vbox);
      }
      static_cast<GenericPrimitive*>(p)->collapseChildren(&raycaster, 0);
    } else {
      StaticDisplacedMeshPrimitive* p = inst->getPrimitive();
      static_cast<GenericPrimitive*>(p)->expandChildren(&raycaster, 0);
      ASSERT_EQ(raycaster.inserted.size(), m.faces.size() / 3);
      for (int i = 0; i < int(raycaster.inserted.size()); i++) {
        StaticBox box;
        staticChild(raycaster, i).getBBox(box);
        inside(box, p->box);
        // Its cells, all the way down, inside it.
        CellCollector cells;
        cells.expandAll(&staticChild(raycaster, i));
        ASSERT_FALSE(cells.corners.empty());
        StaticBox cellBox;
        for (const Vector& corner : cells.corners) cellBox.addPoint(corner);
        inside(cellBox, box);
        cells.collapseAll();
      }
      static_cast<GenericPrimitive*>(p)->collapseChildren(&raycaster, 0);
    }
  }
}

// Rays from above through the default ray server onto a plane after two
// faces without a normal, displaced by a ramp (along the normal, or as the
// blue of a vector-mode colour): each record names face f of the mesh,
// whose world corners it holds and whose barycentrics give the hit's place;
// the geometric normal faces the rays also on a mirroring node; the single
// ray's shading normal is the displaced surface's slope normal (in vector
// mode its own, from the displaced cells; else the bent normal); a bundle
// fills the same records but, in vector mode, shades with the instance's
// bent normal of the colour's mean. In 2D mode (the ramp, read at the hit
// point, samples flat) a bundle fills the records of single rays.
TEST(DisplacedMeshPrimitive, HitRecordsOfSingleRaysAndBundles) {
  const float slope = 0.3f, amount = 0.5f;
  const Vector surface = unit(Vector(-slope * amount, 0, 1));
  const Vector ofMean = unit(Vector(-slope * amount / 3, 0, 1));
  struct Case {
    const char* label;
    int vector;
    bool moving;
    float mirror;
    Vector single, bundle;
    bool twoD = false;
  } cases[] = {
      {"scalar", 0, false, 1, surface, surface},
      {"scalar, mirrored", 0, false, -1, surface, surface},
      {"vector mode 1", 1, false, 1, surface, ofMean},
      {"scalar, moving", 0, true, 1, surface, surface},
      {"vector mode 1, moving", 1, true, 1, surface, ofMean},
      {"2d", 0, false, 1, surface, surface, true},
      {"2d, moving", 0, true, 1, surface, surface, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplacedRig rig;
    ASSERT_TRUE(rig.ok());
    const PlaneMesh m = planeMesh(2, 2);
    RampTexture ramp;
    ramp.slope = Vector(slope, 0, 0);
    ramp.base = 0.5f;
    rig.displace(rig.mesh(m.vertices, m.faces), 0.1f);
    rig.set(c.vector ? "displacement_tex_color" : "displacement_tex_float", TeskParamValue::ofPlugin(&ramp));
    rig.set("displacement_amount", TeskParamValue::ofFloat(amount));
    rig.set("vector_displacement", TeskParamValue::ofInt(c.vector));
    if (c.twoD) {
      rig.set("displace_2d", TeskParamValue::ofBool(true));
      rig.set("map_channel", TeskParamValue::ofInt(0));
      rig.set("resolution", TeskParamValue::ofInt(33));
    }
    TeskRaycast::DefaultRayServer server;
    DynamicMemoryManager manager;
    rig.renderer.getSequenceData().rayServer = &server;
    const TraceTransform placement(Matrix(Vector(c.mirror, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint());
    DisplacedMeshInstance* inst = c.moving ? rig.frame({placement, placement}) : rig.frame({placement});
    EXPECT_EQ(inst->flipped, c.mirror < 0 ? 1 : 0);
    ASSERT_EQ(server.build(1, &manager, nullptr, nullptr), 1);
    constexpr int rays = 6;
    RayRecord hitRays[rays];
    IntersectionData single[rays];
    for (int i = 0; i < rays; i++) {
      const double x = c.mirror * (0.1 + 0.15 * i), y = 0.9 - 0.13 * i;
      const double o[3] = {x, y, 3};
      RayRecord& ray = hitRays[i];
      ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
      ray.time = 0.4f;
      NearestHitRecorder cb;
      server.intersect(ray, 0, &cb, 0.0);
      ASSERT_TRUE(cb.filled) << i;
      single[i] = cb.data;
      const IntersectionData& d = cb.data;
      SCOPED_TRACE(i);
      ASSERT_GE(d.faceIndex, m.leading);
      ASSERT_LT(d.faceIndex, int(m.faces.size() / 3));
      for (int k = 0; k < 3; k++) {
        const Vector& v = m.vertices[size_t(m.faces[size_t(3 * d.faceIndex + k)])];
        const Vector corner = (k == 0 ? d.p0 : d.p0 + (k == 1 ? d.e1 : d.e2));
        expectNear(corner, Vector(c.mirror * v.x, v.y, v.z), 1e-6f);
      }
      const Vector at = d.p0 + d.e1 * d.bary.y + d.e2 * d.bary.z;
      EXPECT_NEAR(at.x, x, 1e-4) << "barycentrics";
      EXPECT_NEAR(at.y, y, 1e-4) << "barycentrics";
      EXPECT_NEAR(d.bary.x + d.bary.y + d.bary.z, 1, 1e-5);
      EXPECT_GT(d.gnormal.z, 0) << "geometric normal";
      if (!c.twoD) expectNear(d.normal, c.single, 2e-3f);
    }
    IntersectionData bundle[rays];
    int lanes[rays];
    for (int i = 0; i < rays; i++) lanes[i] = i;
    GeometryGenerator* primitive =
        c.twoD ? (c.moving ? static_cast<GeometryGenerator*>(inst->getMovingPrimitive2d(0))
                           : static_cast<GeometryGenerator*>(inst->getPrimitive2d()))
               : (c.moving ? static_cast<GeometryGenerator*>(inst->getMovingPrimitive(0))
                           : static_cast<GeometryGenerator*>(inst->getPrimitive()));
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(primitive->setupHits(bundle, hitRays, lanes, rays), rays);
    for (int i = 0; i < rays; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bundle[i].faceIndex, single[i].faceIndex);
      EXPECT_EQ(bundle[i].bary, single[i].bary);
      EXPECT_EQ(bundle[i].gnormal, single[i].gnormal);
      EXPECT_EQ(bundle[i].p0, single[i].p0);
      EXPECT_EQ(bundle[i].e1, single[i].e1);
      EXPECT_EQ(bundle[i].e2, single[i].e2);
      expectNear(bundle[i].normal, c.twoD ? single[i].normal : c.bundle, 2e-3f);
    }
    server.clear();
  }
}
