// The brute-force side of the filtered look-ups' tests: the mean of an
// unfiltered value over a box, by the midpoint rule on n x n samples, and
// random boxes to compare it at. Plain functions; the test sources that
// call them are compiled optimised (their loops are the tests' cost).
#pragma once
#include <random>
#include <vector>

namespace textest {

// The mean of f(x, y) over [x0, x1] x [y0, y1] from n x n cell centres.
template <class F>
double boxAverage(F f, double x0, double x1, double y0, double y1, int n) {
  const double dx = (x1 - x0) / n, dy = (y1 - y0) / n;
  double sum = 0;
  for (int j = 0; j < n; j++) {
    const double y = y0 + (j + 0.5) * dy;
    for (int i = 0; i < n; i++) sum += f(x0 + (i + 0.5) * dx, y);
  }
  return sum / (double(n) * double(n));
}

// A box: its centre and its extent (half or full widths, as the texture
// takes them).
struct RandomBox {
  float x, y, dx, dy;
};

// `count` boxes with centres in [-range, range] and extents in [lo, hi].
inline std::vector<RandomBox> randomBoxes(int count, float range, float lo, float hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> centre(-range, range), extent(lo, hi);
  std::vector<RandomBox> boxes;
  for (int i = 0; i < count; i++) {
    const float x = centre(rng), y = centre(rng), dx = extent(rng), dy = extent(rng);
    boxes.push_back({x, y, dx, dy});
  }
  return boxes;
}

}  // namespace textest
