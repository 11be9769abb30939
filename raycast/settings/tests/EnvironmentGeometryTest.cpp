// The environment geometry: when its ray server is built, how the surfaces
// along an environment ray composite over the background, and its place on
// the sequence data from the environment settings' renderBegin to renderEnd.
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "raycast/rayserver/DefaultRayServer.h"
#include "raycast/settings/EnvironmentGeometry.h"
#include "raycast/settings/tests/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace settingstest {
namespace {

// A surface of one colour and transparency, the owner of its triangles.
struct Surface : GeometryGenerator {
  Color color, transparency;
  Surface(const Color& c, const Color& t) : color(c), transparency(t) {}
  // The surface passes itself on as the handle, which setRayResult stores as hitShadeable and
  // shade casts back to Surface.
  int setupHit(const RayRecord& ray, IntersectionData& data) override {
    data.handle = this;
    data.hitPoint = TracePoint(ray.origin[0] + ray.hit.distance * ray.direction[0],
                               ray.origin[1] + ray.hit.distance * ray.direction[1],
                               ray.origin[2] + ray.hit.distance * ray.direction[2]);
    return 1;
  }
};

// A square of side 2 around the z axis at height z.
void addQuad(RayServerInterface* server, Surface* owner, float z) {
  // Both triangles share the diagonal from (-1,-1) to (1,1), and the ray of traceUp runs along the
  // z axis, so it meets the square exactly on that edge. The shaded counts below expect one hit
  // per square there, not two or none.
  const float a[9] = {-1, -1, z, 1, -1, z, 1, 1, z}, b[9] = {-1, -1, z, 1, 1, z, -1, 1, z};
  server->addStaticTriangle(owner, server->newId(), a);
  server->addStaticTriangle(owner, server->newId(), b);
}

// One log is shared by a caller and the contexts made from it, so the counts outlast the contexts
// that the trace deletes.
struct TraceLog {
  int made = 0, released = 0, shaded = 0;
};

// What the core's context does for an environment trace, as far as the trace
// relies on it: each hit advances the level counter; shading writes the
// surface's colour and transparency and asks to go on through transparent ones.
struct TestContext : EnvironmentTraceContext {
  std::shared_ptr<TraceLog> log = std::make_shared<TraceLog>();
  // Only the log, thread index and ray time pass to the new context; flags, level and results
  // start at their defaults.
  EnvironmentTraceContext* newSameContext(int) override {
    auto* c = new TestContext;
    c->log = log;
    c->threadIndex = threadIndex;
    c->rayTime = rayTime;
    log->made++;
    return c;
  }
  void releaseContext(EnvironmentTraceContext* c) override {
    log->released++;
    delete static_cast<TestContext*>(c);
  }
  // A miss clears hitShadeable and leaves the level and the last hit point alone. On a hit the
  // level goes up by one, which is what lets a limit of 1 end the walk after the first quad.
  void setRayResult(int hitResult, IntersectionData& data, int) override {
    hitShadeable = hitResult ? data.handle : nullptr;
    if (hitResult) {
      rayresult.hitPoint = data.hitPoint;
      transparencyLevel++;
    }
  }
  void shade() override {
    auto* s = static_cast<Surface*>(hitShadeable);
    // Shading results carry their opacity in the colour.
    currentResult.color = s->color * (Color(1, 1, 1) - s->transparency);
    currentResult.transparency = s->transparency;
    currentResult.alpha = Color(1, 1, 1) - s->transparency;
    currentResult.alphaTransparency = s->transparency;
    if (s->transparency.r > 0)
      rayFlags |= rayFlagContinue;
    else
      rayFlags &= ~rayFlagContinue;
    log->shaded++;
  }
  void prepareVolume(int) override {}
  void attenuate(Color&, int) override {}
};

// Counts the builds of its ray server.
struct CountingGeometry : SquenceDataEnvironmentGeometryImpl {
  using SquenceDataEnvironmentGeometryImpl::SquenceDataEnvironmentGeometryImpl;
  // Atomic because objectDone may run the build on any of several threads; a plain counter could
  // lose one of two simultaneous builds and hide the error.
  std::atomic<int> builds{0};
  void buildRayServer() override {
    builds++;
    SquenceDataEnvironmentGeometryImpl::buildRayServer();
  }
};

Color traceUp(SequenceDataEnvironmentGeometry& geometry, TestContext& caller) {
  caller.rayresult.hitPoint = TracePoint(0, 0, 0);
  caller.rayDir = Vector(0, 0, 1);
  geometry.traceEnvironment(caller);
  // Whatever the ray met, the result must report full transparency and zero alpha: the environment
  // lends its colour but does not count as coverage.
  EXPECT_EQ(caller.currentResult.transparency, Color(1, 1, 1));
  EXPECT_EQ(caller.currentResult.alpha, Color(0, 0, 0));
  EXPECT_EQ(caller.currentResult.alphaTransparency, Color(1, 1, 1));
  EXPECT_EQ(caller.log->made, caller.log->released);
  return caller.currentResult.color;
}

void expectNear(const Color& got, const Color& want) {
  EXPECT_NEAR(got.r, want.r, 1e-6f);
  EXPECT_NEAR(got.g, want.g, 1e-6f);
  EXPECT_NEAR(got.b, want.b, 1e-6f);
}

const Color bg(0.2f, 0.4f, 0.8f), red(1, 0, 0), green(0, 1, 0), opaque(0, 0, 0), half(0.5f, 0.5f, 0.5f);

// With two objects expected, the first report must not build and the second must. The second pass
// of the loop shows that frameDone resets the count.
TEST(EnvironmentGeometry, BuiltOnTheReportThatCompletesTheCount) {
  TeskRenderer r;
  r.getSequenceData().backgroundMap.environment.color = bg;
  CountingGeometry geometry(2, &r.getSequenceData());
  Surface surface(red, opaque);
  for (int frame = 1; frame <= 2; frame++) {
    addQuad(geometry.getRayServer(), &surface, 1.0f);
    geometry.objectDone();
    EXPECT_EQ(geometry.builds, frame - 1);
    TestContext before;
    expectNear(traceUp(geometry, before), bg);  // not built: the background alone
    geometry.objectDone();
    EXPECT_EQ(geometry.builds, frame);
    TestContext after;
    expectNear(traceUp(geometry, after), red);
    geometry.objectDone();  // past the count: no second build
    EXPECT_EQ(geometry.builds, frame);
    // A count of one means that the trace before the build sent no ray through the server, and
    // that the previous frame's ray is not carried over.
    EXPECT_EQ(geometry.getRayServer()->getRaysTraced(), 1u);
    geometry.frameDone();
    EXPECT_EQ(geometry.getReportedCount(), 0);
  }
  for (int expected : {0, -1}) {
    CountingGeometry none(expected, nullptr);
    for (int i = 0; i < 3; i++) none.objectDone();
    EXPECT_EQ(none.builds, 0);
  }
}

// Each round sends eight reports against a count of five, so three arrive past the count. Twenty
// rounds give the threads more chances to overlap.
TEST(EnvironmentGeometryThreads, ConcurrentReportsBuildExactlyOnce) {
  CountingGeometry geometry(5, nullptr);
  for (int round = 0; round < 20; round++) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) threads.emplace_back([&] { geometry.objectDone(); });
    for (auto& th : threads) th.join();
    EXPECT_EQ(geometry.builds, round + 1);
    // The reports past the count are still counted, 8 rather than 5; frameDone comes only after
    // the joins, so no report of this round can slip into the next.
    EXPECT_EQ(geometry.getReportedCount(), 8);
    geometry.frameDone();
  }
}

