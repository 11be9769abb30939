// Eight render threads light points with one loaded sun at once, through
// illuminate and through pooled samplers (each thread its own pool), and
// read its linked sky: every answer equals the one a single thread gets.
#include "lights/framework/tests/LightTestFixture.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace TUtils {
namespace {

TEST(SunSkyThreads, EightThreadsAgreeWithOne) {
  constexpr int threads = 8, points = 200;
  ThreadManager manager(threads);
  LoadedLight sun("SunLight", "tesk_sunsky");
  ASSERT_TRUE(sun.ok());
  sun.renderer.getSequenceData().threadManager = &manager;
  sun.set("shadow_subdivs", TeskParamValue::ofInt(3));
  sun.begin();
  LoadedLight sky("TexSky", "tesk_sunsky");  // a texture: only its plug-in parts are used
  auto* skyTesk = static_cast<TeskPluginInterface*>(sky.plugin->getInterface(EXT_TESK_PLUGIN));
  auto* skyTex = static_cast<TextureInterface*>(sky.plugin->getInterface(EXT_TEXTURE));
  ASSERT_NE(skyTex, nullptr);
  skyTesk->setParameter(new TeskPluginParameter("sun", TeskParamValue::ofPlugin(sun.plugin)));
  skyTesk->frameBegin(&sun.renderer);

  // Each point's answers with a fixed seed, on the calling thread.
  auto shade = [&](int thread, int i, Color out[3]) {
    const Vector n = normalize(Vector(0.01f * float(i % 17) - 0.08f, 0.01f * float(i % 11) - 0.05f, 1));
    LightTestContext rc(uint64_t(i) + 1);
    rc.threadIndex = thread;
    rc.at(TracePoint(i, 0, 0), n);
    CosineBRDF brdf;
    out[0] = sun.light->illuminate(rc, brdf, nullptr);
    LightTestContext rs(uint64_t(i) + 1);
    rs.threadIndex = thread;
    rs.at(TracePoint(i, 0, 0), n);
    LightSampler* s = sun.light->newSampler(rs);
    out[1] = s ? s->eval(rs, brdf) : Color(-1.0f);
    sun.light->releaseSampler(rs, s);
    rc.rayDir = n;
    rc.sampleProbability = 1e18f;
    out[2] = skyTex->getTexColor(rc).color;
  };
  std::vector<Color> serial(points * 3);
  for (int i = 0; i < points; i++) shade(0, i, &serial[size_t(i) * 3]);
  std::vector<std::vector<Color>> got(threads, std::vector<Color>(points * 3));
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++)
    pool.emplace_back([&, t] {
      for (int i = 0; i < points; i++) shade(t, i, &got[t][size_t(i) * 3]);
    });
  for (auto& th : pool) th.join();
  for (int t = 0; t < threads; t++)
    for (int k = 0; k < points * 3; k++) ASSERT_EQ(got[t][k], serial[k]) << "thread " << t << ", answer " << k;
  sun.tesk->frameEnd(&sun.renderer);
}

}  // namespace
}  // namespace TUtils
