// The light linker through the loaded library: included lights and shadow
// casting per node for include and exclude lists, attachment to the
// renderer, and the per-frame rebuild.
#include "platform/core/TeskLights.h"
#include "raycast/settings/SettingsLightLinker.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <memory>

namespace settingstest {
namespace {

// Checks the light linker by what it publishes: each test runs a linker object through frameBegin
// and frameEnd and reads the answers back through the light linker interface. The fixture fills
// the renderer's scene light list with three lights and begins a frame on three nodes with ids 101
// to 103, so the linker has lights to choose from and ids to key its tables by. Included lights
// are read through the renderer, so they need an attached linker. Shadow answers are asked of the
// linker object itself where none may be attached. The case table creates a new linker per row,
// while the other tests use the fixture's.
class LinkerScene : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(scenePlugins().ok());
    for (int i = 0; i < 3; i++) {
      lights.emplace_back(new Object(scenePlugins(), "TestLight"));
      ASSERT_TRUE(lights.back()->ok());
      renderer.getSceneLights().lights.append(light(i));
    }
    for (int i = 0; i < 3; i++) {
      nodes.emplace_back(new Object(scenePlugins(), "TestNode"));
      ASSERT_TRUE(nodes.back()->ok());
      // The id is set before the node's frameBegin. No test begins a node frame again, so these
      // ids hold throughout, and id() must give the same numbers.
      nodes.back()->set("render_id", I(101 + i));
      nodes.back()->tesk()->frameBegin(&renderer);
    }
    ASSERT_TRUE(linker.ok());
  }
  LightInterface* light(int i) { return static_cast<LightInterface*>(lights[size_t(i)]->get()->getInterface(EXT_LIGHT)); }
  PluginBase* lightPlugin(int i) { return lights[size_t(i)]->get(); }
  PluginBase* node(int i) { return nodes[size_t(i)]->get(); }
  int id(int i) { return 101 + i; }
  LightLinkerInterface* attached() {
    return static_cast<LightLinkerInterface*>(renderer.getInterface(EXT_LIGHT_LINKER));
  }
  // The lights the node sees, as indices into `lights`; -1 for null (all).
  std::vector<int> included(int nodeIndex) {
    // A missing linker and a null table both give {-1}, so callers check attached() first. An
    // empty result is something else: the node has a table with no lights in it.
    LightLinkerInterface* l = attached();
    LightTable* t = l ? l->getIncludedLights(id(nodeIndex)) : nullptr;
    if (!t) return {-1};
    std::vector<int> out;
    // The result follows the order of the table, so an expected {1, 2} also fixes the order of the
    // lights that remain. A light listed twice would show up twice.
    for (int k = 0; k < t->count(); k++)
      for (int i = 0; i < 3; i++)
        if ((*t)[k] == light(i)) out.push_back(i);
    return out;
  }

  TeskRenderer renderer;
  // The renderer keeps plain pointers to these lights. Members are destroyed in reverse order, so
  // the linker goes first, then nodes and lights, and the renderer last.
  std::vector<std::unique_ptr<Object>> lights, nodes;
  Object linker{settingsLibrary(), "SettingsLightLinker"};
};

struct LinkCase {
  const char* label;
  TeskParamValue ignoredLights;       // None: not given
  TeskParamValue ignoredShadowLights; // None: not given
  std::vector<std::vector<int>> includedPerNode;  // node 0..2
  std::vector<std::vector<int>> shadowsPerNode;   // castsShadows per node and light 0..2
  // False when no usable light and node pair comes out of either list; the linker must then stay
  // off the renderer.
  bool attaches;
};

