// The Maya noise beside libnoise (a yardstick only, linked into nothing
// else), measured in the same run, as ratios: ns per mayaNoise3D (the kit,
// linked in) beside GradientCoherentNoise3D, and ns per getTexColor of
// TexNoiseMaya (Perlin, 8 octaves, from the built tesk_TexMaya.so) beside
// an 8-octave GetValue of libnoise's Perlin module.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedLibrary.h"
#include "textures/mayastyle/MayaNoise.h"

#include <libnoise/noise.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// steady_clock does not jump when the system time is set, so the difference of two readings is a
// usable duration.
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

constexpr int points = 1 << 16;
constexpr int octaves = 8;

// The best of five runs of f over every point, in ns per point.
template <class F>
double nsPerPoint(F f, double& sink) {
  // Starting far above a run's time lets the first run set the minimum; taking the minimum drops
  // runs slowed by other work on the machine.
  double best = 1e30;
  for (int r = 0; r < 5; r++) {
    const double t0 = now();
    // Adding the results to the caller's sink, which main tests at its end, keeps the calls from
    // being optimised away.
    for (int i = 0; i < points; i++) sink += f(i);
    best = std::min(best, now() - t0);
  }
  return 1e9 * best / points;
}

// A generator that answers the point it is set to.
struct PointGen : PluginBase, UVWGenInterface {
  // The cast picks the right base subobject; a request for another interface gets null.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_UVWGEN ? static_cast<UVWGenInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector getUVW(TeskContext&, bool* v) override {
    *v = true;
    return uvw;
  }
  Vector getUVWFootprint(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Transform getUVWTransform(TeskContext&, bool*) override { return Transform(Matrix::identity(), uvw); }
  Vector uvw;
};

void row(const char* name, double ns, double yardstick, const char* what) {
  // A ratio under 1 means the first figure is the faster one: 30 ns beside 20 ns prints 1.50.
  std::printf("%-46s %10.2f %14.2f %8.2f   (yardstick: %s)\n", name, ns, yardstick, ns / yardstick, what);
}

}  // namespace

int main() {
  // The fixed seed gives the same points each time the program runs, so that its figures can be
  // compared.
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> any(-8, 8);
  std::vector<double> xyz(3 * points);
  for (double& c : xyz) c = any(gen);
  // Point i occupies entries 3i to 3i + 2: at(2, 1) reads xyz[7].
  auto at = [&](int i, int k) { return xyz[size_t(3 * i + k)]; };
  double sink = 0;

  std::printf("%-46s %10s %14s %8s\n", "figure", "ns", "yardstick ns", "ratio");
  const double lattice = nsPerPoint([&](int i) { return mayaNoise3D(at(i, 0), at(i, 1), at(i, 2)); }, sink);
  const double gradient =
      nsPerPoint([&](int i) { return noise::GradientCoherentNoise3D(at(i, 0), at(i, 1), at(i, 2)); }, sink);
  row("mayaNoise3D per call", lattice, gradient, "libnoise GradientCoherentNoise3D");

  LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  PluginDesc* desc = lib.ok() ? lib.find("TexNoiseMaya") : nullptr;
  if (!desc) {
    std::fprintf(stderr, "bench_mayanoise: cannot load TexNoiseMaya from tesk_TexMaya.so\n");
    return 1;
  }
  PointGen uvwgen;
  Plugin* plugin = desc->newPlugin(nullptr);
  auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
  // The plug-in is given the address of uvwgen, a local that has to stay alive until deletePlugin.
  // The parameters are all set before renderBegin.
  tesk->setParameter(new TeskPluginParameter("uvwgen", TeskParamValue::ofPlugin(&uvwgen)));
  tesk->setParameter(new TeskPluginParameter("use_3d_mapping", TeskParamValue::ofBool(false)));
  tesk->setParameter(new TeskPluginParameter("noise_type", TeskParamValue::ofInt(0)));
  tesk->setParameter(new TeskPluginParameter("depth_max", TeskParamValue::ofInt(octaves)));
  TeskRenderer renderer;
  tesk->renderBegin(&renderer);
  tesk->frameBegin(&renderer);
  auto* tex = static_cast<TextureInterface*>(plugin->getInterface(EXT_TEXTURE));
  TeskContext rc;
  const double ours = nsPerPoint(
      [&](int i) {
        uvwgen.uvw = Vector(float(at(i, 0)), float(at(i, 1)), float(at(i, 2)));
        // The new stamp marks a new shading point, so that a result remembered for the previous
        // one does not answer for this one; uvw is set before the call that reads it.
        rc.shadeStamp++;
        return double(tex->getTexColor(rc).color.r);
      },
      sink);
  noise::module::Perlin perlin;
  // The same constant sets depth_max above, so both sides are asked for eight octaves.
  perlin.SetOctaveCount(octaves);
  const double theirs = nsPerPoint([&](int i) { return perlin.GetValue(at(i, 0), at(i, 1), at(i, 2)); }, sink);
  row("TexNoiseMaya getTexColor, Perlin, 8 octaves", ours, theirs, "libnoise Perlin module, 8 octaves");

  // The end calls mirror the begin calls in reverse order, and the plug-in is deleted after them.
  tesk->frameEnd(&renderer);
  tesk->renderEnd(&renderer);
  desc->deletePlugin(plugin);
  if (sink == 12345.0) std::printf(" ");
  return 0;
}
