/*
 * Samples a texture into a periodic grid of heights, builds a binary min/max tree over the grid
 * cells, then uses both to bound triangles and compute their normals. The order is init,
 * buildTree, then setupTriangle for a triangle, because the tree reads the samples and
 * setupTriangle hands out pointers into the tree. Those pointers and the map pointer tie a
 * prepared triangle to this map until freeMem. The sampler is also kept after init, since smooth
 * normals sample the texture again instead of reading the grid.
 */
#include "geometry/displacedmesh/DisplacementMap2d.h"

#include "framework/MultiThreadedFor.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace TUtils {

namespace {

// The texture over the grid, one row per item: each row is sampled by one
// worker, and each worker folds the raw values into its own minimum and
// maximum.
class SampleMap : public MultiThreadedFor {
public:
  SampleMap(float* output, int width, int height, float scale, float offset, TextureSampler* sampler, int threads)
      : output(output), width(width), height(height), scale(scale), offset(offset), sampler(sampler),
        minima(size_t(threads), 1e30f), maxima(size_t(threads), -1e30f) {}

  // The inner loop works on local copies of the worker's extremes and writes them back once per
  // row. Rows do not overlap in the output and each thread index has its own slot, so no lock is
  // needed.
  void runItem(int row, std::atomic<int>*, int threadIndex, int) override {
    if (threadIndex < 0 || size_t(threadIndex) >= minima.size()) return;
    float lo = minima[size_t(threadIndex)], hi = maxima[size_t(threadIndex)];
    const float v = float(row) / float(height);
    float* out = output + size_t(row) * size_t(width);
    for (int j = 0; j < width; j++) {
      const float c = sampler ? sampler->sample(float(j) / float(width), v, threadIndex) : 0.0f;
      // The grid stores the scaled and shifted height, while the extremes below fold the raw value
      // c.
      out[j] = scale * c + offset;
      lo = std::min(lo, c);
      hi = std::max(hi, c);
    }
    minima[size_t(threadIndex)] = lo;
    maxima[size_t(threadIndex)] = hi;
  }

  float* output;
  int width, height;
  float scale, offset;
  TextureSampler* sampler;
  std::vector<float> minima, maxima;
};

// Node bounds widened so that rounding of the planes never drops a hit.
inline float widenedLow(float m) { return m - 1e-6f - std::fabs(m) * 1e-6f; }
// The relative term grows with the height and the absolute one covers heights near zero: for m =
// 100 the margin is about 0.0001.
inline float widenedHigh(float m) { return m + 1e-6f + std::fabs(m) * 1e-6f; }

}  // namespace

DisplacementMap2d::DisplacementMap2d() = default;

DisplacementMap2d::~DisplacementMap2d() { freeMem(); }

void DisplacementMap2d::init(const DisplacementMap2dParams& params, ProgressCallback* progress,
                             ThreadManager* threads, int threadCount) {
  // Drops the previous tree as well, whose regions were cut for the old N; root stays null until
  // buildTree runs again.
  freeMem();
  sampler = params.sampler;
  amount = params.amount;
  shift = params.shift;
  waterFlag = params.waterFlag;
  waterLevel = params.waterLevel;
  precision = std::max(1, params.precision);
  tightBounds = params.tightBounds;
  // One less than the resolution because sample N is sample 0 again. Resolution 257 gives N = 256,
  // with the last column sampled at u = 255/256.
  N = std::clamp(params.resolution, minResolution, maxResolution) - 1;
  samplingThreads = threadCount > 0 ? threadCount : int(std::max(1u, std::thread::hardware_concurrency()));
  // Zeroed, so that rows an abort left unsampled read as flat.
  samples.assign(size_t(N) * size_t(N), 0.0f);
  minValue = 1e30f;
  maxValue = -1e30f;
  SampleMap job(samples.data(), N, N, amount, shift, sampler, samplingThreads);
  MultiThreadedFor::execute(&job, threads, N, samplingThreads, progress, 1);
  // Slots of workers that got no row still hold 1e30 and -1e30, so they do not affect the merge.
  for (size_t t = 0; t < job.minima.size(); t++) {
    minValue = std::min(minValue, job.minima[t]);
    maxValue = std::max(maxValue, job.maxima[t]);
  }
}

