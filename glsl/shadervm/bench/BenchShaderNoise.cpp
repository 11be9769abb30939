// bench_shadervm_noise: the machine's noise value per call (three octaves
// over the shared Perlin tables, remapped) beside libnoise's Perlin module
// with three octaves (a yardstick only, linked into nothing else), as a ratio.
#include "glsl/shadervm/ShaderNoise.h"

#include <libnoise/noise.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main() {
  shadervm::initNoiseTables();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100, 100);
  constexpr int kPoints = 1 << 20, kRounds = 3;
  std::vector<float> xyz(size_t(kPoints) * 3);
  for (float& v : xyz) v = u(rng);
  noise::module::Perlin perlin;
  perlin.SetOctaveCount(3);
  double ours = 1e30, theirs = 1e30, sinkA = 0, sinkB = 0;
  for (int r = 0; r < kRounds; ++r) {
    const double t0 = now();
    for (int i = 0; i < kPoints; ++i) sinkA += shadervm::shaderNoise(&xyz[size_t(3 * i)], 3);
    const double t1 = now();
    for (int i = 0; i < kPoints; ++i) sinkB += perlin.GetValue(xyz[size_t(3 * i)], xyz[size_t(3 * i + 1)], xyz[size_t(3 * i + 2)]);
    const double t2 = now();
    ours = std::min(ours, t1 - t0);
    theirs = std::min(theirs, t2 - t1);
  }
  std::printf("%-40s %12s %12s %7s\n", "figure", "ns", "yardstick ns", "ratio");
  std::printf("%-40s %12.2f %12.2f %7.2f   (yardstick: libnoise Perlin, 3 octaves; sums %.3g %.3g)\n",
              "shadervm noise3 per call", 1e9 * ours / kPoints, 1e9 * theirs / kPoints, ours / theirs, sinkA, sinkB);
  return 0;
}
