// The loaded tesk_SphericalHarmonics in process: its two descriptors as the
// library hands them out, and each settings plug-in's hand-over to a stand-in
// core's sequence data: the engine installed with its export flag, the
// parameters copied as the mode table has them, the colour queries of each
// engine, and the values out of range reported with the default used.
#include "framework/base/TeskPlugin.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/testing/LoadedLibrary.h"
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "sh/plugins/ShExporter.h"
#include "sh/plugins/ShRenderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

// Loaded on the first call and kept for the rest of the process, so each Settings finds its
// descriptor in one and the same copy of the library.
LoadedLibrary& library() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_SphericalHarmonics.so");
  return lib;
}

// A settings object of the library, made and deleted by its descriptor.
class Settings {
public:
  // An unknown type leaves desc and plugin null and ends the constructor early, so a test has to
  // check plugin before it calls set or handOver, which use it unchecked. The progress pointer
  // leads back into this object's own log, where warnings() finds what the plug-in reported.
  Settings(const char* type, const char* name) : desc(library().find(type)) {
    if (!desc) return;
    plugin = desc->newPlugin(nullptr);
    plugin->setPluginName(name);
    sdata.progress = &log;
  }
  ~Settings() {
    if (plugin) desc->deletePlugin(plugin);
  }
  // A copy would delete the same plug-in a second time, and its sdata.progress would still point
  // to the first object's log.
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // A name can be set again later: the last value before a handOver is the one expected to count,
  // which the test of values out of range relies on.
  void set(const char* param, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))
        ->setParameter(new TeskPluginParameter(param, v));
  }
  // The core's collection of the render settings.
  void handOver() {
    static_cast<RenderSettingsInterface*>(plugin->getInterface(EXT_RENDER_SETTINGS))->setupSequenceData(sdata);
  }
  // Keeps only the entries of kind entryLine, in log order and with their text as it came, so the
  // expected lines must carry their closing newline.
  std::vector<std::string> warnings() const {
    std::vector<std::string> lines;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine) lines.push_back(e.text);
    return lines;
  }

  PluginDesc* desc;
  Plugin* plugin = nullptr;
  // Declared before sdata, which points to it, so it is built first and destroyed last of the two.
  RecordingProgress log;
  TeskSequenceData sdata;
};

TeskParamValue I(int v) { return TeskParamValue::ofInt(v); }
TeskParamValue B(bool v) { return TeskParamValue::ofBool(v); }
TeskParamValue F(double v) { return TeskParamValue::ofFloat(v); }
TeskParamValue S(const char* s) { return TeskParamValue::ofText(s); }

void expectColor(const Color& c, float r, float g, float b) {
  EXPECT_EQ(c.r, r);
  EXPECT_EQ(c.g, g);
  EXPECT_EQ(c.b, b);
}

TEST(ShLibrary, HandsOutTwoDescriptorsFrontFirstAndStopsWhenRefused) {
  ASSERT_TRUE(library().ok()) << dlerror();
  PluginLibDesc* lib = library().libDesc();
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->getName(), "SphericalHarmonicsPlugins");
  EXPECT_STREQ(lib->getDescription(), "Tesk Spherical Harmonics plugins");
  EXPECT_EQ(lib->enumPluginDescs(nullptr), 2);
  CollectingEnumerator all;
  EXPECT_EQ(lib->enumPluginDescs(&all), 2);
  ASSERT_EQ(all.descs.size(), 2u);
  // Each descriptor joins the front: the later built comes first.
  EXPECT_STREQ(all.descs[0]->getName(), "SphericalHarmonicsRenderer");
  EXPECT_EQ(all.descs[0]->getPluginID(), 201003090);
  EXPECT_STREQ(all.descs[1]->getName(), "SphericalHarmonicsExporter");
  EXPECT_EQ(all.descs[1]->getPluginID(), 200907030);
  for (PluginDesc* d : all.descs) {
    EXPECT_EQ(d->supportsInterface(EXT_RENDER_SETTINGS), 1) << d->getName();
    EXPECT_EQ(d->supportsInterface(EXT_TESK_PLUGIN), 1) << d->getName();
  }
  CollectingEnumerator first;
  // The collector refuses after its first descriptor; the count returned is then 1, the number
  // handed out, not the library's total of 2.
  first.stopAt = 1;
  EXPECT_EQ(lib->enumPluginDescs(&first), 1);
  EXPECT_EQ(first.descs.size(), 1u);
}

