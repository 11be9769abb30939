// ns per hit of the standard material for each brdf_type (0 Phong, 1 Blinn,
// 2 Ward, 3 TheTesk; a glossy reflective layer over a diffuse one): newBSDF,
// getBRDF, four light samples through eval and deleteBSDF, beside the shared
// library's BlinnBSDF doing the same through the test material (its pools,
// its filling) in the same run; the ratio is the standard material's cost
// over the yardstick's. Glossy reflection samples per second: the standard
// material's Phong lobe integrated by its traceForward (8 subdivs, 64
// samples a hit, children that see the environment) beside the shared
// library's PhongBSDF aiming the same number of children through
// setupContext. Then scenes/materials.json through tesk-render on one thread
// and on all, with the speed-up.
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
#include <cstdlib>
#include <string>
#include <thread>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One material plug-in of a loaded library, set up for a render of one thread.
struct Material {
  Material(DefaultPluginManager* manager, const char* type) {
    plugin = manager->newPluginByName(type, nullptr, 0);
    if (!plugin) return;
    tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
  }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void begin(TeskRenderer& renderer) {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
  }
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  BSDFInterface* bsdfs = nullptr;
};

// ns per hit: newBSDF, the front BRDF, four light samples, deleteBSDF.
double nsPerHit(BSDFInterface& bsdfs, int hits) {
  ShadingTestContext rc;
  const Vector lights[4] = {normalize(Vector(0.3f, 0.2f, 1)), normalize(Vector(-0.5f, 0.1f, 0.8f)),
                            normalize(Vector(0.1f, -0.7f, 0.6f)), normalize(Vector(0.6f, 0.0f, 0.7f))};
  float sink = 0;
  const double t0 = now();
  for (int i = 0; i < hits; i++) {
    const float a = 0.001f * float(i % 1000);
    rc.lookAlong(normalize(Vector(std::sin(a), 0.1f, -1)));
    BSDFSampler* bsdf = bsdfs.newBSDF(rc, 0, nullptr);
    if (!bsdf) return -1;
    if (BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront))
      for (const Vector& L : lights) {
        Color lc(1.0f), olc(1.0f);
        sink += brdf->eval(rc, L, lc, olc, 0.5f, evalFlagDiffuse | evalFlagSpecular).g;
      }
    bsdfs.deleteBSDF(rc, bsdf, nullptr);
  }
  const double ns = (now() - t0) * 1e9 / hits;
  if (sink == 12345.f) std::printf(" ");
  return ns;
}

// Glossy reflection samples per second: `hits` shading points of `samples`
// children each. Contexts are made afresh every block (the stand-in keeps
// every child it spawned).
template <class Shade>
double samplesPerSecond(int hits, int samples, Shade shade) {
  constexpr int block = 500;
  double seconds = 0;
  for (int done = 0; done < hits; done += block) {
    ShadingTestContext rc;
    rc.environment = Color(0.5f);
    const double t0 = now();
    for (int i = 0; i < block; i++) {
      const float a = 0.001f * float(i % 1000);
      rc.lookAlong(normalize(Vector(std::sin(a), 0.1f, -1)));
      shade(rc);
    }
    seconds += now() - t0;
  }
  return double(hits) * samples / seconds;
}

double renderSeconds(int threads) {
  const std::string command = std::string(TESK_BIN_DIR) + "/tesk-render -q -threads " + std::to_string(threads) +
                              " -plugindir \"" + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" -o /tmp/bench_stdmtl.png " +
                              TESK_SOURCE_DIR + "/scenes/materials.json";
  const double t0 = now();
  if (std::system(command.c_str()) != 0) return -1;
  return now() - t0;
}

}  // namespace

