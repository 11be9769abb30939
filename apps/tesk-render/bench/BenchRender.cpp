// bench_render: the bunny scene with the core's default material
// (bunny-default.json beside this file, which both builds shade alike; or the
// scene given as the first argument) at 256 samples on 8 threads, rendered by
// this build's tesk-render on its Embree ray server beside the tesk-render of
// the yardstick commit (built by scripts/bench-baseline into build/baseline)
// and beside its own default ray server (kd-trees), all as programs, in
// turns, with the ratios of their times; the yardstick's image means beside
// this build's, the two servers' images region by region in units of their
// noise. Then the scene through Blender's Cycles (a peer, run as a program:
// CyclesPeer.h) beside this build in this process, in turns, with the ratio
// of their times and of their images' means. Then the speed-up of the render
// on 2, 4 and 8 threads over 1 thread (the scene at 64 samples, in this
// process, on the Embree server), and the cost of a Mitchell-Netravali
// filter of size 4 beside a box filter of size 1. Each speed-up is printed
// beside the machine's own: as many single-thread renders run at once as
// separate processes, which share no memory, against one alone. What they
// lose to each other (processors that share cores, caches and clocks) bounds
// what any threading of the render can reach here.
//
// Without the yardstick build (a clone without the commit) the yardstick's
// time is the one recorded on the development machine, said so beside it.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/renderer/RenderLoop.h"
#include "platform/renderer/SceneFile.h"
#include "platform/renderer/SceneNode.h"
#include "platform/testing/BenchProcess.h"
#include "apps/tesk-render/bench/BenchScene.h"
#include "apps/tesk-render/bench/CyclesPeer.h"
#include "apps/tesk-render/bench/ImageStats.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TUtils;

namespace {

constexpr int benchSamples = 256, benchThreads = 8, rounds = 2;
// The samples of the single-thread renders that measure the machine's share.
constexpr int apartSamples = 16;
// The side of the regions the two servers' images are compared in.
constexpr int regionSize = 16;
// The yardstick's time for the bunny at 256 samples on 8 threads, measured
// on the development machine when its build is missing here.
constexpr double recordedBaselineSeconds = 7.0;

std::vector<std::string> teskRender(const std::string& scene, const std::string& image, const char* server,
                                    int threads) {
  return {TESK_BIN_DIR "/tesk-render", "-q", "-plugindir", TESK_PLUGIN_DIR, "-rayserver", server, "-threads",
          std::to_string(threads), "-o", image, scene};
}

// The wall time of n single-thread renders of `scene` at once, each into its
// own image in `dir`; negative when one failed.
double singleThreadRendersAtOnce(const std::string& scene, const TempFolder& dir, int n) {
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < n; i++)
    commands.push_back(teskRender(scene, dir.file("apart" + std::to_string(i) + ".exr"), "embree", 1));
  return runTimedTogether(commands);
}

void printMeans(const Means& m) { std::printf("%.5f %.5f %.5f", m.c[0], m.c[1], m.c[2]); }

// The two servers' images: their means, and their 16x16 regions in units of
// the noise a third render (Embree, a third seed) shows against the first.
void compareServerImages(const std::string& embreePath, const std::string& defaultPath, const std::string& matePath) {
  Image embree, kdtree, mate;
  if (!readImageFile(embreePath, embree) || !readImageFile(defaultPath, kdtree) || !readImageFile(matePath, mate))
    return;
  const Means a = meansOf(embree), b = meansOf(kdtree);
  const double apart = largestMeanDifference(a, b, false);
  std::printf("  image means, seeds apart: embree ");
  printMeans(a);
  std::printf(" | default ");
  printMeans(b);
  std::printf(": largest difference %.1e (%s 1e-3)\n", apart, apart <= 1e-3 ? "within" : "NOT within");
  const RegionDeviation d = worstRegion(embree, kdtree, mate, regionSize);
  std::printf("  worst of the %d %dx%d regions (at %d,%d): %.2f noise units (chance alone passes %.2f once among as"
              " many)\n",
              d.regions, regionSize, regionSize, d.x, d.y, d.worst, chanceWorst(d.regions));
}