struct Layer {
  float z;
  Color color, transparency;
};
struct TraceCase {
  const char* label;
  std::vector<Layer> layers;
  int maxLevels;
  bool background;
  Color expected;
  // Number of surfaces shaded. It catches what the colour cannot: a red quad behind an opaque
  // green one adds nothing to the result even if it is wrongly shaded.
  int shaded;
};

TEST(EnvironmentGeometry, CompositesFrontToBackOverTheBackground) {
  // Each quad adds its colour times the transparency left so far. For two 50% quads that is red
  // times 0.5, green times 0.25 and background times 0.25, giving (0.55, 0.35, 0.2). At a level
  // limit of 1 the green quad is skipped, but the remaining half still shows the background: (0.6,
  // 0.2, 0.4).
  const TraceCase cases[] = {
      {"nothing hit: the background", {}, 50, true, bg, 0},
      {"an opaque quad: its colour, no background", {{1, red, opaque}}, 50, true, red, 1},
      {"a 50% quad: half quad, half background", {{1, red, half}}, 50, true, red * 0.5f + bg * 0.5f, 1},
      {"50% then opaque: the walk stops at the opaque one", {{1, red, half}, {2, green, opaque}, {3, red, opaque}}, 50,
       true, red * 0.5f + green * 0.5f, 2},
      {"two 50% quads", {{1, red, half}, {2, green, half}}, 50, true, red * 0.5f + green * 0.25f + bg * 0.25f, 2},
      {"the level limit stops the walk", {{1, red, half}, {2, green, half}}, 1, true, red * 0.5f + bg * 0.5f, 1},
      {"no background map: over black", {{1, red, half}}, 50, false, red * 0.5f, 1},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.label);
    TeskRenderer r;
    TeskSequenceData& sdata = r.getSequenceData();
    sdata.backgroundMap.environment.color = bg;
    sdata.options.mtlTranspMaxLevels = c.maxLevels;
    // The record keeps its colour and only stops being reachable as an interface, so a black
    // background shows that the geometry asks for the interface.
    if (!c.background) sdata.removeInterface(&sdata.backgroundMap);
    SquenceDataEnvironmentGeometryImpl geometry(1, &sdata);
    // The ray server gets raw owner pointers, so the surfaces live on the heap, where growth of
    // the vector does not move them.
    std::vector<std::unique_ptr<Surface>> surfaces;
    for (const Layer& l : c.layers) {
      surfaces.push_back(std::make_unique<Surface>(l.color, l.transparency));
      addQuad(geometry.getRayServer(), surfaces.back().get(), l.z);
    }
    geometry.objectDone();
    TestContext caller;
    expectNear(traceUp(geometry, caller), c.expected);
    EXPECT_EQ(caller.log->shaded, c.shaded);
  }
}

