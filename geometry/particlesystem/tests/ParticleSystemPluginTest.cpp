// GeomParticleSystem loaded from the built library as the render program
// loads it: the frame's render type and multi_count, the warning of an
// unsupported type, primary visibility, and what EXT_PER_PARTICLE_SOURCE_DATA
// hands out (counts with element 0, the lists the flags ask for, the
// sixteen channels in their places).
#include "framework/PerParticleDataSourceInterface.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/StaticTriangle.h"
#include "framework/TeskPerParticleDataInterface.h"
#include "geometry/particlesystem/GeomParticleSystem.h"
#include "geometry/particlesystem/ParticleDynamicInstance.h"
#include "geometry/particlesystem/ParticleGeomGen.h"
#include "geometry/particlesystem/ParticleInstance.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskContext.h"
#include "platform/testing/LoadedPlugin.h"
#include "platform/testing/RecordingRayServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace TUtils;
using TUtils::Testing::LoadedPlugin;

const char* const library = "tesk_GeomParticleInstance";

std::unique_ptr<LoadedPlugin> loadSystem(const char* name = "sys") {
  auto p = std::make_unique<LoadedPlugin>(library, "GeomParticleSystem", name);
  EXPECT_NE(p->tesk, nullptr);
  return p;
}

GeomParticleSystem& systemOf(LoadedPlugin& p) { return *static_cast<GeomParticleSystem*>(p.tesk); }

int warningsIn(const LoadedPlugin& p, const char* name) {
  return int(p.lines(std::string("Particle system ") + name + " render type is not supported. Using spheres instead.")
                 .size());
}

TEST(ParticleSystemPlugin, FrameBeginSettlesTypeAndCount) {
  struct Case {
    int type, multiCount;
    bool mesh;  // a mesh that offers no mesh data
    int wantType, wantCount;
    bool warns;
  };
  const std::vector<Case> cases = {
      {5, 1, false, 7, 1, true},  {0, 1, false, 7, 1, true},  {-1, 1, false, 7, 1, true},
      {10, 1, false, 7, 1, true}, {64, 1, false, 7, 1, true}, {8, 1, false, 6, 1, false},
      {8, 1, true, 6, 1, false},  {3, 0, false, 3, 1, false}, {7, 5, false, 7, 1, false},
      {4, 5, false, 4, 5, false}, {4, -2, false, 4, 1, false}, {9, 3, false, 9, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("render_type " + std::to_string(c.type) + ", multi_count " + std::to_string(c.multiCount) +
                 (c.mesh ? ", a mesh without mesh data" : ""));
    auto p = loadSystem();
    ASSERT_NE(p->tesk, nullptr);
    std::unique_ptr<LoadedPlugin> other;
    p->set("render_type", c.type);
    p->set("multi_count", c.multiCount);
    if (c.mesh) {
      // A plug-in that is no mesh (a particle system lends its sprite mesh).
      other = std::make_unique<LoadedPlugin>("tesk_Settings", "SettingsEnvironment", "other");
      ASSERT_NE(other->plugin, nullptr);
      p->set("mesh", static_cast<PluginBase*>(other->plugin));
    }
    for (int frame = 0; frame < 2; frame++) {
      p->frame();
      EXPECT_EQ(systemOf(*p).renderType, c.wantType);
      EXPECT_EQ(systemOf(*p).multiCount, c.wantCount);
      EXPECT_EQ(warningsIn(*p, "sys"), c.warns ? frame + 1 : 0) << "once per frame";
    }
  }
}

TEST(ParticleSystemPlugin, PrimaryVisibilityIsTheNodesAndThePluginsBoth) {
  struct Case {
    bool plugin;
    int node, want;
  };
  for (const Case& c : std::vector<Case>{{true, 1, 1}, {true, 0, 0}, {false, 1, 0}, {false, 0, 0}}) {
    SCOPED_TRACE(std::string("primary_visibility ") + (c.plugin ? "on" : "off") + ", node " + std::to_string(c.node));
    auto p = loadSystem();
    p->set("primary_visibility", c.plugin);
    p->frame();
    auto* source = static_cast<StaticGeomSourceInterface*>(p->plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
    ASSERT_NE(source, nullptr);
    BaseInstance* instance = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, "",
                                                 c.node);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->primaryVisibility != 0, c.want != 0);
    source->deleteInstance(instance);
    source->deleteInstance(nullptr);
  }
}

