// FloatMatrix: a small dense row-major float matrix that owns its buffer,
// with the non-negative factorisation V ~ W H by multiplicative updates
// (Lee and Seung's divergence updates) that the BRDF sampling tables use.
//
// Threads: a matrix is used by one thread at a time. fillRandom, and so the
// factorisation, draw from the C library's rand() of the calling thread and
// never seed it.
#pragma once

namespace TUtils {

class FloatMatrix {
public:
  FloatMatrix() = default;
  // rows x cols zeros; no buffer when rows * cols <= 0.
  FloatMatrix(int rows, int cols);
  FloatMatrix(const FloatMatrix& other);
  // Keeps the buffer when it is large enough.
  FloatMatrix& operator=(const FloatMatrix& other);
  ~FloatMatrix() { release(); }

  int rows() const { return nRows; }
  int cols() const { return nCols; }
  int capacity() const { return nCapacity; }
  const float* data() const { return elements; }

  // New dimensions and a fresh buffer; the elements are not initialised.
  void resize(int rows, int cols);
  // Every element, in storage order, to rand() / 32767.
  void fillRandom();
  float* row(int i) { return elements + long(i) * nCols; }
  const float* row(int i) const { return elements + long(i) * nCols; }
  float& at(int i, int j) { return row(i)[j]; }
  float at(int i, int j) const { return row(i)[j]; }
  float rowSum(int i) const;
  // Frees the buffer; the dimensions stay.
  void release();
  // result = this * other; the empty matrix when the dimensions do not fit.
  void multiply(const FloatMatrix& other, FloatMatrix& result) const;

  // Factors this R x C matrix as W (R x rank) times H (rank x C) from random
  // non-negative starts, until an update round changes no H factor by more
  // than `tolerance` (relative) and no W element by more than it, or the
  // counter reaches `maxIterations`; returns the final counter. A row of H
  // that sums to 0 leaves its column of W unchanged.
  int factorizeNonNegative(int rank, float tolerance, int maxIterations, FloatMatrix& w, FloatMatrix& h) const;

private:
  long size() const { return long(nRows) * nCols; }
  void allocate(long n);

  int nRows = 0, nCols = 0, nCapacity = 0;
  float* elements = nullptr;
};

}  // namespace TUtils
