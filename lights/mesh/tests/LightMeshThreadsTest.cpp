// The mesh light on eight threads (label threads, run under ThreadSanitizer
// by `make tsan`): the texture's grid built by eight workers, then light
// taken at once on eight threads, each with its own thread index, both with
// the grid and with the live texture; and an eight-thread render.
#include "lights/framework/tests/LightScene.h"
#include "lights/framework/tests/LightTestFixture.h"
#include "lights/mesh/MeshLight.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/StaticMeshPlugins.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// The same count sizes the thread manager, the sums and the group of workers, so each worker's
// index k stays within the range the manager was made for.
constexpr int threadCount = 8;

TEST(LightMeshThreads, TheGridIsBuiltAndTheLightTakenOnEightThreads) {
  // Each pass builds its own plugins, light and manager, so the live pass can't reuse a grid left
  // by the cached one.
  for (bool cached : {true, false}) {
    SCOPED_TRACE(cached ? "cached" : "live");
    StaticMeshPlugins meshes;
    LightTestPlugins plugins;
    LoadedLight L("LightMesh", "tesk_LightMesh");
    ASSERT_TRUE(meshes.ok() && plugins.ok() && L.ok());
    ThreadManager manager(threadCount);
    // Set before L.begin(), so that whatever the light prepares per thread at the start of the
    // render can be sized for eight threads.
    L.renderer.getSequenceData().threadManager = &manager;
    Plugin* mesh = meshes.make("quad");
    auto* t = static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN));
    // The corner order makes the quad face the points lit below: for the face 0, 1, 2 the edges
    // (0, 2, 0) and (2, 2, 0) have the cross product (0, 0, -4), which points down from z = 1
    // toward z = 0.
    const std::vector<Vector> v = {Vector(-1, -1, 1), Vector(-1, 1, 1), Vector(1, 1, 1), Vector(1, -1, 1)};
    t->setParameter(new TeskPluginParameter("vertices", TeskParamValue::ofVectorList(v)));
    t->setParameter(new TeskPluginParameter("faces", TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3})));
    // Channel 0 reuses the corner positions as texture coordinates, so these run from -1 to 1
    // across the quad.
    t->setParameter(new TeskPluginParameter(
        "map_channels",
        TeskParamValue::ofList({TeskParamValue::ofList(
            {TeskParamValue::ofInt(0), TeskParamValue::ofVectorList(v), TeskParamValue::ofIntList({0, 1, 2, 0, 2, 3})})})));
    t->frameBegin(&L.renderer);
    Plugin* tex = plugins.make("TestLightTex");
    LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(2));
    LightTestPlugins::set(tex, "cell_size", TeskParamValue::ofFloat(0.25f));
    static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
    L.set("geometry", TeskParamValue::ofPlugin(mesh));
    L.set("tex", TeskParamValue::ofPlugin(tex));
    L.set("use_tex", TeskParamValue::ofBool(true));
    L.set("cache_tex", TeskParamValue::ofBool(cached));
    L.set("tex_resolution", TeskParamValue::ofInt(64));
    L.set("cutoffThreshold", TeskParamValue::ofFloat(0.001f));
    L.begin();
    // Each worker adds to its own element, so the sums need no lock; they are read after the
    // joins.
    std::vector<double> sums(threadCount, 0);
    std::vector<std::thread> workers;
    for (int k = 0; k < threadCount; k++)
      workers.emplace_back([&, k] {
        for (int i = 0; i < 40; i++) {
          // Gives each context its own number: thread 1 uses 100 to 139, thread 2 uses 200 to 239,
          // and no two ranges meet.
          LightTestContext rc(k * 100 + i);
          rc.renderer = &L.renderer;
          rc.threadIndex = k;
          // The points lie under the quad: x runs from -1 to 0.95 within a thread, and y falls
          // from 0.5 for thread 0 to -0.2 for thread 7.
          rc.at(TracePoint(-1 + 0.05 * i, 0.5 - 0.1 * k, 0), Vector(0, 0, 1));
          CosineBRDF brdf;
          sums[k] += L.light->illuminate(rc, brdf, nullptr).r;
        }
      });
    for (std::thread& w : workers) w.join();
    for (int k = 0; k < threadCount; k++) EXPECT_GT(sums[k], 0) << "thread " << k;
    // Comes after the joins, since the frame's data must not be given back while a worker still
    // samples the light.
    L.frameEnd();
  }
}

TEST(LightMeshThreads, AnEightThreadRender) {
  using namespace LightSceneTest;
  LightScene s;
  s.lightType = "LightMesh";
  s.light[0] = s.light[1] = 0;
  s.light[2] = 1;
  s.samples = 4;
  s.lightParams = ", \"geometry\": \"@quad\", \"invisible\": true, \"tex\": \"@checker\", \"use_tex\": true, \"tex_resolution\": 64";
  // The light refers to @quad and @checker by name, so both descriptions are placed ahead of it in
  // the scene text.
  const std::string text = withPluginsBeforeLight(s, R"({"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-1, -1, 0], [-1, 1, 0], [1, 1, 0], [1, -1, 0]], "faces": [0, 1, 2, 0, 2, 3],
           "map_channels": [[0, [[0, 0, 0], [0, 1, 0], [1, 1, 0], [1, 0, 0]], [0, 1, 2, 0, 2, 3]]]}},
      {"type": "TestLightTex", "name": "checker", "params": {"mode": 2, "cell_size": 0.25}})");
  Image image;
  std::string errors;
  ASSERT_TRUE(renderText(text, image, errors, threadCount)) << errors;
  EXPECT_GT(image.pixel(image.width / 2, image.height / 2)[0], 0);
}

}  // namespace
