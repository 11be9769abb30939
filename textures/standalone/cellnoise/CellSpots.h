// The spots of the granite and leather textures: a feature point's spot
// value fades from its centre to nothing where twice the squared distance
// reaches the density, scaled by the cell's fourth uniform and the
// spottyness; a threshold ramp then shapes 1 - spot.
//
// A threshold t up to 0.5 gives the linear ramp (0.5 - lo) + (0.5 + lo) x,
// lo = 2 t^2; above 0.5 the step ramp from hi = t^power (granite squares,
// leather cubes): 0 below hi, (x - hi) / (1 - hi) from it. At hi = 1 (t =
// 1) that ramp is 1 from x = 1 on, where the quotient has no value.
//
// Plain values and pure functions; any thread.
#pragma once
#include <cmath>

namespace TUtils {

// The spot value of a point at squared distance F (cell units) with fourth
// uniform q, at density D.
inline float cellSpotValue(float q, float spottyness, float F, float D) {
  return ((q - 0.75f) * 2 * spottyness + 1) * (1 - std::sqrt(2 * F / D));
}

struct SpotRamp {
  float thrLow = 0.5f;   // the linear ramp's threshold (above 0.5: the step ramp's)
  float thrHigh = 0.0f;  // the step ramp's start

  static SpotRamp ofThreshold(float t, int power) {
    SpotRamp r;
    if (t <= 0.5f) {
      r.thrLow = 2 * t * t;
    } else {
      r.thrLow = t;
      r.thrHigh = power == 3 ? t * t * t : t * t;
    }
    return r;
  }
  float operator()(float x) const {
    if (thrLow <= 0.5f) return (0.5f - thrLow) + (0.5f + thrLow) * x;
    if (thrHigh > x) return 0;
    return thrHigh == 1.0f ? 1.0f : (x - thrHigh) / (1 - thrHigh);
  }
};

}  // namespace TUtils
