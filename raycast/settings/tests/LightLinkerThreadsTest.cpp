// Lookups of the light linker from many render threads at once, between the
// frame's start and end (run under ThreadSanitizer with the `threads` label).
#include "platform/core/TeskLights.h"
#include "raycast/settings/SettingsLightLinker.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

namespace settingstest {
namespace {

// Checks that lookups on the attached linker give the same answers from eight threads at once.
// Light 0 is excluded from the odd nodes and light 1 casts no shadows for the even ones, so the
// right answer follows from the id alone. The tables are built by frameBegin before the threads
// start and are only read until all threads are joined; frameEnd comes after that.
TEST(LightLinkerThreads, ConcurrentLookupsSeeTheFrameTables) {
  constexpr int numNodes = 200;
  TeskRenderer renderer;
  std::vector<std::unique_ptr<Object>> lights, nodes;
  for (int i = 0; i < 2; i++) {
    lights.emplace_back(new Object(scenePlugins(), "TestLight"));
    ASSERT_TRUE(lights.back()->ok());
    renderer.getSceneLights().lights.append(static_cast<LightInterface*>(lights.back()->get()->getInterface(EXT_LIGHT)));
  }
  std::vector<TeskParamValue> excluded{P(lights[0]->get())}, shadowless{P(lights[1]->get())};
  for (int i = 0; i < numNodes; i++) {
    nodes.emplace_back(new Object(scenePlugins(), "TestNode"));
    nodes.back()->set("render_id", I(i));
    nodes.back()->tesk()->frameBegin(&renderer);
    (i % 2 ? excluded : shadowless).push_back(P(nodes.back()->get()));
  }
  Object linker(settingsLibrary(), "SettingsLightLinker");
  linker.set("ignored_lights", L({L(excluded)}));
  linker.set("ignored_shadow_lights", L({L(shadowless)}));
  linker.tesk()->frameBegin(&renderer);
  auto* l = static_cast<LightLinkerInterface*>(renderer.getInterface(EXT_LIGHT_LINKER));
  ASSERT_NE(l, nullptr);
  LightInterface* light0 = renderer.getSceneLights().lights[0];
  LightInterface* light1 = renderer.getSceneLights().lights[1];

  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; round++)
        for (int i = 0; i < numNodes; i++) {
          // Each thread starts 17 nodes further on, thread 7 at node 119, and the wrap-around
          // still takes it through all 200 ids per round.
          const int id = (i + t * 17) % numNodes;
          LightTable* inc = l->getIncludedLights(id);
          const bool odd = id % 2;
          // An odd node must have a table holding just light 1, an even node none at all.
          if (odd != (inc != nullptr)) wrong++;
          if (inc && (inc->count() != 1 || (*inc)[0] != light1)) wrong++;
          if (l->castsShadows(id, light1) != (odd ? 1 : 0)) wrong++;
          if (l->castsShadows(id, light0) != 1) wrong++;
        }
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
  linker.tesk()->frameEnd(&renderer);
}

}  // namespace
}  // namespace settingstest
