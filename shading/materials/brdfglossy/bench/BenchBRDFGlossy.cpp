// Two figures, each beside its yardstick in the same run, as ratios:
//  - ns per glossy hit of BRDFBlinn (newBSDF, the front BRDF, one light
//    sample through eval, deleteBSDF) beside the standard material as a
//    Blinn surface (brdf_type 1) doing the same;
//  - ns per CookTorranceBSDF::eval of a light sample beside a plain Beckmann
//    microfacet evaluation (D G F / (4 nl nv) with Schlick's Fresnel) written
//    here for the same directions.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/tests/ShadingTestContext.h"
#include "shading/materials/brdfglossy/CookTorranceBSDF.h"
#include "tools/paramdump/PluginManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace TUtils;

namespace {

// Seconds as a double from the steady clock, which does not jump when the system time is set, so
// the difference of two calls is a usable duration.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Makes one plug-in of the given type and takes it through renderBegin and frameBegin, so its BSDF
// interface can be used at once. A negative brdfType leaves the parameter at its default. The
// answer is null when no plug-in of that name can be made, which main reports as a missing
// library.
BSDFInterface* begun(DefaultPluginManager* manager, TeskRenderer& renderer, const char* type, int brdfType) {
  Plugin* plugin = manager->newPluginByName(type, nullptr, 0);
  if (!plugin) return nullptr;
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  // Set before renderBegin and frameBegin, so both already run with the chosen type.
  if (brdfType >= 0) tesk->setParameter(new TeskPluginParameter("brdf_type", TeskParamValue::ofInt(brdfType)));
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  return static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));
}

// Average time of one hit in nanoseconds, or -1 when the plug-in gives no BSDF. The loop's own
// work, such as turning the view, is timed too, equally for both materials.
double nsPerGlossyHit(BSDFInterface& bsdfs, int hits) {
  ShadingTestContext rc;
  const Vector light = normalize(Vector(0.3f, 0.2f, 1));
  float sink = 0;
  const double t0 = now();
  for (int i = 0; i < hits; i++) {
    // The view's x runs through sin(0) to sin(0.999), about 0 to 0.84 before normalising, and
    // repeats every 1000 hits, so the hits do not all share one direction.
    rc.lookAlong(normalize(Vector(std::sin(0.001f * float(i % 1000)), 0.1f, -1)));
    BSDFSampler* bsdf = bsdfs.newBSDF(rc, 0, nullptr);
    if (!bsdf) return -1;
    if (BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront)) {
      // eval takes both light colours by reference and may scale them, so every hit starts with
      // fresh ones.
      Color lc(1.0f), olc(1.0f);
      sink += brdf->eval(rc, light, lc, olc, 0.5f, evalFlagSpecular).g;
    }
    bsdfs.deleteBSDF(rc, bsdf, nullptr);
  }
  const double ns = (now() - t0) * 1e9 / hits;
  // Reading the sum keeps the compiler from dropping the evaluations as unused work.
  if (sink == 12345.f) std::printf(" ");
  return ns;
}

// The yardstick: a Beckmann microfacet BRDF with roughness m = sqrt(x).
float beckmannMicrofacet(const Vector& N, const Vector& V, const Vector& L, float x) {
  const Vector wo = -V, H = normalize(wo + L);
  const float nh = dotf(N, H), nv = dotf(N, wo), nl = dotf(N, L), vh = dotf(wo, H);
  // Directions below the horizon give 0, which also keeps the divisions by nh2, vh, nl and nv away
  // from zero.
  if (nh <= 0 || nv <= 0 || nl <= 0 || vh <= 0) return 0;
  const float nh2 = nh * nh;
  // (nh2 - 1) / nh2 is -tan^2 of the half vector's angle. At nh = 1 and x = 0.09 the exponential
  // is 1 and D = 1 / (pi * 0.09), about 3.54.
  const float D = std::exp((nh2 - 1) / (nh2 * x)) / (float(M_PI) * x * nh2 * nh2);
  const float G = std::min({1.0f, 2 * nh * nv / vh, 2 * nh * nl / vh});
  const float F = 0.04f + 0.96f * std::pow(1 - vh, 5.0f);
  return D * G * F / (4 * nl * nv);
}

}  // namespace

int main() {
  auto* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFBlinn.so", nullptr, nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFTeskMtl.so", nullptr, nullptr);
  TeskRenderer renderer;
  BSDFInterface* blinn = begun(manager, renderer, "BRDFBlinn", -1);
  BSDFInterface* stdmtl = begun(manager, renderer, "BRDFTeskMtl", 1);
  if (!blinn || !stdmtl) {
    std::fprintf(stderr, "bench_brdfglossy: tesk_BRDFBlinn.so or tesk_BRDFTeskMtl.so not found in %s\n",
                 TESK_PLUGIN_DIR);
    return 1;
  }
  constexpr int hits = 2000000;
  nsPerGlossyHit(*blinn, hits / 10);  // warm both pools and caches
  nsPerGlossyHit(*stdmtl, hits / 10);
  const double b = nsPerGlossyHit(*blinn, hits), s = nsPerGlossyHit(*stdmtl, hits);
  std::printf("bench_brdfglossy: BRDFBlinn %.1f ns per hit (newBSDF, getBRDF, eval, deleteBSDF); "
              "BRDFTeskMtl brdf_type 1 %.1f ns; ratio %.2f\n", b, s, b / s);

  CookTorranceBSDF ct;
  ct.normal = ct.gnormal = Vector(0, 0, 1);
  ct.filterColor = Color(1.0f);
  // Glossiness 0.7 gives x = 0.3 * 0.3 = 0.09, well above the mirror limit, so the full lobe is
  // computed.
  ct.hilightParam = ct.samplingParam = ct.glossinessToExponent(0.7f);
  ct.subdivs = 64;
  ct.setLobeFrame(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1));
  std::vector<Vector> lights, views;
  // Lights have positive z and views negative z, so no pair takes the yardstick's early return.
  for (int i = 0; i < 1024; i++) {
    const float a = 0.006f * float(i);
    lights.push_back(normalize(Vector(std::sin(a), std::cos(3 * a) * 0.5f, 1)));
    views.push_back(normalize(Vector(std::cos(2 * a) * 0.4f, std::sin(a) * 0.3f, -1)));
  }
  ShadingTestContext rc;
  constexpr int evals = 4000000;
  float sink = 0;
  double t0 = now();
  for (int i = 0; i < evals; i++) {
    rc.rayDir = views[size_t(i) & 1023];
    Color lc(1.0f), olc(1.0f);
    // 7 is odd, so i * 7 modulo 1024 visits every light once per 1024 steps while the views
    // advance by one.
    sink += ct.eval(rc, lights[size_t(i * 7) & 1023], lc, olc, 0.5f, evalFlagSpecular).g;
  }
  const double ctNs = (now() - t0) * 1e9 / evals;
  t0 = now();
  for (int i = 0; i < evals; i++)
    sink += beckmannMicrofacet(ct.normal, views[size_t(i) & 1023], lights[size_t(i * 7) & 1023], ct.hilightParam);
  const double plainNs = (now() - t0) * 1e9 / evals;
  if (sink == 12345.f) std::printf(" ");
  std::printf("bench_brdfglossy: CookTorranceBSDF::eval %.1f ns per light sample; plain Beckmann microfacet %.1f ns; "
              "ratio %.2f\n", ctNs, plainNs, ctNs / plainNs);
  // Plug-ins go before their libraries are unloaded, as their code lives there.
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  return 0;
}
