#include "sh/ShBasisTable.h"

#include "sh/ShBasis.h"

#include <cstdint>
#include <cstdlib>

namespace TUtils {

bool ShBasisTable::evaluate(const Vector* directions, int numDirections, int highestBand) {
  freeMem();
  if (highestBand < 0 || highestBand > maxShHighestBand || numDirections < 0) return false;
  const int k = shNumCoeffs(highestBand);
  const uint64_t values = uint64_t(numDirections) * uint64_t(k);
  if (values > SIZE_MAX / sizeof(float)) return false;
  float* fresh = static_cast<float*>(std::malloc(values ? size_t(values) * sizeof(float) : 1));
  const float** starts = static_cast<const float**>(std::malloc(sizeof(float*) * size_t(highestBand + 1)));
  float* factors = static_cast<float*>(std::malloc(sizeof(float) * size_t(k)));
  if (!fresh || !starts || !factors) {
    std::free(fresh);
    std::free(starts);
    std::free(factors);
    return false;
  }
  // The factors once per table, then every direction with them.
  computeShBasisFactors(highestBand, factors);
  const ShBasisFactors f{highestBand, factors};
  for (int d = 0; d < numDirections; d++) evaluateShBasis(f, directions[d], fresh + size_t(d) * size_t(k));
  std::free(factors);
  for (int l = 0; l <= highestBand; l++) starts[l] = fresh + shCoeffIndex(l, 0);
  block = fresh;
  bandStart = starts;
  count = numDirections;
  bands = highestBand;
  coeffs = k;
  return true;
}

void ShBasisTable::freeMem() {
  std::free(block);
  std::free(bandStart);
  block = nullptr;
  bandStart = nullptr;
  count = 0;
  bands = -1;
  coeffs = 0;
}

}  // namespace TUtils
