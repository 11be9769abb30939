// What the filters share: the footprint's size, the mip level it asks for,
// the edge crossings of quad faces, and the accumulation of weighted texels.
#pragma once

#include "platform/ptex/PtexReader.h"
#include "platform/ptex/PtexUtils.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ptex {

// The footprint's extent along u and v: the parallelogram's bounding box,
// scaled by `width` and widened by `blur`, each within [0, 1].
inline void footprintSize(float uw1, float vw1, float uw2, float vw2, float width, float blur, float& uw, float& vw) {
  auto clean = [](float x) { return std::isfinite(x) ? std::fabs(x) : 0.0f; };
  uw = (clean(uw1) + clean(uw2)) * clean(width) + clean(blur);
  vw = (clean(vw1) + clean(vw2)) * clean(width) + clean(blur);
  uw = std::min(uw, 1.0f);
  vw = std::min(vw, 1.0f);
}

inline float cleanCoordinate(float x) { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// The mip levels a footprint of size (uw, vw) asks for on a face of
// resolution `res` with levels 0 .. maxLevel: the finest level whose texels
// are no larger than the footprint, and with `lerp` the next coarser one
// with its share `t` of the result.
constexpr float kLevelSnap = 1e-3f;  // in levels

struct LevelChoice {
  int level = 0;
  float t = 0.0f;  // share of level + 1
};

inline LevelChoice chooseLevel(Res res, int maxLevel, float uw, float vw, bool lerp) {
  LevelChoice c;
  if (!(uw > 0.0f) || !(vw > 0.0f)) return c;
  float ideal = std::min(float(res.ulog2) + std::log2(uw), float(res.vlog2) + std::log2(vw));
  // A footprint within rounding of a level's texel takes that level, so that
  // lookups whose footprints differ only by rounding read the same levels.
  if (std::fabs(ideal - std::round(ideal)) < kLevelSnap) ideal = std::round(ideal);
  if (!(ideal > 0.0f)) return c;
  if (ideal >= float(maxLevel)) {
    c.level = maxLevel;
    return c;
  }
  c.level = int(std::floor(ideal));
  if (lerp) c.t = ideal - float(c.level);
  return c;
}

// Where a point outside a quad face across its edge `edge` lies in the
// neighbour whose edge `neighbourEdge` is the same edge: the faces meet edge
// to edge, traversing it in opposite directions.
inline void crossQuadEdge(int edge, int neighbourEdge, float& u, float& v) {
  float t, d;  // along the edge counter-clockwise, and outward from the face
  switch (edge & 3) {
    case e_bottom: t = u, d = -v; break;
    case e_right: t = v, d = u - 1.0f; break;
    case e_top: t = 1.0f - u, d = v - 1.0f; break;
    default: t = 1.0f - v, d = -u; break;
  }
  t = 1.0f - t;
  switch (neighbourEdge & 3) {
    case e_bottom: u = t, v = d; break;
    case e_right: u = 1.0f - d, v = t; break;
    case e_top: u = 1.0f - t, v = 1.0f - d; break;
    default: u = d, v = 1.0f - t; break;
  }
}

// Whether crossing from `edge` to `neighbourEdge` turns the face by a
// quarter (u and v trade places).
inline bool crossingSwapsAxes(int edge, int neighbourEdge) { return ((edge ^ neighbourEdge) & 1) != 0; }

// Sums weighted texels of the file's data type into doubles per channel.
class TexelAccumulator {
 public:
  void reset(DataType dt, int firstChannel, int channels) {
    dt_ = dt;
    first_ = firstChannel;
    sums_.assign(size_t(channels), 0.0);
    halves_ = dt == dt_half ? halfTable() : nullptr;
  }
  // Adds `count` texels from `p`, `step` bytes apart, with weights `w`.
  void add(const uint8_t* p, int step, const float* w, int count, float scale) {
    const int n = int(sums_.size());
    switch (dt_) {
      case dt_uint8: addTyped(reinterpret_cast<const uint8_t*>(p) + first_, step, w, count, scale, n); break;
      case dt_uint16: addTyped(reinterpret_cast<const uint16_t*>(p) + first_, step, w, count, scale, n); break;
      case dt_half: addTyped(reinterpret_cast<const uint16_t*>(p) + first_, step, w, count, scale, n); break;
      case dt_float: addTyped(reinterpret_cast<const float*>(p) + first_, step, w, count, scale, n); break;
    }
  }
  double sum(int c) const { return sums_[size_t(c)]; }
  int channels() const { return int(sums_.size()); }

 private:
  template <typename T>
  void addTyped(const T* p, int step, const float* w, int count, float scale, int n) {
    for (int k = 0; k < count; ++k) {
      const T* texel = reinterpret_cast<const T*>(reinterpret_cast<const uint8_t*>(p) + size_t(k) * size_t(step));
      const double wk = double(w[k]) * double(scale);
      for (int c = 0; c < n; ++c) sums_[size_t(c)] += wk * double(value(texel[c]));
    }
  }
  float value(uint8_t x) const { return float(x); }
  float value(uint16_t x) const { return halves_ ? halves_[x] : float(x); }
  float value(float x) const { return x; }

  DataType dt_ = dt_uint8;
  int first_ = 0;
  const float* halves_ = nullptr;
  std::vector<double> sums_;
};

}  // namespace Ptex
