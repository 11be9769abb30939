// Filtered TexBitmap look-ups per second (the built tesk_TexBitmap.so over
// a TestWorldUVWGen and a core BitmapBuffer of a random 512 x 512 OpenEXR
// image, every look-up a new shading point with a footprint of 1 to 16
// texels) on 1 and 8 threads, beside OpenImageIO's TextureSystem (a
// yardstick only) filtering the same file with the same footprints
// (bilinear, trilinear MIP-mapping), measured in the same run, as ratios;
// then tesk_TexXSI's TexXSIBitmap with its effects and exposure on beside
// TexBitmap on the same bitmap and look-ups (one thread), as a ratio.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/renderer/BitmapBufferFile.h"
#include "platform/testing/LoadedLibrary.h"

#include <OpenImageIO/texture.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// Edge of the square test image in texels. It also turns footprints given in texels into the 0 to
// 1 texture units the look-ups use.
constexpr int side = 512;
// Look-ups in one timed run, 1,048,576 in all and not per thread, so the runs on 1 and 8 threads
// do the same work.
constexpr size_t count = 1 << 20;
constexpr int maxThreads = 8;

// A point and its footprint in texture units, where the image spans 0 to 1. The texture side takes
// du and dv as they are, while OpenImageIO wants full widths and gets them doubled.
struct Lookup {
  float u, v, du, dv;  // half-widths
};

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Splits the look-ups into one range [b, e) per thread and returns look-ups per second. The
// multiply-then-divide bounds leave no gap or overlap: with 8 threads, thread 1 gets 131072 up to
// 262144. Starting and joining the threads counts in the time.
template <typename Work>
double rate(int threads, Work work) {
  const double start = now();
  std::vector<std::thread> pool;
  // t is captured by value because the loop changes it while threads run. The reference to work
  // stays good because every thread is joined before the return.
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&, t] { work(t, count * size_t(t) / size_t(threads), count * size_t(t + 1) / size_t(threads)); });
  for (auto& th : pool) th.join();
  return double(count) / (now() - start);
}

// Owns one plug-in and runs its render and frame calls in pairs. In main the locals die in reverse
// order, so the textures go before the bitmap and generator they were given, and the libraries and
// renderer go last.
struct Made {
  Made(PluginDesc* d, TeskRenderer& renderer) : renderer(renderer), desc(d) {
    // A null descriptor leaves both plugin and tesk null. The destructor then does nothing, and
    // main must test plugin before calling set or begin.
    plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (plugin) tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  }
  ~Made() {
    if (!plugin) return;
    tesk->frameEnd(&renderer);
    tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void begin() {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
  }
  TeskRenderer& renderer;
  PluginDesc* desc;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
};

}  // namespace

