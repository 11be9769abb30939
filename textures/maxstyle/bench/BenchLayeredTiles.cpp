// ns per sample of TexTiles (Running Bond with gaps, holes, random shifts,
// edge roughness and colour variance) and of a TexLayeredMax of four tile
// layers (four modes, one mask), on 1 thread and on 8 (wall time over all
// samples), and the tiles' frameBegin for growing counts (holes and row
// shifts drawn for every cell; ns per cell, the whole time in the name),
// each beside libnoise's gradient noise per call measured in the same run,
// as a ratio.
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
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

// Seconds on a monotonic clock, so a system time change cannot disturb a figure. The starting
// point is arbitrary: only the difference of two calls means anything.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

typedef std::vector<std::pair<const char*, TeskParamValue>> Params;

// Owns the plugins it makes and hands each back to the descriptor that created it. It keeps a
// reference to the library, which must therefore outlive it. The order of the make calls is also
// the order of the begin, end and delete calls, so inputs are made before the plugins that refer
// to them.
struct Objects {
  explicit Objects(LoadedLibrary& lib) : lib(lib) {}
  ~Objects() {
    for (auto& [desc, plugin] : made) desc->deletePlugin(plugin);
  }
  // Returns null if the library has no such type or the descriptor creates nothing; a plugin that
  // was made is recorded before its parameters are set, so the destructor covers it.
  Plugin* make(const char* type, const Params& params) {
    PluginDesc* desc = lib.find(type);
    Plugin* p = desc ? desc->newPlugin(nullptr) : nullptr;
    if (!p) return nullptr;
    made.push_back({desc, p});
    for (const auto& [name, value] : params) tesk(p)->setParameter(new TeskPluginParameter(name, value));
    return p;
  }
  static TeskPluginInterface* tesk(Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); }
  // Two passes: every plugin has had its renderBegin before the first frameBegin runs. end()
  // likewise finishes all frames before any renderEnd.
  void begin(TeskRenderer& r) {
    for (auto& m : made) tesk(m.second)->renderBegin(&r);
    for (auto& m : made) tesk(m.second)->frameBegin(&r);
  }
  void end(TeskRenderer& r) {
    for (auto& m : made) tesk(m.second)->frameEnd(&r);
    for (auto& m : made) tesk(m.second)->renderEnd(&r);
  }
  LoadedLibrary& lib;
  std::vector<std::pair<PluginDesc*, Plugin*>> made;
};

TeskParamValue F(double v) { return TeskParamValue::ofFloat(v); }
TeskParamValue I(int v) { return TeskParamValue::ofInt(v); }
TeskParamValue P(Plugin* p) { return TeskParamValue::ofPlugin(p); }
TeskParamValue AC(float r, float g, float b) { return TeskParamValue::ofAColor(AColor(r, g, b, 1)); }

const int side = 512;  // samples on a side-by-side grid over the unit square

// Wall time of `threads` threads each taking every threads-th row of the grid.
double sampleGrid(TextureInterface* tex, int threads, TeskRenderer& renderer) {
  // Rows are dealt out in turn: with 8 threads, thread 3 takes rows 3, 11, 19 and so on, 64 of the
  // 512. Costly regions of the pattern are thus spread over the threads.
  std::vector<std::thread> workers;
  std::vector<float> sinks(size_t(threads), 0);
  // Taken before the threads are created and read after the last join, so their start and end
  // count in the wall time.
  const double t0 = now();
  for (int t = 0; t < threads; t++)
    workers.emplace_back([&, t] {
      // The context is local to the thread; the texture and the renderer are shared by all of
      // them.
      TeskContext rc;
      rc.renderer = &renderer;
      rc.threadIndex = t;
      float sink = 0;
      for (int y = t; y < side; y += threads)
        for (int x = 0; x < side; x++) {
          // Every sample of a thread gets a new stamp, so anything keyed on the stamp sees a new
          // shading point. Other threads reuse the same numbers under another threadIndex.
          rc.shadeStamp++;
          // Half a step in, each sample lies at the centre of its grid cell: x runs from 0.5 / 512
          // to 511.5 / 512 and never touches the border of the unit square.
          rc.currentPoint = rc.referencePoint = TracePoint((x + 0.5) / side, (y + 0.5) / side, 0);
          sink += tex->getTexColor(rc).color.r;
        }
      sinks[size_t(t)] = sink;
    });
  for (std::thread& w : workers) w.join();
  const double t = now() - t0;
  // Reading a result keeps the optimiser from dropping the sampling as unused work.
  if (sinks[0] == 12345.0f) std::printf(" ");
  return t;
}

}  // namespace

