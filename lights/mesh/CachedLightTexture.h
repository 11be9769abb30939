// The per-frame grid of a textured mesh light: resolution x resolution
// texels of the light's colour and alpha at the mesh points that the
// sampling numbers u = (r + 0.5) / resolution, v = (c + 0.5) / resolution
// select, without the intensity multiplier. The rows are filled in parallel
// (CachedTextureBuildLoop, one row per item on the core's thread manager),
// each worker evaluating the sampler with its own thread index and summing
// into its own slot, so the build needs no lock.
//
// Threads: build and clear run while nothing samples; lookup only reads.
#pragma once
#include "framework/MultiThreadedFor.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskRenderer;

class CachedTextureSampler {
public:
  virtual ~CachedTextureSampler() = default;
  virtual AColor eval(float u, float v, int threadIndex) = 0;
};

class CachedLightTexture {
public:
  CachedLightTexture() = default;
  ~CachedLightTexture() { clear(); }
  CachedLightTexture(const CachedLightTexture&) = delete;
  CachedLightTexture& operator=(const CachedLightTexture&) = delete;

  // Fills the grid from the sampler on the renderer's thread manager (alone
  // without one) and answers the mean texel. resolution >= 1.
  AColor build(TeskRenderer* renderer, CachedTextureSampler* sampler, int resolution);
  // The texel of (u, v), clamped to the border texels.
  AColor lookup(float u, float v) const;
  void clear();

  AColor** rows = nullptr;
  int resolution = 0;
};

// Fills one row of a grid per item.
class CachedTextureBuildLoop : public MultiThreadedFor {
public:
  void runItem(int row, std::atomic<int>* abortFlag, int threadIndex, int passValue) override;

  CachedLightTexture* grid = nullptr;
  CachedTextureSampler* sampler = nullptr;
  AColor* sums = nullptr;  // one per worker thread
  int threadCount = 1;
  int resolution = 0;
};

}  // namespace TUtils
