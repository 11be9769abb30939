// One gradient of TexSoftbox: key positions and colours read from two list
// parameters each frame, made smooth by monotone cubic splines (CSpline):
// one from key index to position (flat outside), a CurveSet of three from key index to
// red, green and blue (clamped). The look-up g(x) inverts the position
// spline at x and reads the colour splines there, each channel held in
// [0, 1]; before the first position the first colour, past the last the
// last. A gradient without keys multiplies by white.
//
// Owns its splines and its share of the lists. Threads: build runs at frame
// start; at runs on every render thread at once and only reads.
#pragma once
#include "framework/base/SharedArray.h"
#include "framework/base/Vector.h"
#include "textures/standalone/cspline/CurveSet.h"

namespace TUtils {

class TeskPluginParameter;

struct SoftboxGradient {
  // What a build found wrong with its lists.
  struct Problems {
    bool unequalLengths = false;  // positions and colours of different counts: the shorter kept
    bool notFinite = false;       // a key with a position or colour that is no number: left out
  };

  int on = 0, flip = 0;
  CurveSet colours{CSpline::monotone | CSpline::clamped};  // red, green, blue
  CSpline position{CSpline::monotone | CSpline::flatOutside};
  SharedArray<float> positions;
  SharedArray<Color> colors;

  // The lists of the two parameters (either may be null: an empty list) at
  // `time`, then the splines.
  Problems build(TeskPluginParameter* positionList, TeskPluginParameter* colorList, double time);
  // g(x); white without keys.
  Color at(float x) const;
};

}  // namespace TUtils
