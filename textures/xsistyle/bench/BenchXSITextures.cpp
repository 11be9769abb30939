// The Softimage-style textures' figures beside their yardsticks, measured in
// the same run: xsiValueNoise per call beside the framework's gradient noise
// PerlinNoise::noise over the same points.
#include "textures/framework/PerlinNoise.h"
#include "textures/xsistyle/xsiValueNoise.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

int main() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-100, 100);
  const int points = 1 << 22;
  std::vector<float> xyz(size_t(points) * 3);
  for (float& v : xyz) v = u(rng);

  PerlinNoise perlin;
  NoiseParams params(1);
  const int rounds = 3;
  double ours = 1e30, theirs = 1e30, sinkA = 0, sinkB = 0;
  for (int r = 0; r < rounds; r++) {
    const double t0 = now();
    for (int i = 0; i < points; i++) sinkA += xsiValueNoise(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    const double t1 = now();
    for (int i = 0; i < points; i++) sinkB += perlin.noise(params, xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    const double t2 = now();
    ours = std::min(ours, t1 - t0);
    theirs = std::min(theirs, t2 - t1);
  }
  std::printf("%-40s %12s %12s %7s\n", "figure", "ns", "yardstick ns", "ratio");
  std::printf("%-40s %12.2f %12.2f %7.2f   (yardstick: PerlinNoise::noise; sums %.3g %.3g)\n",
              "xsiValueNoise per call", 1e9 * ours / points, 1e9 * theirs / points, ours / theirs, sinkA, sinkB);
  return 0;
}
