/*
 * Implements the matrix storage, the row-wise product and the non-negative factorisation.
 * Constructors, assignment and resize obtain memory through allocate, and release hands it back.
 * The factorisation sizes and randomly fills both factors, then alternates an update of H with an
 * update of W, calling multiply before each so that its ratios are taken against the current
 * product.
 */
#include "shading/materials/brdfsampled/FloatMatrix.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <new>
#include <vector>

namespace TUtils {

FloatMatrix::FloatMatrix(int rows, int cols) : nRows(rows), nCols(cols) {
  if (rows <= 0 || cols <= 0) return;
  allocate(size());
  std::memset(elements, 0, size_t(size()) * sizeof(float));
}

FloatMatrix::FloatMatrix(const FloatMatrix& other) : nRows(other.nRows), nCols(other.nCols) {
  if (other.elements && size() > 0) {
    allocate(size());
    std::memcpy(elements, other.elements, size_t(size()) * sizeof(float));
  }
}

FloatMatrix& FloatMatrix::operator=(const FloatMatrix& other) {
  if (this == &other) return *this;
  nRows = other.nRows;
  nCols = other.nCols;
  // A source without a buffer counts as zero elements, so only its dimensions are taken over.
  const long n = other.elements ? size() : 0;
  if (n > nCapacity) {
    release();
    allocate(n);
  }
  if (n > 0) std::memcpy(elements, other.elements, size_t(n) * sizeof(float));
  return *this;
}

// Does not free an old buffer: the caller must hold none, which is why assignment and resize
// release first.
void FloatMatrix::allocate(long n) {
  // The capacity is an int: a larger matrix is a failed allocation.
  if (n > std::numeric_limits<int>::max()) throw std::bad_alloc();
  elements = new float[size_t(n)];
  nCapacity = int(n);
}

void FloatMatrix::resize(int rows, int cols) {
  release();
  nRows = rows;
  nCols = cols;
  if (rows > 0 && cols > 0) allocate(size());
}

void FloatMatrix::fillRandom() {
  for (long i = 0; i < size(); i++) elements[i] = float(std::rand()) / 32767.0f;
}

float FloatMatrix::rowSum(int i) const {
  float sum = 0;
  const float* r = row(i);
  for (int j = 0; j < nCols; j++) sum += r[j];
  return sum;
}

void FloatMatrix::release() {
  delete[] elements;
  elements = nullptr;
  nCapacity = 0;
}

// The result must be neither operand, because resize frees its buffer before the operands are
// read.
void FloatMatrix::multiply(const FloatMatrix& other, FloatMatrix& result) const {
  if (nCols != other.nRows) {
    result.release();
    result.nRows = result.nCols = 0;
    return;
  }
  result.resize(nRows, other.nCols);
  for (int i = 0; i < nRows; i++) {
    float* out = result.row(i);
    for (int q = 0; q < other.nCols; q++) out[q] = 0;
    // Each element still sums over j in increasing order, from 0.
    for (int j = 0; j < nCols; j++) {
      const float a = at(i, j);
      const float* b = other.row(j);
      for (int q = 0; q < other.nCols; q++) out[q] += a * b[q];
    }
  }
}

int FloatMatrix::factorizeNonNegative(int rank, float tolerance, int maxIterations, FloatMatrix& w,
                                      FloatMatrix& h) const {
  const int nr = nRows, nc = nCols;
  w.resize(nr, rank);
  h.resize(rank, nc);
  w.fillRandom();
  h.fillRandom();
  int iteration = 1;
  bool changed = true;
  FloatMatrix product;
  // The counter starts at 1, so a limit of 150 allows at most 149 rounds, and a limit of 1 returns
  // the random starts.
  while (iteration < maxIterations && changed) {
    changed = false;
    w.multiply(h, product);
    // The sums of a row of H gather row by row of V (each still in
    // increasing l), which reads V in storage order.
    std::vector<float> sums(size_t(nc > 0 ? nc : 0));
    for (int j = 0; j < rank; j++) {
      std::fill(sums.begin(), sums.end(), 0.0f);
      for (int l = 0; l < nr; l++) {
        const float wl = w.at(l, j);
        const float* v = row(l);
        const float* p = product.row(l);
        for (int q = 0; q < nc; q++)
          if (p[q] != 0) sums[size_t(q)] += v[q] / p[q] * wl;
      }
      for (int q = 0; q < nc; q++) {
        const float s = sums[size_t(q)];
        // Scaling keeps H non-negative, and an element that reaches 0 stays 0. Where the product
        // already equals V, s is the sum of W's column j, so a settled s near 1 also means that
        // this column sums to about 1.
        h.at(j, q) *= s;
        if (!changed) changed = std::fabs(s - 1) > tolerance;
      }
    }
    const FloatMatrix wOld(w);
    // H has just changed, so the ratios for W need a new product. It is not refreshed between
    // terms.
    w.multiply(h, product);
    for (int m = 0; m < rank; m++) {
      const float g = h.rowSum(m);
      // A term that H no longer uses has nothing to say about its W column
      // (0 / 0): it stays as it is.
      if (g == 0) continue;
      for (int n = 0; n < nr; n++) {
        float s = 0;
        for (int c = 0; c < nc; c++) {
          const float p = product.at(n, c);
          if (p != 0) s += at(n, c) / p * h.at(m, c);
        }
        // Dividing by the row sum makes s a weighted mean of the ratios V / product. With ratios
        // 0.5 and 1 and H values 1 and 3, s = 3.5 / 4 = 0.875.
        s /= g;
        w.at(n, m) *= s;
        if (!changed) changed = std::fabs(w.at(n, m) - wOld.at(n, m)) > tolerance;
      }
    }
    iteration++;
  }
  return iteration;
}

}  // namespace TUtils
