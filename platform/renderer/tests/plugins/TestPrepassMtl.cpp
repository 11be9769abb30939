// A test-only material that owns a pre-pass irradiance map, so that the
// render loop's irradiance pre-pass runs in a real render: its owner asks
// for one map per frame at `rate`; its hits look the map up with a sampler
// that answers the direct light (irradiance) of the scene's lights at the
// point, and shade diffuse with `color`. Outside the pre-pass the look-ups
// interpolate over `radius`. The owner loads the map from `load_file`
// (then the pre-pass traces nothing) and saves it to `save_file` when its
// pre-pass ends (not after an abort). `trace_file` receives a line for each
// of the owner's and the material's render calls (what the lifecycle tests
// read); `abort_after` asks for an abort once the pre-pass took that many
// samples.
//
// Threads: shade runs on every render thread (the sampler lives on the
// stack, the abort counter is atomic); the owner's calls run alone.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/base/CharString.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskIrradianceMap.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/GlossyIrrIntegrator.h"

#include <atomic>
#include <cstdio>
#include <numbers>

namespace TUtils {

namespace {

// n . l of the light's direction, unshadowed by anything but the lights' own tests.
class CosineBRDF : public BRDFSampler {
public:
  Color getDiffuseColor(Color&) override { return Color(1.0f); }
  Color getLightMult(Color&) override { return Color(1.0f); }
  Color eval(const TeskContext& rc, const Vector& dir, Color& lightColor, Color& origLightColor, float,
             int) override {
    const float c = dotf(dir, rc.rayresult.normal);
    const Color r = c > 0 ? lightColor * c : Color(0.0f);
    lightColor = origLightColor = Color(0.0f);
    return r;
  }
};

// The irradiance of the scene's lights at the context's hit.
class DirectLightSampler : public IrradianceSampler {
public:
  explicit DirectLightSampler(float radius) : radius(radius) {}
  Color estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) override {
    result = irradiance(rc);
    packSharedExponent(result, record.rgbe);
    return result;
  }
  Color estimateSample(TeskContext& rc, IrradianceMapSample* record) override {
    const Color e = irradiance(rc);
    if (record) packSharedExponent(e, record->rgbe);
    return e;
  }
  float getLookupRadius() override { return radius; }

private:
  static Color irradiance(TeskContext& rc) {
    Color sum(0.0f);
    if (!rc.renderer) return sum;
    const Table<LightInterface*>& lights = rc.renderer->getSceneLights().lights;
    CosineBRDF cosine;
    for (int i = 0; i < lights.count(); i++)
      if (lights[i]) sum += lights[i]->illuminate(rc, cosine, nullptr);
    return sum;
  }
  float radius;
};

}  // namespace

class TestPrepassMtl : public TeskPlugin, public MaterialInterface {
public:
  explicit TestPrepassMtl(TeskPluginDesc* desc) : TeskPlugin(desc), owner(*this) {}
  static void declareParams(ParamBlock<TestPrepassMtl> p) {
    using M = TestPrepassMtl;
    p.Int("rate", -1, "Pre-pass rate: the pre-pass image is the frame's times 2^rate").bind(&M::rate);
    p.Float("radius", 0.0f, "Radius the image's look-ups interpolate the map's samples over (0: none)")
        .bind(&M::radius);
    p.Color("color", Color(0.8f, 0.8f, 0.8f), "Diffuse colour").bind(&M::color);
    p.String("save_file", "", "Map file written when the pre-pass ends (empty: none)").bind(&M::saveFile);
    p.String("load_file", "", "Map file read in place of the pre-pass (empty: none)").bind(&M::loadFile);
    p.String("trace_file", "", "File that receives a line per render call (empty: none)").bind(&M::traceFile);
    p.Int("abort_after", 0, "Samples after which the pre-pass asks for an abort (0: never)").bind(&M::abortAfter);
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* r) override {
    TeskPlugin::renderBegin(r);
    renderer = r;
    ThreadManager* tm = r ? r->getSequenceData().threadManager : nullptr;
    threads = tm ? tm->getNumThreads() : 1;
    mapIndex = r ? r->registerIrradianceMapOwner(&owner) : -1;
  }
  void frameBegin(TeskRenderer* r) override {
    TeskPlugin::frameBegin(r);
    taken = 0;
    trace("frameBegin\n");
  }
  void frameEnd(TeskRenderer* r) override {
    trace("frameEnd\n");
    TeskPlugin::frameEnd(r);
  }
  void renderEnd(TeskRenderer* r) override {
    trace("renderEnd\n");
    if (r && mapIndex >= 0) r->unregisterIrradianceMapOwner(&owner);
    mapIndex = -1;
    renderer = nullptr;
    TeskPlugin::renderEnd(r);
  }