TEST(ParticleSystemPlugin, SourceDataHandsOutWhatIsAsked) {
  auto p = loadSystem();
  auto* source = static_cast<PerParticleDataSourceInterface*>(p->plugin->getInterface(EXT_PER_PARTICLE_SOURCE_DATA));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->getParticleCount(0), 0) << "no positions";
  p->tesk->setParameter(new TeskPluginParameter("positions", std::vector<Vector>{Vector(0, 0, 0)}));
  EXPECT_EQ(source->getParticleCount(0), 1) << "element 0 counts";
  p->tesk->setParameter(
      new TeskPluginParameter("positions", std::vector<Vector>{Vector(0, 0, 0), Vector(1, 2, 3), Vector(4, 5, 6)}));
  p->tesk->setParameter(new TeskPluginParameter("ids", std::vector<int>{0, 10, 11}));
  p->tesk->setParameter(new TeskPluginParameter("velocities", std::vector<Vector>{Vector(), Vector(1, 0, 0)}));
  EXPECT_EQ(source->getParticleCount(0), 3);

  // Flags 9: positions and ids; the velocities and radii the caller holds stay.
  ParticleLists lists;
  Vector heldVelocity(7, 7, 7);
  float heldRadius = 3;
  lists.velocities = SharedArray<Vector>(&heldVelocity, 1);
  lists.radii = SharedArray<float>(&heldRadius, 1);
  source->getParticleData(lists, 0, particlePositions | particleIds);
  ASSERT_EQ(lists.positions.size(), 3);
  EXPECT_EQ(lists.positions[2].y, 5);
  ASSERT_EQ(lists.ids.size(), 3);
  EXPECT_EQ(lists.ids[1], 10);
  EXPECT_EQ(lists.velocities.ptr(), &heldVelocity);
  EXPECT_EQ(lists.radii.ptr(), &heldRadius);
  // Flag 2 alone: the velocities, the rest untouched; flag 4 without radii: empty.
  source->getParticleData(lists, 0, particleVelocities | particleRadii);
  EXPECT_EQ(lists.velocities.size(), 2);
  EXPECT_TRUE(lists.radii.empty());
  EXPECT_EQ(lists.ids[2], 11);

  // The channels in their arrays: user_color_pp_3 is colour channel 5,
  // user_float_pp_1 float channel 4 (array 11); float channel 3 has none.
  p->set("user_color_pp_3", TeskParamValue::ofList({TeskParamValue::ofColor(Color(0, 0, 0)),
                                                     TeskParamValue::ofColor(Color(0.1f, 0.2f, 0.3f))}));
  p->set("user_float_pp_1", TeskParamValue::ofList({TeskParamValue::ofFloat(0), TeskParamValue::ofFloat(0.5)}));
  PerParticleData data;
  source->getPerParticleData(data, 0);
  ASSERT_EQ(data.colors[5].size(), 2);
  EXPECT_EQ(data.colors[5][1].g, 0.2f);
  EXPECT_EQ(data.colorChannel(5, 0).b, 0.3f);
  EXPECT_EQ(data.floatChannel(4, 0), 0.5f);
  EXPECT_EQ(data.floatChannel(3, 0), 0.0f);
  EXPECT_EQ(data.colorChannel(5, -1).g, 0.0f) << "particle -1 reads zero";
  EXPECT_EQ(data.colorChannel(5, 1).g, 0.0f) << "past the list";
  EXPECT_EQ(data.channels()[11].count, 2);
  EXPECT_TRUE(data.colors[1].empty()) << "colors not given";
}

