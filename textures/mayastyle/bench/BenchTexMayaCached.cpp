// ns per blackBodyColor call beside 71 std::exp calls (the exponentials of
// its Planck sum), and ns per getTexColor of a TexMayaContrast from the
// built tesk_TexMaya.so answered from its cache (one shading point asking
// again) beside the same node evaluating afresh (rayFlagNoResultCache),
// each pair measured in the same run, as a ratio.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskConstantTexture.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/LoadedLibrary.h"
#include "shading/brdflib/Spectral.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The best of five runs of `calls` calls of f(i), in ns per call.
template <class F>
double nsPerCall(int calls, F f) {
  double best = 1e30;
  for (int r = 0; r < 5; r++) {
    const double t0 = now();
    // What f returns is not collected here, so f itself must leave a visible effect, or the loop
    // may be removed.
    for (int i = 0; i < calls; i++) f(i);
    best = std::min(best, now() - t0);
  }
  return 1e9 * best / calls;
}

struct Constant : PluginBase, ConstantColorTexture {
  explicit Constant(const AColor& c) { value = c; }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
};

void row(const char* name, double ns, const char* yardName, double yard) {
  std::printf("%-44s %10.2f %12.2f %8.3f   (yardstick: %s)\n", name, ns, yard, ns / yard, yardName);
}

}  // namespace

int main() {
  // Writes to a volatile have to be carried out, which keeps the timed calculations alive.
  volatile float sink = 0;
  std::printf("%-44s %10s %12s %8s\n", "figure", "ns", "yardstick ns", "ratio");
  const double exps = nsPerCall(1 << 14, [&](int i) {
    double s = 0;
    // The argument depends on both i and k, so the exponentials cannot be worked out once before
    // the loop: i = 300 gives 300 & 255 = 44, and k = 2 then gives exp(0.064).
    for (int k = 0; k < cieTableSize; k++) s += std::exp(1e-3 * (i & 255) + 1e-2 * k);
    sink = sink + float(s);
  });
  // The mask sweeps the argument from 1000 to 9191, twice in 16384 calls, so that the figure does
  // not rest on a single input.
  const double blackBody = nsPerCall(1 << 14, [&](int i) { sink = sink + blackBodyColor(1000.0f + float(i & 8191)).b; });
  row("blackBodyColor", blackBody, "71 std::exp calls", exps);

  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  PluginDesc* desc = lib.ok() ? lib.find("TexMayaContrast") : nullptr;
  if (!desc) {
    std::fprintf(stderr, "bench_texmaya_cached: cannot load TexMayaContrast: %s\n", lib.ok() ? "no such class" : dlerror());
    return 1;
  }
  // The node is given the addresses of these locals, so they have to outlive it; deletePlugin
  // below runs before they go.
  Constant value(AColor(0.3f, 0.6f, 0.8f, 1)), contrast(AColor(2.5f, 2.5f, 2.5f, 1)), bias(AColor(0.4f, 0.5f, 0.6f, 1));
  Plugin* node = desc->newPlugin(nullptr);
  auto* tesk = static_cast<TeskPluginInterface*>(node->getInterface(EXT_TESK_PLUGIN));
  tesk->setParameter(new TeskPluginParameter("value", TeskParamValue::ofPlugin(&value)));
  tesk->setParameter(new TeskPluginParameter("contrast", TeskParamValue::ofPlugin(&contrast)));
  tesk->setParameter(new TeskPluginParameter("bias", TeskParamValue::ofPlugin(&bias)));
  TeskRenderer renderer;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  auto* tex = static_cast<TextureInterface*>(node->getInterface(EXT_TEXTURE));
  TeskContext rc;
  rc.shadeStamp = 1;
  // The stamp stays at 1 from here on, so it is this flag that makes the calls evaluate afresh.
  rc.rayFlags = rayFlagNoResultCache;
  const double fresh = nsPerCall(1 << 20, [&](int) { sink = sink + tex->getTexColor(rc).color.r; });
  // With the flag cleared and the stamp unchanged, repeated calls can be answered from the cache.
  // A first call that has to fill it is one in 1048576, and the best of five runs hides it.
  rc.rayFlags = 0;
  const double cached = nsPerCall(1 << 20, [&](int) { sink = sink + tex->getTexColor(rc).color.r; });
  // The uncached time is the yardstick here: 5 ns beside 50 ns prints 0.100.
  row("TexMayaContrast getTexColor, cached", cached, "the same, uncached", fresh);
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  desc->deletePlugin(node);
  return 0;
}
