// ns per shading point of MtlGLSL (the built library's shade: the shader's
// run on the thread's machine, the result's alpha and clamp) with the scene
// shader scenes/glsl/stripes.frag and its uniforms, beside a hand-written
// C++ port of the same shader writing the same result, in the same run; the
// ratio is the material's time over the port's.
#include "framework/Shadeable.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "tools/paramdump/PluginManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;
using V = TeskParamValue;

namespace {

constexpr int kPoints = 200000, kWidth = 640;
const Color kBase(0.45f, 0.18f, 0.08f), kStripe(1.0f, 0.75f, 0.45f);
constexpr float kStripeWidth = 12;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct NoShadeData : Shadeable {
  void shade(TeskContext&) override {}
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

V colour(const Color& c) { return V::ofList({V::ofFloat(c.r), V::ofFloat(c.g), V::ofFloat(c.b)}); }

void place(TeskContext& rc, int i) {
  rc.imageX = i % kWidth + 0.5;
  rc.imageY = i / kWidth + 0.5;
}

// scenes/glsl/stripes.frag and MtlGLSL's result for an opaque surface.
void stripesPort(TeskContext& rc) {
  const float t = (float(rc.imageX) + float(rc.imageY)) / kStripeWidth;
  const float s = t - std::floor(t) < 0.5f ? 0.0f : 1.0f;
  const auto mix = [s](float a, float b) { return std::clamp(a * (1 - s) + b * s, 0.0f, 1.0f); };
  ShadeResult& r = rc.mtlresult;
  r.color = Color(mix(kBase.r, kStripe.r), mix(kBase.g, kStripe.g), mix(kBase.b, kStripe.b));
  r.alpha = Color(1.0f);
  r.transparency = r.alphaTransparency = Color(0.0f);
}

}  // namespace

int main() {
  DefaultPluginManager* manager = new DefaultPluginManager;
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_MtlGLSL.so", nullptr, nullptr);
  Plugin* plugin = manager->newPluginByName("MtlGLSL", nullptr, 0);
  if (!plugin) {
    std::fprintf(stderr, "bench_mtlglsl: no MtlGLSL in %s\n", TESK_PLUGIN_DIR);
    return 1;
  }
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  auto* material = static_cast<MaterialInterface*>(plugin->getInterface(EXT_MATERIAL));
  tesk->setParameter(new TeskPluginParameter("shader_file", V::ofText(std::string(TESK_SOURCE_DIR) + "/scenes/glsl/stripes.frag")));
  tesk->setParameter(new TeskPluginParameter(
      "uniforms", V::ofList({V::ofText("base_colour"), colour(kBase), V::ofText("stripe_colour"), colour(kStripe),
                             V::ofText("stripe_width"), V::ofFloat(kStripeWidth)})));
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);

  TeskContext rc;
  rc.renderer = &renderer;
  NoShadeData data;
  double sum = 0, mismatch = 0;
  double t0 = now();
  for (int i = 0; i < kPoints; ++i) {
    place(rc, i);
    material->shade(rc, data);
    sum += rc.mtlresult.color.r;
  }
  const double shaderSeconds = now() - t0;
  t0 = now();
  for (int i = 0; i < kPoints; ++i) {
    place(rc, i);
    stripesPort(rc);
    sum += rc.mtlresult.color.r;
  }
  const double portSeconds = now() - t0;
  // The two agree (checked outside the timed loops).
  for (int i = 0; i < kPoints; i += 997) {
    place(rc, i);
    material->shade(rc, data);
    const Color c = rc.mtlresult.color;
    stripesPort(rc);
    mismatch = std::max(mismatch, double(std::fabs(c.r - rc.mtlresult.color.r) + std::fabs(c.b - rc.mtlresult.color.b)));
  }
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->release();
  std::printf("bench_mtlglsl: stripes shader %.0f ns/point, C++ port %.1f ns/point, ratio %.1f (max difference %g, checksum %.1f)\n",
              1e9 * shaderSeconds / kPoints, 1e9 * portSeconds / kPoints, shaderSeconds / portSeconds, mismatch, sum);
  return 0;
}
