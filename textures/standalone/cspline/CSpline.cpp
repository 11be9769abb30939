/*
 * Evaluates and inverts a one-dimensional cubic spline whose keys sit at the whole parameters 0 to
 * count - 1. Each key holds its value in D and the cubic of the segment that starts there in A, B
 * and C. computeCoefficients derives these from the D values through getTangent, so it has to run
 * after a change of keys or flags and before eval. findParameter inverts the curve by bisecting on
 * eval, or by following the tangent past an end.
 */
#include "textures/standalone/cspline/CSpline.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
// How far past an end the inverse of a flat-outside spline (or of a single
// key) answers.
constexpr float beyondEnd = 0.001f;
// The bisection's steps.
constexpr int bisectionSteps = 24;
}  // namespace

// A negative capacity marks a key array the spline does not own: it is not deleted here, and
// insertKey refuses to grow it.
CSpline::~CSpline() {
  if (capacity >= 0) delete[] keys;
  keys = nullptr;
  count = capacity = 0;
}

// Earlier keys are dropped, not kept. The caller fills in the D values and then calls
// computeCoefficients.
void CSpline::setCount(int n) {
  if (capacity >= 0) delete[] keys;
  keys = nullptr;
  count = capacity = 0;
  if (n <= 0) return;
  keys = new Key[size_t(n)];
  count = capacity = n;
}

// An index equal to count appends. With rebuild false the coefficients stay out of date, which
// lets a caller insert several keys and compute once.
bool CSpline::insertKey(int index, float value, bool rebuild) {
  if (index < 0 || index > count) return false;
  if (count >= capacity) {
    if (capacity < 0) return false;
    constexpr int minCapacity = 8;
    const int grown = std::max(2 * count, minCapacity);
    Key* more = new Key[size_t(grown)];
    std::copy(keys, keys + count, more);
    delete[] keys;
    keys = more, capacity = grown;
  }
  // The ranges overlap and move up by one, so the copy has to run from the back; a forward copy
  // would overwrite keys not yet moved.
  std::copy_backward(keys + index, keys + count, keys + count + 1);
  keys[index] = Key{0, 0, 0, value};
  count++;
  if (rebuild) computeCoefficients();
  return true;
}

bool CSpline::deleteKey(int index, bool rebuild) {
  if (index < 0 || index >= count) return false;
  std::copy(keys + index + 1, keys + count, keys + index);
  count--;
  if (rebuild) computeCoefficients();
  return true;
}

float CSpline::getTangent(int i) const {
  const int n = count;
  if (n == 1) return 1;
  auto D = [&](int k) { return keys[k].D; };
  const bool isClosed = flags & closed;
  float r, l;
  if (isClosed) {
    r = D((i + 1) % n) - D(i);
    l = D(i) - D((i - 1 + n) % n);
  } else if (i == 0) {
    return D(1) - D(0);
  } else if (i == n - 1) {
    return D(n - 1) - D(n - 2);
  } else {
    r = D(i + 1) - D(i);
    l = D(i) - D(i - 1);
  }
  // For the values 0, 1, 4 the middle key has l = 1 and r = 3: the plain tangent is 2 and the
  // monotone one 1. A monotone key at a peak or dip gets 0, so the curve does not overshoot it.
  if (!(flags & monotone)) return (r + l) * 0.5f;
  if ((r > 0) != (l > 0)) return 0;
  return r > 0 ? std::min(r, l) : std::max(r, l);
}

void CSpline::computeCoefficients() {
  const int n = count;
  if (n <= 0) return;
  if (n == 1) {
    keys[0].A = keys[0].B = keys[0].C = 0;
    return;
  }
  const bool isClosed = flags & closed;
  for (int i = 0; i < n; i++) {
    Key& k = keys[i];
    const float T = getTangent(i);
    if (isClosed || i < n - 1) {
      const float Tn = getTangent((i + 1) % n);
      const float d = keys[(i + 1) % n].D - k.D;
      // The cubic meets the next key in value and slope: A + B + C = d and 3A + 2B + C = Tn.
      k.A = Tn + T - 2 * d;
      k.B = 3 * (d - T) - Tn + T;
      k.C = T;
    } else {
      // The open end carries the curve on to D + d at n, arriving with slope T.
      const float d = keys[n - 1].D - keys[n - 2].D;
      // On an open end T equals d, so A and B come out as 0 and the added segment is a straight
      // line.
      k.A = 2 * T - 2 * d;
      k.B = 3 * (d - T);
      k.C = T;
    }
  }
}

float CSpline::segmentValue(float x) const {
  const int i = std::min(int(x), count - 1);
  const float f = x - float(i);
  const Key& k = keys[i];
  return ((k.A * f + k.B) * f + k.C) * f + k.D;
}

float CSpline::eval(float x) const {
  const int n = count;
  if (n <= 0) return 0;
  if (!(x == x)) x = 0;  // a parameter that is no number reads the first key
  if (flags & closed) {
    // fmod keeps the sign of x, so a negative remainder is moved up by one period: with 4 keys,
    // -0.5 becomes 3.5.
    x = std::fmod(x, float(n));
    if (x < 0) x += float(n);
    if (!(x < float(n))) x = 0;  // -tiny + n rounds to n
  } else if (flags & clamped) {
    x = std::clamp(x, 0.0f, float(n - 1));
  } else if (x < 0) {
    return keys[0].C * x + keys[0].D;
  } else if (x >= float(n)) {
    const Key& k = keys[n - 1];
    // Goes on in a straight line from the last segment's value and slope at its far end, so the
    // curve has no jump or kink at n.
    return (k.A + k.B + k.C + k.D) + (x - float(n)) * (3 * k.A + 2 * k.B + k.C);
  }
  return segmentValue(x);
}

float CSpline::findParameter(float y) const {
  const int n = count;
  if (n <= 0) return 0;
  const float first = keys[0].D, last = keys[n - 1].D;
  if (n == 1) return y < first ? -beyondEnd : y > first ? beyondEnd : 0;
  const bool increasing = last >= first;
  const bool beforeFirst = increasing ? y < first : y > first;
  const bool pastLast = increasing ? y > last : y < last;
  if (beforeFirst || pastLast) {
    if (flags & flatOutside) return beforeFirst ? -beyondEnd : float(n - 1) + beyondEnd;
    // Along the end's tangent; a flat end answers the end itself.
    const float T = getTangent(beforeFirst ? 0 : n - 1);
    // Dividing by the tangent undoes eval's straight extension. At the far end, with values 0 and
    // 2, y = 5 gives 1 + (5 - 2) / 2 = 2.5, and eval(2.5) is 5.
    if (beforeFirst) return T != 0 ? (y - first) / T : 0;
    return T != 0 ? float(n - 1) + (y - last) / T : float(n - 1);
  }
  // Each step halves the interval 0 to n - 1, leaving (n - 1) / 2^24 at the end. The curve should
  // run one way between its ends; otherwise the answer is just one of several crossings. A closed
  // spline's last segment, back to the first key, is not searched.
  float lo = 0, hi = float(n - 1), mid = 0;
  for (int step = 0; step < bisectionSteps; step++) {
    mid = (hi - lo) * 0.5f + lo;
    const float m = eval(mid);
    if (m == y) return mid;
    if ((m < y) == increasing)
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

}  // namespace TUtils
