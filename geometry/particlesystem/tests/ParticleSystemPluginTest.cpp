// GeomParticleSystem loaded from the built library as the render program
// loads it: the frame's render type and multi_count, the warning of an
// unsupported type, primary visibility, and what EXT_PER_PARTICLE_SOURCE_DATA
// hands out (counts with element 0, the lists the flags ask for, the
// sixteen channels in their places).
#include "framework/PerParticleDataSourceInterface.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/particlesystem/GeomParticleSystem.h"
#include "platform/testing/LoadedPlugin.h"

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
      other = loadSystem("other");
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

}  // namespace