// This build's tesk-render on Embree beside the yardstick's and beside its
// default ray server, in turns; false when this build's could not render.
bool compareRenders(const std::string& scenePath) {
  TempFolder dir;
  const std::string current = dir.file("current.exr"), baseline = dir.file("baseline.exr"),
                    kdtree = dir.file("default.exr"), mate = dir.file("mate.exr");
  std::string scene, kdtreeScene, mateScene;
  // The default server's render and the third one take seeds of their own,
  // so that each image's noise is independent of the others'.
  if (!writeVariant(scenePath, {benchSamples, current}, dir, scene) ||
      !writeVariant(scenePath, {benchSamples, kdtree, 1, "default.json"}, dir, kdtreeScene) ||
      !writeVariant(scenePath, {benchSamples, mate, 2, "mate.json"}, dir, mateScene))
    return false;
  const std::string baselineBin = TESK_BASELINE_DIR "/bin/tesk-render";
  const bool haveBaseline = access(baselineBin.c_str(), X_OK) == 0;
  double best = 1e30, bestBaseline = 1e30, bestDefault = 1e30;
  for (int r = 0; r < rounds; r++) {
    const double t = runTimed(teskRender(scene, current, "embree", benchThreads));
    if (t < 0) {
      std::fprintf(stderr, "bench_render: tesk-render failed on %s\n", scene.c_str());
      return false;
    }
    best = std::min(best, t);
    const double d = runTimed(teskRender(kdtreeScene, kdtree, "default", benchThreads));
    if (d > 0) bestDefault = std::min(bestDefault, d);
    if (!haveBaseline) continue;
    // The yardstick commit's tesk-render has one ray server and no -rayserver.
    const double b = runTimed({baselineBin, "-q", "-plugindir", TESK_BASELINE_DIR "/plugins", "-threads",
                               std::to_string(benchThreads), "-o", baseline, scene});
    if (b > 0) bestBaseline = std::min(bestBaseline, b);
  }
  std::printf("render %s, %d samples, %d threads: tesk-render %.2f s", scenePath.c_str(), benchSamples, benchThreads,
              best);
  if (bestBaseline < 1e29) {
    std::printf(" | yardstick commit %.2f s (same run) | %.2fx as fast\n", bestBaseline, bestBaseline / best);
    Image a, b;
    if (readImageFile(current, a) && readImageFile(baseline, b)) {
      std::printf("  image means ");
      printMeans(meansOf(a));
      std::printf(" beside the yardstick's ");
      printMeans(meansOf(b));
      std::printf(": largest relative change %.2e\n", largestMeanDifference(meansOf(a), meansOf(b), true));
    }
  } else {
    std::printf(" | yardstick commit %.2f s (recorded on the development machine, not this run: no build in %s) |"
                " %.2fx as fast\n",
                recordedBaselineSeconds, TESK_BASELINE_DIR, recordedBaselineSeconds / best);
  }
  if (bestDefault > 1e29 || runTimed(teskRender(mateScene, mate, "embree", benchThreads)) < 0) {
    std::printf("ray servers: tesk-render -rayserver default or a third render failed\n");
    return true;
  }
  std::printf("ray servers, same run: -rayserver embree %.2f s | -rayserver default %.2f s | embree %.2fx as fast\n",
              best, bestDefault, bestDefault / best);
  compareServerImages(current, kdtree, mate);
  return true;
}

// Renders the scene in this process on the Embree ray server, with a filter
// plug-in of `filter` and `size` added when `filter` is given; false after
// printing why not.
bool renderOnce(PluginManager& manager, const std::string& path, int threads, const char* filter, float size,
                RenderResult& result) {
  Scene scene;
  std::string error;
  bool ok = loadScene(path, manager, scene, error);
  if (ok && filter) {
    Plugin* p = manager.newPluginByName(filter, nullptr, 0);
    if (!p) {
      error = std::string("no plug-in class ") + filter;
      ok = false;
    } else {
      scene.plugins.push_back(ScenePlugin{filter, "filter", p, nullptr});
      static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))
          ->setParameter(new TeskPluginParameter("size", TeskParamValue::ofFloat(size)));
    }
  }
  RenderOptions options;
  options.threads = threads;
  options.quiet = true;
  options.rayServer = RayServerKind::embree;
  if (ok) ok = renderScene(scene, options, result, error);
  if (!ok) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return false;
  }
  return true;
}

