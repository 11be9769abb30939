/*
 * Fills one block with the basis values of many directions, laid end to end, and keeps a pointer
 * into it per band. The arguments are checked first, storage is then reused or replaced, and one
 * factor set serves the whole loop. Each failure goes through freeMem, so a failed call leaves no
 * earlier values behind.
 */
#include "sh/ShBasisTable.h"

#include "sh/ShBasis.h"

#include <cstdint>
#include <cstdlib>

namespace TUtils {

bool ShBasisTable::evaluate(const Vector* directions, int numDirections, int highestBand) {
  if (highestBand < 0 || highestBand > maxShHighestBand || numDirections < 0) {
    freeMem();
    return false;
  }
  // The range check must come first: 46340 squared is 2147395600, which fits an int, while 46341
  // squared does not.
  const int k = shNumCoeffs(highestBand);
  const uint64_t values = uint64_t(numDirections) * uint64_t(k);
  if (values > SIZE_MAX / sizeof(float)) {
    freeMem();
    return false;
  }
  // A table evaluated again for as many values keeps its block.
  if (!block || uint64_t(count) * uint64_t(coeffs) != values || bands != highestBand) {
    freeMem();
    // Zero directions still get one byte, so the block is non-null and isEmpty tells a valid table
    // of none from a failed one.
    block = static_cast<float*>(std::malloc(values ? size_t(values) * sizeof(float) : 1));
    bandStart = static_cast<const float**>(std::malloc(sizeof(float*) * size_t(highestBand + 1)));
    if (!block || !bandStart) {
      freeMem();
      return false;
    }
  }
  float factors[shNumCoeffs(3)];
  float* f = k <= shNumCoeffs(3) ? factors : static_cast<float*>(std::malloc(sizeof(float) * size_t(k)));
  if (!f) {
    freeMem();
    return false;
  }
  // The factors once per table, then every direction with them.
  computeShBasisFactors(highestBand, f);
  const ShBasisFactors basis{highestBand, f};
  for (int d = 0; d < numDirections; d++) evaluateShBasis(basis, directions[d], block + size_t(d) * size_t(k));
  if (f != factors) std::free(f);
  for (int l = 0; l <= highestBand; l++) bandStart[l] = block + shCoeffIndex(l, 0);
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
