// The real orthonormal spherical-harmonics basis with the Condon-Shortley
// phase, evaluated by the band recurrence. Coefficient (l, m), -l <= m <= l,
// has index l*l + l + m; a highest band L gives (L+1)^2 coefficients.
// ShBasisFactors holds the recurrence factors of one L (computed once per
// table or projection, never per direction); evaluateShBasis writes the
// values of one direction with them. Single precision throughout. Plain
// values: any thread may evaluate with a shared, filled factor set.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// The highest band whose coefficient count (L+1)^2 still fits an int.
constexpr int maxShHighestBand = 46339;

constexpr int shCoeffIndex(int l, int m) { return l * l + l + m; }
constexpr int shNumCoeffs(int highestBand) { return (highestBand + 1) * (highestBand + 1); }

// The factors of the recurrence for bands 0..L, laid out like a coefficient
// vector: A[l][m] (0 <= m <= l) at the index of (l, m) and Bf[l][m]
// (0 <= m <= l-2) at the index of (l, -1-m), so (L+1)^2 floats hold both.
struct ShBasisFactors {
  int highestBand = -1;
  float* factors = nullptr;  // not owned: (L+1)^2 floats

  float a(int l, int m) const { return factors[shCoeffIndex(l, m)]; }
  float bf(int l, int m) const { return factors[shCoeffIndex(l, -1 - m)]; }
};

// Fills `factors` ((L+1)^2 floats) for the highest band L >= 0.
void computeShBasisFactors(int highestBand, float* factors);

// The (L+1)^2 basis values of the unit direction `d` into `out`.
void evaluateShBasis(const ShBasisFactors& f, const Vector& d, float* out);

}  // namespace TUtils