// A map that shows the direction it is seen along.
struct DirectionMap : TextureInterface {
  PluginBase* getPlugin() override { return nullptr; }
  // Looking up, z is 1 and red is 0.25 + 0.5 = 0.75; sideways it would be 0.25, so a lookup along
  // a wrong direction shows in the colour.
  AColor getTexColor(TeskContext& rc) override { return AColor(0.25f + 0.5f * rc.rayDir.z, 0.1f, 0.3f, 1); }
};

// The background behind the environment objects is the map along the ray
// times its multiplier; without a map, the colour.
TEST(EnvironmentGeometry, TheBackgroundIsTheMapAlongTheRayTimesItsMultiplier) {
  DirectionMap map;
  const Color seen = Color(0.75f, 0.1f, 0.3f) * 2.0f;
  struct Case {
    const char* label;
    bool withMap;
    bool quad;
    Color expected;
  };
  const Case cases[] = {
      {"nothing hit, no map: the colour", false, false, bg},
      {"nothing hit: the map times 2", true, false, seen},
      {"behind a 50% quad: half the map times 2", true, true, red * 0.5f + seen * 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskRenderer r;
    TeskSequenceData& sdata = r.getSequenceData();
    sdata.backgroundMap.environment.color = bg;
    sdata.backgroundMap.environment.texture = c.withMap ? &map : nullptr;
    // Set in each case, yet the case without a map expects the plain colour: the multiplier
    // belongs to the map alone.
    sdata.backgroundMap.environment.multiplier = 2;
    SquenceDataEnvironmentGeometryImpl geometry(1, &sdata);
    Surface surface(red, half);
    if (c.quad) addQuad(geometry.getRayServer(), &surface, 1);
    geometry.objectDone();
    TestContext caller;
    expectNear(traceUp(geometry, caller), c.expected);
  }
}

TEST(EnvironmentGeometry, TheEnvironmentSettingsOwnItDuringARender) {
  // Zero environment objects means that no geometry is put on the sequence data; with two, it can
  // be found from renderBegin until renderEnd.
  for (int count : {0, 2}) {
    SCOPED_TRACE(count);
    Object o(settingsLibrary(), "SettingsEnvironment");
    ASSERT_TRUE(o.ok());
    o.set("num_environment_objects", I(count));
    TeskRenderer r;
    TeskSequenceData& sdata = r.getSequenceData();
    o.tesk()->renderBegin(&r);
    auto* geometry = static_cast<SequenceDataEnvironmentGeometry*>(sdata.getInterface(EXT_SDATA_ENVIRONMENTGEOMETRY));
    EXPECT_EQ(geometry != nullptr, count != 0);
    if (geometry) {
      EXPECT_STREQ(geometry->getName(), "EXT_SDATA_ENVIRONMENTGEOMETRY");
      EXPECT_EQ(geometry->getPlugin(), nullptr);
      Surface surface(red, opaque);
      addQuad(geometry->getRayServer(), &surface, 1.0f);
      geometry->objectDone();
      geometry->objectDone();
      TestContext caller;
      expectNear(traceUp(*geometry, caller), red);
      o.tesk()->frameEnd(&r);  // the next frame starts empty
      TestContext next;
      expectNear(traceUp(*geometry, next), sdata.backgroundMap.environment.color);
    }
    o.tesk()->renderEnd(&r);
    EXPECT_EQ(sdata.getInterface(EXT_SDATA_ENVIRONMENTGEOMETRY), nullptr);
  }
}

}  // namespace
}  // namespace settingstest
