// A test-only material that renders the SSS2 BSDF before its plug-ins
// exist: it owns an SSSLightMap (its pre-pass map and scattering
// parameters) and hands out pooled FastSSS2BSDFs set up from plain
// parameters: the target reflectance, the mean free path in centimetres
// (over the renderer's unit factor), the index of refraction, the phase
// asymmetry, the single-scattering mode and its subdivisions, front and
// back lighting, scatter_gi and, with `with_volume`, the object's medium
// (FastSSS2Volume) for the traced single scattering.
//
// Values no scattering can use (a target or mean free path that is negative
// or not a number) are replaced by 0 with one message naming the material
// and the parameter; the kit's stage 1 replaces its own (ior, phase_function).
//
// Threads: newBSDF and deleteBSDF run on every render thread, each on its
// own pool; the rest while nothing shades.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "framework/TeskBSDF.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/sss/FastSSS2BSDF.h"
#include "shading/sss/FastSSS2Volume.h"
#include "shading/sss/SSSLightMap.h"
#include "shading/sss/SSSPrepassID.h"

#include <cmath>

namespace TUtils {

class TestFastSSS2Mtl : public TeskBSDF {
public:
  explicit TestFastSSS2Mtl(TeskPluginDesc* desc) : TeskBSDF(desc), volume(&map, this) {}
  ~TestFastSSS2Mtl() override { pools.freeMem(); }

  static void declareParams(ParamBlock<TestFastSSS2Mtl> p) {
    using M = TestFastSSS2Mtl;
    p.Color("target", Color(0.8f, 0.6f, 0.5f), "Target diffuse reflectance").bind(&M::target);
    p.Color("mean_free_path", Color(10.0f), "Mean free path per channel, in centimetres").bind(&M::meanFreePath);
    p.Float("scale", 1.0f, "The scene's units over this make the unit factor").bind(&M::scale);
    p.Float("ior", 1.3f, "Index of refraction").bind(&M::ior);
    p.Float("phase_function", 0.0f, "Henyey-Greenstein asymmetry, -1..1").bind(&M::phase);
    p.Int("single_scatter", 0, "0 none, 1 simple, 2 raytraced").bind(&M::singleScatter);
    p.Int("single_scatter_subdivs", 8, "Subdivisions of the raytraced single scattering").bind(&M::subdivs);
    p.Int("refraction_depth", 5, "Depth past which the raytraced single scattering does not refract").bind(&M::depth);
    p.Bool("front_lighting", true, "Multiple scattering of the light entering at the shaded side").bind(&M::front);
    p.Bool("back_lighting", false, "Multiple scattering of the light entering at the far side").bind(&M::back);
    p.Bool("scatter_gi", false, "Indirect light is part of the pre-pass samples").bind(&M::scatterGI);
    p.Bool("with_volume", false, "The raytraced single scattering runs through the object's medium").bind(&M::withVolume);
    p.Int("prepass_rate", -1, "Pre-pass rate").bind(&M::rate);
    p.Float("prepass_blur", 1.2f, "Footprint multiplier of the pre-pass blur").bind(&M::blur);
    p.Float("interpolation_accuracy", 1.0f, "Tree error threshold = 1 / this").bind(&M::accuracy);
  }

  void renderBegin(TeskRenderer* r) override {
    TeskBSDF::renderBegin(r);
    pools.init(renderThreadCount(r));
    // The parameters come with each frameBegin; the set-up needs them now.
    if (paramList) paramList->cacheParams(0.0);
    ThreadManager* tm = r ? r->getSequenceData().threadManager : nullptr;
    copyParams();
    map.prepass_rate = rate;
    map.thread_count = tm ? tm->getNumThreads() : 1;
    map.interpolation_accuracy = accuracy;
    map.frame = r;
    map.setup(r, 0, registry);
  }
  void frameBegin(TeskRenderer* r) override {
    TeskBSDF::frameBegin(r);
    ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
    checkColor(log, "target", target);
    checkColor(log, "mean_free_path", meanFreePath);
    copyParams();
    unit = sssRendererUnitFactor(r, scale);
    map.params.update(log, name());
  }
  void renderEnd(TeskRenderer* r) override {
    map.release();
    registry.detach(r);
    pools.freeMem();
    TeskBSDF::renderEnd(r);
  }

  BSDFSampler* newBSDF(TeskContext& rc, int, void*) override {
    FastSSS2BSDF* b = pools.take(rc);
    if (!b) return nullptr;
    b->init(rc, &map, target, meanFreePath, unit, rate, withVolume ? &volume : nullptr);
    return b;
  }
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override { pools.giveBack(rc, bsdf); }

  // The medium's coefficients: the material's own everywhere.
  void sssVolumeColors(const TeskContext&, Color& rd, Color& mfp) const {
    rd = target;
    mfp = meanFreePath;
  }
  float sssUnitFactor() const { return unit; }

  Color target{0.8f, 0.6f, 0.5f}, meanFreePath{10, 10, 10};
  float scale = 1, ior = 1.3f, phase = 0, blur = 1.2f, accuracy = 1;
  int singleScatter = 0, subdivs = 8, depth = 5, rate = -1;
  int front = 1, back = 0, scatterGI = 0, withVolume = 0;

private:
  const char* name() const { return getPluginName() ? getPluginName() : "TestFastSSS2Mtl"; }
  // A channel that is negative or not a number scatters nothing: 0, said once a frame.
  void checkColor(ProgressCallback* log, const char* param, Color& c) {
    bool bad = false;
    for (float* x : {&c.r, &c.g, &c.b})
      if (!(*x >= 0) || !std::isfinite(*x)) {
        *x = 0;
        bad = true;
      }
    if (bad && log) log->warning("TestFastSSS2Mtl \"%s\": %s is negative or not a number; 0 is used\n", name(), param);
  }
  void copyParams() {
    SSS2Params& p = map.params;
    p.ior = ior;
    p.phase_function = phase;
    p.single_scatter = singleScatter;
    p.single_scatter_subdivs = subdivs;
    p.refraction_depth = depth;
    p.front_lighting = front;
    p.back_lighting = back;
    p.scatter_gi = scatterGI;
    p.prepass_blur = blur;
  }

  SSSLightMap map;
  SSSPrepassID registry;
  FastSSS2Volume<TestFastSSS2Mtl> volume;
  PerThreadPools<FastSSS2BSDF> pools;
  float unit = 100;
};

namespace {

PluginClassDesc<TestFastSSS2Mtl> testFastSSS2MtlDesc(2026122805, "TestFastSSS2Mtl", {EXT_TESK_PLUGIN, EXT_BSDF});
SingleLibDesc libDesc("TestFastSSS2Mtl", "Test material handing out the SSS2 kit's FastSSS2BSDF", &testFastSSS2MtlDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
