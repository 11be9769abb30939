/*
 * Turns a bitmap into a table of running sums once, in the constructor, and answers colours from
 * the texels or that table afterwards. A point look-up blends the four nearest texels directly. A
 * box mean instead asks for the integral at the four corners of its footprint; each integral
 * splits into whole image periods and a remainder, which are read from the table.
 */
#include "platform/core/TexelSampler.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Beyond this many texels from the origin a point is too far out for its
// cell to be told apart in double precision.
constexpr double farTexels = 1e15;

bool tilesX(int tile) { return tile == TexelSampler::tileUV || tile == TexelSampler::tileU; }
bool tilesY(int tile) { return tile == TexelSampler::tileUV || tile == TexelSampler::tileV; }

// The texel index i of an axis of n texels under its tiling; -1 for one
// outside an image that does not repeat.
int64_t tap(int64_t i, int64_t n, bool tiled) {
  // The remainder keeps the sign of i, so n is added before the second one: for i = -1 and n = 4,
  // -1 becomes 3, the last texel.
  if (tiled) return ((i % n) + n) % n;
  return i >= 0 && i < n ? i : -1;
}

}  // namespace

TexelSampler::TexelSampler(BitmapTexels texels) : pixels(std::move(texels)) {
  const int w = pixels.width, h = pixels.height;
  // The loops below index by width and height alone, so the texel count must match them exactly.
  if (w <= 0 || h <= 0 || pixels.texels.size() != size_t(w) * size_t(h)) {
    pixels = BitmapTexels();
    return;
  }
  // The extra first row and column stay zero, so sums at the image's top and left edges need no
  // special case.
  sums.assign(size_t(w + 1) * size_t(h + 1) * 4, 0.0);
  float l[4], g[4];
  for (int k = 0; k < 4; k++) l[k] = g[k] = 0;  // transparent black is always among the values
  for (int j = 0; j < h; j++) {
    double row[4] = {0, 0, 0, 0};
    for (int i = 0; i < w; i++) {
      const AColor& c = pixels.at(i, j);
      const float v[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
      double* s = &sums[(size_t(j + 1) * size_t(w + 1) + size_t(i + 1)) * 4];
      const double* above = &sums[(size_t(j) * size_t(w + 1) + size_t(i + 1)) * 4];
      for (int k = 0; k < 4; k++) {
        row[k] += v[k];
        // With rows 1, 2 and 3, 4 in a channel, the last entry is 3 from above plus the row's 7,
        // which is 10.
        s[k] = above[k] + row[k];
        l[k] = std::min(l[k], v[k]);
        g[k] = std::max(g[k], v[k]);
      }
    }
  }
  lo = AColor(Color(l[0], l[1], l[2]), l[3]);
  hi = AColor(Color(g[0], g[1], g[2]), g[3]);
}

AColor TexelSampler::colorAt(float u, float v, int tile) const {
  if (empty()) return AColor();
  const int w = pixels.width, h = pixels.height;
  // The half texel puts whole numbers on texel centres: at width 4, u = 0.375 gives x = 1, texel 1
  // alone.
  const double x = double(u) * w - 0.5, y = (1.0 - double(v)) * h - 0.5;
  // Written as a negated test so that NaN fails it too, before the casts to integers.
  if (!(std::fabs(x) < farTexels && std::fabs(y) < farTexels)) return AColor();
  const double fx = std::floor(x), fy = std::floor(y);
  const double ax = x - fx, ay = y - fy;
  const int64_t ix = int64_t(fx), iy = int64_t(fy);
  const bool tx = tilesX(tile), ty = tilesY(tile);
  const int64_t cols[2] = {tap(ix, w, tx), tap(ix + 1, w, tx)};
  const int64_t rows[2] = {tap(iy, h, ty), tap(iy + 1, h, ty)};
  const double wx[2] = {1 - ax, ax}, wy[2] = {1 - ay, ay};
  double acc[4] = {0, 0, 0, 0};
  for (int b = 0; b < 2; b++)
    for (int a = 0; a < 2; a++) {
      // The skipped weight is not shared out among the other taps, which makes the edge fade.
      if (cols[a] < 0 || rows[b] < 0) continue;
      const AColor& c = pixels.at(int(cols[a]), int(rows[b]));
      const double k = wx[a] * wy[b];
      acc[0] += k * c.color.r;
      acc[1] += k * c.color.g;
      acc[2] += k * c.color.b;
      acc[3] += k * c.alpha;
    }
  return AColor(Color(float(acc[0]), float(acc[1]), float(acc[2])), float(acc[3]));
}

void TexelSampler::inside(double x, double y, double out[4]) const {
  const int w = pixels.width, h = pixels.height;
  // At x = w the last cell is used with a = 1, so no corner beyond the table is read.
  const int i = std::min(int(x), w - 1), j = std::min(int(y), h - 1);
  const double a = x - i, b = y - j;
  const size_t stride = size_t(w + 1);
  const double* s00 = &sums[(size_t(j) * stride + size_t(i)) * 4];
  const double* s10 = s00 + 4;
  const double* s01 = s00 + stride * 4;
  const double* s11 = s01 + 4;
  // The sums are bilinear within a cell of constant texels: interpolating
  // the four corners is exact.
  for (int k = 0; k < 4; k++)
    out[k] = s00[k] * (1 - a) * (1 - b) + s10[k] * a * (1 - b) + s01[k] * (1 - a) * b + s11[k] * a * b;
}

void TexelSampler::integral(double x, double y, bool tileX, bool tileY, double out[4]) const {
  const double w = pixels.width, h = pixels.height;
  // Whole periods q and the rest r along each axis; an axis that does not
  // repeat has only its part within the image.
  double qx = 0, rx, qy = 0, ry;
  if (tileX) {
    // Floor keeps the integral signed left of the image: x = -1 at width 4 gives qx = -1 and rx =
    // 3, minus the last column.
    qx = std::floor(x / w);
    rx = std::clamp(x - qx * w, 0.0, w);
  } else
    rx = std::clamp(x, 0.0, w);
  if (tileY) {
    qy = std::floor(y / h);
    ry = std::clamp(y - qy * h, 0.0, h);
  } else
    ry = std::clamp(y, 0.0, h);
  double all[4], colsAll[4], rowsAll[4], rest[4];
  inside(w, h, all);
  inside(w, ry, colsAll);
  inside(rx, h, rowsAll);
  inside(rx, ry, rest);
  // At width 4, x = 10 gives qx = 2 and rx = 2: two full widths plus half of one.
  for (int k = 0; k < 4; k++) out[k] = qx * qy * all[k] + qx * colsAll[k] + qy * rowsAll[k] + rest[k];
}

AColor TexelSampler::boxMean(float u, float v, float du, float dv, int tile) const {
  if (empty()) return AColor();
  const double w = pixels.width, h = pixels.height;
  const double x = double(u) * w, y = (1.0 - double(v)) * h;
  // The minimum also keeps the area at 1 or more, so the division below is never by zero.
  const double hx = std::max(std::fabs(double(du)) * w, 0.5), hy = std::max(std::fabs(double(dv)) * h, 0.5);
  if (!(std::fabs(x) + hx < farTexels && std::fabs(y) + hy < farTexels)) return AColor();
  const bool tx = tilesX(tile), ty = tilesY(tile);
  double a[4], b[4], c[4], d[4];
  integral(x + hx, y + hy, tx, ty, a);
  integral(x - hx, y + hy, tx, ty, b);
  integral(x + hx, y - hy, tx, ty, c);
  integral(x - hx, y - hy, tx, ty, d);
  const double area = 4 * hx * hy;
  float m[4];
  // The corner d was taken away with both b and c, so it is added back once.
  for (int k = 0; k < 4; k++) m[k] = float((a[k] - b[k] - c[k] + d[k]) / area);
  return AColor(Color(m[0], m[1], m[2]), m[3]);
}

bool TexelSampler::colorBounds(AColor& l, AColor& g) const {
  if (empty()) {
    l = g = AColor();
    return false;
  }
  l = lo;
  g = hi;
  return true;
}

}  // namespace TUtils
