/*
 * Filters an image from samples without two pixels writing to the same memory. A successful init
 * gives every pixel a square of slots, one for each neighbour its samples can reach. addPixel
 * fills only the square of its own pixel and overwrites it, so all samples of a pixel must come in
 * one call. resolve then gathers what the surrounding pixels hold for one pixel, so they must have
 * been added before it.
 */
#include "platform/render/FilteredImage.h"

#include "platform/core/ImageFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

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
  // Computed in double, so a huge radius ends in the error below and never reaches the int
  // conversion of `reach`. A radius of 2 gives reach 2 and 5 x 5 = 25 slots per pixel.
  const double bytes = double(w) * h * (2 * reach + 1) * (2 * reach + 1) * sizeof(Slot);
  if (bytes > maxSlotBytes) {
    error = "the image filter's radius " + std::to_string(r) + " needs " + std::to_string(int64_t(bytes / 1048576)) +
            " MB for a " + std::to_string(w) + "x" + std::to_string(h) + " image, more than " +
            std::to_string(int64_t(maxSlotBytes / 1048576)) + " MB";
    return false;
  }
  // Only the address is kept, so the filter must outlive the calls to addPixel.
  filter = &f;
  radius = r;
  width = w;
  height = h;
  k = int(reach);
  side = 2 * k + 1;
  try {
    slots.assign(size_t(w) * size_t(h) * size_t(side * side), Slot{0, 0, 0, 0});
  } catch (const std::bad_alloc&) {
    error = "no memory for the image filter's sums of a " + std::to_string(w) + "x" + std::to_string(h) + " image";
    return false;
  }
  return true;
}

void FilteredImage::addPixel(int x, int y, const FilterSample* samples, int count) {
  Slot* out = slotsOf(x, y);
  for (int j = -k; j <= k; j++) {
    const int qy = y + j;
    for (int i = -k; i <= k; i++, out++) {
      const int qx = x + i;
      if (qx < 0 || qy < 0 || qx >= width || qy >= height) continue;
      double r = 0, g = 0, b = 0, w = 0;
      for (int s = 0; s < count; s++) {
        // Offset from the centre of pixel (qx, qy).
        const double dx = double(samples[s].sx) - 0.5 - i, dy = double(samples[s].sy) - 0.5 - j;
        // The slot square can be wider than the filter: radius 0.5 gives k = 1, yet a sample at sx
        // 0.2 is 0.7 from the left neighbour's centre.
        if (std::fabs(dx) > radius || std::fabs(dy) > radius) continue;
        const double weight = filter->evaluate(dx, dy);
        r += weight * samples[s].color.r;
        g += weight * samples[s].color.g;
        b += weight * samples[s].color.b;
        w += weight;
      }
      *out = Slot{float(r), float(g), float(b), float(w)};
    }
  }
}

Color FilteredImage::resolve(int x, int y) const {
  double r = 0, g = 0, b = 0, w = 0;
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
      w += s.w;
    }
  }
  // No weight arrived, or the weights cancelled out; dividing would give NaN or infinity.
  if (w == 0) return Color(0, 0, 0);
  return Color(float(r / w), float(g / w), float(b / w));
}

}  // namespace TUtils
