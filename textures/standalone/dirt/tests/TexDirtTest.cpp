// TexDirt through the built tesk_TexDirt.so over a context whose probe rays
// meet a world the test sets: nothing (an open plane), or an occluder at a
// fixed distance along every ray (a point in a box). It counts the rays, the
// probes spawned and what reaches the render channels, so that the fixed
// answers, the cache, the lists and the mirror lobe show without a scene.
#include "platform/core/TeskRTMode.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/standalone/tests/ShadedObject.h"
#include "textures/standalone/tests/StandaloneRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace TUtils;
using namespace textest;

namespace {

LoadedLibrary& dirtLibrary() { return standaloneLibrary("TexDirt"); }

TeskParamValue list(std::vector<TeskParamValue> items) { return TeskParamValue::ofList(std::move(items)); }

// What every probe ray meets: the occluder at `distance` (none when negative).
struct ProbeWorld {
  double distance = -1;
  ShadedObject* occluder = nullptr;
  int rays = 0;
  std::vector<Vector> directions;
};

struct Probe : TeskContext {
  ProbeWorld* world = nullptr;
  // sampleIndex 0 gives 0.618 in dimension 0 and sampleIndex 1 gives 1.236 mod 1 = 0.236; each
  // further dimension shifts the value by 0.1. With no random state, a repeated look-up gets the
  // same numbers.
  float getDMCParam(int dimension) override {
    // A fixed, well spread second number per sample.
    return float(std::fmod(0.6180339887 * (sampleIndex + 1) + 0.1 * dimension, 1.0));
  }
  int findNearestHit() override {
    // Rays are counted and recorded before the hit test, so a miss counts as well. This lets the
    // open plane case expect 64 rays.
    world->rays++;
    world->directions.push_back(rayDir);
    // An occluder outside the ray's range counts as a miss: at distance 0.5 a ray with rayMax 0.25
    // returns 0 and leaves rayresult as it was.
    if (world->distance < 0 || world->distance > rayMax || world->distance < rayMin) return 0;
    rayresult = TeskHitResult();
    rayresult.distance = world->distance;
    rayresult.shadeData = world->occluder;
    rayresult.surfaceTag = 99;
    return 1;
  }
};

// Keeps the writes in the order they arrive, since the cache test checks the sequence of channels
// as well as their values.
struct ChannelLog : RenderChannelWriter {
  void addToChannel(int channel, const Color& value) override { added.push_back({channel, value}); }
  std::vector<std::pair<int, Color>> added;
};

// A shading point at the origin with normal +z on node 1, seen from above.
struct DirtContext : TeskContext {
  DirtContext() {
    rayresult.normal = rayresult.gnormal = Vector(0, 0, 1);
    // Points into this same object, so a copied or moved context would still refer to the
    // original's member. The tests build each context in place.
    rayresult.shadeData = &self;
    rayresult.surfaceTag = 7;
    hitFlags = hitFlagSurface;
    // The view ray comes down at 45 degrees, so its mirror direction about +z is (1, 0, 1)
    // normalized, which the mirror test expects.
    rayDir = normalize(Vector(1, 0, -1));
    shadeStamp = 1;
  }
  // Every spawn resets the one member probe but points it at the same world, so ray counts and
  // directions add up over all look-ups of this context. A second spawn before the first is
  // released would overwrite it. spawnFlags keeps the flags of the latest spawn for the tests.
  TeskContext* newSpawnContext(int kind, const Color&, unsigned flags, const Vector& n) override {
    spawned++;
    probe = Probe();
    probe.world = &world;
    probe.rayType = kind;
    probe.rayFlags = spawnFlags = flags;
    probe.rayDepth = rayDepth + 1;
    probe.options = options;
    return &probe;
  }
  // The probe is a member, so there is nothing to free; the count is compared with spawned to find
  // a context that was not given back.
  void releaseContext(TeskContext*) override { released++; }
  ShadedObject self{1}, other{2};
  ProbeWorld world;
  Probe probe;
  int spawned = 0, released = 0;
  unsigned spawnFlags = 0;
};

// Sends the renderer's messages to log so that tests can read the warnings. The destructor must
// clear the pointer because log, a member here, is destroyed before the TextureRig base, and the
// renderer would be left pointing at it.
struct DirtRig : TextureRig {
  DirtRig() { renderer.getSequenceData().progress = &log; }
  ~DirtRig() { renderer.getSequenceData().progress = nullptr; }
  TextureInterface* dirt(Params params) {
    Texture& t = make(dirtLibrary(), "TexDirt", params);
    EXPECT_NE(t.plugin, nullptr);
    // The warnings quote this name, so the last test expects grime in its texts. The check is
    // repeated as an if because EXPECT_NE does not stop the function.
    if (t.plugin) t.plugin->setPluginName("grime");
    return t.color();
  }
  WarningLog log;
};

TEST(TexDirtLibrary, DescriptorsAndParamdumpListing) {
  expectOneClassLibrary("TexDirt", "Dirt Texture plugin for Tesk", 200602170);
  // The defaults listed here tie in with other tests: subdivs 8 gives their 64 rays, and 8 and 10
  // are what a bad subdivs and radius fall back to.
  expectParamdumpListing(
      "TexDirt",
      {"white_color: acolor texture", "black_color: acolor texture", "radius: float texture = 10",
       "distribution: float = 0", "falloff: float = 0", "subdivs: integer = 8", "bias_x: float = 0",
       "bias_y: float = 0", "bias_z: float = 0", "ignore_for_gi: bool = true",
       "consider_same_object_only: bool = false", "invert_normal: bool = false",
       "double_sided: bool = false, if true, the occlusion on both sides of the surface will be calculated",
       "work_with_transparency: bool = false", "ignore_self_occlusion: bool = false",
       "render_nodes: plugin, unlimited list",
       "render_nodes_inclusive: bool = false, if true the render_nodes list is inclusive",
       "affect_result_nodes: plugin, unlimited list",
       "affect_result_nodes_inclusive: bool = false, if true the affect_result_nodes list is inclusive",
       "mode: integer = 0, Mode (0 - ambient occlusion; 1 - Phong reflection occlusion; 2 - Blinn reflection "
       "occlusion; 3 - Ward reflection occlusion)",
       "environment_occlusion: bool = false, true to compute the environment for unoccluded samples",
       "affect_reflection_elements: bool = false, true to add the occlusion to relection render elements when mode>0",
       "glossiness: float texture, A texture for the glossiness when mode>0"});
}

TEST(TexDirt, FixedAnswersAndWhatTheyTrace) {
  struct Case {
    const char* what;
    Params params;
    double occluderAt;  // negative: open
    // A plain function pointer, so a case's lambda may not capture anything; it gets all it
    // changes through the context.
    void (*setUp)(DirtContext&);
    AColor expected;
    bool traces;
  };
  auto none = [](DirtContext&) {};
  const Case cases[] = {
      {"an open plane: white", {}, -1, none, AColor(1, 1, 1, 1), true},
      {"a box within the radius, falloff 0: black", {}, 0.5, none, AColor(0, 0, 0, 0), true},
      {"an occluder beyond the radius", {{"radius", F(0.25)}}, 0.5, none, AColor(1, 1, 1, 1), true},
      {"ray depth 150: transparent black", {}, 0.5, [](DirtContext& c) { c.rayDepth = 150; }, AColor(0, 0, 0, 0), false},
      {"ignore_for_gi on a GI ray", {}, 0.5, [](DirtContext& c) { c.rayFlags = rayFlagGI; }, AColor(1, 1, 1, 1), false},
      {"ignore_for_gi on an interpolation-map ray", {}, 0.5, [](DirtContext& c) { c.rayType = rayKindGlossyMap; },
       AColor(1, 1, 1, 1), false},
      {"a GI ray traced when not ignored", {{"ignore_for_gi", B(false)}}, 0.5,
       [](DirtContext& c) { c.rayFlags = rayFlagGI; }, AColor(0, 0, 0, 0), true},
      {"a pass-through ray takes no samples: white", {{"ignore_for_gi", B(false)}}, 0.5,
       [](DirtContext& c) { c.rayFlags = rayFlagPassThrough; }, AColor(1, 1, 1, 1), false},
      {"a bias of minus the normal", {{"bias_z", F(-1)}}, 0.5, none, AColor(0, 0, 0, 0), false},
      {"subdivs 0: white", {{"subdivs", I(0)}}, 0.5, none, AColor(1, 1, 1, 1), false},
      {"mode 7: white", {{"mode", I(7)}}, 0.5, none, AColor(1, 1, 1, 1), false},
      {"no surface hit to trace from", {}, 0.5, [](DirtContext& c) { c.hitFlags = 0; }, AColor(1, 1, 1, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new rig and context per case keep a cached result, a ray count or a changed flag from
    // reaching the next case.
    DirtRig rig;
    TextureInterface* dirt = rig.dirt(c.params);
    rig.begin();
    DirtContext rc;
    rc.world.distance = c.occluderAt;
    rc.world.occluder = &rc.other;
    c.setUp(rc);
    expectColor(dirt->getTexColor(rc), c.expected);
    EXPECT_EQ(rc.world.rays > 0, c.traces) << rc.world.rays << " rays";
    EXPECT_EQ(rc.spawned, rc.released);
    if (c.traces) {
      EXPECT_EQ(rc.world.rays, 64) << "subdivs 8: 64 rays";
      // These are the flags of the default ambient mode; with mode 1 the cache test expects the
      // reflection flag in place of the GI flag.
      EXPECT_EQ(rc.spawnFlags, rayFlagShadow | rayFlagGI);
    }
  }
}

TEST(TexDirt, DepthLimitEvaluatesNoInput) {
  DirtRig rig;
  // One counting texture feeds both colours, so a single evaluations output shows whether either
  // was read.
  TextureRig::Texture& white = rig.make("TestCommonTexture", {{"raw_color", C(1, 1, 1)}});
  TextureInterface* dirt = rig.dirt({{"white_color", P(white.plugin)}, {"black_color", P(white.plugin)}});
  rig.begin();
  auto* count = white.output<TextureFloatInterface>("evaluations");
  DirtContext rc;
  rc.rayDepth = 150;
  expectColor(dirt->getTexColor(rc), AColor(0, 0, 0, 0));
  EXPECT_EQ(count->getTexFloat(rc), 0);
}

TEST(TexDirt, SecondEvaluationComesFromTheCacheAndStillWritesTheChannels) {
  DirtRig rig;
  // Mode 1 is needed because ambient mode writes no channels. The radius of 1 lets the occluder at
  // 0.5 count, and the white with blue 0 reaches the zero divisor of the ratio.
  TextureInterface* dirt = rig.dirt({{"mode", I(1)}, {"affect_reflection_elements", B(true)}, {"radius", F(1)},
                                     {"white_color", AC(0.5f, 1, 0, 1)}});
  rig.begin();
  DirtContext rc;
  ChannelLog channels;
  rc.channels = &channels;
  rc.world.distance = 0.5;
  rc.world.occluder = &rc.other;
  const AColor first = dirt->getTexColor(rc);
  const int rays = rc.world.rays;
  EXPECT_GT(rays, 0);
  EXPECT_EQ(rc.spawnFlags, rayFlagShadow | rayFlagReflection);
  const AColor second = dirt->getTexColor(rc);
  EXPECT_EQ(rc.world.rays, rays) << "the second look-up traces nothing";
  expectColor(second, first, 0);
  // Both look-ups wrote the three reflection channels, in order: traced,
  // unoccluded, ratio (the unoccluded blue 0 gives the ratio 1).
  ASSERT_EQ(channels.added.size(), 6u);
  // Entries 0 to 2 come from the traced look-up and 3 to 5 from the cached one.
  for (int k = 0; k < 2; k++) {
    EXPECT_EQ(channels.added[3 * k].first, 102);
    EXPECT_EQ(channels.added[3 * k + 1].first, 118);
    EXPECT_EQ(channels.added[3 * k + 2].first, 119);
    EXPECT_FLOAT_EQ(channels.added[3 * k + 1].second.r, 0.5f);
    EXPECT_FLOAT_EQ(channels.added[3 * k + 2].second.b, 1.0f);
  }
  // Another shading point, the other side, or a context without the cache traces again.
  rc.shadeStamp = 2;
  dirt->getTexColor(rc);
  EXPECT_EQ(rc.world.rays, 2 * rays);
  // The stamp stays at 2, so only the changed side can cause this trace.
  rc.rayresult.backFace = 1;
  dirt->getTexColor(rc);
  EXPECT_EQ(rc.world.rays, 3 * rays);
  // Stamp and side now match the previous look-up, so a cached result would serve; the flag alone
  // makes it trace.
  rc.rayFlags = rayFlagNoResultCache;
  dirt->getTexColor(rc);
  EXPECT_EQ(rc.world.rays, 4 * rays);
}

TEST(TexDirt, AmbientModeWritesNoChannel) {
  DirtRig rig;
  TextureInterface* dirt = rig.dirt({{"affect_reflection_elements", B(true)}});
  rig.begin();
  DirtContext rc;
  ChannelLog channels;
  rc.channels = &channels;
  dirt->getTexColor(rc);
  dirt->getTexColor(rc);
  EXPECT_TRUE(channels.added.empty());
}

TEST(TexDirt, MirrorGlossinessProbesTheMirrorDirectionOnly) {
  // Without a glossiness texture and with glossiness 1 the lobe must be the same: all 64 rays
  // along the mirror direction.
  for (const Params& glossy : {Params{}, Params{{"glossiness", F(1)}}}) {
    DirtRig rig;
    Params params = glossy;
    params.push_back({"mode", I(1)});
    TextureInterface* dirt = rig.dirt(params);
    rig.begin();
    DirtContext rc;
    dirt->getTexColor(rc);
    ASSERT_EQ(rc.world.directions.size(), 64u);
    const Vector mirror = normalize(Vector(1, 0, 1));
    for (const Vector& d : rc.world.directions) {
      EXPECT_NEAR(d.x, mirror.x, 1e-6);
      EXPECT_NEAR(d.z, mirror.z, 1e-6);
    }
  }
}

TEST(TexDirt, NodeListsByNodeIdentifier) {
  struct Case {
    const char* what;
    const char* list;
    std::vector<int> ids;  // TestNode render ids; -1: a plug-in that is no node
    bool inclusive;
    bool occluded;
  };
  // The shading point is on node 1, the occluder on node 2.
  const Case cases[] = {
      {"render_nodes excluding the point's node", "render_nodes", {1}, false, false},
      {"render_nodes excluding another node", "render_nodes", {5}, false, true},
      {"render_nodes including the point's node", "render_nodes", {1}, true, true},
      {"render_nodes including another node only", "render_nodes", {5}, true, false},
      {"an inclusive render_nodes list that resolves empty", "render_nodes", {-1}, true, true},
      {"affect_result_nodes excluding the occluder", "affect_result_nodes", {2}, false, false},
      {"affect_result_nodes including the occluder", "affect_result_nodes", {2}, true, true},
      {"affect_result_nodes including another node", "affect_result_nodes", {5}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirtRig rig;
    std::vector<TeskParamValue> nodes;
    for (int id : c.ids)
      nodes.push_back(P(id < 0 ? rig.make(testNodes(), "TestNotANode").plugin
                               : rig.make(testNodes(), "TestNode", {{"render_id", I(id)}}).plugin));
    // The string has to outlive the call below, which takes only its c_str pointer.
    const std::string inclusive = std::string(c.list) + "_inclusive";
    TextureInterface* dirt = rig.dirt({{c.list, list(nodes)}, {inclusive.c_str(), B(c.inclusive)}});
    rig.begin();
    DirtContext rc;
    rc.world.distance = 0.5;
    rc.world.occluder = &rc.other;
    // Each ray meets the occluder at 0.5, so the lists decide the whole answer: full black or full
    // white, with no blend between.
    expectColor(dirt->getTexColor(rc), c.occluded ? AColor(0, 0, 0, 0) : AColor(1, 1, 1, 1));
  }
}

struct Interactive : RTModeInterface {
  int isRTMode() override { return 1; }
  PluginBase* getPlugin() override { return nullptr; }
};

TEST(TexDirt, InteractiveFrameTracesNothing) {
  DirtRig rig;
  TextureInterface* dirt = rig.dirt({});
  Interactive rt;
  rig.renderer.getSequenceData().addInterface(&rt, 0);
  rig.begin();
  DirtContext rc;
  rc.world.distance = 0.5;
  rc.world.occluder = &rc.other;
  expectColor(dirt->getTexColor(rc), AColor(1, 1, 1, 1));
  EXPECT_EQ(rc.world.rays, 0);
  // rt is declared after the rig and so destroyed first; without this call the rig's renderer
  // would keep a dangling pointer while it is torn down.
  rig.renderer.getSequenceData().removeInterface(&rt);
}

TEST(TexDirt, BadNumbersWarnOncePerFrameAndTakeTheDefaults) {
  DirtRig rig;
  TextureInterface* dirt = rig.dirt({{"subdivs", I(-4)}, {"radius", F(std::nan(""))}});
  rig.begin();
  DirtContext rc;
  rc.world.distance = 5;  // within the default radius 10
  rc.world.occluder = &rc.other;
  expectColor(dirt->getTexColor(rc), AColor(0, 0, 0, 0));
  EXPECT_EQ(rc.world.rays, 64) << "the default subdivs 8";
  // The new stamp forces a second trace in the same frame, which must not add a second warning.
  rc.shadeStamp = 2;
  dirt->getTexColor(rc);
  // No look-up follows this frame, and the expected list holds only the subdivs warning a second
  // time. The radius warning does not return.
  rig.frame();
  const std::vector<std::string> expected = {
      "TexDirt \"grime\": subdivs -4 is negative; 8 is used\n",
      "TexDirt \"grime\": radius is not a finite number; 10 is used\n",
      "TexDirt \"grime\": subdivs -4 is negative; 8 is used\n"};
  EXPECT_EQ(rig.log.warnings, expected);
}

}  // namespace
