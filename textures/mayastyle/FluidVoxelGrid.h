// A fluid container's voxels of one kind (T: float densities, Color
// colours) and their look-ups at a fluid-space point: linear between the
// voxel centres (8 voxels, 4 in a flat grid of one layer) or a quadratic
// B-spline over the 27 (9) voxels around the point, neighbours clamped to
// the grid. Set up by the owner's frameBegin (set) and read-only until
// its frameEnd (clear); any number of threads look up at once.
//
// A grid whose list does not hold exactly size_x * size_y * size_z voxels
// (every size at least 1) has no data: every look-up answers `outside`,
// as do points outside the container and points that are not finite.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/SharedArray.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

constexpr int fluidInterpolationQuadratic = 1;  // any other value: linear

// How many voxels sizes x, y, z call for; -1 when a size is below 1 or
// the product does not fit a list.
int64_t fluidVoxelCount(int sx, int sy, int sz);

template <class T>
struct FluidVoxelGrid {
  int sizeX = 0, sizeY = 0, sizeZ = 0;
  int sliceSize = 0;
  int interpolation = 0;
  SharedArray<T> data;
  T outside{};

  // Takes `list` as the voxels of an sx x sy x sz grid; false (and no data)
  // when its length does not match.
  bool set(const SharedArray<T>& list, int sx, int sy, int sz, int interp) {
    sizeX = sx;
    sizeY = sy;
    sizeZ = sz;
    interpolation = interp;
    outside = T{};
    data = list;
    if (data.size() == fluidVoxelCount(sx, sy, sz)) {
      sliceSize = sx * sy;  // fits: the whole grid does
      return true;
    }
    sliceSize = 0;
    data.release();
    return false;
  }
  void clear() { data.release(); }

  T lookup(const TracePoint& point) const {
    if (data.empty()) return outside;
    const float p[3] = {float(point.x), float(point.y), float(point.z)};
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return outside;
    return interpolation == fluidInterpolationQuadratic ? quadratic(p) : linear(p);
  }

  // The lowest and highest stored value, channel by channel, both starting
  // at `outside`.
  void bounds(T& lo, T& hi) const;

  const T& at(int i, int j, int k) const { return data[i + sizeX * j + sliceSize * k]; }

private:
  // The two voxels around coordinate p along an axis of n voxels and the
  // second's weight; false outside. A voxel of weight 0 is the first one.
  static bool linearAxis(float p, int n, int& i0, int& i1, float& f) {
    float c = (p + 0.5f) * float(n);
    if (!(c >= 0 && c <= float(n))) return false;
    if (c <= 0.5f) {
      i0 = i1 = 0;
      f = 0;
      return true;
    }
    if (c >= float(n) - 0.5f) {
      i0 = i1 = n - 1;
      f = 0;
      return true;
    }
    c -= 0.5f;
    const int i = int(std::floor(c));
    if (i < 0 || i + 1 >= n) return false;
    i0 = i;
    i1 = i + 1;
    f = c - float(i);
    return true;
  }
  static T lerp(const T& a, const T& b, float f) { return f == 0 ? a : a * (1 - f) + b * f; }

  T linear(const float p[3]) const {
    int x0, x1, y0, y1, z0 = 0, z1 = 0;
    float fx, fy, fz = 0;
    if (!linearAxis(p[0], sizeX, x0, x1, fx) || !linearAxis(p[1], sizeY, y0, y1, fy)) return outside;
    if (sizeZ >= 2 && !linearAxis(p[2], sizeZ, z0, z1, fz)) return outside;
    auto layer = [&](int k) {
      return lerp(lerp(at(x0, y0, k), at(x1, y0, k), fx), lerp(at(x0, y1, k), at(x1, y1, k), fx), fy);
    };
    const T a = layer(z0);
    return fz == 0 ? a : lerp(a, layer(z1), fz);
  }

  // The voxel holding p along an axis of n voxels, its clamped neighbours
  // and the fraction inside it; false outside (the upper face included).
  static bool quadraticAxis(float p, int n, int idx[3], float& t) {
    const float c = (p + 0.5f) * float(n);
    if (!(c >= 0 && c <= float(n))) return false;
    const int i = int(std::floor(c));
    if (i < 0 || i >= n) return false;
    t = c - float(i);
    idx[0] = i < 1 ? 0 : i - 1;
    idx[1] = i;
    idx[2] = i + 1 >= n ? n - 1 : i + 1;
    return true;
  }
  // The uniform quadratic B-spline through lower b, centre a and upper c.
  static T spline(const T& b, const T& a, const T& c, float t) {
    return (a - b + ((c + b) * 0.5f - a) * t) * t + (b + a) * 0.5f;
  }

  T quadratic(const float p[3]) const {
    int ix[3], iy[3], iz[3] = {0, 0, 0};
    float tx, ty, tz = 0;
    if (!quadraticAxis(p[0], sizeX, ix, tx) || !quadraticAxis(p[1], sizeY, iy, ty)) return outside;
    const bool flat = sizeZ < 2;
    if (!flat && !quadraticAxis(p[2], sizeZ, iz, tz)) return outside;
    auto layer = [&](int k) {
      T rows[3];
      for (int r = 0; r < 3; r++) rows[r] = spline(at(ix[0], iy[r], k), at(ix[1], iy[r], k), at(ix[2], iy[r], k), tx);
      return spline(rows[0], rows[1], rows[2], ty);
    };
    if (flat) return layer(0);
    return spline(layer(iz[0]), layer(iz[1]), layer(iz[2]), tz);
  }
};

template <>
void FluidVoxelGrid<float>::bounds(float& lo, float& hi) const;
template <>
void FluidVoxelGrid<Color>::bounds(Color& lo, Color& hi) const;

}  // namespace TUtils