int main() {
  const std::string path = "/tmp/bench_bitmap_random.exr";
  {
    // The fixed seed gives the same image on every run, and the block frees it before anything is
    // timed.
    Image image(side, side);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0, 1);
    for (float& v : image.rgba) v = unit(rng);
    std::string error;
    if (!writeEXR(path, image, error)) {
      std::fprintf(stderr, "bench_bitmap: %s\n", error.c_str());
      return 1;
    }
  }
  LoadedLibrary bitmapLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexBitmap.so");
  LoadedLibrary mapped(testPluginPath("TestMappedTextures"));
  LoadedLibrary xsi(std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so");
  ThreadManager threads(maxThreads);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  Made generator(mapped.find("TestWorldUVWGen"), renderer);
  Made bitmap(bitmapBufferDesc(), renderer);
  Made texture(bitmapLib.find("TexBitmap"), renderer);
  Made clip(xsi.find("TexXSIBitmap"), renderer);
  if (!generator.plugin || !texture.plugin || !clip.plugin) {
    std::printf("bench_bitmap: tesk_TexBitmap, tesk_TexXSI or tesk_TestMappedTextures is not built\n");
    return 1;
  }
  // The generator and the bitmap begin before the textures that refer to them, and each object
  // gets its parameters before its own begin.
  generator.begin();
  bitmap.set("file", TeskParamValue::ofText(path));
  bitmap.begin();
  texture.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  texture.set("bitmap", TeskParamValue::ofPlugin(bitmap.plugin));
  texture.begin();
  auto* tex = static_cast<TextureInterface*>(texture.plugin->getInterface(EXT_TEXTURE));
  clip.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  clip.set("bitmap", TeskParamValue::ofPlugin(bitmap.plugin));
  clip.set("enable_effects", TeskParamValue::ofBool(true));
  clip.set("hue", TeskParamValue::ofFloat(120));
  clip.set("saturation", TeskParamValue::ofFloat(80));
  clip.set("exposure", TeskParamValue::ofFloat(0.5));
  clip.begin();
  auto* clipTex = static_cast<TextureInterface*>(clip.plugin->getInterface(EXT_TEXTURE));

  // The look-ups are drawn before any timing and are then only read, so all threads and every
  // measured texture share the same list.
  std::vector<Lookup> lookups(count);
  std::mt19937 rng(2);
  std::uniform_real_distribution<float> unit(0, 1);
  for (Lookup& l : lookups) {
    // The exponent is uniform from 0 to 4, so each doubling of size is equally likely: a draw of
    // 0.5 gives 4 texels and half-widths of 0.5 * 4 / 512 = 0.0039.
    const float texels = std::exp2(unit(rng) * 4);  // 1 to 16 texels across
    l = Lookup{unit(rng), unit(rng), 0.5f * texels / side, 0.5f * texels / side};
  }

  // The argument false asks for a texture system of its own instead of the shared one, so it is
  // set up and destroyed here alone.
  OIIO::TextureSystem* ts = OIIO::TextureSystem::create(false);
  ts->attribute("automip", 1);
  const OIIO::ustring name(path);
  {
    float warm[4];
    OIIO::TextureOpt opt;
    ts->texture(name, opt, 0.5f, 0.5f, 0.01f, 0, 0, 0.01f, 4, warm);  // builds the MIP-map before timing
  }
  // Takes the sum of each range. It is read again in the exit status, so the compiler can't drop
  // the look-ups as unused.
  std::atomic<double> sink{0};
  // Filtered look-ups of `texture` [b, e) on render thread t, each a new shading point.
  auto lookUp = [&](TextureInterface* texture, int t, size_t b, size_t e) {
    TeskContext rc;
    rc.threadIndex = t;
    rc.hitFlags = hitFlagSurface;
    rc.rayDir = Vector(0, 0, -1);
    int stamp = 0;
    float acc = 0;
    for (size_t k = b; k < e; ++k) {
      const Lookup& l = lookups[k];
      // A new stamp for each look-up marks a new shading point, so a result kept for the previous
      // stamp does not count as current.
      rc.shadeStamp = ++stamp;
      rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(l.u, l.v, 0);
      rc.uvwFootprintU = Vector(l.du, 0, 0);
      rc.uvwFootprintV = Vector(0, l.dv, 0);
      acc += texture->getTexColor(rc).color.r;
    }
    sink = sink + acc;
  };
  std::printf("Filtered look-ups of a %d x %d image, footprints of 1 to 16 texels\n", side, side);
  std::printf("%7s %18s %18s %7s\n", "threads", "TexBitmap look-ups/s", "OIIO look-ups/s", "ratio");
  for (int n : {1, maxThreads}) {
    const double ours = rate(n, [&](int t, size_t b, size_t e) { lookUp(tex, t, b, e); });
    const double theirs = rate(n, [&](int, size_t b, size_t e) {
      // OpenImageIO keeps its own per-thread state, so this side ignores the thread number. State
      // and handle are fetched once per range and not once per look-up.
      OIIO::TextureSystem::Perthread* info = ts->get_perthread_info();
      OIIO::TextureSystem::TextureHandle* handle = ts->get_texture_handle(name, info);
      OIIO::TextureOpt opt;
      opt.interpmode = OIIO::TextureOpt::InterpBilinear;
      opt.mipmode = OIIO::TextureOpt::MipModeTrilinear;
      float r[4], acc = 0;
      for (size_t k = b; k < e; ++k) {
        const Lookup& l = lookups[k];
        // OpenImageIO counts t down from the top row, while v here rises from the bottom, hence 1
        // - v. The derivatives are full widths: a footprint of 4 texels has du = 0.0039 and passes
        // 0.0078, which is 4 / 512.
        ts->texture(handle, info, opt, l.u, 1 - l.v, 2 * l.du, 0, 0, 2 * l.dv, 4, r);
        acc += r[0];
      }
      sink = sink + acc;
    });
    std::printf("%7d %18.0f %18.0f %7.2f\n", n, ours, theirs, ours / theirs);
  }
  const double clipRate = rate(1, [&](int t, size_t b, size_t e) { lookUp(clipTex, t, b, e); });
  // TexBitmap is timed again right after TexXSIBitmap, so the ratio compares two neighbouring runs
  // and not a figure from the table above.
  const double plainRate = rate(1, [&](int t, size_t b, size_t e) { lookUp(tex, t, b, e); });
  std::printf("TexXSIBitmap (effects and exposure on) %.0f look-ups/s beside TexBitmap %.0f: ratio %.2f\n", clipRate,
              plainRate, clipRate / plainRate);
  OIIO::TextureSystem::destroy(ts);
  std::remove(path.c_str());
  return sink.load() == 12345.678 ? 2 : 0;
}
