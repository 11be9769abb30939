// ns per getUVW of UVWGenMayaPlace2dTexture with every operation on (uv
// noise, frame rotation and translation, coverage with wrap, repeat,
// offset, stagger, mirror, uv rotation) beside UVWGenChannel's on the same
// surface, both from the built libraries, each uncached (a new shading
// point per call) and cached (one point asked again), as ratios.
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A tilted plane's placement whose offset moves with the shading stamp.
struct Surface : TeskShadeData, MappedSurface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Transform getLocalUVWTransform(const TeskContext& rc, int) override {
    const float t = float(rc.shadeStamp & 1023) / 1024.0f;
    return Transform(Matrix::identity(), Vector(t, 0.37f + 0.5f * t, 0));
  }
};

// The best of five runs of `calls` look-ups, in ns per call; `fresh`
// gives every call a shading point of its own.
double nsPerCall(UVWGenInterface* gen, TeskContext& rc, bool fresh) {
  const int calls = 1 << 20;
  double best = 1e30;
  float sink = 0;
  for (int r = 0; r < 5; r++) {
    rc.shadeStamp = 1;
    const double t0 = now();
    for (int i = 0; i < calls; i++) {
      if (fresh) rc.shadeStamp = i + 2;
      bool valid = false;
      sink += gen->getUVW(rc, &valid).x;
    }
    best = std::min(best, now() - t0);
  }
  if (sink == 12345.0f) std::printf(" ");
  return 1e9 * best / calls;
}

}  // namespace

int main() {
  LoadedLibrary maya(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  LoadedLibrary channelLib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenChannel.so");
  PluginDesc* placeDesc = maya.ok() ? maya.find("UVWGenMayaPlace2dTexture") : nullptr;
  PluginDesc* channelDesc = channelLib.ok() ? channelLib.find("UVWGenChannel") : nullptr;
  if (!placeDesc || !channelDesc) {
    std::fprintf(stderr, "bench_texmaya_place2d: cannot load the generators: %s\n", dlerror());
    return 1;
  }
  Plugin* place = placeDesc->newPlugin(nullptr);
  Plugin* channel = channelDesc->newPlugin(nullptr);
  auto tesk = [](Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); };
  const std::pair<const char*, TeskParamValue> all[] = {
      {"noise_u", TeskParamValue::ofFloat(0.2)},       {"noise_v", TeskParamValue::ofFloat(0.3)},
      {"rotate_frame", TeskParamValue::ofFloat(0.4)},  {"translate_frame_u", TeskParamValue::ofFloat(0.1)},
      {"coverage_u", TeskParamValue::ofFloat(0.9)},    {"coverage_v", TeskParamValue::ofFloat(0.8)},
      {"repeat_u", TeskParamValue::ofFloat(3)},        {"repeat_v", TeskParamValue::ofFloat(2)},
      {"offset_u", TeskParamValue::ofFloat(0.25)},     {"stagger", TeskParamValue::ofBool(true)},
      {"mirror_u", TeskParamValue::ofBool(true)},      {"mirror_v", TeskParamValue::ofBool(true)},
      {"rotate_uv", TeskParamValue::ofFloat(0.6)},
  };
  for (const auto& [name, value] : all) tesk(place)->setParameter(new TeskPluginParameter(name, value));
  TeskRenderer renderer;
  for (Plugin* p : {place, channel}) tesk(p)->renderBegin(&renderer), tesk(p)->frameBegin(&renderer);
  Surface surface;
  TeskContext rc;
  rc.rayresult.shadeData = &surface;
  auto* placeGen = uvwGenOf(place);
  auto* channelGen = uvwGenOf(channel);

  std::printf("%-52s %10s %14s %8s\n", "figure", "ns", "yardstick ns", "ratio");
  for (bool fresh : {true, false}) {
    const double yardstick = nsPerCall(channelGen, rc, fresh);
    const double ns = nsPerCall(placeGen, rc, fresh);
    std::printf("%-52s %10.2f %14.2f %8.2f   (yardstick: UVWGenChannel's getUVW, %s)\n",
                fresh ? "UVWGenMayaPlace2dTexture getUVW, uncached" : "UVWGenMayaPlace2dTexture getUVW, cached", ns,
                yardstick, ns / yardstick, fresh ? "uncached" : "cached");
  }

  for (Plugin* p : {place, channel}) tesk(p)->frameEnd(&renderer), tesk(p)->renderEnd(&renderer);
  placeDesc->deletePlugin(place);
  channelDesc->deletePlugin(channel);
  return 0;
}
