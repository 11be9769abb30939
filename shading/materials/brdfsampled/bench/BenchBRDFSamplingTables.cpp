// The build of the importance-sampling tables at resolution 32 (fit,
// resampling, both factorisations, cumulative rows) for anisotropic data
// (32 view-azimuth cells) beside isotropic data (one) in the same run, on a
// synthetic Phong lobe; the ratio is the anisotropic build's cost over the
// isotropic one's (the resampling alone is 32 times larger).
#include "shading/materials/brdfsampled/BRDFSamplingTables.h"
#include "shading/materials/brdfsampled/HalfVectorWarp.h"
#include "shading/materials/brdfsampled/tests/SampledTestTable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace TUtils;

namespace {

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Seconds per build, the mean of `builds` builds.
double secondsPerBuild(HalfVectorWarp& warp, int azimuthCells, int builds) {
  constexpr int resolution = 32, viewTerms = 4, halfTerms = 2;
  BRDFSamplingTables tables;
  std::srand(86);
  const double t0 = now();
  for (int i = 0; i < builds; i++)
    if (!tables.build(warp, resolution, azimuthCells, resolution, resolution, viewTerms, halfTerms)) return -1;
  return (now() - t0) / builds;
}

}  // namespace

int main() {
  // 64 difference-theta columns of 64 pixels by 32 pixels of |phiD|.
  TexelBitmap bitmap(64 * 64, 32);
  fillPhong(bitmap, 64, 40);
  const MeasuredBRDFTable table = tableOver(bitmap, 64, 32);
  HalfVectorWarp warp(&table);
  secondsPerBuild(warp, 1, 1);  // warm the caches
  const double iso = secondsPerBuild(warp, 1, 5), aniso = secondsPerBuild(warp, 32, 1);
  std::printf("bench_brdfsampled: sampling tables at resolution 32: anisotropic (32 azimuth cells) %.1f ms per "
              "build; isotropic %.1f ms; ratio %.2f\n", aniso * 1e3, iso * 1e3, aniso / iso);
  return 0;
}
