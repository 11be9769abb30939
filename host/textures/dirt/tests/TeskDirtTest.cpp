// The dirt map through the host's loader, in process: its node lists on a
// host scene (views, groups, hidden and deleted nodes, duplicates, old and
// new chunks, clones), its evaluation on stand-in renderer contexts whose
// probe rays meet a world the test sets (the fixed answers, sub-maps, the
// lobe spreads, the cache, the channels), and hostprobe's -dump, -prop and
// -dialog of it.
#include "host/textures/dirt/TeskDirt.h"
#include "platform/host/ChunkFile.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/NameTab.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/testing/TempFolder.h"
#include "textures/standalone/tests/ShadedObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

using TUtils::TeskContext;
using TUtils::Vector;

namespace {

HostPluginManager& library() { return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskdirt2011.so"); }

// Owns one TeskDirt for the length of a test: a new one made through the class registry, or one
// handed in, such as a clone. The destructor calls DeleteMe, so a Map must not be copied and the
// caller must not delete the map itself.
struct Map {
  TeskDirt* map = nullptr;
  explicit Map(TeskDirt* m = nullptr) : map(m) {
    if (map) return;
    // If the class is not registered, map stays null; the first list test asserts on that before
    // using it.
    const HostClass* c = library().registry().find("TeskDirt");
    if (c) map = static_cast<TeskDirt*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  ~Map() {
    if (map) map->DeleteMe();
  }
  IParamBlock2* pb() const { return map->pblock; }
  // Call this after changing a parameter or a list and before eval() or a look at receivers and
  // occluders. The getters answer for a newly set list without it.
  void update() {
    Interval valid = FOREVER;
    map->Update(0, valid);
  }
  // A property of the mixin: its nodes' names, or "undefined".
  std::string get(FunctionID fid) {
    // "undefined" and "[]" are different answers: the first says the list is kept in the opposite
    // sense, the second that it is in force but empty. A size above 1 means a name already follows
    // the bracket, so a comma is due.
    FPValue v;
    EXPECT_EQ(map->Invoke(fid, v), FPS_OK);
    if (v.isUndefined()) return "undefined";
    std::string s = "[";
    for (INode* n : v.nodes) s += std::string(s.size() > 1 ? "," : "") + n->GetName();
    return s + "]";
  }
  // The node list travels as the single argument of the call; an empty vector is a real, empty
  // list, unlike the null argument table tested further down.
  void set(FunctionID fid, std::vector<INode*> nodes) {
    FPParams p{FPValue::Nodes(std::move(nodes))};
    FPValue ignored;
    EXPECT_EQ(map->Invoke(fid, ignored, &p), FPS_OK);
  }
};

// A scene of nodes with render ids: a, b, c (ids 1, 2, 3), a group g of d
// (4) and a nested group h of e (5), and hidden (6). A node may be deleted.
struct ListScene : HostScene {
  ListScene() {
    // The counter moves on only for nodes that are not group heads, so the order of the names
    // fixes the ids: d gets 4 although g stands before it. Both heads share 90, outside the range
    // 1 to 6 that the tests check.
    int id = 1;
    for (const char* name : {"a", "b", "c", "g", "d", "h", "e", "hidden"}) {
      HostSceneNode* n = newNode(name);
      n->renderID = (std::string(name) == "g" || std::string(name) == "h") ? 90 : id++;
    }
    find("g")->groupHead = find("h")->groupHead = TRUE;
    // Since h hangs below g, e is two levels down, and listing g must reach it through the nested
    // group.
    setParent(find("d"), find("g"));
    setParent(find("h"), find("g"));
    setParent(find("e"), find("h"));
    find("hidden")->renderHidden = TRUE;
  }
  // Plays the deletion of a node: the object stays in the scene and pointers to it stay valid, but
  // a lookup by its handle answers null.
  INode* GetINodeByHandle(ULONG handle) override {
    INode* n = HostScene::GetINodeByHandle(handle);
    return n && n == deleted ? nullptr : n;
  }
  INode* node(const char* name) { return find(name); }
  INode* deleted = nullptr;
};

TEST(TeskDirtLists, ViewsGroupsHiddenDeletedAndDuplicateNodes) {
  ListScene scene;
  INode *a = scene.node("a"), *b = scene.node("b"), *c = scene.node("c"), *g = scene.node("g");
  Map m;
  ASSERT_NE(m.map, nullptr);
  EXPECT_EQ(m.get(fn_getExcludeList), "[]");
  EXPECT_EQ(m.get(fn_getIncludeList), "undefined");
  EXPECT_EQ(m.get(fn_getResultAffectExcludeList), "[]");
  EXPECT_EQ(m.map->excludeList.Flags(), ULONG(6));

  // In the masks bit 0 is unused. The include list of a and b expects 0b1111000, bits 3 to 6, so
  // c, d, e and the hidden node are excluded; group g expects 0b0110000, which is d (4) and e (5).
  struct Case {
    const char* label;
    FunctionID setter;
    std::vector<INode*> nodes;
    int excludedIds;  // bit i: id i is excluded, for ids 1 to 6
  } cases[] = {
      {"an include list of two: only they receive", fn_setIncludeList, {a, b}, 0b1111000},
      {"an empty include list excludes nothing", fn_setIncludeList, {}, 0},
      {"an exclude list of one", fn_setExcludeList, {c}, 0b0001000},
      {"a group stands for its nested members", fn_setExcludeList, {g}, 0b0110000},
      {"a hidden node is ignored", fn_setExcludeList, {scene.node("hidden")}, 0},
      {"a node twice counts once", fn_setExcludeList, {a, a}, 0b0000010},
  };
  // The cases share one map, so each setter must also replace what the case before it left,
  // including the switch from an include to an exclude list.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    m.set(k.setter, k.nodes);
    m.update();
    for (int id = 1; id <= 6; id++) EXPECT_EQ(hostkit::excludes(m.map->receivers, id), ((k.excludedIds >> id) & 1) != 0) << id;
  }
  // One table stands behind both properties, so setting it as an include list makes the exclude
  // getter answer "undefined".
  m.set(fn_setIncludeList, {a, b});
  EXPECT_EQ(m.get(fn_getExcludeList), "undefined");
  EXPECT_EQ(m.get(fn_getIncludeList), "[a,b]");
  // A setter without a table changes nothing and answers success.
  FPValue ignored;
  EXPECT_EQ(m.map->Invoke(fn_setIncludeList, ignored, nullptr), FPS_OK);
  EXPECT_EQ(m.get(fn_getIncludeList), "[a,b]");
  EXPECT_EQ(m.map->Invoke(8, ignored), FPS_NO_SUCH_FUNCTION);
  // A node deleted from the scene drops out.
  scene.deleted = b;
  // With b gone the include list holds only a. As everything outside an include list is excluded,
  // id 2 turns from receiving to excluded.
  m.update();
  EXPECT_EQ(m.get(fn_getIncludeList), "[a]");
  EXPECT_TRUE(hostkit::excludes(m.map->receivers, 2));
  EXPECT_EQ(m.map->receivers.ids, std::vector<int>{1});
  // The result-affect list is the occluders' table.
  m.set(fn_setResultAffectIncludeList, {c});
  // The receivers' table still holds id 1 from above; id 3 must appear in the occluders' table,
  // with invert set because this is an include list.
  m.update();
  EXPECT_EQ(m.get(fn_getResultAffectExcludeList), "undefined");
  EXPECT_EQ(m.map->occluders.ids, std::vector<int>{3});
  EXPECT_EQ(m.map->occluders.invert, 1);
  // A clone starts with empty lists; a merge remaps the listed nodes.
  RemapDir remap;
  // The Map takes over the clone and deletes it. Both of its exclude getters answer "[]" although
  // the original holds include lists in both tables.
  Map clone(static_cast<TeskDirt*>(m.map->Clone(remap)));
  EXPECT_EQ(clone.get(fn_getExcludeList), "[]");
  EXPECT_EQ(clone.get(fn_getResultAffectExcludeList), "[]");
  RemapDir merge;
  // The entry says that c has become a. The table's address is passed in the part id, and after
  // the message the list that named c names a.
  merge.AddEntry(c, a);
  PartID part = reinterpret_cast<PartID>(&merge);
  EXPECT_EQ(m.map->NotifyRefChanged(FOREVER, nullptr, part, REFMSG_NODE_HANDLE_CHANGED), REF_STOP);
  EXPECT_EQ(m.get(fn_getResultAffectIncludeList), "[a]");
}

// Chunks: the new ones round trip; the older name tables load by names
// (a name the scene lacks is left out) and save as new chunks only.
TEST(TeskDirtLists, OldNameChunksLoadByNamesAndSaveAsNewChunks) {
  // Nothing below mentions the scene again, yet it must exist: the old chunks hold names, and b
  // and c have to be found among its nodes.
  ListScene scene;
  ChunkWriter old;
  // Chunk 0x0100 carries the names of the exclude list and 0x0300 those of the result-affect list,
  // as the two getters show after loading. Neither id may come back in the saved file.
  old.BeginChunk(0x0100);
  NameTab names;
  for (const char* n : {"b", "nobody", "c"}) names.AddName(n);
  names.Save(&old);
  old.EndChunk();
  old.BeginChunk(0x0300);
  NameTab occluders;
  occluders.AddName("a");
  occluders.Save(&old);
  old.EndChunk();
  Map m;
  ChunkReader in(old.fileBytes(), "old.thost");
  ASSERT_TRUE(in.checkHeader());
  ASSERT_EQ(m.map->Load(&in), IO_OK);
  EXPECT_EQ(m.get(fn_getExcludeList), "[b,c]");
  EXPECT_EQ(m.get(fn_getResultAffectExcludeList), "[a]");

  ChunkWriter saved;
  ASSERT_EQ(m.map->Save(&saved), IO_OK);
  std::vector<USHORT> ids;
  ChunkReader back(saved.fileBytes(), "new.thost");
  ASSERT_TRUE(back.checkHeader());
  // Only the outermost chunks are walked: each is closed without its contents being read, which is
  // enough to compare ids and their order.
  while (back.OpenChunk() == IO_OK) {
    ids.push_back(back.CurChunkID());
    back.CloseChunk();
  }
  EXPECT_EQ(ids, (std::vector<USHORT>{0x4000, 0x0200, 0x0400}));
  // A second, fresh map reads the saved bytes, so the lists it reports can only come from the new
  // chunks.
  Map loaded;
  ChunkReader again(saved.fileBytes(), "new.thost");
  ASSERT_TRUE(again.checkHeader());
  ASSERT_EQ(loaded.map->Load(&again), IO_OK);
  EXPECT_EQ(loaded.get(fn_getExcludeList), "[b,c]");
  EXPECT_EQ(loaded.get(fn_getResultAffectExcludeList), "[a]");

  // A list chunk whose count is more than it holds fails the load.
  ChunkWriter bad;
  // The chunk ends right after its two header words, so the count of 1000 has no entries behind
  // it. The load must answer IO_ERROR instead of reading on past the chunk.
  bad.BeginChunk(0x0200);
  const uint32_t head[2] = {6, 1000};
  ULONG n = 0;
  bad.Write(head, sizeof head, &n);
  bad.EndChunk();
  Map broken;
  ChunkReader badIn(bad.fileBytes(), "bad.thost");
  ASSERT_TRUE(badIn.checkHeader());
  EXPECT_EQ(broken.map->Load(&badIn), IO_ERROR);
}

// --- Evaluation on stand-in renderer contexts ---

struct ProbeWorld {
  // The distance holds for every direction, so a point is either fully occluded or fully open, and
  // the expected colours need no integration.
  double distance = -1;  // of the occluder along every probe ray; negative: none
  textest::ShadedObject* occluder = nullptr;
  int rays = 0;
  std::vector<Vector> directions;
};

// The context that the map's probe rays run on. It answers from the world it points to and logs
// each ray there, so the counts outlast the probe itself.
struct Probe : TeskContext {
  ProbeWorld* world = nullptr;
  // Constants stand in for a sample sequence so that a ray's direction can be worked out by hand;
  // the 0.5 of dimension 0 is the u of the lobe test.
  float getDMCParam(int dimension) override { return dimension == 0 ? 0.5f : 0.25f; }
  int findNearestHit() override {
    world->rays++;
    world->directions.push_back(rayDir);
    // An occluder outside rayMin to rayMax is a miss: with the occluder at 0.5, a ray limited to a
    // shorter length returns 0. The ray has been counted by then, so misses show up in rays too.
    if (world->distance < 0 || world->distance > rayMax || world->distance < rayMin) return 0;
    rayresult = TUtils::TeskHitResult();
    rayresult.distance = world->distance;
    // The hit carries the occluder's identity, which lets the map tell the shaded object from
    // another one. The surface tag 99 also differs from the shading point's 7.
    rayresult.shadeData = world->occluder;
    rayresult.surfaceTag = 99;
    return 1;
  }
};

struct ChannelLog : TUtils::RenderChannelWriter {
  // Keeps the writes in the order they arrive, since the channel test checks the order as well as
  // the values.
  void addToChannel(int channel, const TUtils::Color& value) override { added.push_back({channel, value}); }
  std::vector<std::pair<int, TUtils::Color>> added;
};

// A shading point at the origin with normal +z on node 1, seen along (1, 0, -1).
struct DirtPoint : TeskContext {
  DirtPoint() {
    rayresult.normal = rayresult.gnormal = Vector(0, 0, 1);
    rayresult.shadeData = &self;
    rayresult.surfaceTag = 7;
    hitFlags = TUtils::hitFlagSurface;
    rayDir = TUtils::normalize(Vector(1, 0, -1));
    // Part of what marks a shading point for the result cache: the cache test changes it to 2 and
    // expects the rays to be traced again.
    shadeStamp = 1;
    channels = &log;
  }
  // The point has a single probe, reset on each call and still owned by the point, so a new spawn
  // overwrites the one before. Ray counts survive because they live in world. The colour and the
  // vector passed in are not used.
  TeskContext* newSpawnContext(int kind, const TUtils::Color&, unsigned flags, const Vector&) override {
    probe = Probe();
    probe.world = &world;
    probe.rayType = kind;
    probe.rayFlags = flags;
    probe.rayDepth = rayDepth + 1;
    return &probe;
  }
  // The number 1 matches the render id of node a, so putting a on the exclude list excludes this
  // shading point; other serves as a foreign occluder.
  textest::ShadedObject self{1}, other{2};
  ProbeWorld world;
  Probe probe;
  ChannelLog log;
};

// Both wrappers are built anew for each call, so a result that carries over from one call to the
// next must be kept elsewhere than in them.
AColor eval(TeskDirt* map, TeskContext& rc) {
  RenderGlobalContext global;
  TUtils::TeskShadeContext sc(rc, &global, 0);
  return map->EvalColor(sc);
}

// A texture of one colour (and mono value) everywhere.
class ConstMap : public Texmap {
public:
  explicit ConstMap(AColor c) : c(c) {}
  AColor EvalColor(ShadeContext&) override { return c; }
  // The mono value is the red component, so a map meant to drive a number such as the radius must
  // carry that number in red.
  float EvalMono(ShadeContext&) override { return c.r; }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  AColor c;
};

void expectColor(const AColor& got, const AColor& want) {
  EXPECT_NEAR(got.r, want.r, 1e-5f);
  EXPECT_NEAR(got.g, want.g, 1e-5f);
  EXPECT_NEAR(got.b, want.b, 1e-5f);
  EXPECT_NEAR(got.a, want.a, 1e-5f);
}

TEST(TeskDirtEval, FixedAnswersSubMapsAndRaysAsOneTable) {
  ListScene scene;
  const AColor white(1, 1, 1, 1), opaqueBlack(0, 0, 0, 1), none(0, 0, 0, 0);
  // Each case adjusts a fresh map and a fresh point, then checks both the colour and the number of
  // rays. A count of 0 shows that the answer was given without tracing at all, which the colour
  // alone could not tell.
  struct Case {
    const char* label;
    void (*setUp)(Map&, DirtPoint&, ListScene&);
    double occluderAt;
    AColor expected;
    int rays;
  } cases[] = {
      {"open: the unoccluded colour", [](Map&, DirtPoint&, ListScene&) {}, -1, white, 64},
      {"an occluder within the radius: the occluded colour", [](Map&, DirtPoint&, ListScene&) {}, 0.5, opaqueBlack, 64},
      {"affect_alpha: alpha is the occlusion", [](Map& m, DirtPoint&, ListScene&) {
         // All rays are blocked, so the occlusion and with it alpha is 1; the GI case with the
         // same switch shows the other end, alpha 0 for the unoccluded answer.
         m.pb()->SetValue(dirt_affect_alpha, 0, 1); }, 0.5, AColor(0, 0, 0, 1), 64},
      {"ignore_for_gi on a GI ray: the unoccluded colour", [](Map&, DirtPoint& p, ListScene&) { p.rayType = 3; },
       0.5, white, 0},
      {"ignore_for_gi on a GI ray with affect_alpha: alpha 0", [](Map& m, DirtPoint& p, ListScene&) {
         m.pb()->SetValue(dirt_affect_alpha, 0, 1);
         // A GI ray is recognised in two ways: the case before marks it by its type, this one by a
         // flag.
         p.rayFlags = 0x20; }, 0.5, AColor(1, 1, 1, 0), 0},
      {"a GI ray sampled when not ignored takes the one sample of count 0", [](Map& m, DirtPoint& p, ListScene&) {
         m.pb()->SetValue(dirt_ignore_for_gi, 0, 0);
         p.rayFlags = 0x20; }, 0.5, opaqueBlack, 1},
      {"a bias cancelling the normal: transparent black", [](Map& m, DirtPoint&, ListScene&) {
         // The bias is added to the normal: (0, 0, 1) + (0, 0, -1) is the zero vector, which
         // leaves no direction to sample about, so no ray may leave.
         m.pb()->SetValue(dirt_bias, 0, Point3(0, 0, -1)); }, 0.5, none, 0},
      {"an inverted normal with the bias of its opposite: transparent black", [](Map& m, DirtPoint&, ListScene&) {
         m.pb()->SetValue(dirt_invert_normal, 0, 1);
         // The inversion comes before the bias: the normal becomes (0, 0, -1), and adding (0, 0,
         // 1) gives zero. In the other order the sum would not vanish.
         m.pb()->SetValue(dirt_bias, 0, Point3(0, 0, 1)); }, 0.5, none, 0},
      {"ray depth 150: transparent black", [](Map&, DirtPoint& p, ListScene&) { p.rayDepth = 150; }, 0.5, none, 0},
      {"an excluded receiver: transparent black", [](Map& m, DirtPoint&, ListScene& s) {
         m.set(fn_setExcludeList, {s.node("a")}); }, 0.5, none, 0},
      {"an occluded sub-map at multiplier 0 is absent", [](Map& m, DirtPoint&, ListScene&) {
         m.pb()->SetValue(dirt_texmap_occluded_color, 0, new ConstMap(AColor(1, 0, 0, 1)));
         m.pb()->SetValue(dirt_texmap_occluded_color_multiplier, 0, 0.0f); }, 0.5, opaqueBlack, 64},
      {"an opaque occluded sub-map at 100 replaces the colour, clamped", [](Map& m, DirtPoint&, ListScene&) {
         // Only the low end is clamped: red goes from -0.5 to 0, while blue stays at 2.
         m.pb()->SetValue(dirt_texmap_occluded_color, 0, new ConstMap(AColor(-0.5f, 0.5f, 2, 1))); },
       0.5, AColor(0, 0.5f, 2, 1), 64},
      {"a half-transparent unoccluded sub-map at 50", [](Map& m, DirtPoint&, ListScene&) {
         // The weight is 50 percent and the map's alpha 0.5, so white keeps 1 - 0.5 * 0.5 = 0.75.
         // The map adds half of its colour, 0.1 in red and 0.2 in green, without multiplying by
         // its alpha again.
         m.pb()->SetValue(dirt_texmap_unoccluded_color, 0, new ConstMap(AColor(0.2f, 0.4f, 0, 0.5f)));
         m.pb()->SetValue(dirt_texmap_unoccluded_color_multiplier, 0, 50.0f); },
       -1, AColor(0.75f + 0.1f, 0.75f + 0.2f, 0.75f, 1), 64},
      {"a radius map of 0 at 100: nothing is near enough", [](Map& m, DirtPoint&, ListScene&) {
         // The rays are still traced, all 64, but none accepts the occluder at 0.5.
         m.pb()->SetValue(dirt_texmap_radius, 0, new ConstMap(AColor(0, 0, 0, 1))); }, 0.5, white, 64},
      {"consider_same_object_only: another object does not occlude", [](Map& m, DirtPoint&, ListScene&) {
         m.pb()->SetValue(dirt_consider_same_object_only, 0, 1); }, 0.5, white, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Map m;
    DirtPoint p;
    p.world.distance = c.occluderAt;
    p.world.occluder = &p.other;
    scene.find("a")->renderID = 1;
    // The set-up comes after the defaults, so that it can override them, and before update(), so
    // that the map works with the changed parameters.
    c.setUp(m, p, scene);
    m.update();
    expectColor(eval(m.map, p), c.expected);
    EXPECT_EQ(p.world.rays, c.rays);
  }
  // Under the host's own shade context: transparent black.
  Map m;
  m.update();
  PlainShadeContext plain;
  // This context is not the wrapper around a renderer context that eval() builds, so the map has
  // no rays to trace with and must give its fixed answer, even with a null global context.
  plain.globContext = nullptr;
  expectColor(m.map->EvalColor(plain), none);
}

// The reflection lobes: the first probe of one sample (u = 0.5) leaves at
// the lobe angle the spread gives, about the mirror direction (Phong) or as
// a half vector about the normal (Blinn, Ward); glossiness 1 is the mirror.
TEST(TeskDirtEval, ReflectionSpreadsAndTheMirrorLobe) {
  struct Case {
    int mode;
    float glossiness;
    float spread;  // -1: the mirror
  } cases[] = {{1, 0.5f, 10.3137f}, {2, 0.5f, 10.3137f}, {3, 0.5f, 3.0f}, {1, 1.0f, -1}, {3, 1.0f, -1}};
  const Vector n(0, 0, 1), d = TUtils::normalize(Vector(1, 0, -1));
  // With d = (0.7071, 0, -0.7071) the dot product is -0.7071, and the mirror direction comes out
  // as (0.7071, 0, 0.7071).
  const Vector mirror = d - n * (2 * TUtils::dotf(n, d));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " at " + std::to_string(c.glossiness));
    Map m;
    m.pb()->SetValue(dirt_mode, 0, c.mode);
    m.pb()->SetValue(dirt_reflection_glossiness, 0, c.glossiness);
    // One subdivision means one ray, so directions[0] is the sample that the formulas below
    // describe.
    m.pb()->SetValue(dirt_subdivs, 0, 1);
    m.update();
    DirtPoint p;
    eval(m.map, p);
    ASSERT_EQ(p.world.directions.size(), 1u);
    const Vector got = p.world.directions[0];
    if (c.spread < 0) {
      EXPECT_NEAR(TUtils::dotf(got, mirror), 1.0f, 1e-5f);
      continue;
    }
    // Must equal what Probe::getDMCParam returns for dimension 0.
    const float u = 0.5f;
    if (c.mode == 1) {
      // For spread 10.3137 the cosine to the mirror direction is 0.5 to the power 1 / 11.3137,
      // about 0.9406.
      EXPECT_NEAR(TUtils::dotf(got, mirror), std::pow(u, 1 / (c.spread + 1)), 1e-4f);
    } else {
      // The ray is d reflected about the half vector, so got - d lies along that vector and
      // normalising it gives it back. For Ward with spread 3 the expected cosine is sqrt(1 / (1 +
      // 0.6931 / 4)), about 0.9232.
      const Vector h = TUtils::normalize(got - d);
      const float expected = c.mode == 2 ? std::pow(u, 1 / (c.spread + 1))
                                         : std::sqrt(1 / (1 + -std::log(1 - u) / (c.spread + 1)));
      EXPECT_NEAR(TUtils::dotf(h, n), expected, 1e-4f);
    }
  }
}

// Two evaluations at one point and depth on one thread trace once and
// give the same result and channel writes; a new point traces again; the
// channels carry the traced colour, the unoccluded one and their ratio
// (1 in a channel whose unoccluded value is 0).
TEST(TeskDirtEval, TheCacheAnswersTheSecondEvaluationAndTheChannelsFollow) {
  Map m;
  // A reflection mode is needed here because ambient occlusion writes no channels, as the end of
  // this test checks.
  m.pb()->SetValue(dirt_mode, 0, 1);
  m.pb()->SetValue(dirt_unoccluded_color, 0, Color(1, 0, 0.5f));
  m.pb()->SetValue(dirt_occluded_color, 0, Color(0.2f, 0.2f, 0.2f));
  m.update();
  DirtPoint p;
  p.world.distance = 0.5;
  p.world.occluder = &p.other;
  const AColor first = eval(m.map, p);
  const int rays = p.world.rays;
  EXPECT_EQ(rays, 64);
  const AColor second = eval(m.map, p);
  EXPECT_EQ(p.world.rays, rays);
  expectColor(second, first);
  // Three writes for each evaluation: the one answered from the cache must repeat the channel
  // writes, not just return the colour.
  ASSERT_EQ(p.log.added.size(), 6u);
  const int ids[] = {102, 118, 119};
  // The last entry is the traced colour over the unoccluded one: 0.2 / 1 = 0.2 in red, 1 in green
  // where the divisor is 0, and 0.2 / 0.5 = 0.4 in blue.
  const TUtils::Color want[] = {TUtils::Color(0.2f, 0.2f, 0.2f), TUtils::Color(1, 0, 0.5f), TUtils::Color(0.2f, 1, 0.4f)};
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.log.added[size_t(i)].first, ids[i % 3]);
    EXPECT_NEAR(p.log.added[size_t(i)].second.r, want[i % 3].r, 1e-5f);
    EXPECT_NEAR(p.log.added[size_t(i)].second.g, want[i % 3].g, 1e-5f);
    EXPECT_NEAR(p.log.added[size_t(i)].second.b, want[i % 3].b, 1e-5f);
  }
  p.shadeStamp = 2;
  eval(m.map, p);
  EXPECT_EQ(p.world.rays, 2 * rays);
  // The stamp is still 2, so without the flag both calls would be answered from the cache. With it
  // each traces its 64 rays, which brings the total from 128 to 256.
  p.rayFlags = TUtils::rayFlagNoResultCache;
  eval(m.map, p);
  eval(m.map, p);
  EXPECT_EQ(p.world.rays, 4 * rays);
  // Ambient occlusion writes no channels.
  m.pb()->SetValue(dirt_mode, 0, 0);
  m.update();
  // A new point, so that its log starts empty.
  DirtPoint q;
  eval(m.map, q);
  EXPECT_TRUE(q.log.added.empty());
}

