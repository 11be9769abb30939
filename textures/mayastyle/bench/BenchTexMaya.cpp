// ns per getTexColor of TexSetRange (five constant inputs) and of
// TexPlusMinusAverage's output3D summing 8 constant inputs, from the built
// tesk_TexMaya.so, each beside one getTexColor of the core's constant
// texture measured in the same run, as a ratio.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskConstantTexture.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A constant colour that is a plug-in, so that a list can hold it.
struct Constant : PluginBase, ConstantColorTexture {
  explicit Constant(const AColor& c) { value = c; }
  // List items are passed as plug-ins, so the texture has to be reachable through getInterface;
  // other ids get null.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
};

// The best of five runs of `calls` evaluations, in ns per call.
double nsPerCall(TextureInterface* tex) {
  const int calls = 1 << 21;
  TeskContext rc;
  double best = 1e30;
  float sink = 0;
  for (int r = 0; r < 5; r++) {
    const double t0 = now();
    for (int i = 0; i < calls; i++) {
      // Neighbouring calls have different stamps, also across runs: a run ends at 2097151 and the
      // next restarts at 0. With a constant stamp, a result kept for one shading point could be
      // returned again.
      rc.shadeStamp = i;
      sink += tex->getTexColor(rc).color.r;
    }
    best = std::min(best, now() - t0);
  }
  // Reading sink here makes the summed colours count as used, so the timed loop cannot be dropped.
  if (sink == 12345.0f) std::printf(" ");
  return 1e9 * best / calls;
}

}  // namespace

int main() {
  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  PluginDesc* rangeDesc = lib.ok() ? lib.find("TexSetRange") : nullptr;
  PluginDesc* sumDesc = lib.ok() ? lib.find("TexPlusMinusAverage") : nullptr;
  if (!rangeDesc || !sumDesc) {
    // dlerror is asked only when the library itself did not load; otherwise a class was not found
    // in it.
    std::fprintf(stderr, "bench_texmaya: cannot load tesk_TexMaya.so: %s\n", lib.ok() ? "no such class" : dlerror());
    return 1;
  }
  // A deque grows at its end without moving its elements, so their addresses, handed to the
  // plug-ins below, stay valid. The inputs have to outlive both plug-ins.
  std::deque<Constant> inputs;
  // Input 3, for example, is (0.3, 0.5, 0.7, 1).
  for (int i = 0; i < 8; i++) inputs.emplace_back(AColor(0.1f * i, 0.5f, 1 - 0.1f * i, 1));
  Plugin* range = rangeDesc->newPlugin(nullptr);
  Plugin* sum = sumDesc->newPlugin(nullptr);
  auto tesk = [](Plugin* p) { return static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN)); };
  const char* rangeInputs[5] = {"value", "oldMin", "oldMax", "newMin", "newMax"};
  for (int i = 0; i < 5; i++)
    tesk(range)->setParameter(new TeskPluginParameter(rangeInputs[i], TeskParamValue::ofPlugin(&inputs[size_t(i)])));
  std::vector<TeskParamValue> items;
  for (Constant& c : inputs) items.push_back(TeskParamValue::ofPlugin(&c));
  tesk(sum)->setParameter(new TeskPluginParameter("input3D", TeskParamValue::ofList(items)));
  TeskRenderer renderer;
  // The comma runs renderBegin and then frameBegin for one plug-in before the next is started.
  for (Plugin* p : {range, sum}) tesk(p)->renderBegin(&renderer), tesk(p)->frameBegin(&renderer);

  // The yardstick goes through the same loop and virtual call, so that overhead is part of both
  // figures in a ratio.
  const double yardstick = nsPerCall(&inputs[0]);
  std::printf("%-52s %10s %14s %8s\n", "figure", "ns", "yardstick ns", "ratio");
  auto row = [&](const char* name, double ns) {
    std::printf("%-52s %10.2f %14.2f %8.1f   (yardstick: a constant texture's getTexColor)\n", name, ns, yardstick,
                ns / yardstick);
  };
  row("TexSetRange getTexColor, 5 inputs", nsPerCall(static_cast<TextureInterface*>(range->getInterface(EXT_TEXTURE))));
  // This result is an output parameter with a texture of its own, so it comes from the parameter
  // list and not from the plug-in's getInterface.
  row("TexPlusMinusAverage output3D getTexColor, 8 inputs",
      nsPerCall(static_cast<TextureInterface*>(tesk(sum)->paramList->getOutputParamCache("output3D"))));

  for (Plugin* p : {range, sum}) tesk(p)->frameEnd(&renderer), tesk(p)->renderEnd(&renderer);
  rangeDesc->deletePlugin(range);
  sumDesc->deletePlugin(sum);
  return 0;
}
