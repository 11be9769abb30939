// CSpline: a one-dimensional cubic spline over integer knots. Key i holds
// the value D at parameter i and the coefficients A, B, C of the Hermite
// segment that starts there, so that the curve at i + f (0 <= f < 1) is
// ((A f + B) f + C) f + D; the tangents come from the neighbouring values
// (limited, with the monotone flag, so that no segment leaves the range of
// its two keys). eval runs forwards (closed, clamped or linearly extended
// ends), findParameter backwards by bisection.
//
// Flags, a 32-bit int (the host's soft box map keeps the same values in its
// own copy of this one type): closed 1, monotone 2, clamped 4, flatOutside 8.
//
// Building: setCount, write each key's D, computeCoefficients; recompute
// after any change. A spline without keys evaluates to 0 and inverts to 0;
// a closed spline wraps any parameter, negative ones too, into [0, n).
//
// Ownership: the keys are the spline's unless its capacity is negative
// (keys lent by their owner, never freed). Threads: building happens
// before any concurrent use; eval, getTangent and findParameter only read.
#pragma once

namespace TUtils {

class CSpline {
public:
  enum Flag { closed = 1, monotone = 2, clamped = 4, flatOutside = 8 };
  struct Key {
    float A, B, C, D;
  };

  CSpline() = default;
  explicit CSpline(int flags) : flags(flags) {}
  CSpline(const CSpline&) = delete;
  CSpline& operator=(const CSpline&) = delete;
  virtual ~CSpline();

  // Frees owned keys and makes n new ones (values not set); count and
  // capacity become n (0 for n <= 0).
  void setCount(int n);
  void computeCoefficients();
  // Editing: a key of value `value` inserted at index (0..count; a full key
  // array grows to twice the count, at least 8), or the key at index
  // removed; with `rebuild` the coefficients are built again. False for an
  // index outside, or lent keys that cannot grow.
  bool insertKey(int index, float value, bool rebuild);
  bool deleteKey(int index, bool rebuild);
  float getTangent(int i) const;
  float eval(float x) const;
  float findParameter(float y) const;

  Key* keys = nullptr;
  int count = 0;
  int capacity = 0;  // negative: the keys are not the spline's
  int flags = 0;

private:
  // The value at x in [0, count] by its segment (x = count only for the
  // open end's extension).
  float segmentValue(float x) const;
};

}  // namespace TUtils
