// EnvironmentFog from the built library, in-process: the library's classes,
// which rays the fog shades (the affect_* switches), what shadow rays and
// render channel 100 get, and the one warning per frame for each bad
// setting, and that shading allocates nothing. The interval merge (the kit
// the library links) with gizmos of its own.
#include "framework/base/InterfaceIds.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskVolume.h"
#include "platform/testing/CountingAllocator.h"
#include "platform/testing/LoadedLibrary.h"
#include "platform/testing/LoadedPlugin.h"
#include "volumes/envfog/EnvironmentFogVolume.h"
#include "volumes/envfog/FogIntervals.h"
#include "volumes/envfog/FogShadeData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>


namespace TeskEnvFog::Testing {
namespace {

using TUtils::Testing::LoadedPlugin;

// The names are copied in the order the library hands them out, so the comparison below checks the
// order as well as the set: the gizmo has to come first.
TEST(EnvironmentFog, TheLibraryListsTheGizmoThenTheFog) {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_VolumeEnvironmentFog.so");
  ASSERT_TRUE(lib.ok());
  struct Names : EnumPluginDescCallback {
    std::vector<std::string> names;
    int onDesc(PluginDesc* d) override {
      names.push_back(d->getName());
      return 1;
    }
  } listed;
  EXPECT_EQ(lib.libDesc()->enumPluginDescs(&listed), 2);
  const std::vector<std::string>& names = listed.names;
  EXPECT_EQ(names, (std::vector<std::string>{"EnvFogMeshGizmo", "EnvironmentFog"}));
  PluginDesc* fog = lib.find("EnvironmentFog");
  ASSERT_NE(fog, nullptr);
  EXPECT_EQ(fog->getPluginID(), 2010030101);
  EXPECT_TRUE(fog->supportsInterface(EXT_VOLUMETRIC));
  EXPECT_TRUE(fog->supportsInterface(EXT_TESK_PLUGIN));
}

// A fog of the loaded library; the segment from the origin to (0, 0, -L).
struct Fog {
  // The same length enters the expected values: with the default settings the tests expect a
  // transmittance of exp(-0.1 * 4), about 0.670.
  static constexpr float length = 4;
  LoadedPlugin fixture{"tesk_VolumeEnvironmentFog", "EnvironmentFog", "mist"};
  TeskVolume* volume = nullptr;

