// The look-ups of a bitmap's texels in texture space: the colour at (u, v)
// by bilinear interpolation between texel centres, the exact box mean over
// a footprint, and the colour bounds, each under a tile mode. Texture space
// has v up: (0, 0) is the bottom-left corner of the image, (1, 1) the
// top-right one, and texel (i, j) (row j from the top) has its centre at
// ((i + 0.5) / width, 1 - (j + 0.5) / height).
//
// Tile modes (the `tile` of the bitmap textures): tileNone (0) puts the
// image alone on a transparent black plane, tileUV (1) repeats it both
// ways, tileU (2) and tileV (3) repeat it along one axis only. Beyond the
// image on an axis that does not repeat, the taps read transparent black,
// so the colour fades to it over the outer half texel. An unknown mode is
// tileNone.
//
// The box mean is the area average of the texels, each constant over its
// cell, over [u - du, u + du] x [v - dv, v + dv]; the half-widths are at
// least half a texel, where the mean of cells equals the bilinear colour, so
// the filter passes smoothly from magnification to minification. It reads
// a table of sums (made once by the constructor, in double), so any
// footprint, however large, costs four table reads per corner.
//
// Owns its texels and sums; immutable after construction, so look-ups are
// safe from any number of threads.
#pragma once
#include "framework/base/TeskCoreApi.h"
#include "platform/core/BitmapTexels.h"

#include <cstdint>
#include <vector>

namespace TUtils {

class TESK_CORE_API TexelSampler {
public:
  static constexpr int tileNone = 0;
  static constexpr int tileUV = 1;
  static constexpr int tileU = 2;
  static constexpr int tileV = 3;
  // Bytes of table per texel beside its colour: what a bitmap's memory
  // bound counts.
  static constexpr int64_t bytesPerTexel = int64_t(sizeof(AColor) + 4 * sizeof(double));

  TexelSampler() = default;
  explicit TexelSampler(BitmapTexels texels);

  const BitmapTexels& texels() const { return pixels; }
  bool empty() const { return pixels.width <= 0 || pixels.height <= 0; }

  // Transparent black without texels, or for a point that is not finite.
  AColor colorAt(float u, float v, int tile) const;
  AColor boxMean(float u, float v, float du, float dv, int tile) const;
  // Per channel, the least and the greatest value of any look-up: the
  // texels' range, widened to take in transparent black (the plane around
  // an image that does not repeat: the bounds hold for every tile mode).
  // False (both zero) without texels.
  bool colorBounds(AColor& lo, AColor& hi) const;

private:
  // The integral of the texels over [0, x] x [0, y] (texel units, y down
  // from the top row) under the tile mode.
  void integral(double x, double y, bool tileX, bool tileY, double out[4]) const;
  // The same within the image, 0 <= x <= width and 0 <= y <= height.
  void inside(double x, double y, double out[4]) const;

  BitmapTexels pixels;
  std::vector<double> sums;  // (width + 1) x (height + 1) corners, four channels each
  AColor lo, hi;
};

}  // namespace TUtils
