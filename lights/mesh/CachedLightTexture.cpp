/*
 * Evaluates a sampler at the centre of each cell of a square grid and keeps the results for
 * nearest-cell lookup. build drops the old grid, allocates the rows on the calling thread, runs
 * one loop item per row and folds the workers' sums into the mean it returns. Without a grid the
 * row pointer is null, which lookup tests first.
 */
#include "lights/mesh/CachedLightTexture.h"

#include "platform/core/TeskRenderer.h"
#include "platform/core/ThreadManager.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void CachedTextureBuildLoop::runItem(int r, std::atomic<int>*, int threadIndex, int) {
  AColor* row = grid->rows[r];
  // A worker index beyond the slots the caller made sums into the last.
  AColor& sum = sums[std::clamp(threadIndex, 0, threadCount - 1)];
  const float inv = 1.0f / float(resolution);
  for (int c = 0; c < resolution; c++) {
    const AColor a = sampler->eval((float(r) + 0.5f) * inv, (float(c) + 0.5f) * inv, threadIndex);
    row[c] = a;
    sum.color += a.color;
    sum.alpha += a.alpha;
  }
}

AColor CachedLightTexture::build(TeskRenderer* renderer, CachedTextureSampler* sampler, int res) {
  clear();
  res = std::max(1, res);
  resolution = res;
  rows = new AColor*[size_t(res)];
  for (int r = 0; r < res; r++) rows[r] = new AColor[size_t(res)]();
  TeskSequenceData* sdata = renderer ? &renderer->getSequenceData() : nullptr;
  ThreadManager* threads = sdata ? sdata->threadManager : nullptr;
  const int n = std::max(1, threads ? threads->getNumThreads() : 1);
  CachedTextureBuildLoop loop;
  loop.grid = this;
  loop.sampler = sampler;
  loop.sums = new AColor[size_t(n)]();
  loop.threadCount = n;
  loop.resolution = res;
  MultiThreadedFor::execute(&loop, threads, res, n, sdata ? sdata->progress : nullptr, 0);
  AColor total(0, 0, 0, 0);
  for (int t = 0; t < n; t++) {
    total.color += loop.sums[t].color;
    total.alpha += loop.sums[t].alpha;
  }
  delete[] loop.sums;
  // The product is formed in double because an int would overflow from a resolution of 46341
  // upwards.
  const float k = float(1.0 / (double(res) * double(res)));
  return AColor(total.color * k, total.alpha * k);
}

AColor CachedLightTexture::lookup(float u, float v) const {
  if (!rows || resolution < 1) return AColor(0, 0, 0, 1);
  const auto cell = [&](float x) {
    const float f = std::floor(x * float(resolution));
    // The negated test also catches NaN, which would be undefined to convert to int. At resolution
    // 4, 0.6 gives cell 2, and 1.0 gives 4, which becomes 3.
    if (!(f > 0)) return 0;
    return f >= float(resolution - 1) ? resolution - 1 : int(f);
  };
  return rows[cell(u)][cell(v)];
}

void CachedLightTexture::clear() {
  // resolution doubles as the row count, so it is reset only after the rows are freed.
  if (rows)
    for (int r = 0; r < resolution; r++) delete[] rows[r];
  delete[] rows;
  rows = nullptr;
  resolution = 0;
}

}  // namespace TUtils
