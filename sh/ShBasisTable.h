// The SH basis tabulated for many directions at once (the bake's and the
// relight's sample directions): one block of D*(L+1)^2 floats, direction d's
// values from d*(L+1)^2, with a pointer per band to its m = 0 entry of
// direction 0, so that (l, m) of direction d is band(l)[d*(L+1)^2 + m].
// Owns its block; allocation failure leaves the table empty. Filled on one
// thread, then read by any number of threads.
#pragma once
#include "framework/base/Vector.h"

#include <cstddef>

namespace TUtils {

class ShBasisTable {
public:
  ShBasisTable() = default;
  ShBasisTable(const ShBasisTable&) = delete;
  ShBasisTable& operator=(const ShBasisTable&) = delete;
  ~ShBasisTable() { freeMem(); }

  // Evaluates bands 0..L for the `count` unit directions; false (the table
  // empty) when L lies outside 0..maxShHighestBand, count is negative or the
  // block cannot be allocated.
  bool evaluate(const Vector* directions, int count, int highestBand);
  void freeMem();

  bool isEmpty() const { return !block; }
  int numDirections() const { return count; }
  int highestBand() const { return bands; }
  int numCoeffs() const { return coeffs; }
  const float* direction(int d) const { return block + size_t(d) * size_t(coeffs); }
  const float* band(int l) const { return bandStart[l]; }
  float value(int d, int l, int m) const { return bandStart[l][ptrdiff_t(d) * coeffs + m]; }

private:
  float* block = nullptr;
  const float** bandStart = nullptr;
  int count = 0;
  int bands = -1;
  int coeffs = 0;
};

}  // namespace TUtils