TEST(ShExporterHandOver, EngineStartsAtTheDefaults) {
  Settings s("SphericalHarmonicsExporter", "bake");
  ASSERT_NE(s.plugin, nullptr);
  s.handOver();
  ASSERT_NE(s.sdata.globalLightManager, nullptr);
  EXPECT_EQ(s.sdata.globalLightExport, 1);
  const auto& e = *static_cast<ShExporter*>(s.sdata.globalLightManager);
  EXPECT_EQ(e.mode, 0);
  EXPECT_EQ(e.maxBand, 3);
  EXPECT_EQ(e.numCoeffs, 16);
  EXPECT_EQ(e.subdivs, 50);
  EXPECT_EQ(e.rayBias, 0.001f);
  EXPECT_STREQ(e.fileName.ptr(), "C:\\temp");
  EXPECT_EQ(e.node, nullptr);
  EXPECT_EQ(e.nodeName, "");
  EXPECT_EQ(e.adaptiveThresh, 0.1f);
  EXPECT_EQ(e.adaptiveDepth, 3);
  // adaptive_edge is held squared; the expected product is formed in float from 0.1f so that it
  // rounds as the engine's does, which the literal 0.01f need not do.
  EXPECT_EQ(e.adaptiveEdgeSq, 0.1f * 0.1f);
  EXPECT_EQ(e.bounces, 0);  // mode 0 bakes occlusion
  EXPECT_EQ(e.maxMemUsage, 0);
  EXPECT_EQ(e.fileFormat, 0);
  EXPECT_TRUE(s.warnings().empty());
}