// A sprite system over a two-face quad mesh (-1..1 in x and y) from the
// built libraries, with a recording ray server and the camera at the origin
// looking down -z (the renderer's default view); compiles one node.
struct SpriteRig {
  std::unique_ptr<LoadedPlugin> system = loadSystem("sprites");
  Plugin* mesh = nullptr;
  Testing::RecordingServer server;
  StaticGeomSourceInterface* source = nullptr;
  BaseInstance* instance = nullptr;

  SpriteRig() {
    system->load("tesk_GeomStaticMesh");
    mesh = system->manager->newPluginByName("GeomStaticMesh", nullptr, 0);
    if (!mesh) return;
    mesh->setPluginName("quad");
    auto* meshParams = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    meshParams->setParameter(new TeskPluginParameter(
        "vertices", std::vector<Vector>{Vector(-1, -1, 0), Vector(1, -1, 0), Vector(1, 1, 0), Vector(-1, 1, 0)}));
    meshParams->setParameter(new TeskPluginParameter("faces", std::vector<int>{0, 1, 2, 0, 2, 3}));
    system->set("render_type", 8);
    system->set("mesh", static_cast<PluginBase*>(mesh));
    system->renderer.getSequenceData().rayServer = &server;
    source = static_cast<StaticGeomSourceInterface*>(system->plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
  }
  ~SpriteRig() {
    if (instance) {
      instance->clearGeometry();
      source->deleteInstance(instance);
    }
  }
  // One node placed by `tm` (at every sample time given).
  ParticleInstance* compile(const Transform& tm, const std::vector<double>& times = {0}) {
    system->frame();
    instance = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, tm, 0, "", 1);
    std::vector<TraceTransform> transforms(times.size(), TraceTransform(tm));
    instance->compileGeometry(&system->renderer, transforms.data(), times.data(), int(times.size()));
    return static_cast<ParticleInstance*>(instance);
  }
  // The hit of a ray from the camera through the centre of recorded
  // triangle `index`, filled by its generator.
  bool hit(int index, IntersectionData& info, StaticTriangle& tri) {
    const Testing::RecordedTriangle& t = server.triangles[size_t(index)];
    tri.setVertices(Vector(t.start[0], t.start[1], t.start[2]), Vector(t.start[3], t.start[4], t.start[5]),
                    Vector(t.start[6], t.start[7], t.start[8]));
    tri.owner = t.owner;
    tri.id = t.id;
    const Vector centre = (tri.vertex(0) + tri.vertex(1) + tri.vertex(2)) / 3.0f;
    RayRecord ray;
    const double origin[3] = {0, 0, 0};
    ray.setRay(origin, normalize(centre), 0, 1e18);
    return tri.intersect(ray) && t.owner->setupHit(ray, info);
  }
};

Vector corner(const Testing::RecordedTriangle& t, int k) { return Vector(t.start[3 * k], t.start[3 * k + 1], t.start[3 * k + 2]); }

