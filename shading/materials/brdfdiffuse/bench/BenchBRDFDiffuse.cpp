// ns per diffuse hit of BRDFDiffuse (newBSDF, the front BRDF, one light
// sample through eval, deleteBSDF) beside the standard material doing the
// same as a diffuse-only surface (brdf_type 0, no reflection) in the same
// run; the ratio is BRDFDiffuse's cost over the standard material's.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "tools/paramdump/PluginManager.h"

#include <chrono>
#include <cmath>
#include <cstdio>

using namespace TUtils;

namespace {

// The steady clock never runs backwards, so the difference of two calls is an elapsed time in
// seconds.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One plug-in under measurement with the two interfaces the run needs. The pointers stay null when
// the manager can't create the type, and main checks bsdfs for that before it calls set or begin.
// The plug-in is not deleted here: that is left to the manager's deleteAllPlugins.
struct Material {
  Material(DefaultPluginManager* manager, const char* type) {
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
  }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  // Has to come before the first newBSDF: renderBegin opens the pools that the BSDFs are borrowed
  // from, and frameBegin takes the frame's settings.
  void begin(TeskRenderer& renderer) {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
  }
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  BSDFInterface* bsdfs = nullptr;
};

// Average time of one hit in nanoseconds, or -1 as soon as newBSDF lends nothing. hits must be
// above 0, since the total is divided by it.
double nsPerHit(BSDFInterface& bsdfs, int hits) {
  ShadingTestContext rc;
  const Vector light = normalize(Vector(0.3f, 0.2f, 1));
  float sink = 0;
  const double t0 = now();
  for (int i = 0; i < hits; i++) {
    // Steps through 1000 view angles from 0 to 0.999, so x runs from 0 to about 0.84 while z stays
    // negative, on the front side.
    const float a = 0.001f * float(i % 1000);
    rc.lookAlong(normalize(Vector(std::sin(a), 0.1f, -1)));
    BSDFSampler* bsdf = bsdfs.newBSDF(rc, 0, nullptr);
    if (!bsdf) return -1;
    if (BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront)) {
      Color lc(1.0f), olc(1.0f);
      sink += brdf->eval(rc, light, lc, olc, 0.5f, evalFlagDiffuse | evalFlagSpecular).g;
    }
    bsdfs.deleteBSDF(rc, bsdf, nullptr);
  }
  const double ns = (now() - t0) * 1e9 / hits;
  // Reading sink keeps the optimiser from dropping the eval calls that feed it.
  if (sink == 12345.f) std::printf(" ");
  return ns;
}

}  // namespace

int main() {
  auto* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFDiffuse.so", nullptr, nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFTeskMtl.so", nullptr, nullptr);
  TeskRenderer renderer;
  Material diffuse(manager, "BRDFDiffuse"), stdmtl(manager, "BRDFTeskMtl");
  if (!diffuse.bsdfs || !stdmtl.bsdfs) {
    std::fprintf(stderr, "bench_brdfdiffuse: tesk_BRDFDiffuse.so or tesk_BRDFTeskMtl.so not found in %s\n",
                 TESK_PLUGIN_DIR);
    return 1;
  }
  diffuse.set("color", TeskParamValue::ofColor(Color(0.6f, 0.5f, 0.4f)));
  stdmtl.set("brdf_type", TeskParamValue::ofInt(0));
  diffuse.begin(renderer);
  stdmtl.begin(renderer);
  constexpr int hits = 2000000;
  // 200,000 hits each, with the result thrown away, so that the first pool blocks are not paid for
  // in the timed runs.
  nsPerHit(*diffuse.bsdfs, hits / 10);  // warm both pools and caches
  nsPerHit(*stdmtl.bsdfs, hits / 10);
  // For example, 30 ns against 40 ns prints a ratio of 0.75: BRDFDiffuse is then the cheaper one.
  const double d = nsPerHit(*diffuse.bsdfs, hits), s = nsPerHit(*stdmtl.bsdfs, hits);
  std::printf("bench_brdfdiffuse: BRDFDiffuse %.1f ns per hit (newBSDF, getBRDF, eval, deleteBSDF); "
              "BRDFTeskMtl brdf_type 0 diffuse only %.1f ns; ratio %.2f\n", d, s, d / s);
  // renderEnd goes through the plug-ins' own interfaces, so it must precede deleteAllPlugins.
  diffuse.tesk->renderEnd(&renderer);
  stdmtl.tesk->renderEnd(&renderer);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  return 0;
}