void DisplacementMap2d::buildTree(ProgressCallback* progress) {
  nodes.freeAll();
  maxDepth = 0;
  leafCount = 0;
  root = N > 0 ? buildNode(0, 0, N, N, 1, progress) : nullptr;
}

MinMaxNode* DisplacementMap2d::buildNode(int lu, int lv, int hu, int hv, int depth, ProgressCallback* progress) {
  if (lu >= hu || lv >= hv) return nullptr;
  maxDepth = std::max(maxDepth, depth);
  MinMaxNode* node = nodes.newElement();
  *node = MinMaxNode{1e20f, -1e20f, 0, 0, nullptr, nullptr};
  // A leaf bounds the four corner samples of one cell, hence the inclusive loops. In the last
  // column or row, index N wraps to 0 inside height().
  if (hu == lu + 1 && hv == lv + 1) {
    for (int j = lv; j <= hv; j++)
      for (int i = lu; i <= hu; i++) {
        const float h = height(i, j);
        node->min = std::min(node->min, h);
        node->max = std::max(node->max, h);
      }
    node->leaf = 1;
    leafCount++;
    return node;
  }
  // Halves the longer side, with ties going to v. That side spans at least two cells here, so
  // neither half is empty.
  if (hv - lv < hu - lu) {
    const int m = (lu + hu) >> 1;
    node->axis = 0;
    node->left = buildNode(lu, lv, m, hv, depth + 1, progress);
    node->right = buildNode(m, lv, hu, hv, depth + 1, progress);
  } else {
    const int m = (lv + hv) >> 1;
    node->axis = 1;
    node->left = buildNode(lu, lv, hu, m, depth + 1, progress);
    node->right = buildNode(lu, m, hu, hv, depth + 1, progress);
  }
  for (const MinMaxNode* c : {node->left, node->right})
    if (c) {
      node->min = std::min(node->min, c->min);
      node->max = std::max(node->max, c->max);
    }
  return node;
}

// Descends only into children the footprint can reach, judging by which side of the midline its
// three vertices lie.
void DisplacementMap2d::getRegionRange(const float u[3], const float v[3], const float box[4],
                                       const MinMaxNode* node, const int region[4], float& lo, float& hi) const {
  lo = 1e20f;
  hi = -1e20f;
  if (!node) return;
  // A region wholly inside the footprint's bounding box is taken as it is, which may widen the
  // range but saves the descent.
  const bool inside = region[0] >= box[0] && region[1] >= box[1] && region[2] <= box[2] && region[3] <= box[3];
  if (node->leaf || inside) {
    lo = node->min;
    hi = node->max;
    return;
  }
  const int k = node->axis;
  // Must be the same midpoint as in buildNode, since nodes do not store their regions.
  const int m = (region[k] + region[k + 2]) >> 1;
  const float* x = k == 0 ? u : v;
  const bool allLeft = x[0] <= float(m) && x[1] <= float(m) && x[2] <= float(m);
  const bool allRight = x[0] >= float(m) && x[1] >= float(m) && x[2] >= float(m);
  float l0, h0;
  if (!allRight) {
    int r[4] = {region[0], region[1], region[2], region[3]};
    r[k + 2] = m;
    getRegionRange(u, v, box, node->left, r, l0, h0);
    lo = std::min(lo, l0);
    hi = std::max(hi, h0);
  }
  if (!allLeft) {
    int r[4] = {region[0], region[1], region[2], region[3]};
    r[k] = m;
    getRegionRange(u, v, box, node->right, r, l0, h0);
    lo = std::min(lo, l0);
    hi = std::max(hi, h0);
  }
}

