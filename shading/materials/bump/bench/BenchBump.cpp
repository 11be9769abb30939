// ns per shading point of BRDFBump over BRDFDiffuse (newBSDF, the front BRDF,
// one light sample through eval, deleteBSDF) with a world-space normal map of
// one colour, beside BRDFDiffuse alone in the same run; the ratio is the
// bumped cost over the plain one.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "tools/paramdump/PluginManager.h"

#include <chrono>
#include <cstdio>

using namespace TUtils;

namespace {

// A texture of one colour. Read as a normal map by 2c - 1, (0.6, 0.55, 0.9) is the vector (0.2,
// 0.1, 0.8), a normal tilted away from +z, so the bump has real work to do at each point.
struct NormalColor : PluginBase, TextureInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return AColor(Color(0.6f, 0.55f, 0.9f), 1); }
};

// Null both for a missing plug-in and for one without the interface, so main needs a single test
// for either failure.
TeskPluginInterface* pluginPart(Plugin* p) {
  return p ? static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)) : nullptr;
}
// The plug-in must have its EXT_TESK_PLUGIN part, because the result is used at once; main makes
// sure of that before the first call.
void set(Plugin* p, const char* name, const TeskParamValue& v) {
  pluginPart(p)->setParameter(new TeskPluginParameter(name, v));
}

// Times the whole loop and divides by the number of points: 0.1 s for 2000000 points gives 50 ns.
// A null BSDF ends the run with -1, which is no time.
double nsPerPoint(BSDFInterface& bsdfs, int points) {
  ShadingTestContext rc;
  const Vector light = normalize(Vector(0.3f, 0.2f, 1));
  volatile float sink = 0;  // keeps the evaluations
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < points; i++) {
    BSDFSampler* bsdf = bsdfs.newBSDF(rc, 0, nullptr);
    if (!bsdf) return -1;
    if (BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront)) {
      Color lc(1.0f), olc(1.0f);
      sink = sink + brdf->eval(rc, light, lc, olc, 0.5f, evalFlagDiffuse).g;
    }
    bsdfs.deleteBSDF(rc, bsdf, nullptr);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() * 1e9 / points;
}

}  // namespace

int main() {
  auto* manager = new DefaultPluginManager;
  for (const char* library : {"/tesk_BRDFDiffuse.so", "/tesk_BRDFBump.so"})
    loadPluginLibraries(manager, TESK_PLUGIN_DIR, library, nullptr, nullptr);
  Plugin* diffuse = manager->newPluginByName("BRDFDiffuse", nullptr, 0);
  Plugin* bump = manager->newPluginByName("BRDFBump", nullptr, 0);
  if (!pluginPart(diffuse) || !pluginPart(bump)) {
    std::fprintf(stderr, "bench_bump: tesk_BRDFDiffuse.so or tesk_BRDFBump.so not found in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  NormalColor normals;
  set(bump, "base_brdf", TeskParamValue::ofPlugin(diffuse));
  set(bump, "bump_tex_color", TeskParamValue::ofPlugin(&normals));
  set(bump, "map_type", TeskParamValue::ofInt(4));
  TeskRenderer renderer;
  // The diffuse base starts before the bump that refers to it, as the bump looks its base up at
  // frame start. The loop at the end goes the other way round.
  for (Plugin* p : {diffuse, bump}) {
    pluginPart(p)->renderBegin(&renderer);
    pluginPart(p)->frameBegin(&renderer);
  }
  auto& plain = *static_cast<BSDFInterface*>(diffuse->getInterface(EXT_BSDF));
  auto& bumped = *static_cast<BSDFInterface*>(bump->getInterface(EXT_BSDF));
  constexpr int points = 2000000;
  nsPerPoint(bumped, points / 10);  // warms both pools
  const double b = nsPerPoint(bumped, points), d = nsPerPoint(plain, points);
  std::printf("bench_bump: BRDFBump over BRDFDiffuse (world-space normal map) %.1f ns per point (newBSDF, getBRDF, "
              "eval, deleteBSDF); BRDFDiffuse alone %.1f ns; ratio %.2f\n", b, d, b / d);
  for (Plugin* p : {bump, diffuse}) {
    pluginPart(p)->frameEnd(&renderer);
    pluginPart(p)->renderEnd(&renderer);
  }
  // The plug-ins go before their libraries are unloaded, since the code of their destructors lives
  // there.
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  return 0;
}
