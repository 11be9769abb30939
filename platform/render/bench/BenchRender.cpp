// bench_render: the bunny scene with the core's default material
// (bunny-default.json beside this file, which both builds shade alike; or the
// scene given as the first argument) at 256 samples on 8 threads, rendered by this build's
// tesk-render beside the tesk-render of the yardstick commit (built by
// scripts/bench-baseline into build/baseline), both as programs, in turns,
// with the ratio of their times and of their images' means; then the
// speed-up of the render on 2, 4 and 8 threads over 1 thread (the scene at 64
// samples, in this process), and the cost of a Mitchell-Netravali filter of
// size 4 beside a box filter of size 1. Each speed-up is printed beside the
// machine's own: as many single-thread renders run at once as separate
// processes, which share no memory, against one alone. What they lose to
// each other (processors that share cores, caches and clocks) bounds what
// any threading of the render can reach here.
//
// Without the yardstick build (a clone without the commit) the yardstick's
// time is the one recorded on the development machine, said so beside it.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/render/ImageFile.h"
#include "platform/render/RenderLoop.h"
#include "platform/render/SceneFile.h"
#include "platform/render/SceneNode.h"
#include "platform/testing/TempFolder.h"
#include "tools/paramdump/PluginManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace TUtils;

namespace {

constexpr int benchSamples = 256, benchThreads = 8, rounds = 2;
// The samples of the single-thread renders that measure the machine's share.
constexpr int apartSamples = 16;
// The yardstick's time for the bunny at 256 samples on 8 threads, measured
// on the development machine when its build is missing here.
constexpr double recordedBaselineSeconds = 7.0;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The scene with `samples`, its OBJ paths made absolute (they are relative to
// the scene's folder) and its output into `output`, written into `dir`.
bool writeVariant(const std::string& scenePath, int samples, const std::string& output, const TempFolder& dir,
                  std::string& written) {
  std::ifstream in(scenePath);
  nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
  if (scene.is_discarded() || !scene.is_object() || !scene["render"].is_object()) {
    std::fprintf(stderr, "bench_render: %s is no scene file\n", scenePath.c_str());
    return false;
  }
  scene["render"]["samples"] = samples;
  scene["render"]["output"] = output;
  const std::filesystem::path folder = std::filesystem::absolute(scenePath).parent_path();
  for (auto& plugin : scene["plugins"])
    if (plugin.is_object() && plugin.contains("obj") && plugin["obj"].is_string())
      plugin["obj"] = (folder / plugin["obj"].get<std::string>()).lexically_normal().string();
  written = dir.write("scene.json", scene.dump());
  return true;
}

// Starts a program (no shell) with its output thrown away; its process id,
// or -1.
pid_t spawnQuiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  return pid;
}

// Whether the process ended with exit code 0.
bool endedWell(pid_t pid) {
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs programs (no shell) at once, their output thrown away; the wall time
// in seconds until the last has ended, or a negative value when one did not
// end with exit code 0.
double runTimedTogether(const std::vector<std::vector<std::string>>& commands) {
  const double start = now();
  std::vector<pid_t> pids;
  for (const std::vector<std::string>& argv : commands) pids.push_back(spawnQuiet(argv));
  bool ok = true;
  for (pid_t pid : pids) ok = endedWell(pid) && ok;
  return ok ? now() - start : -1;
}

double runTimed(const std::vector<std::string>& argv) { return runTimedTogether({argv}); }

// The wall time of n single-thread renders of `scene` at once, each into its
// own image in `dir`; negative when one failed.
double singleThreadRendersAtOnce(const std::string& scene, const TempFolder& dir, int n) {
  std::vector<std::vector<std::string>> commands;
  for (int i = 0; i < n; i++)
    commands.push_back({TESK_BIN_DIR "/tesk-render", "-q", "-plugindir", TESK_PLUGIN_DIR, "-threads", "1", "-o",
                        dir.file("apart" + std::to_string(i) + ".exr"), scene});
  return runTimedTogether(commands);
}

struct Means {
  double c[3] = {0, 0, 0};
};

bool meansOf(const std::string& path, Means& m) {
  Image image;
  std::string error;
  if (!readEXR(path, image, error)) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return false;
  }
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      for (int k = 0; k < 3; k++) m.c[k] += image.pixel(x, y)[k];
  for (double& v : m.c) v /= double(image.width) * image.height;
  return true;
}

// This build's tesk-render beside the yardstick's, in turns; false when this
// build's could not render.
bool compareWithBaseline(const std::string& scenePath) {
  TempFolder dir;
  std::string scene;
  const std::string current = dir.file("current.exr"), baseline = dir.file("baseline.exr");
  if (!writeVariant(scenePath, benchSamples, current, dir, scene)) return false;
  const std::string threads = std::to_string(benchThreads);
  const std::string baselineBin = TESK_BASELINE_DIR "/bin/tesk-render";
  const bool haveBaseline = access(baselineBin.c_str(), X_OK) == 0;
  double best = 1e30, bestBaseline = 1e30;
  for (int r = 0; r < rounds; r++) {
    const double t = runTimed({TESK_BIN_DIR "/tesk-render", "-q", "-plugindir", TESK_PLUGIN_DIR, "-threads", threads,
                               "-o", current, scene});
    if (t < 0) {
      std::fprintf(stderr, "bench_render: tesk-render failed on %s\n", scene.c_str());
      return false;
    }
    best = std::min(best, t);
    if (!haveBaseline) continue;
    const double b = runTimed({baselineBin, "-q", "-plugindir", TESK_BASELINE_DIR "/plugins", "-threads", threads,
                               "-o", baseline, scene});
    if (b > 0) bestBaseline = std::min(bestBaseline, b);
  }
  std::printf("render %s, %d samples, %d threads: tesk-render %.2f s", scenePath.c_str(), benchSamples, benchThreads,
              best);
  if (bestBaseline < 1e29) {
    std::printf(" | yardstick commit %.2f s (same run) | %.2fx as fast\n", bestBaseline, bestBaseline / best);
    Means a, b;
    if (meansOf(current, a) && meansOf(baseline, b)) {
      double worst = 0;
      for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(a.c[k] - b.c[k]) / std::max(1e-12, b.c[k]));
      std::printf("  image means %.5f %.5f %.5f beside the yardstick's %.5f %.5f %.5f: largest relative change %.2e\n",
                  a.c[0], a.c[1], a.c[2], b.c[0], b.c[1], b.c[2], worst);
    }
  } else {
    std::printf(" | yardstick commit %.2f s (recorded on the development machine, not this run: no build in %s) |"
                " %.2fx as fast\n",
                recordedBaselineSeconds, TESK_BASELINE_DIR, recordedBaselineSeconds / best);
  }
  return true;
}