// --- hostprobe ---

std::string hostprobe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

// Bare nodes without meshes are enough, since the properties deal only in node names.
const char* const sceneJson = R"({"host_nodes": [{"name": "a"}, {"name": "b"}, {"name": "c"}]})";

TEST(TeskDirtProbe, DumpPropertiesAndTheRollout) {
  TUtils::TempFolder dir;
  const std::string scene = dir.write("s.json", sceneJson);
  int status = 0;
  const std::string dump = hostprobe("TeskDirt -dump", status);
  ASSERT_EQ(status, 0) << dump;
  // The block in the order of its declaration.
  const char* order[] = {"radius", "occluded_color", "unoccluded_color", "distribution", "falloff", "subdivs", "bias",
                         "affect_alpha", "ignore_for_gi", "consider_same_object_only", "invert_normal",
                         "work_with_transparency", "environment_occlusion", "mode", "reflection_glossiness",
                         "affect_reflection_elements", "texmap_radius", "texmap_radius_on",
                         "texmap_radius_multiplier", "texmap_occluded_color", "texmap_reflection_glossiness_mult"};
  // Each search starts where the last name was found, so a name out of order is missed and fails.
  // The quotes keep "texmap_radius" from matching "texmap_radius_on". Parameters between the
  // listed ones may go unnamed.
  size_t at = 0;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    const size_t found = dump.find("\"" + std::string(name) + "\"", at);
    ASSERT_NE(found, std::string::npos) << dump;
    at = found;
  }
  EXPECT_NE(dump.find("block 0 id 0 \"SkeletonTexmap parameters\""), std::string::npos) << dump;

  // The options act from left to right, so a -prop without a value prints the state that the ones
  // before it left. The whole output is compared, not a part of it.
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      {"-prop excludeList -prop includeList", "excludeList = []\nincludeList = undefined\n"},
      {"-prop includeList=a,b -prop excludeList -prop includeList",
       "includeList = [a, b]\nexcludeList = undefined\nincludeList = [a, b]\n"},
      {"-prop resultAffectExcludeList=c -prop resultAffectIncludeList", "resultAffectExcludeList = [c]\nresultAffectIncludeList = undefined\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(hostprobe("-scene " + scene + " TeskDirt " + c.args, status), c.expected);
    EXPECT_EQ(status, 0);
  }

  // The rollout: the mode's rule, the two buttons; "Exclude..." opens the
  // recorded dialog on the exclude list, whose answer replaces it.
  const std::string script = dir.write("s.txt", "exclusion include b,c\npress 142\nchoose 122 1\nshow\npress 143\n");
  const std::string shown =
      hostprobe("-scene " + scene + " TeskDirt -prop excludeList=a -dialog -script " + script, status);
  EXPECT_EQ(status, 0) << shown;
  EXPECT_NE(shown.find("rollout 0 \"TeskDirt Parameters\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("category 4000"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"Exclude...\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"Result affect...\""), std::string::npos) << shown;
  EXPECT_NE(shown.find("recorded: exclusion dialog: exclude [a] -> include 2 nodes"), std::string::npos) << shown;
  EXPECT_NE(shown.find("recorded: exclusion dialog: exclude [] -> cancelled"), std::string::npos) << shown;
  // Mode 0 enables the distribution only; mode 1 the glossiness and the elements' switch only.
  const size_t shownAgain = shown.find("> show");
  ASSERT_NE(shownAgain, std::string::npos) << shown;
  // Returns the first line at or after from that belongs to the control. The newline, two spaces
  // and trailing space around the id keep it from matching inside another number.
  auto line = [&](const std::string& head, size_t from) {
    const size_t at = shown.find("\n  " + head + " ", from);
    return at == std::string::npos ? std::string() : shown.substr(at + 1, shown.find('\n', at + 1) - at - 1);
  };
  struct Rule {
    const char* control;
    bool disabledInMode0;
  } rules[] = {{"104", false}, {"123", true}, {"125", true}};
  // Each control is checked in both modes and must change state between them, so a control stuck
  // enabled or disabled fails one of the two checks.
  for (const Rule& r : rules) {
    SCOPED_TRACE(r.control);
    EXPECT_EQ(line(r.control, 0).find(" disabled") != std::string::npos, r.disabledInMode0) << line(r.control, 0);
    EXPECT_EQ(line(r.control, shownAgain).find(" disabled") != std::string::npos, !r.disabledInMode0)
        << line(r.control, shownAgain);
  }
}

}  // namespace