// Copies times particles are bounded by the children a top may make: a
// billion copies of two particles become the bound's share each, with one
// warning saying the value used; copies within the bound stay as given.
TEST(ParticleSystemPlugin, MultiCountIsBoundedByTheChildrenItMakes) {
  const struct {
    int particles, multiCount, used;
  } cases[] = {{2, 1000000000, 8388608}, {1024, 16384, 16384}, {1024, 16385, 16384}, {3, 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.particles << " particles, multi_count " << c.multiCount);
    std::unique_ptr<LoadedPlugin> system = loadSystem("many");
    Testing::RecordingServer server;
    system->renderer.getSequenceData().rayServer = &server;
    std::vector<Vector> positions(size_t(c.particles) + 1, Vector(0, 0, -5));
    system->tesk->setParameter(new TeskPluginParameter("positions", positions));
    system->set("render_type", 3);
    system->set("multi_count", c.multiCount);
    system->frame();
    auto* source = static_cast<StaticGeomSourceInterface*>(system->plugin->getInterface(EXT_STATIC_GEOM_SOURCE));
    BaseInstance* instance = source->newInstance(nullptr, nullptr, 0, nullptr, nullptr, Transform::identity(), 0, "", 1);
    const TraceTransform tm(Transform::identity());
    const double time = 0;
    instance->compileGeometry(&system->renderer, &tm, &time, 1);
    EXPECT_EQ(static_cast<ParticleDynamicInstance*>(instance)->multiCount, c.used);
    EXPECT_EQ(server.dynamicPrimitives.size(), 1u);
    const std::string line = "Particle system many: multi_count " + std::to_string(c.multiCount) + " on " +
                             std::to_string(c.particles) + " particles is taken as " + std::to_string(c.used) +
                             " (at most 16777216 children).";
    EXPECT_EQ(system->lines(line).size(), c.used == c.multiCount ? 0u : 1u);
    instance->clearGeometry();
    source->deleteInstance(instance);
  }
}

// The sprite triangles a generator hands the server are bounded: past the
// bound the first particles' sprites are drawn, also where the product
// would overflow an int.
TEST(ParticleSystemPlugin, SpriteTrianglesAreBounded) {
  const struct {
    int64_t particles;
    int faces;
    int64_t used;
  } cases[] = {{200000, 2208, 3799},     {4194304, 2, 4194304}, {4194305, 2, 4194304}, {1, 8388608, 1},
               {2, 8388609, 0},          {0, 12, 0},            {5, 0, 0},             {int64_t(1) << 40, 1, 8388608}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.particles << " particles of " << c.faces << " faces");
    EXPECT_EQ(boundedSpriteParticles(c.particles, c.faces), c.used);
  }
}

