// The two layer compositors per colour beside each other, measured in the
// same run: TexXSILayered (tesk_TexXSI) over 8 layers, blend 0 at weight 1
// with no masks, beside TexLayered (tesk_TexLayered) over the same 8
// layers in Over, as the ratio of their ns per colour (every sample a new
// shading point, so both go through their result cache's miss path). The
// layers are constant colours of the bench's own, half transparent, so the
// figure is the compositing alone.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/BenchTexture.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int samples = 1 << 20;
const int rounds = 5;
const int layerCount = 8;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A constant colour as a plug-in a list can hold.
struct Constant : PluginBase, TextureInterface {
  explicit Constant(const AColor& c) : c(c) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return c; }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = c; }
  AColor c;
};

using Made = Testing::BenchTexture;

double nsPerColour(TextureInterface* texture, double& sink) {
  double best = 1e30;
  TeskContext rc;
  int stamp = 0;
  for (int r = 0; r < rounds; r++) {
    float sum = 0;
    const double t0 = now();
    for (int i = 0; i < samples; i++) {
      rc.shadeStamp = ++stamp;
      sum += texture->getTexColor(rc).color.r;
    }
    best = std::min(best, now() - t0);
    sink += sum;
  }
  return 1e9 * best / samples;
}

}  // namespace

int main() {
  LoadedLibrary layeredLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexLayered.so");
  LoadedLibrary xsiLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so");
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  std::deque<Constant> layers;
  std::vector<TeskParamValue> list, overModes, zeros, ones;
  for (int i = 0; i < layerCount; i++) {
    layers.emplace_back(AColor(0.1f * float(i), 0.5f, 1 - 0.1f * float(i), 0.5f));
    list.push_back(TeskParamValue::ofPlugin(&layers.back()));
    overModes.push_back(TeskParamValue::ofInt(1));
    zeros.push_back(TeskParamValue::ofInt(0));
    ones.push_back(TeskParamValue::ofFloat(1));
  }
  Made layered(layeredLib, "TexLayered", renderer), xsi(xsiLib, "TexXSILayered", renderer);
  if (!layered.plugin || !xsi.plugin) {
    std::printf("bench_layers: the built libraries tesk_TexLayered and tesk_TexXSI are needed\n");
    return 1;
  }
  layered.set("textures", TeskParamValue::ofList(list));
  layered.set("blend_modes", TeskParamValue::ofList(overModes));
  xsi.set("textures", TeskParamValue::ofList(list));
  xsi.set("blend_modes", TeskParamValue::ofList(zeros));
  xsi.set("mask_modes", TeskParamValue::ofList(zeros));
  xsi.set("weights", TeskParamValue::ofList(ones));
  layered.begin();
  xsi.begin();
  double sink = 0;
  const double tLayered = nsPerColour(layered.texture(), sink);
  const double tXSI = nsPerColour(xsi.texture(), sink);
  std::printf("bench_layers: %d layers per colour\n", layerCount);
  std::printf("  TexLayered (Over)          %8.1f ns per colour (yardstick)\n", tLayered);
  std::printf("  TexXSILayered (blend 0)    %8.1f ns per colour, %.2f x TexLayered\n", tXSI, tXSI / tLayered);
  return sink == 12345.678 ? 2 : 0;
}