  // The colours are fixed here because the tests compute their expected results from them; an
  // emission of 0.5 gives a fog colour of 0.5 * (1 - t) at transmittance t.
  Fog() {
    fixture.set("use_height", false);
    fixture.set("emission", Color(0.5f));
    fixture.set("color", Color(0.2f));
  }
  // Call this after the settings are made and before any shading: volume is null until then.
  // Calling fixture.frame() directly runs another frame but leaves the volume pointer as it was.
  void frame() {
    fixture.frame();
    auto* v = static_cast<VolumetricInterface*>(fixture.plugin->getInterface(EXT_VOLUMETRIC));
    volume = v ? v->getVolume() : nullptr;
  }
  // A context of a ray of kind `flags` at `depth`, hitting a surface or not.
  static TeskContext context(unsigned flags, int depth, bool hit) {
    // The hit point is set even for a ray that hits nothing, so both kinds of context have the
    // same segment of 4 units and differ in hitFlags alone.
    TeskContext c;
    c.rayFlags = flags;
    c.rayDepth = depth;
    c.hitFlags = hit ? hitFlagSurface : 0;
    c.rayOrigin = TracePoint(0, 0, 0);
    c.rayresult.hitPoint = TracePoint(0, 0, -length);
    c.volresult.clear();
    return c;
  }
};

TEST(EnvironmentFog, TheAffectSwitchesChooseTheRaysFogged) {
  // The last row is a GI ray that hits nothing and is still expected to be fogged with
  // affect_background untouched, whereas a camera ray that hits nothing is not.
  struct Case {
    const char* label;
    // A leading "!" turns the switch on instead: "!affect_background" sets affect_background to
    // true.
    const char* off;  // the switch turned off, or null
    unsigned flags;
    int depth;
    bool hit;
    bool fogged;
  } cases[] = {
      {"camera ray hitting", nullptr, 0, 0, true, true},
      {"camera ray leaving the scene", nullptr, 0, 0, false, false},
      {"camera ray leaving, affect_background on", "!affect_background", 0, 0, false, true},
      {"camera ray, affect_camera off", "affect_camera", 0, 0, true, false},
      {"reflection, affect_reflections off", "affect_reflections", rayFlagReflection, 1, true, false},
      {"reflection, affect_camera off", "affect_camera", rayFlagReflection, 1, true, true},
      {"refraction, affect_refractions off", "affect_refractions", rayFlagRefraction, 1, true, false},
      {"shadow, affect_shadows off", "affect_shadows", rayFlagShadow, 1, true, false},
      {"GI, affect_gi off", "affect_gi", rayFlagGI, 1, true, false},
      {"GI, affect_shadows off", "affect_shadows", rayFlagGI, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new fog for each row, so that a switch set for one row cannot carry over into the next.
    Fog fog;
    if (c.off) {
      const bool on = c.off[0] == '!';
      // Adding 1 to the pointer steps over the "!" mark, leaving the bare parameter name.
      fog.fixture.set(c.off + (on ? 1 : 0), on);
    }
    fog.frame();
    ASSERT_NE(fog.volume, nullptr);
    TeskContext rc = Fog::context(c.flags, c.depth, c.hit);
    EXPECT_EQ(fog.volume->shadeVolume(rc), c.fogged ? 1 : 0);
    const float t = std::exp(-0.1f * Fog::length);
    // A ray that is passed over has to leave the transparency at 1, so a wrong return value and a
    // wrongly attenuated result are both caught.
    EXPECT_NEAR(rc.volresult.transparency.r, c.fogged ? t : 1.0f, 1e-6);
  }
}

// Records what a context's render channels receive.
struct ChannelRecorder : RenderChannelWriter {
  // Writes are kept in order and repeats are not folded together, so a channel written twice shows
  // up as two entries.
  std::vector<std::pair<int, Color>> written;
  void writeChannel(int channel, const Color& value) override { written.emplace_back(channel, value); }
};

TEST(EnvironmentFog, ShadowRaysGetTheTransmittanceAndNoColour) {
  Fog fog;
  // Density 2 over distance 4 gives an extinction of 0.5 per unit. Over 4 units t is exp(-2),
  // about 0.135, and the camera ray's colour is 0.5 * (1 - 0.135), about 0.432.
  fog.fixture.set("density", 2.0f);
  fog.fixture.set("distance", 4.0f);
  fog.frame();
  const float t = std::exp(-0.5f * Fog::length);
  struct Case {
    const char* label;
    unsigned flags;
    float colour;
  } cases[] = {
      {"camera ray: the emission before the transmittance", 0, 0.5f * (1 - t)},
      {"shadow ray: black", rayFlagShadow, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChannelRecorder channels;
    TeskContext rc = Fog::context(c.flags, c.flags ? 1 : 0, true);
    rc.channels = &channels;
    ASSERT_EQ(fog.volume->shadeVolume(rc), 1);
    const ShadeResult& r = rc.volresult;
    EXPECT_NEAR(r.color.r, c.colour, 1e-6);
    EXPECT_NEAR(r.transparency.g, t, 1e-6);
    EXPECT_NEAR(r.alphaTransparency.b, t, 1e-6);
    EXPECT_NEAR(r.alpha.r, 1 - t, 1e-6);
    // The channel is written exactly once for both rays; the shadow ray writes black instead of
    // skipping the write. The assertion also keeps written[0] from being read when nothing was
    // recorded.
    ASSERT_EQ(channels.written.size(), 1u);
    EXPECT_EQ(channels.written[0].first, fogRenderChannel);
    EXPECT_NEAR(channels.written[0].second.r, c.colour, 1e-6);
  }
}

// A ray to the far end of the scene (1e18 along it) through textured fog:
// the free-path search covers max_steps x step_size and no more.
TEST(EnvironmentFog, TexturedFogIsSearchedNoFurtherThanItsSteps) {
  Fog fog;
  // A constant texture value of 1 leaves the extinction at 0.1 but takes the textured path, so the
  // expected value still has a closed form.
  fog.fixture.set("density_tex", 1.0f);
  fog.fixture.set("subdivs", 1);
  fog.fixture.set("step_size", 0.5f);
  fog.fixture.set("max_steps", 6);
  fog.frame();
  TeskContext rc = Fog::context(rayFlagShadow, 1, false);
  rc.rayresult.hitPoint = TracePoint(0, 0, -1e18);
  ASSERT_EQ(fog.volume->shadeVolume(rc), 1);
  // Six steps of 0.5 cover 3 units, so the transmittance is exp(-0.3), about 0.741. Over the full
  // 1e18 units it would be 0, which is how a search without the bound would show.
  EXPECT_NEAR(rc.volresult.transparency.r, std::exp(-0.1f * 6 * 0.5f), 1e-5);
  EXPECT_EQ(rc.volresult.color.r, 0.0f);
}

TEST(EnvironmentFog, BadSettingsAreClampedAndSaidOncePerFrame) {
  struct Case {
    const char* label;
    const char* param;
    // Held as a float for all rows; isInt says whether it is converted before it is set, so that
    // an integer parameter is given an integer.
    float value;
    bool isInt;
    const char* said;
  } cases[] = {
      {"distance", "distance", 0, false, "distance below 1e-6"},
      {"step_size", "step_size", -1, false, "step_size not above 0"},
      {"max_steps", "max_steps", 0, true, "max_steps below 1"},
      {"light_mode", "light_mode", 7, true, "unknown light_mode"},
      {"fade_out_mode", "fade_out_mode", 3, true, "unknown fade_out_mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fog fog;
    if (c.isInt) fog.fixture.set(c.param, int(c.value));
    else fog.fixture.set(c.param, c.value);
    fog.frame();
    EXPECT_EQ(fog.fixture.lines(c.said).size(), 1u);
    // Searching for the plug-in's name counts its lines whatever they say, so this checks that the
    // one bad setting brings no second message.
    EXPECT_EQ(fog.fixture.lines("\"mist\"").size(), 1u);
    fog.fixture.frame();
    // The captured lines add up over the frames: two after the second frame means that the warning
    // is given again in each frame, and once in each.
    EXPECT_EQ(fog.fixture.lines(c.said).size(), 2u);
    // The render goes on: the fog still shades.
    TeskContext rc = Fog::context(0, 0, true);
    EXPECT_EQ(fog.volume->shadeVolume(rc), 1);
    // Finite is all that is asked here: with the distance clamped to 1e-6 the transmittance can
    // fall to 0, which passes, while a NaN or an infinity does not.
    EXPECT_TRUE(std::isfinite(rc.volresult.transparency.r));
  }
  // The counter-check: a fog with acceptable settings logs no line with its name, so the lines
  // counted above come from the bad values.
  Fog good;
  good.frame();
  EXPECT_TRUE(good.fixture.lines("\"mist\"").empty());
}

TEST(EnvironmentFog, ListEntriesOfTheWrongKindAreSaidOncePerFrame) {
  // It overrides nothing of PluginBase, so it stands in the lists as a plug-in that is neither a
  // gizmo nor a light.
  struct Nothing : PluginBase {
  } nothing;
  struct Case {
    const char* param;
    const char* said;
  } cases[] = {
      {"gizmos", "gizmos entry 0 is no gizmo, skipped"},
      {"lights", "lights entry 0 is no light, taken as none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.param);
    Fog fog;
    fog.fixture.set("light_mode", 2);
    fog.fixture.set(c.param, TeskParamValue::ofList({TeskParamValue::ofPlugin(&nothing)}));
    fog.frame();
    EXPECT_EQ(fog.fixture.lines(c.said).size(), 1u);
    fog.fixture.frame();
    EXPECT_EQ(fog.fixture.lines(c.said).size(), 2u);
    TeskContext rc = Fog::context(0, 0, true);
    // A gizmos list whose one entry is skipped must not switch the fog off: the ray is still
    // shaded.
    EXPECT_EQ(fog.volume->shadeVolume(rc), 1);
  }
}

// A gizmo that answers fixed stretches, with a light table of its own.
struct FixedGizmo : EnvFogGizmoInterface {
  std::vector<std::pair<double, double>> stretches;
  Table<LightInterface*>* lights = nullptr;
  PluginBase* getPlugin() override { return nullptr; }
  // The result and the capacity both count interval ends, two per stretch, while out is indexed by
  // stretch. With capacity 3 and two stretches, the first is written to out[0], the second would
  // need 4, and 2 is returned. The ray is ignored.
  int getIntervals(const TeskContext&, const Vector&, const Vector&, GizmoInterval* out, int capacity) override {
    int r = 0;
    for (const auto& s : stretches) {
      if (r + 2 > capacity) break;
      out[r / 2] = GizmoInterval{s.first, s.second, this, 0};
      r += 2;
    }
    return r;
  }
  // The answer lies outside the radius for whatever point is asked about.
  int getDistance(const Vector&, float radius, float& distance) override {
    distance = 2 * radius;
    return -1;
  }
  Table<LightInterface*>* getLights() override { return lights; }
  float getFadeOutRadius() override { return 0; }
};

TEST(FogIntervals, OverlapsMergeSplitOrYieldByTheirLights) {
  // Made-up addresses that serve as identities to compare. Nothing lives there, so the code under
  // test must not call through them.
  LightInterface* lightA = reinterpret_cast<LightInterface*>(0x10);
  LightInterface* lightB = reinterpret_cast<LightInterface*>(0x20);
  // tableA2 is a separate table with the same content as tableA, so the "same lights" row passes
  // only if the merge compares the entries and not the table addresses.
  Table<LightInterface*> tableA(4), tableA2(4), tableB(4);
  tableA.append(lightA);
  tableA2.append(lightA);
  tableB.append(lightB);
  FixedGizmo g1, g2, g3;
  g1.lights = &tableA;
  g2.lights = &tableA2;  // the same lights as g1
  g3.lights = &tableB;
  struct Rec {
    double start, end;
    FixedGizmo* gizmo;
  };
  struct Case {
    const char* label;
    std::vector<Rec> in;
    int lightMode;
    std::vector<Rec> want;
  } cases[] = {
      {"same gizmo: union", {{0, 2, &g1}, {1, 3, &g1}}, 1, {{0, 3, &g1}}},
      {"same lights: union", {{0, 2, &g1}, {1, 3, &g2}}, 1, {{0, 3, &g1}}},
      {"other lights: the earlier start keeps the overlap", {{0, 2, &g1}, {1, 3, &g3}}, 1,
       {{0, 2, &g1}, {2, 3, &g3}}},
      {"other lights, light mode 2: union", {{0, 2, &g1}, {1, 3, &g3}}, 2, {{0, 3, &g1}}},
      {"inside with other lights: three pieces", {{0, 4, &g1}, {1, 2, &g3}}, 1,
       {{0, 1, &g1}, {1 + 1e-8, 2, &g3}, {2 + 1e-8, 4, &g1}}},
      {"shorter than 1e-6: dropped", {{0, 1, &g1}, {2, 2 + 5e-7, &g3}, {3, 4, &g3}}, 1, {{0, 1, &g1}, {3, 4, &g3}}},
      {"disjoint, given out of order", {{3, 4, &g3}, {0, 1, &g1}}, 1, {{0, 1, &g1}, {3, 4, &g3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The merge works in place and can return more records than it was given (an interval inside
    // another turns two into three), so the array has the full capacity and not just the input's
    // size.
    GizmoInterval rec[maxFogIntervals];
    int n = 0;
    for (const Rec& r : c.in) rec[n++] = GizmoInterval{r.start, r.end, r.gizmo, 0};
    const int kept = mergeIntervals(rec, n, c.lightMode);
    // This stops the test before the loop could index past the end of want.
    ASSERT_EQ(kept, int(c.want.size()));
    for (int i = 0; i < kept; i++) {
      // The tolerance is far below the 1e-8 by which the second and third pieces of a split start
      // late, so that gap is checked too.
      EXPECT_NEAR(rec[i].start, c.want[size_t(i)].start, 1e-12) << "record " << i;
      EXPECT_NEAR(rec[i].end, c.want[size_t(i)].end, 1e-12) << "record " << i;
      EXPECT_EQ(rec[i].gizmo, c.want[size_t(i)].gizmo) << "record " << i;
    }
  }
}

// A plug-in whose gizmo part is the given one.
struct GizmoHolder : PluginBase {
  // Not owned: the gizmo has to outlive the holder and whatever list the holder is put in.
  EnvFogGizmoInterface* part;
  explicit GizmoHolder(EnvFogGizmoInterface* p) : part(p) {}
  PluginInterface* getInterface(PluginInterfaceId id) override { return id == EXT_ENVFOG_GIZMO ? part : nullptr; }
};

// The lights of an object (or gizmo) combined with the fog's, by light_mode,
// and what a fog point's shade data answers for them.
TEST(FogLights, TheLightModesIntersectOrAddTheFogsLights) {
  LightInterface* a = reinterpret_cast<LightInterface*>(0x10);
  LightInterface* b = reinterpret_cast<LightInterface*>(0x20);
  LightInterface* c = reinterpret_cast<LightInterface*>(0x30);
  // The two tables share a alone. The intersection is therefore {a}, and the union lists a once,
  // in the object's place: c, a, b.
  Table<LightInterface*> object(4), fog(4);
  object.append(c);
  object.append(a);
  fog.append(a);
  fog.append(b);
  struct Case {
    const char* label;
    int mode;
    std::vector<LightInterface*> expected;
  };
  const Case cases[] = {
      {"no lights", fogLightsNone, {}},
      {"per object: no combination", fogLightsPerObject, {}},
      {"the fog's own: no combination", fogLightsOwn, {}},
      {"intersection, in the fog's order", fogLightsIntersect, {a}},
      {"union: the object's, then the fog's others", fogLightsAdd, {c, a, b}},
      {"an unknown mode", 7, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    FogShadeData data(combineLights(k.mode, object, fog), true);
    auto* list = static_cast<LightListInterface*>(data.getInterface(EXT_LIGHT_LIST));
    ASSERT_NE(list, nullptr);
    Table<LightInterface*>* got = list->getLightList();
    // Modes that combine nothing still have to hand out a list, an empty one, and not null.
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<LightInterface*>(got->data(), got->data() + got->count()), k.expected);
    EXPECT_NE(data.getInterface(EXT_DEFAULT_SHADE_DATA), nullptr);
  }
}

TEST(EnvironmentFog, ShadingAllocatesNothing) {
  FixedGizmo overlapping;
  // Both stretches belong to one gizmo and overlap, so the merge has work to do: their union, 0.5
  // to 3, lies within the 4 units of the ray.
  overlapping.stretches = {{0.5, 2}, {1, 3}};
  GizmoHolder holder(&overlapping);
  struct Case {
    const char* label;
    bool gizmos, textured;
    int subdivs;
  } cases[] = {
      {"homogeneous, scattering", false, false, 2},
      {"inside gizmos", true, false, 2},
      {"marched", false, true, 4},
      {"one free-path sample", false, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fog fog;
    fog.fixture.set("subdivs", c.subdivs);
    if (c.gizmos) fog.fixture.set("gizmos", TeskParamValue::ofList({TeskParamValue::ofPlugin(&holder)}));
    if (c.textured) fog.fixture.set("density_tex", 1.0f);
    fog.frame();
    // The frame and both contexts are set up before counting starts, so what they allocate is not
    // held against the shading.
    TeskContext camera = Fog::context(0, 0, true), shadow = Fog::context(rayFlagShadow, 1, true);
    TUtils::Testing::allocationCount = 0;
    TUtils::Testing::allocationsCounted = true;
    const int shaded = fog.volume->shadeVolume(camera) + fog.volume->shadeVolume(shadow);
    // Counting ends before the expectations, whose own allocations would otherwise be added.
    TUtils::Testing::allocationsCounted = false;
    EXPECT_EQ(shaded, 2);
    EXPECT_EQ(TUtils::Testing::allocationCount, 0);
    // Shows that the shadow ray really was attenuated, so that a count of zero does not come from
    // shading that did no work.
    EXPECT_LT(shadow.volresult.transparency.r, 1.0f);
  }
}

TEST(FogIntervals, AGizmoOfManyCrossingsFillsTheBufferAndNoMore) {
  // Two gizmos; the first gives 300 stretches, more than the buffer holds.
  FixedGizmo many, second;
  // Stretches 0 to 1, 2 to 3, 4 to 5 and so on: they neither touch nor overlap, so merging cannot
  // bring their number down.
  for (int i = 0; i < 300; i++) many.stretches.emplace_back(2 * i, 2 * i + 1);
  second.stretches.emplace_back(0.5, 0.75);
  GizmoHolder a(&many), b(&second);
  TeskPluginParameter list("gizmos", TeskParamValue::ofList({TeskParamValue::ofPlugin(&a), TeskParamValue::ofPlugin(&b)}));
  GizmoInterval buffer[maxFogIntervals + 1];
  // The extra element past the capacity is a sentinel; if its order is no longer 99 afterwards,
  // something wrote beyond the buffer.
  buffer[maxFogIntervals] = GizmoInterval{-7, -7, nullptr, 99};
  TeskContext rc;
  const int n = collectIntervals(rc, list, Vector(0, 0, 0), Vector(0, 0, -1000), buffer);
  EXPECT_EQ(n, maxFogIntervals);
  EXPECT_EQ(buffer[maxFogIntervals].order, 99);
  // Stretch i starts at 2i, so the last record must be the first gizmo's stretch number
  // maxFogIntervals - 1: the buffer was filled in order and the second gizmo displaced nothing.
  EXPECT_EQ(buffer[maxFogIntervals - 1].start, 2.0 * (maxFogIntervals - 1));
}

}  // namespace
}  // namespace TeskEnvFog::Testing