// Static sprites: (count - 1) x 2 triangles under consecutive ids from the
// generator's firstId, particle by particle, and the information line with
// the element count; a hit on the second face of the third particle
// reports face 1 and shades with particle 2's colour; a mirrored node
// reverses the normal.
TEST(ParticleSystemPlugin, SpritesPlaceOneMeshCopyPerParticle) {
  for (int count : {3, 4}) {
    SCOPED_TRACE(std::to_string(count) + " positions");
    SpriteRig rig;
    ASSERT_NE(rig.mesh, nullptr);
    std::vector<Vector> positions{Vector(0, 0, 0)};
    for (int p = 1; p < count; p++) positions.push_back(Vector(-1.5f + 1.5f * float(p - 1), 0, -6));
    rig.system->tesk->setParameter(new TeskPluginParameter("positions", positions));
    rig.system->set("colors", TeskParamValue::ofList({TeskParamValue::ofColor(Color(0, 0, 0)),
                                                      TeskParamValue::ofColor(Color(1, 0, 0)),
                                                      TeskParamValue::ofColor(Color(0, 1, 0)),
                                                      TeskParamValue::ofColor(Color(0, 0, 1))}));
    ParticleInstance* instance = rig.compile(Transform::identity());
    ASSERT_NE(instance->staticGen, nullptr);
    EXPECT_TRUE(instance->movingGens.empty());
    const StaticParticleGeomGen& gen = *instance->staticGen;
    ASSERT_EQ(rig.server.triangles.size(), size_t(2 * (count - 1)));
    for (size_t i = 0; i < rig.server.triangles.size(); i++) {
      EXPECT_EQ(rig.server.triangles[i].id, gen.firstId + int(i));
      EXPECT_EQ(rig.server.triangles[i].owner, &gen);
      EXPECT_FALSE(rig.server.triangles[i].moving);
    }
    EXPECT_EQ(rig.system->lines("number of particles: " + std::to_string(count)).size(), 1u);
    if (count != 4) continue;
    StaticTriangle tri;
    IntersectionData info;
    ASSERT_TRUE(rig.hit(5, info, tri));
    EXPECT_EQ(info.faceIndex, 1);
    EXPECT_EQ(info.shadeInstance, &gen.shadeInstance);
    EXPECT_GT(info.gnormal.z, 0) << "facing the camera";
    EXPECT_EQ(info.normal, info.gnormal);
    TeskContext context;
    context.rayresult.hitPrimitive = &tri;
    context.rayresult.faceIndex = info.faceIndex;
    auto* channels = static_cast<TeskPerParticleDataInterface*>(
        static_cast<TeskShadeInstance*>(info.shadeInstance)->getInterface(EXT_TESK_PER_PARTICLE_DATA));
    ASSERT_NE(channels, nullptr);
    EXPECT_EQ(channels->getVectorChannel(context, 1), Vector(0, 0, 1)) << "particle 2 reads element 3";

    // The same particles under a node that mirrors x: the sprites of the
    // middle particle coincide, their normals point the other way.
    SpriteRig mirrored;
    mirrored.system->tesk->setParameter(new TeskPluginParameter("positions", positions));
    mirrored.compile(Transform(Matrix(Vector(-1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), Vector(0, 0, 0)));
    ASSERT_EQ(mirrored.server.triangles.size(), 6u);
    StaticTriangle other;
    IntersectionData flipped, plain;
    ASSERT_TRUE(rig.hit(2, plain, tri));
    ASSERT_TRUE(mirrored.hit(2, flipped, other));
    EXPECT_EQ(flipped.gnormal, -plain.gnormal);
    EXPECT_EQ(flipped.normal, -plain.normal);
  }
}

// Turns directions a quarter about z: x to y, y to -x.
struct QuarterTurnSampler : TeskCameraSampler {
  Vector transformDir(const Vector& d, double) override { return Vector(-d.y, d.x, d.z); }
};

// The sprite matrix: sprite_twist 90 parallel to the camera plane puts the
// quad's x along the camera's mapped up axis (R0 = hx C1') and its y along
// its mapped -right (R1 = -hy C0'); a particle's sprite_scale_x replaces
// sprite_size_x (a list longer than the positions is read no further).
TEST(ParticleSystemPlugin, SpriteMatrixTwistsAndSizes) {
  struct Case {
    const char* what;
    int orientation;
    float twist;
    bool ownScale, turned;
    Vector r0, r1;  // the expected half axes
  };
  const std::vector<Case> cases = {
      {"twist 90, parallel", 1, 90, false, false, Vector(0, 5, 0), Vector(-1, 0, 0)},
      {"twist 90, parallel, the camera sampler turning", 1, 90, false, true, Vector(-5, 0, 0), Vector(0, -1, 0)},
      {"no twist, parallel", 1, 0, false, false, Vector(5, 0, 0), Vector(0, 1, 0)},
      {"own scale 2 beats size 10", 1, 0, true, false, Vector(1, 0, 0), Vector(0, 1, 0)},
      {"facing the camera straight ahead", 0, 0, false, false, Vector(5, 0, 0), Vector(0, 1, 0)},
      {"facing the camera, the camera sampler turning", 0, 0, false, true, Vector(0, 5, 0), Vector(-1, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteRig rig;
    ASSERT_NE(rig.mesh, nullptr);
    QuarterTurnSampler sampler;
    if (c.turned) rig.system->renderer.getSequenceData().cameraSampler = &sampler;
    rig.system->tesk->setParameter(
        new TeskPluginParameter("positions", std::vector<Vector>{Vector(0, 0, 0), Vector(0, 0, -4)}));
    rig.system->set("sprite_size_x", 10.0f);
    rig.system->set("sprite_size_y", 2.0f);
    rig.system->set("sprite_twist", c.twist);
    rig.system->set("sprite_orientation", c.orientation);
    if (c.ownScale)
      rig.system->set("sprite_scale_x", TeskParamValue::ofList({TeskParamValue::ofFloat(0), TeskParamValue::ofFloat(2),
                                                               TeskParamValue::ofFloat(7), TeskParamValue::ofFloat(7)}));
    rig.compile(Transform::identity());
    ASSERT_EQ(rig.server.triangles.size(), 2u);
    // Face 0 is (v0, v1, v2) = (-1, -1), (1, -1), (1, 1): v1 - v0 = 2 R0, v2 - v1 = 2 R1.
    const Testing::RecordedTriangle& t = rig.server.triangles[0];
    const Vector r0 = (corner(t, 1) - corner(t, 0)) * 0.5f, r1 = (corner(t, 2) - corner(t, 1)) * 0.5f;
    for (int a = 0; a < 3; a++) {
      EXPECT_NEAR(r0[a], c.r0[a], 1e-5) << "R0 axis " << a;
      EXPECT_NEAR(r1[a], c.r1[a], 1e-5) << "R1 axis " << a;
    }
    EXPECT_NEAR((corner(t, 0) + corner(t, 2)).z * 0.5f, -4, 1e-5) << "centred on the particle";
  }
}

// Moving sprites over one interval match the particles of its two samples
// by id: ids (0, 1, 2, 3) to (0, 1, 3) give moving triangles for ids 1 and
// 3 only, under their particles' ids; (0, 5, 6) to (0, 1, 2) give none;
// ids shorter than the positions leave the particles past them out, and
// ids longer than them are read no further.
TEST(ParticleSystemPlugin, MovingSpritesMatchIds) {
  struct Case {
    const char* what;
    std::vector<int> startIds, endIds;
    size_t endPositions;
    std::vector<int> particles;  // list elements that get sprites
  };
  const std::vector<Case> cases = {
      {"id 2 vanishes", {0, 1, 2, 3}, {0, 1, 3}, 3, {1, 3}},
      {"end ids exhausted at once", {0, 5, 6}, {0, 1, 2}, 3, {}},
      {"ids shorter than the positions", {0, 1}, {0, 1}, 4, {1}},
      {"ids longer than the positions", {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, 4, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteRig rig;
    ASSERT_NE(rig.mesh, nullptr);
    rig.system->renderer.getSequenceData().motionBlur.on = 1;
    const auto keyed = [&](const char* name, const TeskParamValue& at0, const TeskParamValue& at1) {
      rig.system->tesk->setParameter(
          new TeskPluginParameter(name, std::vector<TeskPluginParameter::Key>{{0.0, at0}, {1.0, at1}}));
    };
    const auto positionsOf = [](size_t n) {
      std::vector<TeskParamValue> v;
      for (size_t k = 0; k < n; k++) v.push_back(TeskParamValue::ofVector(Vector(float(k), 0, -5)));
      return TeskParamValue::ofList(v);
    };
    const auto idsOf = [](const std::vector<int>& ids) {
      std::vector<TeskParamValue> v;
      for (int id : ids) v.push_back(TeskParamValue::ofInt(id));
      return TeskParamValue::ofList(v);
    };
    keyed("positions", positionsOf(4), positionsOf(c.endPositions));
    keyed("ids", idsOf(c.startIds), idsOf(c.endIds));
    ParticleInstance* instance = rig.compile(Transform::identity(), {0, 1});
    ASSERT_EQ(instance->movingGens.size(), 1u);
    EXPECT_EQ(instance->staticGen, nullptr);
    const MovingParticleGeomGen& gen = *instance->movingGens[0];
    ASSERT_EQ(rig.server.triangles.size(), 2 * c.particles.size());
    for (size_t i = 0; i < c.particles.size(); i++)
      for (int f = 0; f < 2; f++) {
        const Testing::RecordedTriangle& t = rig.server.triangles[2 * i + size_t(f)];
        EXPECT_TRUE(t.moving);
        EXPECT_EQ(t.id, gen.firstId + (c.particles[i] - 1) * 2 + f);
        EXPECT_EQ(t.t0, 0.0f);
        EXPECT_EQ(t.t1, 1.0f);
      }
  }
}

}  // namespace
