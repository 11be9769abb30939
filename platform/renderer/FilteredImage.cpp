#include "platform/renderer/FilteredImage.h"

#include "platform/core/ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace TUtils {

namespace {
constexpr double maxSlotBytes = 4.0 * 1024 * 1024 * 1024;
}

bool FilteredImage::init(const ImageFilter& f, int w, int h, std::string& error) {
  const double r = f.getRadius();
  if (!std::isfinite(r) || r <= 0) {
    error = "the image filter's radius " + std::to_string(r) + " is not a width above 0";
    return false;
  }
  // A sample lies within [n - 0.5, n + 0.5) of the centre n pixels away.
  const double reach = std::floor(r + 0.5);
  const double bytes = double(w) * h * (2 * reach + 1) * (2 * reach + 1) * sizeof(Slot);
  if (bytes > maxSlotBytes) {
    // In floating point: a radius of 1e20 needs more bytes than any integer holds.
    char text[160];
    const double mb = std::min(bytes / 1048576, std::numeric_limits<double>::max());  // a radius near 1e308 overflows
    std::snprintf(text, sizeof(text), "the image filter's radius %g needs %.4g MB for a %dx%d image, more than %.0f MB", r,
                  mb, w, h, maxSlotBytes / 1048576);
    error = text;
    return false;
  }
  filter = &f;
  radius = r;
  width = w;
  height = h;
  k = int(reach);
  side = 2 * k + 1;
  try {
    // Every slot is written by its pixel's addPixel before any is read.
    slots = std::make_unique_for_overwrite<Slot[]>(size_t(w) * size_t(h) * size_t(side * side));
  } catch (const std::bad_alloc&) {
    error = "no memory for the image filter's sums of a " + std::to_string(w) + "x" + std::to_string(h) + " image";
    return false;
  }
  return true;
}

void FilteredImage::addPixel(int x, int y, const FilterSample* samples, int count) {
  // Sums in double per neighbour, each over the samples in their order.
  thread_local std::vector<double> sums;
  sums.assign(size_t(side * side) * 5, 0.0);
  for (int s = 0; s < count; s++) {
    const FilterSample& sample = samples[s];
    // The neighbours (i, j) whose centre lies within the radius: |sx - 0.5 - i| <= radius.
    const int i0 = std::max({-k, int(std::ceil(sample.sx - 0.5 - radius)), -x});
    const int i1 = std::min({k, int(std::floor(sample.sx - 0.5 + radius)), width - 1 - x});
    const int j0 = std::max({-k, int(std::ceil(sample.sy - 0.5 - radius)), -y});
    const int j1 = std::min({k, int(std::floor(sample.sy - 0.5 + radius)), height - 1 - y});
    for (int j = j0; j <= j1; j++) {
      double* sum = &sums[(size_t(j + k) * side + size_t(i0 + k)) * 5];
      for (int i = i0; i <= i1; i++, sum += 5) {
        const double weight = filter->evaluate(sample.sx - 0.5 - i, sample.sy - 0.5 - j);
        sum[0] += weight * sample.color.r;
        sum[1] += weight * sample.color.g;
        sum[2] += weight * sample.color.b;
        sum[3] += weight * sample.alpha;
        sum[4] += weight;
      }
    }
  }
  Slot* out = slotsOf(x, y);
  for (size_t n = 0; n < size_t(side * side); n++)
    out[n] = Slot{float(sums[5 * n]), float(sums[5 * n + 1]), float(sums[5 * n + 2]), float(sums[5 * n + 3]),
                  float(sums[5 * n + 4])};
}

Color FilteredImage::resolve(int x, int y, float* alpha) const {
  double r = 0, g = 0, b = 0, a = 0, w = 0;
  const int slotsPerPixel = side * side;
  for (int j = -k; j <= k; j++) {
    const int py = y + j;
    if (py < 0 || py >= height) continue;
    for (int i = -k; i <= k; i++) {
      const int px = x + i;
      if (px < 0 || px >= width) continue;
      // Pixel (px, py) holds (x, y) as its neighbour (-i, -j).
      const Slot& s = slots[(size_t(py) * size_t(width) + size_t(px)) * size_t(slotsPerPixel) +
                            size_t((k - j) * side + (k - i))];
      r += s.r;
      g += s.g;
      b += s.b;
      a += s.a;
      w += s.w;
    }
  }
  if (alpha) *alpha = w == 0 ? 0.0f : float(a / w);
  if (w == 0) return Color(0, 0, 0);
  return Color(float(r / w), float(g / w), float(b / w));
}

}  // namespace TUtils
