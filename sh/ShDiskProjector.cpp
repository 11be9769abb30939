/*
 * Turns a disk of a given angular radius into coefficients by scaling the basis values of its
 * centre, with one zonal factor per band. Preparation allocates the tables and computes the
 * recurrence factors, which depend on the band alone; each projection then recomputes the zonal
 * factors for its radius and overwrites the shared output.
 */
#include "sh/ShDiskProjector.h"

#include "sh/ShBasis.h"

#include <cmath>
#include <cstdlib>

namespace TUtils {

bool ShDiskProjector::prepare(int highestBand, float radius) {
  if (bands == highestBand && output) return true;
  freeMem();
  if (highestBand < 0 || highestBand > maxShHighestBand) return false;
  const size_t k = size_t(shNumCoeffs(highestBand));
  // One float more than the bands need, because setRadius writes zonal[1] even when the highest
  // band is 0.
  zonal = static_cast<float*>(std::malloc(sizeof(float) * size_t(highestBand + 2)));
  output = static_cast<float*>(std::malloc(sizeof(float) * k));
  basis = static_cast<float*>(std::malloc(sizeof(float) * k));
  factors = static_cast<float*>(std::malloc(sizeof(float) * k));
  if (!zonal || !output || !basis || !factors) {
    freeMem();
    return false;
  }
  bands = highestBand;
  computeShBasisFactors(bands, factors);
  setRadius(radius);
  return true;
}

void ShDiskProjector::setRadius(float radius) {
  currentRadius = radius < minRadius ? minRadius : radius;
  const float a = std::cos(currentRadius);
  zonal[0] = 1;
  zonal[1] = (1 + a) / 2;
  // For i = 1 the zonal[0] term vanishes and zonal[2] becomes a * (1 + a) / 2; a radius near 0
  // keeps all factors near 1.
  for (int i = 1; i <= bands - 1; i++)
    zonal[i + 1] = (float(2 * i + 1) * a * zonal[i] - float(i - 1) * zonal[i - 1]) / float(i + 2);
}

const float* ShDiskProjector::project(const Vector& direction, float radius) {
  if (!output) return nullptr;
  setRadius(radius);
  evaluateShBasis(ShBasisFactors{bands, factors}, direction, basis);
  for (int l = 0; l <= bands; l++)
    for (int m = -l; m <= l; m++) output[shCoeffIndex(l, m)] = zonal[l] * basis[shCoeffIndex(l, m)];
  return output;
}

void ShDiskProjector::freeMem() {
  std::free(zonal);
  std::free(output);
  std::free(basis);
  std::free(factors);
  zonal = output = basis = factors = nullptr;
  bands = -1;
  currentRadius = minRadius;
}

}  // namespace TUtils