TEST_F(LinkerScene, IncludedLightsAndShadowsPerNode) {
  Object notANode(scenePlugins(), "TestNotANode");
  auto sub = [](std::vector<TeskParamValue> v) { return L(std::move(v)); };
  // Each sub-list is a light followed by nodes. Labels count nodes from 1, the helpers from 0. In
  // the third row light 1 is listed with nodes 0 and 2 and again with node 0; the repeat must not
  // take away another light, so node 0 still sees {0, 2}.
  const std::vector<LinkCase> cases = {
      {"light A does not illuminate node 1",
       L({sub({P(lightPlugin(0)), P(node(0))})}),
       TeskParamValue(),
       {{1, 2}, {-1}, {-1}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       true},
      {"a node listed under every light gets an empty table",
       L({sub({P(lightPlugin(0)), P(node(1))}), sub({P(lightPlugin(1)), P(node(1))}),
          sub({P(lightPlugin(2)), P(node(1))})}),
       TeskParamValue(),
       {{-1}, {}, {-1}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       true},
      {"a light repeated for a node, and two nodes under one light",
       L({sub({P(lightPlugin(1)), P(node(0)), P(node(2))}), sub({P(lightPlugin(1)), P(node(0))})}),
       TeskParamValue(),
       {{0, 2}, {-1}, {0, 2}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       true},
      {"shadows: light A casts none from nodes 1 and 2",
       TeskParamValue(),
       L({sub({P(lightPlugin(0)), P(node(0)), P(node(1))})}),
       {{-1}, {-1}, {-1}},
       {{0, 1, 1}, {0, 1, 1}, {1, 1, 1}},
       true},
      {"both lists",
       L({sub({P(lightPlugin(2)), P(node(2))})}),
       L({sub({P(lightPlugin(1)), P(node(2))}), sub({P(lightPlugin(1)), P(node(2))})}),
       {{-1}, {-1}, {0, 1}},
       {{1, 1, 1}, {1, 1, 1}, {1, 0, 1}},
       true},
      {"skipped: a sub-list with only a light, a first element that is no light, a null and a non-node",
       L({sub({P(lightPlugin(0))}), sub({P(node(0)), P(node(1))}), P(lightPlugin(1)),
          sub({P(lightPlugin(2)), P(nullptr), P(notANode.get())})}),
       L({sub({P(node(1)), P(node(0))}), sub({P(lightPlugin(0))})}),
       {{-1}, {-1}, {-1}},
       {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       false},
      {"a skipped sub-list does not hide the next one",
       L({sub({P(node(0)), P(node(1))}), sub({P(lightPlugin(0))}), sub({P(lightPlugin(1)), P(node(1))})}),
       L({sub({P(lightPlugin(2))}), sub({P(lightPlugin(0)), P(node(2))})}),
       {{-1}, {0, 2}, {-1}},
       {{1, 1, 1}, {1, 1, 1}, {0, 1, 1}},
       true},
      {"both lists empty", L({}), L({}), {{-1}, {-1}, {-1}}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false},
      {"neither list given", TeskParamValue(), TeskParamValue(), {{-1}, {-1}, {-1}}, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
       false},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.label);
    Object o(settingsLibrary(), "SettingsLightLinker");
    // A list of kind None is never set on the object, which keeps "not given" apart from the empty
    // list that has its own row.
    if (c.ignoredLights.kind != TeskParamValue::None) o.set("ignored_lights", c.ignoredLights);
    if (c.ignoredShadowLights.kind != TeskParamValue::None) o.set("ignored_shadow_lights", c.ignoredShadowLights);
    o.tesk()->renderBegin(&renderer);
    o.tesk()->frameBegin(&renderer);
    // This has to stop the test on a mismatch, because attached() is dereferenced below and
    // included() cannot tell a missing linker from an unrestricted node.
    ASSERT_EQ(attached() != nullptr, c.attaches);
    if (c.attaches) {
      EXPECT_EQ(attached()->getPlugin(), static_cast<PluginBase*>(o.get()));
      EXPECT_STREQ(attached()->getName(), "EXT_LIGHT_LINKER");
    }
    // Shadows are asked of the object directly, since attached() is null in the rows that do not
    // attach; there every pair must still answer 1.
    auto* l = static_cast<SettingsLightLinker*>(static_cast<TeskPlugin*>(o.get()));
    for (int n = 0; n < 3; n++) {
      SCOPED_TRACE("node " + std::to_string(n));
      if (c.attaches) {
        EXPECT_EQ(included(n), c.includedPerNode[size_t(n)]);
      }
      for (int li = 0; li < 3; li++)
        EXPECT_EQ(static_cast<LightLinkerInterface*>(l)->castsShadows(id(n), light(li)),
                  c.shadowsPerNode[size_t(n)][size_t(li)])
            << "light " << li;
    }
    // No node has id 999, and an unknown id gets null, the same answer as a node without
    // exclusions.
    EXPECT_EQ(static_cast<LightLinkerInterface*>(l)->getIncludedLights(999), nullptr);
    o.tesk()->frameEnd(&renderer);
    EXPECT_EQ(attached(), nullptr);
    o.tesk()->renderEnd(&renderer);
  }
}

TEST_F(LinkerScene, ExclusionsFollowTheFrameTimeAndAreRebuiltEveryFrame) {
  auto list = [&](int lightIndex, int nodeIndex) { return L({L({P(lightPlugin(lightIndex)), P(node(nodeIndex))})}); };
  // Frame 0 excludes light 0 from node 0; frame 1 light 1 from node 1.
  linker.setKeys("ignored_lights", {{0.0, list(0, 0)}, {1.0, list(1, 1)}});
  linker.setKeys("ignored_shadow_lights", {{0.0, list(0, 0)}, {1.0, list(1, 1)}});
  auto* l = static_cast<LightLinkerInterface*>(static_cast<SettingsLightLinker*>(static_cast<TeskPlugin*>(linker.get())));

  struct Frame {
    double t;
    std::vector<int> node0, node1;
    int shadowNode0Light0, shadowNode1Light1;
  };
  // At time 0 node 0 loses light 0 and sees {1, 2}, while node 1 is unrestricted; at time 1 node 1
  // loses light 1 and sees {0, 2}. Going back to time 0 shows that nothing of the second frame is
  // left in the tables.
  const Frame frames[] = {{0.0, {1, 2}, {-1}, 0, 1}, {1.0, {-1}, {0, 2}, 1, 0}, {0.0, {1, 2}, {-1}, 0, 1}};
  for (const Frame& f : frames) {
    SCOPED_TRACE("t = " + std::to_string(f.t));
    // The time must be set before frameBegin, which builds the tables from the lists' values at
    // that time.
    renderer.getFrameData().t = f.t;
    linker.tesk()->frameBegin(&renderer);
    ASSERT_EQ(attached(), l);
    EXPECT_EQ(included(0), f.node0);
    EXPECT_EQ(included(1), f.node1);
    EXPECT_EQ(l->castsShadows(id(0), light(0)), f.shadowNode0Light0);
    EXPECT_EQ(l->castsShadows(id(1), light(1)), f.shadowNode1Light1);
    linker.tesk()->frameEnd(&renderer);
    EXPECT_EQ(attached(), nullptr);
  }
}

TEST_F(LinkerScene, AFrameWithoutFrameEndDoesNotAddUp) {
  linker.set("ignored_lights", L({L({P(lightPlugin(0)), P(node(0))})}));
  auto* l = static_cast<LightLinkerInterface*>(static_cast<SettingsLightLinker*>(static_cast<TeskPlugin*>(linker.get())));
  linker.tesk()->frameBegin(&renderer);
  linker.tesk()->frameBegin(&renderer);
  EXPECT_EQ(attached(), l);
  EXPECT_EQ(included(0), (std::vector<int>{1, 2}));
  // One frameEnd has to detach the linker even after two frameBegin calls.
  linker.tesk()->frameEnd(&renderer);
  EXPECT_EQ(attached(), nullptr);
}

TEST_F(LinkerScene, TheFirstLinkerOnTheRendererStays) {
  Object second(settingsLibrary(), "SettingsLightLinker");
  linker.set("ignored_lights", L({L({P(lightPlugin(0)), P(node(0))})}));
  second.set("ignored_lights", L({L({P(lightPlugin(1)), P(node(0))})}));
  auto* first = static_cast<LightLinkerInterface*>(static_cast<SettingsLightLinker*>(static_cast<TeskPlugin*>(linker.get())));
  linker.tesk()->frameBegin(&renderer);
  second.tesk()->frameBegin(&renderer);
  EXPECT_EQ(attached(), first);
  // The second linker never got onto the renderer, so its frameEnd must leave the first one
  // attached.
  second.tesk()->frameEnd(&renderer);
  EXPECT_EQ(attached(), first);
  linker.tesk()->frameEnd(&renderer);
  EXPECT_EQ(attached(), nullptr);
}

TEST_F(LinkerScene, NoSceneLightListNoLinking) {
  linker.set("ignored_lights", L({L({P(lightPlugin(0)), P(node(0))})}));
  linker.set("ignored_shadow_lights", L({L({P(lightPlugin(0)), P(node(0))})}));
  // Without this list there is nothing to link against: the linker stays off the renderer, and
  // even the pair named in ignored_shadow_lights keeps casting shadows.
  renderer.getSequenceData().sceneLights = nullptr;
  linker.tesk()->frameBegin(&renderer);
  EXPECT_EQ(attached(), nullptr);
  auto* l = static_cast<LightLinkerInterface*>(static_cast<SettingsLightLinker*>(static_cast<TeskPlugin*>(linker.get())));
  EXPECT_EQ(l->castsShadows(id(0), light(0)), 1);
  linker.tesk()->frameEnd(&renderer);
}

}  // namespace
}  // namespace settingstest
