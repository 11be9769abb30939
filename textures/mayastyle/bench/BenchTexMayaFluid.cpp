// ns per fluid look-up of TexMayaFluid from the built tesk_TexMaya.so (a
// 32^3 grid, linear and quadratic) beside a plain trilinear interpolation
// of the same grid written here; and ns per TexUserColor read of a cached
// attribute text with 8 threads reading at once beside look-ups of the same
// texts in a std::unordered_map under a std::shared_mutex. Each pair is
// measured in the same run and printed as a ratio.
#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/BenchTexture.h"
#include "textures/mayastyle/MayaFluidTextureInterface.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

using namespace TUtils;
using TUtils::Testing::BenchTexture;

namespace {

// Reads the steady clock, which never runs backwards, so the difference of two readings cannot be
// negative.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// The best of five runs of f(), which makes `calls` calls, in ns per call.
template <class F>
double nsPer(long calls, F f) {
  // The start value is larger than any real run, so the first run replaces it. Keeping the minimum
  // drops runs that the scheduler or cold caches slowed down.
  double best = 1e30;
  for (int r = 0; r < 5; r++) {
    const double t0 = now();
    f();
    best = std::min(best, now() - t0);
  }
  // The best time is in seconds for the whole batch: 0.001 s over 65536 calls gives about 15.3 ns
  // per call.
  return 1e9 * best / double(calls);
}

void row(const char* name, double ns, const char* yardName, double yard) {
  // The ratio is figure over yardstick, so 20 ns against 10 ns prints 2.000, and a value above 1
  // means slower than the yardstick.
  std::printf("%-48s %10.2f %12.2f %8.3f   (yardstick: %s)\n", name, ns, yard, ns / yard, yardName);
}

constexpr int gridSize = 32;
constexpr int points = 1 << 16;

// Trilinear between voxel centres, clamped at the faces: the yardstick.
float trilinear(const std::vector<float>& v, const TracePoint& p) {
  int i0[3], i1[3];
  float f[3];
  const double q[3] = {p.x, p.y, p.z};
  for (int a = 0; a < 3; a++) {
    // Maps fluid space [-0.5, 0.5] to voxel units counted from the first centre: q = 0 gives 16 -
    // 0.5 = 15.5, midway between voxels 15 and 16. q = -0.49 gives about -0.18 and is clamped to
    // 0.
    const float c = std::clamp(float((q[a] + 0.5) * gridSize) - 0.5f, 0.0f, float(gridSize - 1));
    // Stopping at 30 keeps i1 inside the grid. At c = 31 the cell is 30 with f = 1, which yields
    // voxel 31 exactly.
    i0[a] = std::min(int(c), gridSize - 2);
    i1[a] = i0[a] + 1;
    f[a] = c - float(i0[a]);
  }
  // x runs fastest, then y, then z: voxel (1, 2, 3) lies at 1 + 32 * (2 + 32 * 3) = 3137.
  auto at = [&](int x, int y, int z) { return v[size_t(x + gridSize * (y + gridSize * z))]; };
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  const float y0 = lerp(lerp(at(i0[0], i0[1], i0[2]), at(i1[0], i0[1], i0[2]), f[0]),
                        lerp(at(i0[0], i1[1], i0[2]), at(i1[0], i1[1], i0[2]), f[0]), f[1]);
  const float y1 = lerp(lerp(at(i0[0], i0[1], i1[2]), at(i1[0], i0[1], i1[2]), f[0]),
                        lerp(at(i0[0], i1[1], i1[2]), at(i1[0], i1[1], i1[2]), f[0]), f[1]);
  return lerp(y0, y1, f[2]);
}

// Shade data answering one attribute text, set per look-up.
struct TextShadeData : TeskShadeData, DefaultTeskShadeData {
  const char* text = "";
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_DEFAULT_SHADE_DATA ? static_cast<DefaultTeskShadeData*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return nullptr; }
  int getInstanceID() override { return 0; }
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  // Ignores the requested name and hands out a borrowed pointer, so the string behind text has to
  // outlive the look-up.
  const char* getUserAttribute(const char*) override { return text; }
};

// The is_transparent tag, together with std::equal_to<>, lets find() take a string_view. Without
// it each look-up would build a std::string, and the yardstick would time that too.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};

}  // namespace