  void shade(TeskContext& rc, Shadeable&) override {
    rc.mtlresult.transparency = Color(0.0f);
    rc.mtlresult.alpha = Color(1.0f);
    rc.mtlresult.alphaTransparency = Color(0.0f);
    // Opaque to shadow rays: nothing to look up.
    if (rc.rayFlags & rayFlagShadow) {
      rc.mtlresult.color = Color(0.0f);
      return;
    }
    DirectLightSampler sampler(radius);
    GlossyInterpolationMap* map = mapIndex >= 0 ? rc.getIrradianceMap(mapIndex) : nullptr;
    const Color e = map ? map->interpolate(rc, sampler, 0, color) : sampler.estimateSample(rc, nullptr);
    if (abortAfter > 0 && rc.rayType == rayKindGlossyMap && ++taken == abortAfter && renderer)
      if (ProgressCallback* progress = renderer->getSequenceData().progress) progress->setAbort(1);
    rc.mtlresult.color = e * color * float(std::numbers::inv_pi);
  }

  int rate = -1;
  float radius = 0;
  Color color{0.8f, 0.8f, 0.8f};
  CharString saveFile, loadFile, traceFile;
  int abortAfter = 0;

private:
  class Owner : public IrradianceMapOwner {
  public:
    explicit Owner(TestPrepassMtl& mtl) : mtl(mtl) {}
    int perThreadMaps() override { return 0; }
    GlossyInterpolationMap* newIrradianceMap() override {
      DefaultIrradianceMap* map = newDefaultIrradianceMap();
      IrradianceMapParams p;
      p.minRate = p.maxRate = mtl.rate;
      const bool fromFile = mtl.loadFile.ptr() && mtl.loadFile.ptr()[0];
      p.fromFile = fromFile ? 1 : 0;
      map->init(mtl.threads, p, 1);
      if (fromFile) {
        const int failed = map->load(mtl.loadFile.ptr(), 1, 0.0f);
        mtl.trace("load %d samples %d\n", failed, map->enumerate(nullptr));
      }
      mtl.trace("newIrradianceMap\n");
      return map;
    }
    void deleteIrradianceMap(GlossyInterpolationMap* map) override {
      mtl.trace("deleteIrradianceMap\n");
      deleteDefaultIrradianceMap(map);
    }
    int irradianceMapDone(GlossyInterpolationMap* map) override {
      auto* stored = static_cast<DefaultIrradianceMap*>(map);
      stored->finish(irradianceMapAllParts);
      ProgressCallback* progress = mtl.renderer ? mtl.renderer->getSequenceData().progress : nullptr;
      const int aborted = progress && progress->getAbort() ? 1 : 0;
      int result = aborted;
      if (!aborted && mtl.saveFile.ptr() && mtl.saveFile.ptr()[0] && !mtl.renderer->getFrameData().noOutput)
        result = stored->save(mtl.saveFile.ptr(), 0);
      mtl.trace("irradianceMapDone samples %d aborted %d result %d\n", stored->enumerate(nullptr), aborted, result);
      return result;
    }

  private:
    TestPrepassMtl& mtl;
  };

  template <class... Args>
  void trace(const char* format, Args... args) {
    if (!traceFile.ptr() || !traceFile.ptr()[0]) return;
    if (FILE* f = std::fopen(traceFile.ptr(), "a")) {
      std::fprintf(f, format, args...);
      std::fclose(f);
    }
  }

  Owner owner;
  TeskRenderer* renderer = nullptr;
  int threads = 1;
  int mapIndex = -1;
  std::atomic<int> taken{0};
};

namespace {

PluginClassDesc<TestPrepassMtl> testPrepassMtlDesc(2026122803, "TestPrepassMtl", {EXT_TESK_PLUGIN, EXT_MATERIAL});
SingleLibDesc libDesc("TestPrepassMtl", "Test material owning a pre-pass irradiance map", &testPrepassMtlDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
