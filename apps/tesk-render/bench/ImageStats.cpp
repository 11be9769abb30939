/*
 * Reduces renders to channel means and to a region-by-region deviation measured against the noise
 * between two renders of the same kind.
 */
#include "apps/tesk-render/bench/ImageStats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TUtils {

namespace {

double grey(const Image& image, int x, int y) {
  const float* p = image.pixel(x, y);
  return (double(p[0]) + p[1] + p[2]) / 3;
}

}  // namespace

Means meansOf(const Image& image) {
  Means m;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      for (int k = 0; k < 3; k++) m.c[k] += image.pixel(x, y)[k];
  for (double& v : m.c) v /= double(image.width) * image.height;
  return m;
}

bool readImageFile(const std::string& path, Image& image) {
  std::string error;
  if (readEXR(path, image, error)) return true;
  std::fprintf(stderr, "bench_render: %s\n", error.c_str());
  return false;
}

RegionDeviation worstRegion(const Image& a, const Image& b, const Image& mate, int size) {
  RegionDeviation d;
  for (int y0 = 0; y0 < a.height; y0 += size)
    for (int x0 = 0; x0 < a.width; x0 += size) {
      double apart = 0, noise = 0;
      for (int y = y0; y < std::min(a.height, y0 + size); y++)
        for (int x = x0; x < std::min(a.width, x0 + size); x++) {
          // The differences to b keep their sign, so random noise largely cancels while a bias
          // adds up. With 256 pixels, a bias of 0.01 and differences of 0.1 to mate, apart is 2.56
          // and the root of noise 1.6: 1.6 units.
          const double g = grey(a, x, y);
          apart += g - grey(b, x, y);
          noise += (g - grey(mate, x, y)) * (g - grey(mate, x, y));
        }
      d.regions++;
      // Both sums are over the same pixels, so the pixel count cancels.
      // A region without noise (only sky) must match exactly.
      const double units = noise > 0 ? std::fabs(apart) / std::sqrt(noise) : (apart == 0 ? 0 : HUGE_VAL);
      if (units > d.worst) {
        d.worst = units;
        d.x = x0;
        d.y = y0;
      }
    }
  return d;
}

double chanceWorst(int regions) {
  // Bisection: while the two tails at mid still hold more than 1 / regions, the answer lies
  // higher. For 20 regions the tails hold 0.05 at about 1.96.
  double lo = 0, hi = 10;
  for (int i = 0; i < 60; i++) {
    const double mid = (lo + hi) / 2;
    (std::erfc(mid / std::sqrt(2.0)) * regions > 1 ? lo : hi) = mid;
  }
  return lo;
}

double largestMeanDifference(const Means& a, const Means& b, bool relative) {
  double worst = 0;
  // The floor of 1e-12 keeps a black channel in b from dividing by zero.
  for (int k = 0; k < 3; k++)
    worst = std::max(worst, std::fabs(a.c[k] - b.c[k]) / (relative ? std::max(1e-12, std::fabs(b.c[k])) : 1.0));
  return worst;
}

}  // namespace TUtils
