// CurveSet: three CSpline curves side by side over one parameter (the red,
// green and blue of a colour gradient), built and read together. The
// curves share the flags given at construction; each has its own keys.
//
// A gradient of keys (position, colour) is one position curve beside a
// curve set, both over the key index: `colorAt` inverts the position curve
// at x and reads the three curves there, each value held in [0, 1]. The
// soft box texture and the host's gradient control look colours up so.
//
// Ownership: the set owns its curves. Threads: building (setCount,
// computeCoefficients) happens before any concurrent use; eval and colorAt
// only read.
#pragma once
#include "textures/standalone/cspline/CSpline.h"

namespace TUtils {

class CurveSet {
public:
  static constexpr int curveCount = 3;

  explicit CurveSet(int flags = 0) : curves{CSpline(flags), CSpline(flags), CSpline(flags)} {}

  // Every curve gets n keys (values not set).
  void setCount(int n);
  int count() const { return curves[0].count; }
  void computeCoefficients();
  // The three curves' values at t.
  void eval(float t, float out[curveCount]) const;
  // The colour at position x of the gradient whose key positions `position`
  // holds: each curve at position.findParameter(x), first held at most 1,
  // then at least 0.
  void colorAt(const CSpline& position, float x, float out[curveCount]) const;

  CSpline curves[curveCount];
};

}  // namespace TUtils
