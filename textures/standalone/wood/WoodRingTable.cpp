#include "textures/standalone/wood/WoodRingTable.h"

#include <cmath>
#include <cstring>

namespace TUtils {

namespace {
constexpr uint64_t multiplier = 25214903917ull;
constexpr uint64_t addend = 11;
constexpr uint64_t stateMask = (1ull << 48) - 1;
// The sine the start state mixes in.
constexpr double startAngle = 384748.0;
// The number is the state's upper 30 of 48 bits over 2^30.
constexpr int valueShift = 18;
constexpr double valueScale = 1.0 / 1073741824.0;

// The upper 32 bits of the double's bit pattern.
uint64_t highWord(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits >> 32;
}
}  // namespace

uint64_t woodRandomStart() { return (highWord(std::sin(startAngle)) + multiplier + addend) & stateMask; }

uint64_t woodRandomNext(uint64_t state) {
  // The product wraps as a signed 64-bit value; its arithmetic shift feeds the sine.
  const int64_t t = int64_t(state * multiplier + addend);
  return (highWord(std::sin(double(t >> 16))) + uint64_t(t)) & stateMask;
}

float woodRandomValue(uint64_t state) { return float(double(state >> valueShift) * valueScale); }

void buildWoodRings(float* table, int n, float layerSize, float randomness, float age) {
  const double first = double(layerSize) - 0.5 - 0.5 / (8.0 * double(age));
  const double growth = double(layerSize) * double(layerSize) * (double(age) + 1);
  uint64_t s = woodRandomStart();
  double sum = 0;
  for (int i = 0; i < n; i++) {
    s = woodRandomNext(s);
    const double r = woodRandomValue(s);
    const double mult = (1 - double(randomness)) * 0.5 + 0.5 + 2 * r * double(randomness);
    sum += mult * (first + double(i) * growth);
    table[i] = float(sum);
  }
}

}  // namespace TUtils