// Rescales uv and derivatives in place, so it must run only once on freshly filled values.
void DisplacementMap2d::setupTriangle(Tri2dSurface& t) const {
  t.map = this;
  const float n = float(N);
  for (int k = 0; k < 3; k++) {
    t.u[k] *= n;
    t.v[k] *= n;
    t.dPdu[k] = t.dPdu[k] / n;
    t.dPdv[k] = t.dPdv[k] / n;
  }
  t.node = root;
  t.region[0] = t.region[1] = 0;
  t.region[2] = t.region[3] = int16_t(N);
  // Without a tree the surface counts as flat at height zero.
  if (!root) {
    t.hmin = t.hmax = 0;
    return;
  }
  const double minU = std::min({t.u[0], t.u[1], t.u[2]}), maxU = std::max({t.u[0], t.u[1], t.u[2]});
  const double minV = std::min({t.v[0], t.v[1], t.v[2]}), maxV = std::max({t.v[0], t.v[1], t.v[2]});
  // Tile indices of the footprint: with N = 256, u from 300 to 380 lies in tile 1, at 44 to 124
  // within it.
  const double tu0 = std::floor(minU / N), tu1 = std::floor(maxU / N);
  const double tv0 = std::floor(minV / N), tv1 = std::floor(maxV / N);
  const bool finite = std::isfinite(tu0) && std::isfinite(tu1) && std::isfinite(tv0) && std::isfinite(tv1);
  const bool oneTile = finite && tu0 == tu1 && tv0 == tv1;
  float lo = root->min, hi = root->max;
  if (oneTile) {
    // The deepest node whose region holds the three tile-relative vertices.
    float u[3], v[3];
    for (int k = 0; k < 3; k++) {
      u[k] = float(t.u[k] - tu0 * N);
      v[k] = float(t.v[k] - tv0 * N);
    }
    int r[4] = {0, 0, N, N};
    const MinMaxNode* node = root;
    // Continuing with N = 256, u 44 to 124 and v 10 to 100: the root splits v at 128 and goes
    // left, the next node splits u at 128 and goes left, then v at 64 separates the vertices and
    // the descent stops at region 0, 0, 128, 128.
    while (!node->leaf) {
      const int k = node->axis;
      const int m = (r[k] + r[k + 2]) >> 1;
      const float* x = k == 0 ? u : v;
      const MinMaxNode* next = nullptr;
      int nr[4] = {r[0], r[1], r[2], r[3]};
      if (x[0] <= float(m) && x[1] <= float(m) && x[2] <= float(m)) {
        next = node->left;
        nr[k + 2] = m;
      } else if (x[0] >= float(m) && x[1] >= float(m) && x[2] >= float(m)) {
        next = node->right;
        nr[k] = m;
      }
      if (!next) break;
      node = next;
      std::copy(nr, nr + 4, r);
    }
    t.node = node;
    for (int k = 0; k < 4; k++) t.region[k] = int16_t(r[k]);
    lo = node->min;
    hi = node->max;
  }
  // Recomputes the range tile by tile, for at most 4096 tiles; beyond that, or with non-finite uv,
  // the range found above stays.
  if (tightBounds && finite && (tu1 - tu0 + 1) * (tv1 - tv0 + 1) <= 4096.0) {
    lo = 1e20f;
    hi = -1e20f;
    const int whole[4] = {0, 0, N, N};
    for (double tv = tv0; tv <= tv1; tv++)
      for (double tu = tu0; tu <= tu1; tu++) {
        float u[3], v[3];
        for (int k = 0; k < 3; k++) {
          // Clamping cuts the footprint to this tile: with N = 256, u from 200 to 300 becomes 200
          // to 256 in tile 0 and 0 to 44 in tile 1.
          u[k] = std::clamp(float(t.u[k] - tu * N), 0.0f, n);
          v[k] = std::clamp(float(t.v[k] - tv * N), 0.0f, n);
        }
        const float box[4] = {std::min({u[0], u[1], u[2]}), std::min({v[0], v[1], v[2]}),
                              std::max({u[0], u[1], u[2]}), std::max({v[0], v[1], v[2]})};
        float l, h;
        if (box[0] <= 0 && box[1] <= 0 && box[2] >= n && box[3] >= n) {
          l = root->min;
          h = root->max;
        } else {
          getRegionRange(u, v, box, root, whole, l, h);
        }
        lo = std::min(lo, l);
        hi = std::max(hi, h);
      }
  }
  if (oneTile || tightBounds) {
    t.hmin = widenedLow(lo);
    t.hmax = widenedHigh(hi);
  } else {
    t.hmin = lo - 1e-6f;
    t.hmax = hi + 1e-6f;
  }
}

