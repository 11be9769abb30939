/*
 * Transforms a grid of interleaved complex values in place, one line at a time. Each pass copies a
 * line into split real and imaginary scratch arrays, runs the one-dimensional transform there and
 * writes the line back. One job class serves both passes, with the two steps deciding whether a
 * line is a row or a column. The column pass works on the output of the row pass, so the rows must
 * be finished first.
 */
#include "textures/standalone/water/WaterFFT.h"

#include "framework/MultiThreadedFor.h"
#include "platform/core/ThreadManager.h"

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace TUtils {

namespace {

constexpr int minLineSize = 4;
constexpr double fullTurn = 6.283185307179586;  // 2 pi

// Rows (stride 1, lines `count` apart) or columns (stride `count`).
class FFTLines : public MultiThreadedFor {
public:
  FFTLines(float* grid, int length, int log2, size_t lineStep, size_t cellStep, int direction, int workers)
      : grid(grid), length(length), log2(log2), lineStep(lineStep), cellStep(cellStep), direction(direction),
        re(size_t(length) * size_t(workers)), im(size_t(length) * size_t(workers)) {}

  void runItem(int line, std::atomic<int>*, int threadIndex, int) override {
    float* r = re.data() + size_t(threadIndex) * size_t(length);
    float* i = im.data() + size_t(threadIndex) * size_t(length);
    float* cells = grid + 2 * size_t(line) * lineStep;
    for (int k = 0; k < length; k++) {
      r[k] = cells[2 * size_t(k) * cellStep];
      i[k] = cells[2 * size_t(k) * cellStep + 1];
    }
    fftLine(r, i, log2, direction);
    for (int k = 0; k < length; k++) {
      cells[2 * size_t(k) * cellStep] = r[k];
      cells[2 * size_t(k) * cellStep + 1] = i[k];
    }
  }

private:
  float* grid;
  int length, log2;
  size_t lineStep, cellStep;
  int direction;
  std::vector<float> re, im;  // one scratch line per worker the job runs with
};

int workersOf(ThreadManager* threads) { return threads ? std::max(1, threads->getNumThreads()) : 1; }

}  // namespace

bool isPowerOfTwo(int n, int& log2) {
  // The size test also stops 0, which the bit test would accept. 512 & 511 is 0, while 96 & 95 is
  // 64 and fails; log2 is then left unwritten.
  if (n < minLineSize || (n & (n - 1)) != 0) return false;
  log2 = 0;
  while ((1 << log2) < n) log2++;
  return true;
}

void fftLine(float* re, float* im, int log2, int direction) {
  const int n = 1 << log2;
  // Puts the values in bit-reversed order: b counts with its carry running from the top bit down,
  // so for n = 8 index 1 pairs with 4 and 3 with 6. Testing a < b swaps each pair once; without it
  // the second visit would undo the first.
  for (int a = 0, b = 0; a < n; a++) {
    if (a < b) {
      std::swap(re[a], re[b]);
      std::swap(im[a], im[b]);
    }
    int bit = n >> 1;
    while (bit && (b & bit)) {
      b ^= bit;
      bit >>= 1;
    }
    b |= bit;
  }
  for (int len = 2; len <= n; len <<= 1) {
    const double theta = direction * fullTurn / len;
    // The step is the rotation minus 1, added to w times itself below. For len = 4 and direction
    // -1 it is about (-1, -1), taking w from 1 to -i.
    const float stepRe = float(std::cos(theta) - 1.0), stepIm = float(std::sin(theta));
    float wRe = 1, wIm = 0;
    const int half = len >> 1;
    for (int k = 0; k < half; k++) {
      for (int s = k; s < n; s += len) {
        const int t = s + half;
        const float bRe = wRe * re[t] - wIm * im[t], bIm = wRe * im[t] + wIm * re[t];
        // The upper half is written first because it still needs the old value at s.
        re[t] = re[s] - bRe;
        im[t] = im[s] - bIm;
        re[s] += bRe;
        im[s] += bIm;
      }
      const float nRe = wRe + (wRe * stepRe - wIm * stepIm), nIm = wIm + (wRe * stepIm + wIm * stepRe);
      wRe = nRe;
      wIm = nIm;
    }
  }
  if (direction > 0) {
    const float scale = 1.0f / float(n);
    for (int k = 0; k < n; k++) re[k] *= scale, im[k] *= scale;
  }
}

int fft2D(float* grid, int n, int m, int direction, ThreadManager* threads) {
  int logN = 0, logM = 0;
  if (!grid || !isPowerOfTwo(n, logN) || !isPowerOfTwo(m, logM)) return 0;
  const int workers = workersOf(threads);
  {
    FFTLines rows(grid, n, logN, size_t(n), 1, direction, workers);
    MultiThreadedFor::execute(&rows, threads, m, workers, nullptr, 0);
  }
  FFTLines cols(grid, m, logM, 1, size_t(n), direction, workers);
  MultiThreadedFor::execute(&cols, threads, n, workers, nullptr, 0);
  return 1;
}

}  // namespace TUtils
