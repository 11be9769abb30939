// TexChecker per evaluation beside its yardstick, measured in the same run:
// ns per colour of the built tesk_TexChecker.so, unfiltered and box-filtered
// (over a TestWorldUVWGen, every sample a new shading point), beside a
// constant texture's (TestCommonTexture: the same common-texture path and
// result cache, no pattern), as ratios; and the mapping alone
// (TestMappedTexture over the same generator, its colour the uvw), which
// tells the board's own share.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int samples = 1 << 20;
const int rounds = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A plug-in of a loaded library through its frame start; ends its render
// when done.
struct Made {
  Made(LoadedLibrary& lib, const char* type, TeskRenderer& renderer) : renderer(renderer) {
    desc = lib.find(type);
    plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (plugin) tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  }
  ~Made() {
    if (!plugin) return;
    if (begun) tesk->frameEnd(&renderer), tesk->renderEnd(&renderer);
    desc->deletePlugin(plugin);
  }
  void set(const char* name, const TeskParamValue& v) { tesk->setParameter(new TeskPluginParameter(name, v)); }
  void begin() {
    tesk->renderBegin(&renderer);
    tesk->frameBegin(&renderer);
    begun = true;
  }
  TextureInterface* texture() const { return static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE)); }
  TeskRenderer& renderer;
  PluginDesc* desc = nullptr;
  Plugin* plugin = nullptr;
  TeskPluginInterface* tesk = nullptr;
  bool begun = false;
};

// ns per colour of `texture` over the points, the best of the rounds; with
// `filtered` each hit has position differentials (the generator's footprint).
double nsPerColour(TextureInterface* texture, const std::vector<Vector>& points, bool filtered, double& sink) {
  double best = 1e30;
  TeskContext rc;
  rc.hitFlags = hitFlagSurface;
  rc.rayDir = Vector(0, 0, -1);
  if (filtered) rc.rayresult.dPdx = Vector(0.03f, 0, 0), rc.rayresult.dPdy = Vector(0, 0.02f, 0);
  int stamp = 0;
  for (int r = 0; r < rounds; r++) {
    float sum = 0;
    const double t0 = now();
    for (const Vector& p : points) {
      rc.shadeStamp = ++stamp;
      rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(p);
      sum += texture->getTexColor(rc).color.r;
    }
    best = std::min(best, now() - t0);
    sink += sum;
  }
  return 1e9 * best / double(points.size());
}

}  // namespace

int main() {
  LoadedLibrary checkerLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexChecker.so");
  LoadedLibrary mapped(testPluginPath("TestMappedTextures"));
  LoadedLibrary constants(testPluginPath("TestTextures"));
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  Made generator(mapped, "TestWorldUVWGen", renderer);
  Made checker(checkerLib, "TexChecker", renderer);
  Made constant(constants, "TestCommonTexture", renderer);
  Made mapping(mapped, "TestMappedTexture", renderer);
  if (!generator.plugin || !checker.plugin || !constant.plugin || !mapping.plugin) {
    std::printf("bench_standalone: tesk_TexChecker, tesk_TestMappedTextures or tesk_TestTextures is not built\n");
    return 1;
  }
  generator.begin();
  checker.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  checker.begin();
  constant.begin();
  mapping.set("use_3d_mapping", TeskParamValue::ofBool(false));
  mapping.set("uvwgen", TeskParamValue::ofPlugin(generator.plugin));
  mapping.begin();

  std::mt19937 rng(148);
  std::uniform_real_distribution<float> u(-50, 50);
  std::vector<Vector> points(samples);
  for (Vector& p : points) p = Vector(u(rng), u(rng), 0);

  double sink = 0;
  const double yard = nsPerColour(constant.texture(), points, false, sink);
  std::printf("%-36s %10s %7s   (yardstick: TestCommonTexture, a constant, %.2f ns per colour)\n", "figure",
              "ns/colour", "ratio", yard);
  auto row = [&](const char* label, TextureInterface* texture, bool filtered) {
    const double ns = nsPerColour(texture, points, filtered, sink);
    std::printf("%-36s %10.2f %7.2f\n", label, ns, ns / yard);
  };
  row("the mapping alone (TestMappedTexture)", mapping.texture(), false);
  row("TexChecker, unfiltered", checker.texture(), false);
  row("TexChecker, box-filtered", checker.texture(), true);
  if (sink == 12345.0) std::printf(" ");
  return 0;
}