// Renders the scene in this process, with a filter plug-in of `filter` and
// `size` added when `filter` is given; false after printing why not.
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
      scene.plugins.push_back(ScenePlugin{filter, "filter", p});
      static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))
          ->setParameter(new TeskPluginParameter("size", TeskParamValue::ofFloat(size)));
    }
  }
  RenderOptions options;
  options.threads = threads;
  options.quiet = true;
  if (ok) ok = renderScene(scene, options, result, error);
  if (!ok) {
    std::fprintf(stderr, "bench_render: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string scenePath = argc > 1 ? argv[1] : TESK_SOURCE_DIR "/platform/render/bench/bunny-default.json";
  if (!compareWithBaseline(scenePath)) return 1;

  auto* manager = new DefaultPluginManager;
  manager->addSystemDesc(sceneNodeDesc(), nullptr);
  loadPluginLibraries(manager, TESK_PLUGIN_DIR, "/tesk_*.so", nullptr, nullptr);
  int code = 1;
  TempFolder dir;
  std::string scaling;
  if (writeVariant(scenePath, 64, dir.file("scaling.exr"), dir, scaling)) {
    RenderResult one;
    if (renderOnce(*manager, scaling, 1, nullptr, 0, one)) {
      code = 0;
      // The machine's own share: single-thread renders of the scene at
      // fewer samples, n at once beside one alone.
      TempFolder apartDir;
      std::string apart;
      const double alone = writeVariant(scenePath, apartSamples, apartDir.file("apart.exr"), apartDir, apart)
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
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->removeSystemDesc(sceneNodeDesc(), nullptr);
  manager->release();
  return code;
}
