// TestGlobalLightManager: a settings plug-in that installs a global light
// manager of its own for the render, so that tests see how the core drives
// one. The manager writes each call it gets to `log_file` (one line each:
// "renderBegin", "plugin <name>" for each scene plug-in the scene accessor
// hands it, "frameBegin <number> <time>", "probe ..." for the ray of
// `probe_ray`, "frameEnd <number> <time>", "renderEnd"), answers colour
// query B with `color_b` times the weight, at render begin writes
// `enabled` 0 at time 0 into `switch_off` through EXT_SETTABLE_PARAM (with
// `install` off it installs no manager and does that in its own renderBegin),
// reports a titled pass per frame (`titles`) and asks for an abort at frame
// `abort_frame` (or, with `abort_at_frame_begin`, in its own frameBegin).
#include "framework/PluginDescList.h"
#include "framework/TeskShadeData.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskGlobalLightManager.h"
#include "platform/core/TeskRenderServices.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskSettableParam.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <cstdarg>
#include <cstdio>

using namespace TUtils;

namespace {

class TestGlobalLightManager;

class RecordingManager final : public TeskGlobalLightManager, ScenePluginCallback {
public:
  explicit RecordingManager(TestGlobalLightManager& owner) : owner(owner) {}
  PluginBase* getPlugin() override { return nullptr; }
  void renderBegin(TeskRenderer* r) override;
  void renderEnd(TeskRenderer*) override { write("renderEnd\n"); }
  void frameBegin(TeskFrameData& frame) override;
  void frameEnd(TeskFrameData& frame) override { write("frameEnd %d %g\n", frame.frameNumber, frame.t); }
  Color evalIndirect(TeskContext&, const Color& weight) override;
  bool weighsLightSamples(const TeskContext&) override { return false; }
  void onPlugin(Plugin* plugin) override { write("plugin %s\n", plugin->getPluginName()); }

private:
  void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void probe(TeskFrameData& frame);
  TestGlobalLightManager& owner;
  TeskRenderer* renderer = nullptr;
};

class TestGlobalLightManager final : public TeskRenderSettings {
public:
  explicit TestGlobalLightManager(TeskPluginDesc* desc) : TeskRenderSettings(desc), manager(*this) {}
  static void declareParams(ParamBlock<TestGlobalLightManager> p) {
    using T = TestGlobalLightManager;
    p.Int("export", 0).bind(&T::exports);
    p.Color("color_b", Color(0.0f)).bind(&T::colorB);
    p.String("log_file", "").bind(&T::logFile);
    p.Int("abort_frame", -1000000).bind(&T::abortFrame);
    p.Plugin("switch_off", 0).bind(&T::switchOff);
    p.Bool("titles", false).bind(&T::titles);
    p.Bool("probe_ray", false).bind(&T::probeRay);
    p.Bool("install", true).bind(&T::install);
    p.Bool("abort_at_frame_begin", false).bind(&T::abortAtFrameBegin);
  }
  void setupSequenceData(TeskSequenceData& sdata) override {
    evaluateParams();
    if (!install) return;
    sdata.globalLightManager = &manager;
    sdata.globalLightExport = exports;
  }
  // Without a manager of its own it switches the light off itself, before any frameBegin too.
  void renderBegin(TeskRenderer*) override {
    if (!install) switchLightOff();
  }
  // With abort_at_frame_begin it asks for an abort in its own frameBegin,
  // before any manager's frame begins.
  void frameBegin(TeskRenderer* r) override {
    TeskRenderSettings::frameBegin(r);
    ProgressCallback* progress = r ? r->getSequenceData().progress : nullptr;
    if (abortAtFrameBegin && progress) progress->setAbort(1);
  }
  // 1 when `enabled` of switch_off was written, 0 when refused, -1 without the part.
  int switchLightOff() {
    auto* settable = switchOff ? static_cast<SettableParamInterface*>(switchOff->getInterface(EXT_SETTABLE_PARAM)) : nullptr;
    return settable ? settable->setParam("enabled", 0, 0.0) : -1;
  }

  int exports = 0;
  Color colorB;
  CharString logFile;
  int abortFrame = -1000000;
  PluginBase* switchOff = nullptr;
  int titles = 0, probeRay = 0, install = 1, abortAtFrameBegin = 0;

private:
  RecordingManager manager;
};

void RecordingManager::write(const char* format, ...) {
  const char* path = owner.logFile.ptr();
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    va_list args;
    va_start(args, format);
    std::vfprintf(f, format, args);
    va_end(args);
    std::fclose(f);
  }
}

void RecordingManager::renderBegin(TeskRenderer* r) {
  renderer = r;
  write("renderBegin\n");
  if (TeskSceneAccessor* scene = r->getSceneAccessor()) scene->enumPlugins(*this);
  if (owner.switchOff) write("switch_off %d\n", owner.switchLightOff());
}

void RecordingManager::frameBegin(TeskFrameData& frame) {
  write("frameBegin %d %g\n", frame.frameNumber, frame.t);
  ProgressCallback* progress = renderer->getSequenceData().progress;
  if (owner.titles && progress) {
    progress->setProgressTitle("Test pass");
    progress->setProgressTotal(4);
    progress->setProgressValue(4);
    progress->progressEnd();
  }
  if (owner.probeRay) probe(frame);
  if (frame.frameNumber == owner.abortFrame && progress) {
    progress->error("TestGlobalLightManager: stopping at frame %d\n", frame.frameNumber);
    progress->setAbort(1);
  }
}

// A ray from (0.5, -0.5, 5) towards -z, then one towards +z, through the render object's scene services.
void RecordingManager::probe(TeskFrameData&) {
  TeskContext* rc = renderer->getThreadContext(0);
  rc->setRay(0, 0, TraceRay(TracePoint(0.5, -0.5, 5), Vector(0, 0, -1)), 16, 0, 0, 1e18, nullptr, Color(1.0f));
  IntersectionData hit;
  if (renderer->intersectScene(*rc, hit)) {
    rc->setRayResult(1, hit, 0);
    write("probe hit face %d distance %g bsdf %d\n", rc->rayresult.faceIndex, rc->rayresult.distance,
          hit.shadeData && hit.shadeData->getInterface(EXT_BSDF) ? 1 : 0);
  }
  rc->setRay(0, 0, TraceRay(TracePoint(0.5, -0.5, 5), Vector(0, 0, 1)), 16, 0, 0, 1e18, nullptr, Color(1.0f));
  if (!renderer->intersectScene(*rc, hit)) {
    renderer->traceEnvironment(*rc);
    write("probe miss %g %g %g\n", rc->mtlresult.color.r, rc->mtlresult.color.g, rc->mtlresult.color.b);
  }
  renderer->releaseContext(rc);
}

Color RecordingManager::evalIndirect(TeskContext&, const Color& weight) { return owner.colorB * weight; }

PluginClassDesc<TestGlobalLightManager> desc(2026122802, "TestGlobalLightManager", {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS});
SingleLibDesc lib("TestGlobalLightManager", "A settings plug-in that installs a recording global light manager", &desc);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &lib; }
