#include "textures/mayastyle/MayaNoise.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace TUtils {

namespace {

constexpr const char* oldTableVariable = "MAYA_RENDERER_OLD_RANDOM_TABLE";
// The tables' seeds: any fixed numbers; every pattern of the noise types
// follows from them.
constexpr uint64_t defaultTableSeed = 0x5EED0F7E5C0FFEEull;
constexpr uint64_t oldTableSeed = 0x01DDA7AB1E5EED5ull;
// Values are whole millionths in [-1, 1].
constexpr int64_t valueSteps = 1000000;
// Coordinates above this read as 0.
constexpr double largeCoordinate = 1e9;
constexpr int latticeMask = mayaLatticeSize - 1;

// splitmix64: a small generator with a full period, plenty for a table.
uint64_t nextRandom(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct RandomTable {
  explicit RandomTable(uint64_t seed) {
    uint64_t state = seed;
    for (int i = 0; i < mayaRandomCount; i++) {
      const int64_t k = int64_t(nextRandom(state) % uint64_t(2 * valueSteps + 1)) - valueSteps;
      values[i] = float(double(k) / double(valueSteps));
    }
    for (int i = mayaRandomCount; i < mayaRandomTableSize; i++) values[i] = 0;
  }
  float values[mayaRandomTableSize];
};

// Filled while the library loads, before mayaRandomTable below (same file:
// definition order is construction order).
const RandomTable defaultTable(defaultTableSeed);
const RandomTable oldTable(oldTableSeed);

// One axis of a lattice look-up: the columns before, at and after the
// point, and the parameter in the cell.
struct Axis {
  int column[3];
  float t;
};

// False for a coordinate without a place on the lattice (not a finite float).
bool reduce(double c, Axis& a) {
  if (!std::isfinite(c)) return false;
  if (c > largeCoordinate) c = 0;
  if (c < -double(FLT_MAX)) return false;
  const float f = float(c);
  const float s = float(mayaLatticeSize) * (f - std::floor(f));
  const int i = int(s);
  a.t = s - float(i);
  a.column[0] = (i - 1) & latticeMask;
  a.column[1] = i & latticeMask;
  a.column[2] = (i + 1) & latticeMask;
  return true;
}

// Twice the uniform quadratic B-spline through a, b, c at t.
inline float spline(float a, float b, float c, float t) { return a + b + ((a - 2 * b + c) * t - 2 * (a - b)) * t; }

}  // namespace

const float* mayaDefaultRandomTable() { return defaultTable.values; }
const float* mayaOldRandomTable() { return oldTable.values; }

const float* mayaRandomTableFor(const char* variable) {
  return variable && std::atoi(variable) != 0 ? oldTable.values : defaultTable.values;
}

const float* mayaRandomTable = mayaRandomTableFor(std::getenv(oldTableVariable));

double mayaRandom(int i) {
  // In 64 bits, so that the most negative index has an absolute value too.
  int64_t k = std::llabs(int64_t(i));
  if (k >= mayaRandomCount) k %= mayaRandomCount;
  return double(mayaRandomTable[k]);
}

float mayaLatticeNoise2D(const float* table, double x, double y) {
  Axis ax, ay;
  if (!reduce(x, ax) || !reduce(y, ay)) return 0;
  float row[3];
  for (int j = 0; j < 3; j++) {
    const float* n = table + mayaLatticeSize * ay.column[j];
    row[j] = spline(n[ax.column[0]], n[ax.column[1]], n[ax.column[2]], ax.t);
  }
  return 0.25f * spline(row[0], row[1], row[2], ay.t);
}

float mayaLatticeNoise3D(const float* table, double x, double y, double z) {
  Axis ax, ay, az;
  if (!reduce(x, ax) || !reduce(y, ay) || !reduce(z, az)) return 0;
  float plane[3];
  for (int k = 0; k < 3; k++) {
    float row[3];
    for (int j = 0; j < 3; j++) {
      const float* n = table + mayaLatticeSize * (ay.column[j] + mayaLatticeSize * az.column[k]);
      row[j] = spline(n[ax.column[0]], n[ax.column[1]], n[ax.column[2]], ax.t);
    }
    plane[k] = spline(row[0], row[1], row[2], ay.t);
  }
  return 0.125f * spline(plane[0], plane[1], plane[2], az.t);
}

}  // namespace TUtils