int main() {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  if (!lib.ok()) {
    std::fprintf(stderr, "bench_texmaya_fluid: cannot load tesk_TexMaya.so\n");
    return 1;
  }
  // Volatile writes keep the optimiser from dropping look-ups whose results nothing else uses.
  volatile float sink = 0;
  std::printf("%-48s %10s %12s %8s\n", "figure", "ns", "yardstick ns", "ratio");

  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u01(0, 1);
  std::vector<float> voxels(size_t(gridSize) * gridSize * gridSize);
  std::vector<TeskParamValue> items;
  for (float& v : voxels) {
    v = u01(rng);
    items.push_back(TeskParamValue::ofFloat(v));
  }
  // Staying short of the faces keeps the timed points inside the grid, so the early answer for
  // outside points is not what gets measured.
  std::uniform_real_distribution<double> inside(-0.49, 0.49);
  std::vector<TracePoint> at(points);
  for (TracePoint& p : at) p = TracePoint(inside(rng), inside(rng), inside(rng));

  TeskRenderer renderer;
  // Measured once and used as the yardstick of both the linear and the quadratic row.
  const double plain = nsPer(points, [&] {
    for (const TracePoint& p : at) sink = sink + trilinear(voxels, p);
  });
  for (int interpolation : {0, 1}) {
    BenchTexture fluid(lib, "TexMayaFluid", renderer);
    for (const char* size : {"size_x", "size_y", "size_z"}) fluid.set(size, TeskParamValue::ofInt(gridSize));
    fluid.set("values", TeskParamValue::ofList(items));
    fluid.set("interpolation_type", TeskParamValue::ofInt(interpolation));
    fluid.begin();
    auto* f = static_cast<MayaFluidTextureInterface*>(fluid.plugin->getInterface(EXT_MAYA_FLUID_TEXTURE));
    const double ns = nsPer(points, [&] {
      for (const TracePoint& p : at) sink = sink + f->getFluidValue(p);
    });
    row(interpolation ? "TexMayaFluid quadratic look-up (32^3)" : "TexMayaFluid linear look-up (32^3)", ns,
        "trilinear written here", plain);
  }

  // 64 distinct texts, already cached, read by 8 threads at once.
  constexpr int threads = 8, texts = 64, reads = 1 << 17;
  std::vector<std::string> text(texts);
  // std::to_string writes six decimals, so i = 1 gives "0.010000,0.503000,0.25". Steps of 0.01
  // survive that rounding and keep the 64 texts distinct.
  for (int i = 0; i < texts; i++) text[size_t(i)] = std::to_string(0.01 * i) + "," + std::to_string(0.5 + 0.003 * i) + ",0.25";
  // Declared before the renderer that stores its address, so it is destroyed after it.
  ThreadManager manager(threads);
  TeskRenderer threaded;
  threaded.getSequenceData().threadManager = &manager;
  BenchTexture user(lib, "TexUserColor", threaded);
  user.set("user_attribute", TeskParamValue::ofText("tint"));
  user.begin();
  TextureInterface* tex = user.texture();
  // One object per thread, because each worker rewrites its text pointer before every read.
  std::vector<TextShadeData> data(threads);
  // Returns only after joining, so the cost of starting and joining the threads is part of each
  // timed run.
  auto runThreads = [&](auto body) {
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) pool.emplace_back(body, t);
    for (std::thread& th : pool) th.join();
  };
  for (const std::string& s : text) {  // fill the cache
    data[0].text = s.c_str();
    TeskContext rc;
    rc.rayresult.shadeData = &data[0];
    sink = sink + tex->getTexColor(rc).color.r;
  }
  // Wall time is divided by the reads of all threads, 8 * 131072 = 1048576, so the figure is
  // throughput and not the latency of one read.
  const double cached = nsPer(long(threads) * reads, [&] {
    runThreads([&](int t) {
      TeskContext rc;
      rc.threadIndex = t;
      rc.rayresult.shadeData = &data[size_t(t)];
      float s = 0;
      for (int i = 0; i < reads; i++) {
        // 7 and 64 share no factor, so a thread visits all 64 texts in every 64 reads. Adding t
        // staggers the threads: thread 0 reads 0, 7, 14 and thread 1 reads 1, 8, 15.
        data[size_t(t)].text = text[size_t((i * 7 + t) % texts)].c_str();
        s += tex->getTexColor(rc).color.r;
      }
      sink = sink + s;
    });
  });
  std::unordered_map<std::string, AColor, TextHash, std::equal_to<>> map;
  std::shared_mutex guard;
  // Filled before the threads start, so the readers need no more than shared locks.
  for (int i = 0; i < texts; i++) map.emplace(text[size_t(i)], AColor(0.01f * float(i), 0.5f, 0.25f, 1));
  const double shared = nsPer(long(threads) * reads, [&] {
    runThreads([&](int t) {
      float s = 0;
      for (int i = 0; i < reads; i++) {
        const std::string_view key = text[size_t((i * 7 + t) % texts)];
        // Held until the end of the iteration, which covers both the find and the read through its
        // iterator.
        std::shared_lock lock(guard);
        s += map.find(key)->second.color.r;
      }
      sink = sink + s;
    });
  });
  row("TexUserColor cached read, 8 threads", cached, "shared_mutex + unordered_map", shared);
  return 0;
}
