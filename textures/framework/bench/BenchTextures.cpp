// The texture framework's figures beside their yardsticks, measured in the
// same run: PerlinNoise::noise per call beside libnoise's gradient noise
// (a yardstick only, linked into nothing else), and a texture's colour and
// its three outputs read at each shading point through the result cache
// beside the same reads with the cache bypassed (rayFlagNoResultCache),
// and the same four reads through the core's loop guards (what a texture
// parameter bound to another plug-in's texture calls) beside direct ones.
#include "framework/PluginDescList.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"
#include "textures/framework/CommonTexture.h"
#include "textures/framework/PerlinNoise.h"

#include <libnoise/noisegen.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// A texture whose raw colour is three octaves of the shared noise.
class NoiseColorTexture : public CommonTexture {
public:
  explicit NoiseColorTexture(TeskPluginDesc* desc) : CommonTexture(desc, needsNoise) {}
  AColor evalColor(TeskContext& rc, bool*) override {
    const PerlinNoise& n = noise->perlin;
    const TracePoint& p = rc.currentPoint;
    double v = 0;
    for (int o = 0; o < 3; o++) v += n.noise(params, p.x * (1 << o), p.y * (1 << o), p.z * (1 << o)) / (1 << o);
    const float f = float(0.5 + 0.5 * v);
    return AColor(f, f, f, 1);
  }
  void evalColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 1, 1);
  }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  NoiseParams params{1};
};

PluginClassDesc<NoiseColorTexture> benchTextureDesc(1, "BenchNoiseColorTexture", {EXT_TESK_PLUGIN, EXT_TEXTURE});

}  // namespace

int main() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-100, 100);
  const int points = 1 << 22;
  std::vector<double> xyz(size_t(points) * 3);
  for (double& v : xyz) v = u(rng);

  // Noise per call.
  PerlinNoise perlin;
  NoiseParams params(1);
  const int rounds = 3;
  double ours = 1e30, theirs = 1e30, sinkA = 0, sinkB = 0;
  for (int r = 0; r < rounds; r++) {
    double t0 = now();
    for (int i = 0; i < points; i++) sinkA += perlin.noise(params, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    double t1 = now();
    for (int i = 0; i < points; i++) sinkB += noise::GradientCoherentNoise3D(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    double t2 = now();
    ours = std::min(ours, t1 - t0);
    theirs = std::min(theirs, t2 - t1);
  }
  std::printf("%-40s %12s %12s %7s\n", "figure", "ns", "yardstick ns", "ratio");
  std::printf("%-40s %12.2f %12.2f %7.2f   (yardstick: libnoise GradientCoherentNoise3D; sums %.3g %.3g)\n",
              "PerlinNoise::noise per call", 1e9 * ours / points, 1e9 * theirs / points, ours / theirs, sinkA, sinkB);

  // Four reads per shading point (the colour and its three outputs), cached
  // and with the cache bypassed.
  ThreadManager threads(1);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &threads;
  auto* texture = static_cast<NoiseColorTexture*>(benchTextureDesc.newPlugin(nullptr));
  texture->renderBegin(&renderer);
  texture->frameBegin(&renderer);
  TextureInterface* color = texture;
  TextureInterface* transparency = &texture->transparencyOut;
  TextureFloatInterface* alpha = &texture->alphaOut;
  TextureFloatInterface* intensity = &texture->intensityOut;
  TeskContext rc;
  auto readAll = [&] {
    float sink = 0;
    const double t0 = now();
    for (int i = 0; i < points / 4; i++) {
      rc.shadeStamp = i + 1;
      rc.currentPoint = rc.referencePoint = TracePoint(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
      sink += color->getTexColor(rc).color.r + transparency->getTexColor(rc).color.g + alpha->getTexFloat(rc) +
              intensity->getTexFloat(rc);
    }
    const double t = now() - t0;
    if (sink == 12345.0f) std::printf(" ");
    return t;
  };
  auto reads = [&](unsigned flags) {
    rc.rayFlags = flags;
    return readAll();
  };
  double cached = 1e30, uncached = 1e30;
  for (int r = 0; r < rounds; r++) {
    texture->frameBegin(&renderer);
    cached = std::min(cached, reads(0));
    uncached = std::min(uncached, reads(rayFlagNoResultCache));
  }
  std::printf("%-40s %12.2f %12.2f %7.2f   (yardstick: the same reads uncached)\n",
              "getTexColor and 3 outputs, cached", 1e9 * cached / (points / 4), 1e9 * uncached / (points / 4),
              cached / uncached);

  // The same reads, uncached, through a loop guard each.
  std::unique_ptr<InputGuard> guards[] = {std::unique_ptr<InputGuard>(InputGuard::makeFor(color)),
                                          std::unique_ptr<InputGuard>(InputGuard::makeFor(transparency)),
                                          std::unique_ptr<InputGuard>(InputGuard::makeFor(alpha)),
                                          std::unique_ptr<InputGuard>(InputGuard::makeFor(intensity))};
  TextureInterface* const direct[] = {color, transparency};
  TextureFloatInterface* const directFloat[] = {alpha, intensity};
  double guarded = 1e30, unguarded = 1e30;
  rc.rayFlags = rayFlagNoResultCache;
  for (int r = 0; r < rounds; r++) {
    color = direct[0], transparency = direct[1], alpha = directFloat[0], intensity = directFloat[1];
    unguarded = std::min(unguarded, readAll());
    color = static_cast<TextureInterface*>(guards[0]->part());
    transparency = static_cast<TextureInterface*>(guards[1]->part());
    alpha = static_cast<TextureFloatInterface*>(guards[2]->part());
    intensity = static_cast<TextureFloatInterface*>(guards[3]->part());
    guarded = std::min(guarded, readAll());
  }
  std::printf("%-40s %12.2f %12.2f %7.2f   (yardstick: the same reads direct)\n",
              "the 4 reads through loop guards", 1e9 * guarded / (points / 4), 1e9 * unguarded / (points / 4),
              guarded / unguarded);
  texture->frameEnd(&renderer);
  texture->renderEnd(&renderer);
  benchTextureDesc.deletePlugin(texture);
  return 0;
}