TEST(ShExporterHandOver, ModeTableAndCopiedValues) {
  // Expected values that depend on the mode though every row is given the same parameters:
  // object_space true survives in modes 0 and 2, while bounces 5, hit_recording true and
  // max_mem_usage 300 survive in modes 2 and 3 and become 0 in the other two.
  struct Row {
    int mode, objectSpace, bounces, hitRecording, budget;
  };
  const Row rows[] = {{0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {2, 1, 5, 1, 300}, {3, 0, 5, 1, 300}};
  // Made outside the loop so that it outlives each Settings that is handed its pointer.
  Settings node("SphericalHarmonicsRenderer", "bunnyNode");  // any plug-in stands for the node
  for (const Row& r : rows) {
    SCOPED_TRACE("mode " + std::to_string(r.mode));
    Settings s("SphericalHarmonicsExporter", "bake");
    // Values such as 5 bands against 4 and 12 subdivs against 50 differ from the defaults that the
    // test above reads, so a parameter that is not copied shows up.
    const std::pair<const char*, TeskParamValue> params[] = {
        {"mode", I(r.mode)},           {"bands", I(5)},
        {"subdivs", I(12)},            {"bounces", I(5)},
        {"ray_bias", F(0.25)},         {"file_name", S("out/bake")},
        {"file_format", I(2)},         {"per_normal", B(true)},
        {"hit_recording", B(true)},    {"max_mem_usage", I(300)},
        {"object_space", B(true)},     {"adaptive_on", B(true)},
        {"adaptive_thresh", F(0.5)},   {"adaptive_depth", I(6)},
        {"adaptive_edge", F(0.3)},     {"save_obj", B(true)},
        {"anim_on", B(true)},          {"node", TeskParamValue::ofPlugin(node.plugin)},
    };
    for (const auto& [name, value] : params) s.set(name, value);
    s.handOver();
    ASSERT_NE(s.sdata.globalLightManager, nullptr);
    EXPECT_EQ(s.sdata.globalLightExport, 1);
    const auto& e = *static_cast<ShExporter*>(s.sdata.globalLightManager);
    EXPECT_EQ(e.mode, r.mode);
    EXPECT_EQ(e.objectSpace, r.objectSpace);
    EXPECT_EQ(e.bounces, r.bounces);
    EXPECT_EQ(e.hitRecording, r.hitRecording);
    EXPECT_EQ(e.maxMemUsage, r.budget);
    // maxBand is the highest band index, one less than the bands given: 5 bands give 4, and 5 * 5
    // = 25 coefficients.
    EXPECT_EQ(e.maxBand, 4);
    EXPECT_EQ(e.numCoeffs, 25);
    EXPECT_EQ(e.subdivs, 12);
    EXPECT_EQ(e.rayBias, 0.25f);
    EXPECT_STREQ(e.fileName.ptr(), "out/bake");
    EXPECT_EQ(e.fileFormat, 2);
    EXPECT_EQ(e.perNormal, 1);
    EXPECT_EQ(e.adaptiveOn, 1);
    EXPECT_EQ(e.adaptiveThresh, 0.5f);
    EXPECT_EQ(e.adaptiveDepth, 6);
    EXPECT_EQ(e.adaptiveEdgeSq, 0.3f * 0.3f);
    EXPECT_EQ(e.saveObj, 1);
    EXPECT_EQ(e.animOn, 1);
    EXPECT_EQ(e.node, static_cast<PluginBase*>(node.plugin));
    EXPECT_EQ(e.nodeName, "bunnyNode");
    EXPECT_TRUE(s.warnings().empty());
  }
}

TEST(ShExporterHandOver, ValuesOutOfRangeAreReportedAndTheDefaultIsUsed) {
  struct Case {
    const char* param;
    int value;
    const char* line;
  };
  // The upper limit of bands follows from the coefficient count, which is its square: 46340 *
  // 46340 = 2147395600 still fits a 32-bit int, while 46341 * 46341 = 2147488281 exceeds the
  // largest, 2147483647.
  const Case cases[] = {
      {"mode", 7, "plugin \"bake\", parameter \"mode\": 7 is not from 0 to 3; the bake takes 0\n"},
      {"mode", -1, "plugin \"bake\", parameter \"mode\": -1 is not from 0 to 3; the bake takes 0\n"},
      {"file_format", 3, "plugin \"bake\", parameter \"file_format\": 3 is not from 0 to 2; the bake takes 0\n"},
      {"bands", 0, "plugin \"bake\", parameter \"bands\": 0 is not from 1 to 46340; the bake takes 4\n"},
      {"bands", 46341, "plugin \"bake\", parameter \"bands\": 46341 is not from 1 to 46340; the bake takes 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.param) + " " + std::to_string(c.value));
    Settings s("SphericalHarmonicsExporter", "bake");
    // A first render with good values, then the bad one: the default holds, not the earlier value.
    s.set("mode", I(3));
    s.set("file_format", I(1));
    s.set("bands", I(2));
    s.set("bounces", I(4));
    s.handOver();
    s.set(c.param, I(c.value));
    s.handOver();
    // One line after two hand-overs: the good values passed silently and the bad one was reported
    // once.
    EXPECT_EQ(s.warnings(), std::vector<std::string>{c.line});
    const auto& e = *static_cast<ShExporter*>(s.sdata.globalLightManager);
    const bool mode = std::strcmp(c.param, "mode") == 0;
    EXPECT_EQ(e.mode, mode ? 0 : 3);
    // A refused mode also costs the bounces: it falls back to 0, where the 4 given bounces become
    // 0. With another parameter refused, mode 3 stands and keeps them.
    EXPECT_EQ(e.bounces, mode ? 0 : 4);
    EXPECT_EQ(e.fileFormat, std::strcmp(c.param, "file_format") == 0 ? 0 : 1);
    // The good value 2 gives 2 * 2 = 4 coefficients; a refused bands gives the default 4 bands and
    // so 16.
    EXPECT_EQ(e.numCoeffs, std::strcmp(c.param, "bands") == 0 ? 16 : 4);
  }
}

TEST(ShEngines, ColourQueries) {
  Settings bake("SphericalHarmonicsExporter", "bake");
  bake.handOver();
  TeskGlobalLightManager& exporter = *bake.sdata.globalLightManager;
  TeskContext rc;
  expectColor(exporter.colorQueryA(rc), 0, 0, 0);
  expectColor(exporter.evalIndirect(rc, Color(1.0f)), 1.0f / 255, 1.0f / 255, 1.0f / 255);
  EXPECT_FALSE(exporter.weighsLightSamples(rc));
  expectColor(exporter.colorQueryC(rc), 1, 1, 1);

  // The relight forwards query A to the core's own manager of the render data.
  struct CoreManager : TeskGlobalLightManager {
    PluginBase* getPlugin() override { return nullptr; }
    Color colorQueryA(TeskContext&) override { return Color(0.3f, 0.5f, 0.7f); }
    Color evalIndirect(TeskContext&, const Color&) override { return Color(0.0f); }
    // True here while the relight must answer false, so a query forwarded by mistake would show.
    bool weighsLightSamples(const TeskContext&) override { return true; }
  } core;
  Settings relight("SphericalHarmonicsRenderer", "relight");
  relight.handOver();
  TeskGlobalLightManager& renderer = *relight.sdata.globalLightManager;
  EXPECT_EQ(relight.sdata.globalLightExport, 0);
  TeskRenderer render;
  // The core's manager is set in the render's data alone; the engine can reach it through the
  // renderer it is given at renderBegin.
  render.getSequenceData().coreGlobalLightManager = &core;
  expectColor(renderer.colorQueryA(rc), 0, 0, 0);  // no render yet
  renderer.renderBegin(&render);
  expectColor(renderer.colorQueryA(rc), 0.3f, 0.5f, 0.7f);
  expectColor(renderer.evalIndirect(rc, Color(1.0f)), 0, 0, 0);
  EXPECT_FALSE(renderer.weighsLightSamples(rc));
  expectColor(renderer.colorQueryC(rc), 1, 1, 1);
  renderer.renderEnd(&render);
  // The end of the render cuts the link to the core's manager again, so the answer is black as it
  // was before the begin.
  expectColor(renderer.colorQueryA(rc), 0, 0, 0);
}

TEST(ShRendererHandOver, CopiesTheEightValuesAsTheyAre) {
  for (bool given : {false, true}) {
    SCOPED_TRACE(given ? "given" : "defaults");
    Settings s("SphericalHarmonicsRenderer", "relight");
    if (given) {
      s.set("file_name", S("bakes/room.trsh"));
      s.set("use_single_trsh", I(0));
      s.set("precalc_light_per_frame", I(0));
      s.set("sample_environment", I(0));
      // The -3 here and the 2 for apply_filtering show that flags are copied as plain integers,
      // neither clamped nor turned into 0 or 1.
      s.set("is_hemispherical", I(-3));
      s.set("subdivs", I(7));
      s.set("apply_filtering", I(2));
      s.set("filter_strength", F(0.25));
    }
    s.handOver();
    const auto& e = *static_cast<ShRenderer*>(s.sdata.globalLightManager);
    EXPECT_STREQ(e.fileName.ptr(), given ? "bakes/room.trsh" : "C:\\temp");
    EXPECT_EQ(e.useSingleTrsh, given ? 0 : 1);
    EXPECT_EQ(e.precalcLightPerFrame, given ? 0 : 1);
    EXPECT_EQ(e.sampleEnvironment, given ? 0 : 1);
    EXPECT_EQ(e.isHemispherical, given ? -3 : 1);
    EXPECT_EQ(e.subdivs, given ? 7 : 30);
    EXPECT_EQ(e.applyFiltering, given ? 2 : 0);
    EXPECT_EQ(e.filterStrength, given ? 0.25f : 0.5f);
    EXPECT_TRUE(s.warnings().empty());
  }
}

}  // namespace
