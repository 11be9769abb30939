// HairMapper on GeomHair of the built library: every map at a root against
// the uv of the root worked out from its barycentrics, the direction maps'
// frames, the level of detail, contexts missing for a thread, and the
// per-thread contexts on eight threads at once.
#include "geometry/hair/tests/FurTestKit.h"
#include "platform/core/TeskEvent.h"
#include "platform/core/ThreadManager.h"
#include "tools/paramdump/PluginManager.h"

#include <atomic>
#include <cmath>

namespace FurTest {
namespace {

// The uv of channel 1 (x, y) and channel 2 (2y, -2x) at a point of the quad.
Vector uvAt(int channel, const Vector& p) { return channel == 1 ? Vector(p.x, p.y, 0) : Vector(2 * p.y, -2 * p.x, 0); }

struct Root {
  int f;
  Vector b, R;
};

std::vector<Root> roots(const FurFixture& fx, int n) {
  std::vector<Root> out;
  for (int h = 0; h < n; h++) {
    const int f = h % 2;
    Vector P[3], N[3];
    fx.face(f, P, N);
    const Vector b = getRootBarycentrics(f, h);
    out.push_back({f, b, P[0] * b.x + P[1] * b.y + P[2] * b.z});
  }
  return out;
}

TEST(HairMapper, FloatMapsTakeTheRootsUV) {
  const char* maps[] = {"length_tex", "thickness_tex", "gravity_tex", "bend_tex", "density_tex"};
  for (int channel : {1, 2}) {
    for (const char* map : maps) {
      SCOPED_TRACE(std::string(map) + " on channel " + std::to_string(channel));
      FurFixture fx;
      ASSERT_TRUE(fx.ok());
      UVTexture uv(channel);
      fx.set(map, &uv);
      fx.frame();
      MeshHairMapper m = fx.mapper();
      const Vector n(0, 0, 1);
      for (const Root& r : roots(fx, 16)) {
        const Vector t = uvAt(channel, r.R);
        const float expected = 0.25f + t.x + 2 * t.y;
        const float got[] = {m.getLength(r.f, r.b, r.R, n), m.getThickness(r.f, r.b, r.R, n),
                             m.getGravity(r.f, r.b, r.R, n), m.getBend(r.f, r.b, r.R, n),
                             m.getDensity(r.f, r.b, r.R, n)};
        for (int k = 0; k < 5; k++) EXPECT_NEAR(got[k], maps[k] == map ? expected : 1.0f, 1e-6f) << k;
        // Without maps both directions are the given normal.
        EXPECT_EQ(m.getBendDirection(r.f, r.b, r.R, Vector(1, 2, 3), nullptr), Vector(1, 2, 3));
        EXPECT_EQ(m.getInitialDirection(r.f, r.b, r.R, Vector(1, 2, 3), nullptr), Vector(1, 2, 3));
      }
    }
  }
}

// A direction map's colour (r, g, b) gives n b + U (r - 0.5) + V (g - 0.5).
TEST(HairMapper, DirectionFrames) {
  struct Case {
    const char* label;
    bool channels;
    int mapChannel, texChannel;
    Vector n, U, V;
  } cases[] = {
      {"channel 1: u along x, v along y", true, 1, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"channel 2: u along y, v along -x", true, 2, 2, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},
      {"a channel the mesh lacks takes the first", true, 7, 1, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {"no channels: the frame of a tilted normal", false, 1, 1, {0, 0.6f, 0.8f}, {1, 0, 0}, {0, 0.8f, -0.6f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurFixture fx(1, c.channels);
    ASSERT_TRUE(fx.ok());
    UVTexture uv(c.texChannel);
    fx.set("initial_direction_tex", &uv);
    fx.set("bend_direction_tex", &uv);
    fx.set("map_channel", c.mapChannel);
    fx.frame();
    MeshHairMapper m = fx.mapper();
    for (const Root& r : roots(fx, 8)) {
      // The texture's colour at the root (a mesh without channels has uvw 0).
      const Vector t = c.channels ? uvAt(c.texChannel, r.R) : Vector(0, 0, 0);
      const Vector expected = c.n * (t.z + 1) + c.U * (t.x - 0.5f) + c.V * (t.y - 0.5f);
      expectNear(m.getInitialDirection(r.f, r.b, r.R, c.n, nullptr), expected, 1e-5f);
      expectNear(m.getBendDirection(r.f, r.b, r.R, c.n, nullptr), expected, 1e-5f);
    }
  }
}

// The built texture road: the test mapped texture (its uvw as its colour)
// over UVWGenChannel on channel 1. Every root is a new shading point, so the
// generator's per-thread uvw cache gives each root its own uv.
TEST(HairMapper, BuiltTextureThroughAChannelGenerator) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_UVWGenChannel.so", nullptr, nullptr);
  loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestMappedTextures.so", nullptr, nullptr);
  Plugin* gen = manager->newPluginByName("UVWGenChannel", nullptr, 0);
  Plugin* tex = manager->newPluginByName("TestMappedTexture", nullptr, 0);
  ASSERT_TRUE(gen && tex);
  auto params = [](Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); };
  params(gen)->setParameter(new TeskPluginParameter("uvw_channel", TeskParamValue::ofInt(1)));
  params(tex)->setParameter(new TeskPluginParameter("uvwgen", TeskParamValue::ofPlugin(gen)));
  params(tex)->setParameter(new TeskPluginParameter("use_3d_mapping", TeskParamValue::ofBool(false)));
  for (Plugin* p : {gen, tex}) {
    params(p)->renderBegin(&fx.renderer);
    params(p)->frameBegin(&fx.renderer);
  }
  fx.set("initial_direction_tex", tex);
  fx.set("map_channel", 1);
  fx.frame();
  MeshHairMapper m = fx.mapper();
  const Vector n(0, 0, 1);
  for (const Root& r : roots(fx, 40)) {
    // Colour (u, v, 0): n 0 + U (u - 0.5) + V (v - 0.5), U along x and V along y.
    const Vector expected(r.R.x - 0.5f, r.R.y - 0.5f, 0);
    expectNear(m.getInitialDirection(r.f, r.b, r.R, n, nullptr), expected, 1e-6f);
  }
  fx.endFrame();
  for (Plugin* p : {tex, gen}) {
    params(p)->frameEnd(&fx.renderer);
    params(p)->renderEnd(&fx.renderer);
  }
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
}

// A normal along z without map channels: a finite frame across it.
TEST(HairMapper, NormalAlongZWithoutChannels) {
  FurFixture fx(1, false);
  ASSERT_TRUE(fx.ok());
  UVTexture uv(1);
  fx.set("initial_direction_tex", &uv);
  fx.frame();
  MeshHairMapper m = fx.mapper();
  for (const Vector& n : {Vector(0, 0, 1), Vector(0, 0, -2)}) {
    TeskContext ctx;
    Vector U, V;
    m.directionFrame(ctx, n, U, V);
    EXPECT_NEAR(U.length(), 1, 1e-6f);
    EXPECT_NEAR(V.length(), 1, 1e-6f);
    EXPECT_NEAR(dotf(U, n), 0, 1e-6f);
    EXPECT_NEAR(dotf(V, n), 0, 1e-6f);
    const Vector d = m.getInitialDirection(0, Vector(1, 0, 0), Vector(0, 0, 0), n, nullptr);
    EXPECT_TRUE(std::isfinite(d.x + d.y + d.z));
  }
  // The generator then grows finite hairs.
  const Hair h = generate(fx, m, 0, 1);
  ASSERT_EQ(h.kept, 1);
  for (const Vector& k : h.knots) ASSERT_TRUE(std::isfinite(k.x + k.y + k.z));
}

TEST(HairMapper, LevelOfDetail) {
  struct Case {
    const char* label;
    bool enabled;
    float distance, density, thickness;
  } cases[] = {
      {"at start + rate: half the density, twice the thickness", true, 2000, 0.5f, 2},
      {"exactly at the start: unchanged", true, 1000, 1, 1},
      {"nearer than the start", true, 10, 1, 1},
      {"at start + 3 rates", true, 4000, 0.25f, 4},
      {"switched off", false, 2000, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FurFixture fx;
    ASSERT_TRUE(fx.ok());
    fx.set("lod_enabled", TeskParamValue::ofBool(c.enabled));
    fx.renderer.getFrameData().cameraView.position = TracePoint(0.25, 0.25, c.distance);
    fx.frame();
    MeshHairMapper m = fx.mapper();
    const Vector R(0.25f, 0.25f, 0), n(0, 0, 1), b(0.5f, 0.25f, 0.25f);
    EXPECT_NEAR(m.getDensity(0, b, R, n), c.density, 1e-6f);
    EXPECT_NEAR(m.getThickness(0, b, R, n), c.thickness, 1e-6f);
  }
}

// Eight render threads evaluate at once, each through its own context, and
// see what one thread sees; threads past the plug-in's contexts evaluate no map.
TEST(HairMapper, PerThreadContexts) {
  FurFixture fx;
  ASSERT_TRUE(fx.ok());
  UVTexture uv(1);
  fx.set("length_tex", &uv);
  fx.frame();
  MeshHairMapper one = fx.mapper();
  const std::vector<Root> rs = roots(fx, 400);
  std::vector<float> expected;
  for (const Root& r : rs) expected.push_back(one.getLength(r.f, r.b, r.R, Vector(0, 0, 1)));
  fx.endFrame();

  for (int contexts : {8, 3}) {
    SCOPED_TRACE(std::to_string(contexts) + " contexts for 8 threads");
    ThreadManager setup(contexts), threads(8);
    fx.renderer.getSequenceData().threadManager = &setup;
    fx.frame();
    ASSERT_EQ(fx.hair->getContextCount(), contexts);
    fx.renderer.getSequenceData().threadManager = &threads;
    MeshHairMapper m = fx.mapper();
    struct Job : ThreadProcedure {
      MeshHairMapper* m;
      const std::vector<Root>* rs;
      const std::vector<float>* expected;
      ThreadManager* threads;
      int contexts;
      std::atomic<int>* wrong;
      CountdownEvent* done;
      void run() override {
        const bool own = threads->getThreadIndex() < contexts;
        for (size_t i = 0; i < rs->size(); i++) {
          const Root& r = (*rs)[i];
          const float v = m->getLength(r.f, r.b, r.R, Vector(0, 0, 1));
          if (v != (own ? (*expected)[i] : 1.0f)) wrong->fetch_add(1);
        }
        done->done();
      }
    };
    std::atomic<int> wrong{0};
    CountdownEvent done;
    done.start(8);
    std::vector<Job> jobs(8);
    for (Job& j : jobs) {
      j = Job();
      j.m = &m;
      j.rs = &rs;
      j.expected = &expected;
      j.threads = &threads;
      j.contexts = contexts;
      j.wrong = &wrong;
      j.done = &done;
      threads.queueJob(&j, 0);
    }
    ASSERT_EQ(done.wait(60000), 0);
    EXPECT_EQ(wrong.load(), 0);
    fx.endFrame();
    fx.renderer.getSequenceData().threadManager = nullptr;
  }
}

}  // namespace
}  // namespace FurTest