int main() {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMax.so");
  if (!lib.ok()) {
    std::fprintf(stderr, "bench_layered_tiles: cannot load tesk_TexMax.so: %s\n", dlerror());
    return 1;
  }
  // The yardstick: libnoise's gradient noise per call.
  const int calls = 1 << 22;
  double noiseTime = 1e30, noiseSink = 0;
  for (int r = 0; r < 3; r++) {
    const double t0 = now();
    // The mask keeps z between 0.5 and 3.305, while x and y grow with i, so the calls walk through
    // many lattice cells.
    for (int i = 0; i < calls; i++)
      noiseSink += noise::GradientCoherentNoise3D(i * 0.0137, i * 0.0071 + 0.3, 0.5 + (i & 255) * 0.011);
    noiseTime = std::min(noiseTime, now() - t0);
  }
  // From seconds per round to nanoseconds per call: 0.0419 s over 4194304 calls is about 10 ns.
  const double noiseNs = 1e9 * noiseTime / calls;
  std::printf("%-62s %12s %12s %9s\n", "figure", "ns", "yardstick ns", "ratio");
  auto row = [&](const std::string& name, double ns) {
    std::printf("%-62s %12.1f %12.2f %9.1f   (yardstick: libnoise GradientCoherentNoise3D per call)\n", name.c_str(),
                ns, noiseNs, ns / noiseNs);
  };

  for (int threads : {1, 8}) {
    // The renderer holds a pointer to the manager and the plugins are ended with the renderer,
    // hence this order of declaration: destruction runs backwards, plugins first.
    ThreadManager manager(threads);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &manager;
    Objects objects(lib);
    Plugin* gen = objects.make("UVWGenObjectBBox", {});
    // The pattern number doubles as the random seed, and there are twice as many tiles vertically
    // as horizontally: tiles(5, 6, ...) gives pattern 5, seed 5 and counts of 6 by 12.
    auto tiles = [&](int pattern, float count, int holes, float shift, const AColor& tile) {
      return objects.make("TexTiles", {{"uvwgen", P(gen)}, {"pattern_type", I(pattern)},
                                       {"horizontal_count", F(count)}, {"vertical_count", F(2 * count)},
                                       {"horizontal_gap", F(1.5)}, {"vertical_gap", F(1.5)}, {"holes", I(holes)},
                                       {"random_shift", F(shift)}, {"edge_roughness", F(4)},
                                       {"color_variance", F(0.3)}, {"random_seed", I(pattern)},
                                       {"color_tiles", AC(tile.color.r, tile.color.g, tile.color.b)},
                                       {"color_mortar", AC(0.7f, 0.7f, 0.7f)}});
    };
    Plugin* single = tiles(1, 4, 10, 0.3f, AColor(0.6f, 0.3f, 0.2f, 1));
    Plugin* layers[4] = {tiles(1, 3, 5, 0.2f, AColor(0.6f, 0.3f, 0.2f, 1)), tiles(3, 4, 0, 0, AColor(0.3f, 0.5f, 0.7f, 1)),
                         tiles(5, 6, 20, 0.5f, AColor(0.8f, 0.8f, 0.4f, 1)), tiles(7, 2, 0, 0.1f, AColor(0.2f, 0.6f, 0.3f, 1))};
    // Made after its layers, so it also begins after them. Layers 3 and 2 serve twice, as textures
    // and as masks.
    Plugin* stack = objects.make(
        "TexLayeredMax",
        {{"textures", TeskParamValue::ofList({P(layers[0]), P(layers[1]), P(layers[2]), P(layers[3])})},
         {"masks", TeskParamValue::ofList({P(layers[3]), P(layers[2])})},
         {"blend_modes", TeskParamValue::ofList({I(0), I(5), I(14), I(21)})},
         {"opacities", TeskParamValue::ofList({F(1), F(0.8), F(0.6), F(0.5)})}});
    objects.begin(renderer);
    auto textureOf = [](Plugin* p) { return static_cast<TextureInterface*>(p->getInterface(EXT_TEXTURE)); };
    double tileTime = 1e30, stackTime = 1e30;
    // The two textures take turns within a round, so a slow spell of the machine is less likely to
    // hit all three runs of one of them.
    for (int r = 0; r < 3; r++) {
      tileTime = std::min(tileTime, sampleGrid(textureOf(single), threads, renderer));
      stackTime = std::min(stackTime, sampleGrid(textureOf(stack), threads, renderer));
    }
    const std::string on = threads == 1 ? ", 1 thread" : ", 8 threads (wall)";
    // Divided by all 262144 samples, not by those of one thread: perfect scaling on 8 threads
    // would show an eighth of the single-thread figure.
    row("TexTiles per sample" + on, 1e9 * tileTime / (side * side));
    row("TexLayeredMax, 4 tile layers, per sample" + on, 1e9 * stackTime / (side * side));
    objects.end(renderer);
  }

  // frameBegin: the holes and row shifts of every cell drawn from the seed.
  for (int count : {16, 256, 1024, 4095}) {
    ThreadManager manager(1);
    TeskRenderer renderer;
    renderer.getSequenceData().threadManager = &manager;
    Objects objects(lib);
    Plugin* gen = objects.make("UVWGenObjectBBox", {});
    Plugin* t = objects.make("TexTiles", {{"uvwgen", P(gen)}, {"horizontal_count", F(count)},
                                          {"vertical_count", F(count)}, {"holes", I(30)}, {"random_shift", F(0.5)}});
    objects.begin(renderer);
    double best = 1e30;
    for (int r = 0; r < 3; r++) {
      const double t0 = now();
      // objects.begin has already run frameBegin once, untimed. Only the tile plugin's own call is
      // measured here, without the generator's.
      Objects::tesk(t)->frameBegin(&renderer);
      best = std::min(best, now() - t0);
    }
    // (nh + 1) (nv + 1) draws: nh = count + 0.5 truncated, nv = count.
    const double cells = double(count + 1) * double(count + 1);
    char name[96];
    std::snprintf(name, sizeof name, "TexTiles frameBegin per cell, %d x %d tiles (%.3g ms)", count, count, 1e3 * best);
    // For 4095 x 4095 tiles there are 4096 * 4096 = 16777216 cells, so a best time of 83.9 ms
    // gives about 5 ns per cell.
    row(name, 1e9 * best / cells);
    objects.end(renderer);
  }
  if (noiseSink == 12345.0) std::printf(" ");
  return 0;
}
