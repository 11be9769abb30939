// The water surface simulation on its own: the 2D transform against FFTW
// (a test oracle only) both ways and Parseval's identity, the sizes it
// refuses, the same heights on 1, 2 and 8 workers bit for bit, the random
// generator's normal numbers, the spectrum's redraw rule and k = 0 cell,
// the evolved phase, and the tiled look-up.
#include "platform/core/ThreadManager.h"
#include "textures/standalone/water/WaterFFT.h"
#include "textures/standalone/water/WaterSurface.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

using namespace TUtils;

namespace {

// Returns n x n complex cells as interleaved real and imaginary floats, so cell c sits at 2c and
// 2c + 1. The fixed seed gives the same grid on each run.
std::vector<float> randomGrid(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> g(2 * size_t(n) * size_t(n));
  for (float& v : g) v = d(rng);
  return g;
}

double norm(const std::vector<float>& g) {
  double s = 0;
  for (float v : g) s += double(v) * v;
  return std::sqrt(s);
}

TEST(WaterFFT, MatchesFFTWBothWaysAndKeepsParseval) {
  for (int n : {64, 256}) {
    for (int direction : {-1, 1}) {
      SCOPED_TRACE(::testing::Message() << n << " direction " << direction);
      std::vector<float> grid = randomGrid(n, unsigned(n + direction + 5));
      const double inputNorm = norm(grid);
      std::vector<fftw_complex> in(size_t(n) * n), out(size_t(n) * n);
      // The input is copied out first because fft2D overwrites grid with its result. FFTW works in
      // double here, so its own rounding hardly counts in the comparison.
      for (size_t c = 0; c < in.size(); c++) in[c][0] = grid[2 * c], in[c][1] = grid[2 * c + 1];
      fftw_plan plan = fftw_plan_dft_2d(n, n, in.data(), out.data(), direction < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
                                        FFTW_ESTIMATE);
      fftw_execute(plan);
      fftw_destroy_plan(plan);
      ThreadManager threads(4);
      ASSERT_EQ(fft2D(grid.data(), n, n, direction, &threads), 1);
      // Direction +1 divides by the length of each line: n twice.
      const double scale = direction > 0 ? 1.0 / (double(n) * n) : 1.0;
      double diff = 0, refNorm = 0;
      for (size_t c = 0; c < out.size(); c++) {
        const double re = out[c][0] * scale, im = out[c][1] * scale;
        diff += (grid[2 * c] - re) * (grid[2 * c] - re) + (grid[2 * c + 1] - im) * (grid[2 * c + 1] - im);
        refNorm += re * re + im * im;
      }
      EXPECT_LT(std::sqrt(diff), 1e-5 * std::sqrt(refNorm));
      // Parseval: the sum of squares grows by the cell count one way and
      // shrinks by it the other.
      const double expected = direction < 0 ? inputNorm * n : inputNorm / n;
      // For n = 64 the norm, a square root of the sum, grows 64 times forward; backward the
      // unscaled factor 64 and the division by 4096 leave 1/64.
      EXPECT_NEAR(norm(grid), expected, 1e-5 * expected);
    }
  }
}

TEST(WaterFFT, RefusesSizesThatAreNoPowerOfTwoOfAtLeastFour) {
  // 1 and 2 are powers of two yet below the least length of 4; 6 and 48 are no powers of two; 0
  // and -4 are no lengths at all. The grid has room for the largest of them.
  for (int n : {1, 2, 6, 48, 0, -4}) {
    SCOPED_TRACE(n);
    std::vector<float> grid(2 * 64 * 64, 1.0f);
    int log2 = -1;
    EXPECT_FALSE(isPowerOfTwo(n, log2));
    EXPECT_EQ(fft2D(grid.data(), n, 4, -1, nullptr), 0);
    EXPECT_EQ(fft2D(grid.data(), 4, n, -1, nullptr), 0);
    EXPECT_EQ(grid[0], 1.0f) << "a refused grid is left alone";
  }
  int log2 = 0;
  EXPECT_TRUE(isPowerOfTwo(512, log2));
  EXPECT_EQ(log2, 9);
}

// A 64 x 64 surface with a wind of 10 from 30 degrees.
void windySurface(WaterSurface& s, int seed, float windX = 8.66f, float windY = 5.0f) {
  WaterRandom r;
  r.seed(seed);
  s.lx = s.ly = 64;
  // A fatal assertion may stand only in a function returning void, so the surface comes back
  // through the reference. On failure it leaves this helper but not the calling test.
  ASSERT_TRUE(s.allocate(64, 64));
  s.generateSpectrum(Vector(windX, windY, 0), 0.5f, r);
}

TEST(WaterSurface, SameHeightsOnOneTwoAndEightWorkers) {
  std::vector<std::vector<float>> heights;
  for (int workers : {1, 2, 8}) {
    WaterSurface s;
    windySurface(s, 3);
    ThreadManager threads(workers);
    s.update(1.5, 1.0, &threads);
    // Each run adds two entries, heights at even places and x displacements at odd ones, copied
    // because the surface dies with the loop pass.
    heights.emplace_back(s.heights(), s.heights() + 2 * 64 * 64);
    std::vector<float> dx(s.displacementX(), s.displacementX() + 2 * 64 * 64);
    heights.push_back(dx);
  }
  // Entries 0 and 1 come from the single worker and are the reference: k = 5, the displacement on
  // 8 workers, is compared with entry 5 % 2 = 1. Comparing bytes also tells -0 from 0.
  for (size_t k = 2; k < heights.size(); k++)
    EXPECT_EQ(std::memcmp(heights[k].data(), heights[k % 2].data(), heights[k].size() * sizeof(float)), 0) << k;
}

TEST(WaterRandom, NormalNumbersHaveMeanZeroAndVarianceOne) {
  WaterRandom r;
  r.seed(1);
  double sum = 0, sq = 0;
  const int pairs = 500000;
  for (int i = 0; i < pairs; i++) {
    float a, b;
    r.gaussianPair(a, b);
    sum += double(a) + b;
    sq += double(a) * a + double(b) * b;
  }
  // With 1,000,000 numbers the standard error is about 0.001 for the mean and 0.0014 for the
  // variance, so the tolerance of 0.01 is several times the expected scatter.
  const double mean = sum / (2.0 * pairs), variance = sq / (2.0 * pairs) - mean * mean;
  EXPECT_NEAR(mean, 0, 0.01);
  EXPECT_NEAR(variance, 1, 0.01);
  float u = r.next();
  EXPECT_GE(u, 0.0f);
  EXPECT_LT(u, 1.0f);
}

TEST(WaterSurface, SpectrumRedrawRuleAndTheZeroCell) {
  auto amplitudes = [](const WaterSurface& s) { return std::vector<float>(s.amplitudes(), s.amplitudes() + 2 * 64 * 64); };
  WaterSurface a, b;
  windySurface(a, 7);
  windySurface(b, 7);
  EXPECT_EQ(amplitudes(a), amplitudes(b)) << "one seed, one spectrum";
  // k = 0 lies at the middle of the grid, row 32 and column 32: cell 2080, floats 4160 and 4161.
  const size_t zero = 2 * (32 * 64 + 32);
  EXPECT_EQ(a.amplitudes()[zero], 0.0f);
  EXPECT_EQ(a.amplitudes()[zero + 1], 0.0f);
  const std::vector<float> drawn = amplitudes(a);
  float nonzero = 0;
  for (float v : drawn) nonzero = std::max(nonzero, std::fabs(v));
  EXPECT_GT(nonzero, 0.0f);

  struct Case {
    const char* what;
    int seed;
    float dWind;
    bool redrawn;
  };
  // Floats near 8.66 lie about 9.5e-7 apart, so adding 5e-7 rounds to one such step and adding
  // 2e-6 to two, about 1.9e-6. The first must keep the old spectrum, the second must replace it
  // although the seed is the same.
  const Case cases[] = {{"a new seed alone", 99, 0, false},
                        {"a wind change of 5e-7", 7, 5e-7f, false},
                        {"a wind change of 2e-6", 7, 2e-6f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaterSurface s;
    windySurface(s, 7);
    WaterRandom r;
    r.seed(c.seed);
    s.generateSpectrum(Vector(8.66f + c.dWind, 5.0f, 0), 0.5f, r);
    EXPECT_EQ(amplitudes(s) != drawn, c.redrawn);
  }
  // A grid made again draws with the seed it is given.
  WaterSurface s;
  windySurface(s, 7);
  // The wind is the same before and after, so it is the repeated allocation that must cause the
  // redraw, and seed 99 then shows in the amplitudes.
  ASSERT_TRUE(s.allocate(64, 64));
  WaterRandom r;
  r.seed(99);
  s.generateSpectrum(Vector(8.66f, 5.0f, 0), 0.5f, r);
  EXPECT_NE(amplitudes(s), drawn);
}

TEST(WaterSurface, NoWindIsFlatWater) {
  WaterSurface s;
  windySurface(s, 1, 0, 0);
  s.update(3, 1, nullptr);
  const WaterSample w = s.lookup(0.3f, 0.7f);
  EXPECT_EQ(w.x, 0.0f);
  EXPECT_EQ(w.y, 0.0f);
  EXPECT_EQ(w.z, 0.0f);
  EXPECT_FLOAT_EQ(w.w, 0.25f);
}

TEST(WaterSurface, PhaseAdvancesByTheDispersionRelation) {
  WaterSurface s;
  windySurface(s, 5);
  const double rate = 1.5;
  // The cells lie on both sides of the centre and right next to it; (32, 32) itself is left out
  // because kx / k below would divide by 0.
  for (const auto& [i, j] : {std::pair{40, 29}, std::pair{33, 32}, std::pair{10, 50}}) {
    float kx, ky;
    s.waveVector(i, j, kx, ky);
    const double omega = std::sqrt(9.81 * std::sqrt(double(kx) * kx + double(ky) * ky));
    const size_t at = 2 * (size_t(i) * 64 + size_t(j));
    const std::complex<double> h0(s.amplitudes()[at], s.amplitudes()[at + 1]);
    for (double t : {0.5, 2.0, 10.0}) {
      SCOPED_TRACE(::testing::Message() << i << "," << j << " t " << t);
      // Each time is reached straight from the drawn amplitudes, not from the previous time, so
      // evolve must not accumulate phase. No transform follows, hence heights() is still read as a
      // spectrum.
      s.evolve(t, rate);
      const std::complex<double> h(s.heights()[at], s.heights()[at + 1]);
      const std::complex<double> expected = h0 * std::polar(1.0, -omega * t * rate);
      EXPECT_LT(std::abs(h - expected), 1e-5 * std::max(std::abs(h0), 1e-30) + 1e-12);
      // The displacement spectra follow the height's imaginary part along k.
      const double k = std::sqrt(double(kx) * kx + double(ky) * ky);
      EXPECT_NEAR(s.displacementX()[at + 1], -kx / k * h.imag(), 1e-6 * std::abs(h0) + 1e-12);
    }
  }
}

TEST(WaterSurface, LookupTilesWithPeriodOne) {
  WaterSurface s;
  windySurface(s, 2);
  s.update(1, 1, nullptr);
  const float points[][2] = {{0.3f, 0.6f}, {0.01f, 0.99f}, {0.5f, 0.5f}};
  for (const auto& p : points) {
    SCOPED_TRACE(p[0]);
    // Shifts of +1 and -3 try the wrapping on both sides of the tile. Adding them rounds the
    // coordinates slightly, hence a tolerance instead of equality.
    const WaterSample a = s.lookup(p[0], p[1]), b = s.lookup(p[0] + 1, p[1] - 3);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
    EXPECT_NEAR(a.z, b.z, 1e-6f);
    EXPECT_FLOAT_EQ(a.w, 0.25f);
  }
}

}  // namespace

namespace {

// ThreadSanitizer's allocator aborts on a request this size instead of failing it.
#if defined(__SANITIZE_THREAD__)
#define WATER_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define WATER_TEST_UNDER_TSAN 1
#endif
#endif

TEST(WaterSurface, AGridThatCannotBeAllocatedLeavesNoGrid) {
#ifdef WATER_TEST_UNDER_TSAN
  GTEST_SKIP() << "ThreadSanitizer does not fail huge allocations";
#endif
  WaterSurface s;
  EXPECT_FALSE(s.allocate(1 << 20, 1 << 20));  // four grids of 8 TB each
  EXPECT_FALSE(s.hasGrids());
  EXPECT_EQ(s.n, 0);
  WaterRandom r;
  r.seed(1);
  // With no grid these calls must return without touching grid memory, and the look-up gives 0
  // even for w, which is 0.25 on an allocated surface.
  s.generateSpectrum(Vector(10, 0, 0), 0, r);
  s.update(1, 1, nullptr);
  const WaterSample w = s.lookup(0.5f, 0.5f);
  EXPECT_EQ(w.w, 0.0f);
  EXPECT_FALSE(s.allocate(0, 64));
}

}  // namespace
