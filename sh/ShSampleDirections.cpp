/*
 * Draws jittered directions over the sphere or its upper half; the count is worked out first, and
 * the table is sized from it before any draw.
 */
#include "sh/ShSampleDirections.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace TUtils {

namespace {
// A draw of 0..32767 from rand(), whatever RAND_MAX this C library has: the
// strata divide it by 32767.
double randomDraw15() { return double(std::rand() / (RAND_MAX / 32768 + 1)); }
}  // namespace

long long sampleDirectionCount(int subdivs, bool hemispherical) {
  if (subdivs <= 0) return 0;
  const long long columns = hemispherical ? subdivs / 2 : subdivs;
  // Widened before the multiplication, so the product is exact: 46340 squared still fits an int,
  // 46341 squared does not and gives -1.
  const long long n = (long long)subdivs * columns;
  return n > INT_MAX ? -1 : n;
}

bool makeSampleDirections(int subdivs, bool hemispherical, Table<Vector>& directions) {
  directions.setCount(0);
  const long long n = sampleDirectionCount(subdivs, hemispherical);
  if (n < 0) return false;
  try {
    directions.setCount(int(n), true);
  } catch (...) {  // the allocator's failure path
    directions.freeMem();
    return false;
  }
  const int columns = hemispherical ? subdivs / 2 : subdivs;
  for (int i = 0; i < subdivs && columns > 0; i++)
    for (int j = 0; j < columns; j++) {
      const double r1 = randomDraw15();
      const double r2 = randomDraw15();
      const double phi = 6.2831854820251465 * (i + r1 / 32767) / subdivs;
      // Divided by subdivs even for the hemisphere, which keeps y = 1 - 2u from going negative: S
      // = 5 has 2 columns, so u ends at 2/5 and y at 0.2.
      const double u = (j + r2 / 32767) / subdivs;
      const double s = 2 * std::sqrt(u * (1 - u));
      directions[i * columns + j] = Vector(float(s * std::cos(phi)), float(1 - 2 * u), float(s * std::sin(phi)));
    }
  return true;
}

}  // namespace TUtils
