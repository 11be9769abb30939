// The animated ocean behind TexWater: a square grid of wave amplitudes
// drawn once from a wind-driven (Phillips-type) spectrum with Gaussian
// noise, advanced to the frame time by the deep-water dispersion relation,
// turned into heights and two horizontal ("choppy") displacements by three
// 2D Fourier transforms on the core's threads, and read back at any (u, v)
// by a tiled Catmull-Rom look-up that repeats with period 1.
//
// The constants (spectrum 0.0081, gravity 9.81, displacement 0.29) and the
// random generator fix the look of the water for a seed.
//
// Ownership and threads: owned by its texture; allocate, generateSpectrum,
// update and release run while nothing shades (update spreads its
// transforms over the thread manager's workers); lookup only reads and runs
// on every render thread at once.
#pragma once
#include "framework/base/Vector.h"

#include <cstdint>
#include <memory>

namespace TUtils {

class ThreadManager;

// The water's own random numbers: a 48-bit linear congruential state
// stirred by a sine, and Gaussian pairs by the polar method.
class WaterRandom {
public:
  void seed(int s);
  // A uniform number in [0, 1).
  float next();
  // Two independent standard normal numbers.
  void gaussianPair(float& g1, float& g2);

  double last = 0;
  int64_t state = 0;

private:
  void step();
};

// The cell values at a look-up: (-x displacement, -y displacement, height, 1) x 0.25.
struct WaterSample {
  float x = 0, y = 0, z = 0, w = 0;
};

class WaterSurface {
public:
  WaterSurface() = default;
  WaterSurface(const WaterSurface&) = delete;
  WaterSurface& operator=(const WaterSurface&) = delete;

  // Four n x m grids, all zero, the spectrum marked stale; false (no grids,
  // sizes 0) when they cannot be allocated or a size is not positive.
  bool allocate(int n, int m);
  void release();
  bool hasGrids() const { return n > 0; }

  // Draws the amplitudes for `wind` unless the grid is not stale and the
  // direction factor, the wind and the patch lengths are all within 1e-6
  // of those of the last draw.
  void generateSpectrum(const Vector& wind, float directionFactor, WaterRandom& random);
  // The heights and displacements at `time` x `rate`: evolve, then the
  // three transforms and the ranges.
  void update(double time, double rate, ThreadManager* threads);
  // The spectrum advanced to `time` x `rate` into the height grid, and the
  // displacement spectra from it (before any transform).
  void evolve(double time, double rate);
  WaterSample lookup(float u, float v) const;

  // The wave vector of cell (i, j).
  void waveVector(int i, int j, float& kx, float& ky) const;

  // The grids: cell (i, j) at element i * n + j, two floats (re, im) each.
  float* heights() const { return h.get(); }
  float* amplitudes() const { return h0.get(); }
  float* displacementX() const { return dx.get(); }
  float* displacementY() const { return dy.get(); }

  int n = 0, m = 0;
  float lx = 128, ly = 128;
  float heightMax = 0, heightMin = 0;
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool stale = false;
  float lastWindX = 0, lastWindY = 0, lastLx = 0, lastLy = 0, lastDirection = 0;

private:
  std::unique_ptr<float[]> h, h0, dx, dy;
};

}  // namespace TUtils
