// The water surface's 512 x 512 update (the evolution and three 2D
// transforms) on 1 and 8 workers of the core's thread manager, beside FFTW
// (libfftw3-dev, a yardstick only) doing three single-precision in-place 2D
// transforms of the same size on one thread with a measured plan, in the
// same run, as ratios.
#include "platform/core/ThreadManager.h"
#include "textures/standalone/water/WaterSurface.h"

#include <fftw3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace TUtils;

namespace {

constexpr int side = 512;
constexpr int rounds = 5;

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double updateSeconds(WaterSurface& s, ThreadManager* threads) {
  double best = 1e30;
  for (int r = 0; r < rounds; r++) {
    const double t0 = now();
    s.update(1.0 + r, 1.0, threads);
    best = std::min(best, now() - t0);
  }
  return best;
}

}  // namespace

int main() {
  WaterSurface s;
  if (!s.allocate(side, side)) {
    std::printf("bench_water: no memory for the grid\n");
    return 1;
  }
  WaterRandom random;
  random.seed(1);
  s.generateSpectrum(Vector(8.66f, 5.0f, 0), 0.5f, random);

  std::vector<fftwf_complex> grid(size_t(side) * side);
  for (size_t i = 0; i < grid.size(); i++) grid[i][0] = s.amplitudes()[2 * i], grid[i][1] = s.amplitudes()[2 * i + 1];
  fftwf_plan plan = fftwf_plan_dft_2d(side, side, grid.data(), grid.data(), FFTW_FORWARD, FFTW_MEASURE);
  double fftw = 1e30;
  for (int r = 0; r < rounds; r++) {
    const double t0 = now();
    for (int k = 0; k < 3; k++) fftwf_execute(plan);
    fftw = std::min(fftw, now() - t0);
  }
  fftwf_destroy_plan(plan);

  ThreadManager one(1), eight(8);
  const double t1 = updateSeconds(s, &one), t8 = updateSeconds(s, &eight);
  std::printf("%-44s %10s %7s   (yardstick: FFTW, three 512^2 transforms, one thread, %.2f ms)\n", "figure", "ms",
              "ratio", 1e3 * fftw);
  std::printf("%-44s %10.2f %7.2f\n", "water update 512^2, 1 worker", 1e3 * t1, t1 / fftw);
  std::printf("%-44s %10.2f %7.2f\n", "water update 512^2, 8 workers", 1e3 * t8, t8 / fftw);
  return 0;
}
