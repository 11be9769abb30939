// The noise-driven maps of tesk_TexMax beside their yardstick, measured in
// the same run: ns per colour sample of TexNoiseMax (fractal, 3 octaves,
// unfiltered and filtered) and of each procedural blend with its defaults,
// on 1 thread and on 8 (wall time per sample of all threads together),
// beside libnoise's GradientCoherentNoise3D per call.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/LoadedLibrary.h"

#include <libnoise/noisegen.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Also the number of random points: 262144, shared by the yardstick and every texture.
const int samples = 1 << 18;
const int rounds = 3;
const int maxThreads = 8;

// One line of the figures. `filtered` does two things: it gives the samples non-zero differentials
// and connects the plugin to the planar generator. An empty `params` leaves the plugin at its
// defaults.
struct Bench {
  const char* label;
  const char* type;
  std::vector<std::pair<const char*, TeskParamValue>> params;
  bool filtered;
};

// ns per sample of `texture` over `points` on `threads` threads at once.
double nsPerSample(TextureInterface* texture, const std::vector<Vector>& points, int threads, bool filtered) {
  double best = 1e30;
  // Thread t takes points t, t + threads, t + 2 * threads and so on, so each round covers every
  // point exactly once whatever the thread count: 32768 points per thread on 8.
  for (int r = 0; r < rounds; r++) {
    std::vector<float> sinks(threads, 0.0f);
    const double t0 = now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
      workers.emplace_back([&, t]() {
        TeskContext rc;
        rc.threadIndex = t;
        rc.hitFlags = hitFlagSurface;
        rc.rayDir = Vector(0, 0, -1);
        // A footprint of 0.02 units along x and along y, the same for every sample.
        if (filtered) rc.rayresult.dPdx = Vector(0.02f, 0, 0), rc.rayresult.dPdy = Vector(0, 0.02f, 0);
        float sink = 0;  // summed locally: neighbouring sinks would share a cache line
        for (int i = t; i < samples; i += threads) {
          // Unique within a round across all threads and never 0, since i starts at 0.
          rc.shadeStamp = i + 1;
          // All the position fields agree, so the sample does not depend on which of them the
          // mapping reads.
          rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(points[i]);
          sink += texture->getTexColor(rc).color.r;
        }
        sinks[t] = sink;
      });
    for (std::thread& w : workers) w.join();
    best = std::min(best, now() - t0);
    if (sinks[0] == 12345.0f) std::printf(" ");
  }
  // Wall time over all samples together. A texture at 40 ns on one thread would show 5 ns on 8
  // with perfect scaling, so a ratio below 1 there does not mean that one sample is cheaper than
  // one noise call.
  return 1e9 * best / samples;
}

}  // namespace

int main() {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMax.so");
  LoadedLibrary planar(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenPlanarWorld.so");
  PluginDesc* generatorDesc = planar.find("UVWGenPlanarWorld");
  // Stays null if the type is not found. Its begin and end calls are then skipped, and the
  // filtered line runs with the plugin's own mapping.
  Plugin* generator = generatorDesc ? generatorDesc->newPlugin(nullptr) : nullptr;
  ThreadManager generatorThreads(maxThreads);
  // The generator has a renderer and manager of its own because it stays begun across the whole
  // loop below, while each benchmark's renderer lives for one pass only.
  TeskRenderer generatorRenderer;
  generatorRenderer.getSequenceData().threadManager = &generatorThreads;
  auto* generatorTesk = generator ? static_cast<TeskPluginInterface*>(generator->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  if (generatorTesk) {
    generatorTesk->renderBegin(&generatorRenderer);
    generatorTesk->frameBegin(&generatorRenderer);
  }
  // A fixed seed, so repeated runs of the program sample the same points.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-20, 20);
  std::vector<Vector> points(samples);
  for (Vector& p : points) p = Vector(u(rng), u(rng), u(rng));

  double yardstick = 1e30, sink = 0;
  for (int r = 0; r < rounds; r++) {
    const double t0 = now();
    for (const Vector& p : points) sink += noise::GradientCoherentNoise3D(p.x, p.y, p.z);
    yardstick = std::min(yardstick, now() - t0);
  }
  // Seconds until here, nanoseconds per call from here on; the ratios below need the latter.
  yardstick = 1e9 * yardstick / samples;

  const Bench benches[] = {
      {"TexNoiseMax fractal, 3 octaves", "TexNoiseMax", {{"type", TeskParamValue::ofInt(1)}}, false},
      {"TexNoiseMax fractal, 3 octaves, filtered", "TexNoiseMax", {{"type", TeskParamValue::ofInt(1)}}, true},
      {"TexSplat", "TexSplat", {}, false},
      {"TexStucco", "TexStucco", {}, false},
      {"TexSmoke", "TexSmoke", {}, false},
      {"TexSpeckle", "TexSpeckle", {}, false},
      {"TexMarbleMax", "TexMarbleMax", {}, false},
  };
  std::printf("%-44s %8s %12s %7s   (yardstick: libnoise GradientCoherentNoise3D per call, %.2f ns; sum %.3g)\n",
              "figure", "threads", "ns/sample", "ratio", yardstick, sink);
  for (const Bench& b : benches) {
    PluginDesc* desc = lib.find(b.type);
    if (!desc) {
      std::printf("%-44s not in %s/tesk_TexMax.so\n", b.label, TESK_PLUGIN_DIR);
      continue;
    }
    // A new plugin for each line, so the filtered run inherits nothing from the unfiltered one of
    // the same type.
    Plugin* plugin = desc->newPlugin(nullptr);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    for (const auto& [name, value] : b.params) tesk->setParameter(new TeskPluginParameter(name, value));
    // A filtered look-up takes its footprint from a generator: the world
    // position with the hit's differentials.
    ThreadManager threads(maxThreads);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &threads;
    if (b.filtered && generator) {
      // Set before renderBegin and frameBegin, like the other parameters, so that both already see
      // the generator.
      tesk->setParameter(new TeskPluginParameter("use_3d_mapping", TeskParamValue::ofBool(false)));
      tesk->setParameter(new TeskPluginParameter("uvwgen", TeskParamValue::ofPlugin(generator)));
    }
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    auto* texture = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));
    // Both thread counts use the same begun plugin; whatever the first run leaves in it is there
    // for the second.
    for (int n : {1, maxThreads}) {
      const double ns = nsPerSample(texture, points, n, b.filtered);
      std::printf("%-44s %8d %12.2f %7.2f\n", b.label, n, ns, ns / yardstick);
    }
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  // Ended and deleted last: the filtered plugin refers to the generator and is gone by now.
  if (generatorTesk) {
    generatorTesk->frameEnd(&generatorRenderer);
    generatorTesk->renderEnd(&generatorRenderer);
    generatorDesc->deletePlugin(generator);
  }
  return 0;
}
