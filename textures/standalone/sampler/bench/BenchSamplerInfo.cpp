// TexSampler's outputs per evaluation beside their yardstick, measured in
// the same run: ns per value of outputs of the built tesk_TexSampler.so
// (every sample a new shading point with its own hit, normal, ray and image
// position) beside a constant texture's colour (TestCommonTexture: the
// common-texture path and result cache, no pattern), as ratios. The clip
// distance's row is the flag read after the frame's one computation.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"
#include "platform/testing/LoadedLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int samples = 1 << 20;
const int rounds = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// One sample's geometry, drawn before the clock starts so that random numbers and normalisation
// are not timed.
struct Point {
  Vector p, n, d;
  double x, y;
};

// ns per call of `eval` over the points, the best of the rounds.
double nsPer(const std::vector<Point>& points, const std::function<float(TeskContext&)>& eval, TeskRenderer& renderer,
             double& sink) {
  double best = 1e30;
  TeskContext rc;
  rc.renderer = &renderer;
  rc.hitFlags = hitFlagSurface;
  // Counts on across the rounds, so no two evaluations of a call share a stamp; it ends at 5 *
  // 1048576 = 5242880, well within int.
  int stamp = 0;
  for (int r = 0; r < rounds; r++) {
    float sum = 0;
    const double t0 = now();
    for (const Point& s : points) {
      // Setting the context is inside the timed loop, for the yardstick as much as for the rows,
      // so both sides of a ratio carry this cost.
      rc.shadeStamp = ++stamp;
      rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(s.p);
      rc.rayresult.normal = rc.rayresult.gnormal = s.n;
      rc.rayDir = s.d;
      rc.imageX = s.x;
      rc.imageY = s.y;
      sum += eval(rc);
    }
    // The fastest round is the one least disturbed by other work on the machine.
    best = std::min(best, now() - t0);
    sink += sum;
  }
  // Seconds for the whole round become ns per point: 0.01048576 s over 1048576 points is 10 ns.
  return 1e9 * best / double(points.size());
}

}  // namespace

int main() {
  LoadedLibrary samplerLib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexSampler.so");
  LoadedLibrary constants(testPluginPath("TestTextures"));
  PluginDesc* samplerDesc = samplerLib.find("TexSampler");
  PluginDesc* constantDesc = constants.find("TestCommonTexture");
  if (!samplerDesc || !constantDesc) {
    std::printf("bench_samplerinfo: tesk_TexSampler or tesk_TestTextures is not built\n");
    return 1;
  }
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  // No rotation, only a shift: points with z in -1..1 land at -6..-4 in camera space.
  renderer.getFrameData().worldToCam = TraceTransform(Matrix::identity(), TracePoint(0, 0, -5));
  Plugin* sampler = samplerDesc->newPlugin(nullptr);
  Plugin* constant = constantDesc->newPlugin(nullptr);
  auto* samplerTesk = static_cast<TeskPluginInterface*>(sampler->getInterface(EXT_TESK_PLUGIN));
  auto* constantTesk = static_cast<TeskPluginInterface*>(constant->getInterface(EXT_TESK_PLUGIN));
  // renderBegin comes before frameBegin for each plug-in, and both before outputs are read.
  for (TeskPluginInterface* t : {samplerTesk, constantTesk}) t->renderBegin(&renderer), t->frameBegin(&renderer);

  // A fixed seed gives every run of a build the same points.
  std::mt19937 rng(153);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<Point> points(samples);
  for (Point& s : points) {
    s.p = Vector(u(rng), u(rng), u(rng));
    // The fixed z of 1.5 rules out a zero length before normalising and turns every normal towards
    // +z, against the rays' -z.
    s.n = normalize(Vector(u(rng), u(rng), 1.5f));
    s.d = normalize(Vector(u(rng), u(rng), -1));
    // Maps -1..1 to 0..640 across and, below, to 0..480 down; a draw of 0 gives 320 and 240.
    s.x = 320 * (u(rng) + 1);
    s.y = 240 * (u(rng) + 1);
  }
  auto* colour = static_cast<TextureInterface*>(constant->getInterface(EXT_TEXTURE));
  // The cast is unchecked, so the name must be that of a vector output.
  auto vectorOut = [&](const char* name) {
    return static_cast<TextureVectorInterface*>(samplerTesk->paramList->getOutputParamCache(name));
  };
  auto floatOut = [&](const char* name) {
    return static_cast<TextureFloatInterface*>(samplerTesk->paramList->getOutputParamCache(name));
  };

  double sink = 0;
  // Measured first, since each row divides by it.
  const double yard = nsPer(points, [&](TeskContext& rc) { return colour->getTexColor(rc).color.r; }, renderer, sink);
  std::printf("%-36s %10s %7s   (yardstick: TestCommonTexture, a constant, %.2f ns per colour)\n", "figure",
              "ns/value", "ratio", yard);
  auto row = [&](const char* label, const std::function<float(TeskContext&)>& eval) {
    const double ns = nsPer(points, eval, renderer, sink);
    std::printf("%-36s %10.2f %7.2f\n", label, ns, ns / yard);
  };
  for (const char* name : {"point", "pointCamera", "normalCamera", "rayDirection", "pixelCenter", "uvCoord"}) {
    TextureVectorInterface* out = vectorOut(name);
    row((std::string("TexSampler ") + name).c_str(), [out](TeskContext& rc) { return out->getTexVector(rc).x; });
  }
  for (const char* name : {"facing_ratio", "cameraNearClipPlane"}) {
    TextureFloatInterface* out = floatOut(name);
    row((std::string("TexSampler ") + name).c_str(), [out](TeskContext& rc) { return out->getTexFloat(rc); });
  }
  // Reading the sum of all results here keeps the compiler from dropping the evaluations as
  // unused.
  if (sink == 12345.0) std::printf(" ");
  for (TeskPluginInterface* t : {samplerTesk, constantTesk}) t->frameEnd(&renderer), t->renderEnd(&renderer);
  // Each plug-in goes back to the descriptor that made it, while both libraries are still in
  // scope.
  samplerDesc->deletePlugin(sampler);
  constantDesc->deletePlugin(constant);
  return 0;
}
