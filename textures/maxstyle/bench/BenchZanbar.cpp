// The Zanbar figures beside their yardsticks, measured in the same run:
// simplex2, simplex4, perlin3, perlin4 and grain per call and a wood colour
// per sample (TexZanbarWood's defaults: radial rings, grain on), each beside
// libnoise's GradientCoherentNoise3D per call; the Bézier curve's table
// look-up per value beside its direct solve.
#include "framework/PluginDescList.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "textures/maxstyle/TexBezierCurve.h"
#include "textures/maxstyle/TexZanbarWood.h"
#include "textures/maxstyle/ZanbarNoise.h"

#include <libnoise/noisegen.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace TUtils;
namespace zn = TUtils::ZanbarNoise;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

PluginClassDesc<TexZanbarWood> woodDesc(1, "BenchZanbarWood", {EXT_TESK_PLUGIN, EXT_TEXTURE});
PluginClassDesc<TexBezierCurve> curveDesc(2, "BenchBezierCurve", {EXT_TESK_PLUGIN, EXT_TEXTURE_FLOAT});

// The best of three runs of f over n items, in seconds.
double best(int n, const std::function<double(int)>& f, double& sink) {
  double t = 1e30;
  for (int r = 0; r < 3; r++) {
    const double t0 = now();
    double s = 0;
    for (int i = 0; i < n; i++) s += f(i);
    t = std::min(t, now() - t0);
    sink += s;
  }
  return t;
}

}  // namespace

int main() {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> u(-100, 100);
  const int points = 1 << 21;
  std::vector<float> p(size_t(points) * 4);
  for (float& v : p) v = u(rng);
  auto at = [&](int i, int k) { return p[size_t(4 * i + k)]; };
  double sink = 0;
  const double yard = best(
      points, [&](int i) { return noise::GradientCoherentNoise3D(at(i, 0), at(i, 1), at(i, 2)); }, sink);

  std::printf("%-34s %10s %12s %7s\n", "figure", "ns", "yardstick ns", "ratio");
  auto row = [&](const char* name, int n, double t, double y, int yn, const char* what) {
    std::printf("%-34s %10.2f %12.2f %7.2f   (yardstick: %s)\n", name, 1e9 * t / n, 1e9 * y / yn,
                (t / n) / (y / yn), what);
  };
  const char* libnoise = "libnoise GradientCoherentNoise3D per call";
  row("ZanbarNoise::simplex2 per call", points,
      best(points, [&](int i) { return zn::simplex2(at(i, 0), at(i, 1)); }, sink), yard, points, libnoise);
  row("ZanbarNoise::simplex4 per call", points,
      best(points, [&](int i) { return zn::simplex4(at(i, 0), at(i, 1), at(i, 2), at(i, 3)); }, sink), yard, points,
      libnoise);
  row("ZanbarNoise::perlin3 per call", points,
      best(points, [&](int i) { return zn::perlin3(at(i, 0), at(i, 1), at(i, 2)); }, sink), yard, points, libnoise);
  row("ZanbarNoise::perlin4 per call", points,
      best(points, [&](int i) { return zn::perlin4(at(i, 0), at(i, 1), at(i, 2), at(i, 3)); }, sink), yard, points,
      libnoise);
  row("ZanbarNoise::grain per call", points,
      best(points, [&](int i) { return zn::grain(Vector(at(i, 0), at(i, 1), at(i, 2)), 0.2f, 5.0f); }, sink), yard,
      points, libnoise);

  // A wood colour per sample, straight from the map (no uvw generator).
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  auto* wood = static_cast<TexZanbarWood*>(woodDesc.newPlugin(nullptr));
  wood->renderBegin(&renderer);
  wood->frameBegin(&renderer);
  TeskContext rc;
  const int samples = points / 4;
  row("TexZanbarWood colour per sample", samples,
      best(samples, [&](int i) { return wood->colorAt(rc, Vector(at(i, 0), at(i, 1), at(i, 2))).color.r; }, sink),
      yard, points, libnoise);
  wood->frameEnd(&renderer);
  wood->renderEnd(&renderer);
  woodDesc.deletePlugin(wood);

  // An S curve over [0, 1]: the table (filled in the first run) against
  // the bisection of every value.
  auto* curve = static_cast<TexBezierCurve*>(curveDesc.newPlugin(nullptr));
  std::vector<TeskParamValue> pts;
  for (double v : {0.0, 0.0, 0.0, 0.0, 0.4, 0.0, 1.0, 1.0, -0.4, 0.0, 0.0, 0.0}) pts.push_back(TeskParamValue::ofFloat(v));
  curve->setParameter(new TeskPluginParameter("points", TeskParamValue::ofList(pts)));
  curve->setParameter(new TeskPluginParameter(
      "types", TeskParamValue::ofList({TeskParamValue::ofInt(1), TeskParamValue::ofInt(1)})));
  curve->frameBegin(&renderer);
  std::uniform_real_distribution<float> unit(0.001f, 0.999f);
  std::vector<float> xs(static_cast<size_t>(points));
  for (float& x : xs) x = unit(rng);
  const double table = best(points, [&](int i) { return curve->curve(xs[size_t(i)]); }, sink);
  const double solve = best(points, [&](int i) { return curve->solve(xs[size_t(i)]); }, sink);
  row("TexBezierCurve table look-up", points, table, solve, points, "the direct solve per value");
  curve->frameEnd(&renderer);
  curveDesc.deletePlugin(curve);
  if (sink == 12345.0) std::printf(" ");
  return 0;
}
