// Figures beside their yardsticks in the same run, as ratios: ns per
// MayaHairBSDF2::eval of a light sample (BRDFHair2's defaults: the R, TT
// and TRT lobes with the caustic, and the diffuse term) beside the standard
// material as a Blinn surface (brdf_type 1) evaluating the same light and
// view directions through its eval; and ns per MaxHairBSDF::eval (BRDFHair3's
// defaults, its normalisation caches warm) and per MaxHairBSDF::setupContext
// (one continuation direction) beside MayaHairBSDF2::eval.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/materials/brdfhair/HairLobeTable.h"
#include "shading/materials/brdfhair/MaxHairBSDF.h"
#include "shading/materials/brdfhair/tests/HairBRDFTestKit.h"
#include "tools/paramdump/PluginManager.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

constexpr int directions = 1024;

// ns per eval of `brdf` over the directions, both parts of the light.
double nsPerEval(BRDFSampler& brdf, ShadingTestContext& rc, const std::vector<Vector>& lights,
                 const std::vector<Vector>& views, int evals) {
  float sink = 0;
  const double t0 = now();
  for (int i = 0; i < evals; i++) {
    rc.rayDir = views[size_t(i) & (directions - 1)];
    Color lc(1.0f), olc(1.0f);
    const Vector& light = lights[size_t(i * 7) & (directions - 1)];
    sink += brdf.eval(rc, light, lc, olc, 0.5f, evalFlagDiffuse | evalFlagSpecular).g;
  }
  const double ns = (now() - t0) * 1e9 / evals;
  if (sink == 12345.f) std::printf(" ");
  return ns;
}

// ns per setupContext of `b` into one child for the views.
double nsPerSetup(MaxHairBSDF& b, ShadingTestContext& rc, int calls) {
  ShadingTestContext child;
  float sink = 0;
  const double t0 = now();
  for (int i = 0; i < calls; i++) {
    sink += b.setupContext(rc, child, float(i & 1023) / 1024.0f, 0) + child.rayDir.x;
  }
  const double ns = (now() - t0) * 1e9 / calls;
  if (sink == 12345.f) std::printf(" ");
  return ns;
}

}  // namespace

int main() {
  auto* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_BRDFTeskMtl.so", nullptr, nullptr);
  TeskRenderer renderer;
  Plugin* plugin = manager->newPluginByName("BRDFTeskMtl", nullptr, 0);
  if (!plugin) {
    std::fprintf(stderr, "bench_brdfhair: tesk_BRDFTeskMtl.so not found in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  tesk->setParameter(new TeskPluginParameter("brdf_type", TeskParamValue::ofInt(1)));
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  auto* bsdfs = static_cast<BSDFInterface*>(plugin->getInterface(EXT_BSDF));

  std::vector<Vector> lights, views;
  for (int i = 0; i < directions; i++) {
    const float a = 0.006f * float(i);
    lights.push_back(normalize(Vector(std::sin(a), std::cos(3 * a) * 0.5f, 1)));
    views.push_back(normalize(Vector(std::cos(2 * a) * 0.4f, std::sin(a) * 0.3f, -1)));
  }
  ShadingTestContext rc;
  BSDFSampler* blinn = bsdfs->newBSDF(rc, 0, nullptr);
  BRDFSampler* blinnFront = blinn ? blinn->getBRDF(bsdfSideFront) : nullptr;
  if (!blinnFront) {
    std::fprintf(stderr, "bench_brdfhair: BRDFTeskMtl lent no BRDF\n");
    return 1;
  }

  MayaHairBSDF2 hair = Testing::whiteFibre();
  hair.diffuse = Color(0.4f, 0.25f, 0.15f);
  hair.strandDir = normalize(Vector(1, 0.2f, 0));
  hair.absorption = Color(0.2f);
  hair.getBRDF(bsdfSideFront);

  constexpr int evals = 4000000;
  nsPerEval(hair, rc, lights, views, evals / 10);  // warm up
  nsPerEval(*blinnFront, rc, lights, views, evals / 10);
  const double h = nsPerEval(hair, rc, lights, views, evals), b = nsPerEval(*blinnFront, rc, lights, views, evals);
  std::printf("bench_brdfhair: MayaHairBSDF2::eval %.1f ns per light sample; BRDFTeskMtl brdf_type 1 eval %.1f ns; "
              "ratio %.2f\n", h, b, h / b);

  // BRDFHair3's defaults on a strand of 0.5 grey.
  HairLobeTable specular, transmission, diffuse;
  specular.buildSpecular();
  transmission.buildTransmission();
  diffuse.buildDiffuse();
  MaxHairInputs in;
  in.overall = Color(0.9f);
  in.primary = in.transmission = Color(0.2f);
  in.primaryGlossiness = 0.8f;
  in.secondaryGlossiness = 0.5f;
  in.transmissionGlossinessLength = in.transmissionGlossinessWidth = 0.8f;
  in.specularTable = &specular;
  in.transmissionTable = &transmission;
  in.diffuseTable = &diffuse;
  HairHitData hit;
  hit.color = Vector(0.5f, 0.5f, 0.5f);
  hit.transparency = Vector(0, 0, 0);
  hit.direction = hair.strandDir;
  rc.rayDir = views[0];
  MaxHairBSDF four;
  four.init(rc, hit, in);
  four.getBRDF(bsdfSideFront);
  // The views' normalisations are computed on first use: warm them up.
  nsPerEval(four, rc, lights, views, evals / 10);
  const double m = nsPerEval(four, rc, lights, views, evals);
  nsPerSetup(four, rc, evals / 10);
  const double setup = nsPerSetup(four, rc, evals);
  const double h2 = nsPerEval(hair, rc, lights, views, evals);
  std::printf("bench_brdfhair: MaxHairBSDF::eval %.1f ns per light sample, ratio %.2f to MayaHairBSDF2::eval; "
              "MaxHairBSDF::setupContext %.1f ns per direction, ratio %.2f (MayaHairBSDF2::eval %.1f ns)\n",
              m, m / h2, setup, setup / h2, h2);
  bsdfs->deleteBSDF(rc, blinn, nullptr);
  tesk->renderEnd(&renderer);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  return 0;
}