Vector DisplacementMap2d::getSamplePoint(const Tri2dSurface& t, int i, int j) const {
  const float h = height(i, j);
  const float du1 = t.u[1] - t.u[0], du2 = t.u[2] - t.u[0], dv1 = t.v[1] - t.v[0], dv2 = t.v[2] - t.v[0];
  const float D = du1 * dv2 - du2 * dv1;
  float w0 = 0, w1 = 0, w2 = 1;
  // The weights are left undivided and sum to D. For u = (0, 4, 0) and v = (0, 0, 4), D is 16 and
  // sample (1, 1) gets 8, 4, 4. A degenerate uv triangle falls back to its third vertex.
  if (D != 0) {
    w1 = dv2 * (float(i) - t.u[0]) - du2 * (float(j) - t.v[0]);
    w2 = du1 * (float(j) - t.v[0]) - (float(i) - t.u[0]) * dv1;
    w0 = D - w1 - w2;
  }
  return (t.p[0] * w0 + t.p[1] * w1 + t.p[2] * w2) + (t.n[0] * w0 + t.n[1] * w1 + t.n[2] * w2) * h;
}

// Tilts the interpolated tangents by the height slope along the normal and returns their cross
// product.
Vector DisplacementMap2d::getSmoothNormal(const Tri2dSurface& t, float u, float v, int threadIndex) const {
  const float du1 = t.u[1] - t.u[0], du2 = t.u[2] - t.u[0], dv1 = t.v[1] - t.v[0], dv2 = t.v[2] - t.v[0];
  const float D = du1 * dv2 - du2 * dv1;
  float b0 = 0, b1 = 0, b2 = 1;
  if (D != 0) {
    b1 = (dv2 * (u - t.u[0]) - du2 * (v - t.v[0])) / D;
    b2 = (du1 * (v - t.v[0]) - (u - t.u[0]) * dv1) / D;
    b0 = 1 - b1 - b2;
  }
  const Vector n = t.n[0] * b0 + t.n[1] * b1 + t.n[2] * b2;
  const Vector a = t.dPdu[0] * b0 + t.dPdu[1] * b1 + t.dPdu[2] * b2;
  const Vector b = t.dPdv[0] * b0 + t.dPdv[1] * b1 + t.dPdv[2] * b2;
  float gu = 0, gv = 0;
  if (sampler && N > 0) {
    const float s = 1.0f / float(N), us = u * s, vs = v * s, half = 0.5f * s;
    // The two lookups lie one sample apart, so their difference is the slope per sample unit,
    // matching the rescaled derivatives. The shift cancels out, leaving only amount.
    const float s1 = sampler->sample(us + half, vs, threadIndex), s2 = sampler->sample(us - half, vs, threadIndex);
    const float s3 = sampler->sample(us, vs + half, threadIndex), s4 = sampler->sample(us, vs - half, threadIndex);
    gu = (s1 - s2) * amount;
    gv = (s3 - s4) * amount;
  }
  const float nn = dotf(n, n);
  // Written as a negation so that NaN is caught too; callers get a zero vector and must not divide
  // by its length.
  if (!(nn > 0)) return Vector(0, 0, 0);
  // Removes the tangent's part along n before adding the slope; dividing by nn makes this right
  // for interpolated normals that are not unit length.
  const Vector A = a - n * (dotf(a, n) / nn) + n * gu;
  const Vector B = b - n * (dotf(b, n) / nn) + n * gv;
  return crossf(A, B);
}

// Resetting N and root with the storage makes a later buildTree yield no tree and setupTriangle a
// flat range.
void DisplacementMap2d::freeMem() {
  samples.clear();
  samples.shrink_to_fit();
  N = 0;
  nodes.freeAll();
  root = nullptr;
}

}  // namespace TUtils
