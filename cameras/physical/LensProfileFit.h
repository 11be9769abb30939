// The residual accumulators of the lens profile fit, and the fit's
// deterministic generator (exposed for its tests).
#pragma once
#include <cstdint>

namespace TUtils {

class ErrorAccumulationFunction {
public:
  virtual ~ErrorAccumulationFunction() = default;
  virtual void reset() = 0;
  // Adds the residual of one point; the return value is the accumulator's own.
  virtual double add(const double measured[2], const double predicted[2]) = 0;
  virtual double total() = 0;
};

// The sum of squared distances.
class EAFSumSquaredDistances : public ErrorAccumulationFunction {
public:
  void reset() override { sum = 0; }
  double add(const double a[2], const double b[2]) override {
    const double dx = a[0] - b[0], dy = a[1] - b[1];
    sum += dx * dx + dy * dy;
    return dy * dy;
  }
  double total() override { return sum; }

private:
  double sum = 0;
};

// The fit's generator: a 48-bit state stirred by the sine's upper bits, so
// that every fit draws the same sequence.
class LensFitRandom {
public:
  LensFitRandom();
  float next();  // in [0, 1)

private:
  uint64_t state;
};

}  // namespace TUtils