int main() {
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFTeskMtl.so", nullptr, nullptr);
  loadPluginLibraries(manager, TESK_TEST_PLUGIN_DIR, "/tesk_TestBSDFMtl.so", nullptr, nullptr);
  TeskRenderer renderer;

  Material blinn(manager, "TestBSDFMtl");
  if (!blinn.bsdfs) {
    std::printf("bench_stdmtl: no TestBSDFMtl in %s\n", TESK_TEST_PLUGIN_DIR);
    return 1;
  }
  blinn.set("bsdf", TeskParamValue::ofText("blinn"));
  blinn.set("glossiness", TeskParamValue::ofFloat(0.7f));
  blinn.begin(renderer);

  constexpr int hits = 400000;
  std::printf("bench_stdmtl: ns per hit (newBSDF, getBRDF, 4 x eval, deleteBSDF), %d hits\n", hits);
  const char* names[4] = {"Phong", "Blinn", "Ward", "TheTesk"};
  for (int type = 0; type < 4; type++) {
    Material m(manager, "BRDFTeskMtl");
    if (!m.bsdfs) {
      std::printf("bench_stdmtl: no BRDFTeskMtl in %s\n", TESK_PLUGIN_DIR);
      return 1;
    }
    m.set("brdf_type", TeskParamValue::ofInt(type));
    m.set("reflect", TeskParamValue::ofColor(Color(0.5f)));
    m.set("reflect_glossiness", TeskParamValue::ofFloat(0.7f));
    m.begin(renderer);
    nsPerHit(*m.bsdfs, hits / 10);  // warm the pools
    nsPerHit(*blinn.bsdfs, hits / 10);
    const double ours = nsPerHit(*m.bsdfs, hits), yardstick = nsPerHit(*blinn.bsdfs, hits);
    std::printf("  brdf_type %d (%s): %8.1f ns   BlinnBSDF: %8.1f ns   ratio %.2f\n", type, names[type], ours,
                yardstick, ours / yardstick);
    m.tesk->renderEnd(&renderer);
  }
  {
    constexpr int glossyHits = 20000, samples = 64;
    Material mtl(manager, "BRDFTeskMtl");
    mtl.set("brdf_type", TeskParamValue::ofInt(0));
    mtl.set("diffuse", TeskParamValue::ofColor(Color(0.0f)));
    mtl.set("reflect", TeskParamValue::ofColor(Color(0.9f)));
    mtl.set("reflect_glossiness", TeskParamValue::ofFloat(0.7f));
    mtl.set("reflect_subdivs", TeskParamValue::ofInt(8));
    mtl.begin(renderer);
    Material phong(manager, "TestBSDFMtl");
    phong.set("bsdf", TeskParamValue::ofText("phong"));
    phong.set("glossiness", TeskParamValue::ofFloat(0.7f));
    phong.begin(renderer);
    auto ours = [&](ShadingTestContext& rc) {
      BSDFSampler* bsdf = mtl.bsdfs->newBSDF(rc, 0, nullptr);
      if (BRDFSampler* brdf = bsdf ? bsdf->getBRDF(bsdfSideFront) : nullptr) brdf->traceForward(rc, 0);
      if (bsdf) mtl.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    };
    auto yardstick = [&](ShadingTestContext& rc) {
      BSDFSampler* bsdf = phong.bsdfs->newBSDF(rc, 0, nullptr);
      BRDFSampler* brdf = bsdf ? bsdf->getBRDF(bsdfSideFront) : nullptr;
      int sid = 0;
      if (TeskContext* child = brdf ? brdf->getNewContext(rc, sid, 0) : nullptr) {
        for (int i = 0; i < samples; i++)
          if (brdf->setupContext(rc, *child, (i + 0.5f) / samples, 0) != 0) child->trace();
        rc.releaseContext(child);
      }
      if (bsdf) phong.bsdfs->deleteBSDF(rc, bsdf, nullptr);
    };
    samplesPerSecond(glossyHits / 10, samples, ours);
    samplesPerSecond(glossyHits / 10, samples, yardstick);
    const double a = samplesPerSecond(glossyHits, samples, ours), b = samplesPerSecond(glossyHits, samples, yardstick);
    std::printf("bench_stdmtl: glossy reflection samples per second: Phong lobe %.3g   PhongBSDF: %.3g   ratio %.2f\n",
                a, b, a / b);
    mtl.tesk->renderEnd(&renderer);
    phong.tesk->renderEnd(&renderer);
  }
  blinn.tesk->renderEnd(&renderer);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();

  const int all = int(std::max(1u, std::thread::hardware_concurrency()));
  const double one = renderSeconds(1), many = renderSeconds(all);
  std::printf("bench_stdmtl: scenes/materials.json: %.2f s on 1 thread, %.2f s on %d threads, speed-up %.2f "
              "(%.0f%% of the thread count)\n",
              one, many, all, one / many, 100 * one / many / all);
  return 0;
}