// This build (in this process) beside Cycles on the scene at the bench's
// samples and threads, in turns; each time the render alone (tesk-render's:
// its ray server's build and the tracing), the best of the rounds.
void compareWithPeer(PluginManager& manager, const std::string& scenePath) {
  TempFolder dir;
  std::string scene;
  if (!writeVariant(scenePath, {benchSamples, dir.file("tesk.exr")}, dir, scene)) return;
  RenderResult tesk;
  PeerRender peer;
  double bestTesk = 1e30, bestPeer = 1e30;
  for (int r = 0; r < rounds; r++) {
    if (!renderOnce(manager, scene, benchThreads, nullptr, 0, tesk)) return;
    bestTesk = std::min(bestTesk, tesk.seconds);
    peer = renderWithCycles(scene, benchThreads, dir);
    if (!peer.failure.empty()) {
      std::printf("peer: no Cycles render: %s; the other figures go on without it\n", peer.failure.c_str());
      return;
    }
    bestPeer = std::min(bestPeer, peer.seconds);
  }
  std::printf("peer, %d samples, %d threads, the render alone: tesk-render %.2f s | Cycles %.2f s | ratio %.2f"
              " (tesk-render's time over Cycles'; the goal is at most 1)\n",
              benchSamples, benchThreads, bestTesk, bestPeer, bestTesk / bestPeer);
  const Means a = meansOf(tesk.image), b = meansOf(peer.image);
  const double apart = largestMeanDifference(a, b, true);
  std::printf("  image means: tesk-render ");
  printMeans(a);
  std::printf(" | Cycles ");
  printMeans(b);
  std::printf(": largest relative difference %.2f%% (%s 1%%)\n", 100 * apart, apart <= 0.01 ? "within" : "NOT within");
}

}  // namespace

int main(int argc, char** argv) {
  // A line as soon as its figure is known, also into a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string scenePath = argc > 1 ? argv[1] : TESK_SOURCE_DIR "/apps/tesk-render/bench/bunny-default.json";
  if (!compareRenders(scenePath)) return 1;

  auto* manager = openScenePlugins(TESK_PLUGIN_DIR);
  compareWithPeer(*manager, scenePath);
  int code = 1;
  TempFolder dir;
  std::string scaling;
  if (writeVariant(scenePath, {64, dir.file("scaling.exr")}, dir, scaling)) {
    RenderResult one;
    if (renderOnce(*manager, scaling, 1, nullptr, 0, one)) {
      code = 0;
      // The machine's own share: single-thread renders of the scene at
      // fewer samples, n at once beside one alone.
      TempFolder apartDir;
      std::string apart;
      const double alone = writeVariant(scenePath, {apartSamples, apartDir.file("apart.exr")}, apartDir, apart)
                               ? singleThreadRendersAtOnce(apart, apartDir, 1)
                               : -1;
      for (int n : {2, 4, 8}) {
        RenderResult many;
        if (!renderOnce(*manager, scaling, n, nullptr, 0, many)) {
          code = 1;
          break;
        }
        std::printf("render at 64 samples on %d threads: %.2f s | 1 thread %.2f s | speed-up %.2f = %.2f x %d", n,
                    many.seconds, one.seconds, one.seconds / many.seconds, one.seconds / many.seconds / n, n);
        const double together = alone > 0 ? singleThreadRendersAtOnce(apart, apartDir, n) : -1;
        if (together > 0)
          std::printf(" | %d single-thread renders at once: %.2f x %d\n", n, alone / together, n);
        else
          std::printf(" | single-thread renders at once: could not run\n");
      }
    }
    RenderResult box, mitnet;
    if (code == 0 && renderOnce(*manager, scaling, 0, "FilterBox", 1, box) &&
        renderOnce(*manager, scaling, 0, "FilterMitNet", 4, mitnet))
      std::printf("render with FilterMitNet size 4: %.2fx the time with FilterBox size 1\n",
                  mitnet.seconds / box.seconds);
    else
      code = 1;
  }
  closeScenePlugins(manager);
  return code;
}
