// The light meter's pseudo-colour scale: where a measured value lies on
// the scale (0 at the low end, 1 at the high end; the daylight factor in
// percent on a fixed 0 to 100 scale, else linear or logarithmic between
// `min` and `max`) and the ramp black, blue, green, red, white that shows
// it (0 blue, 0.5 green, 1 red, fading to black below and to white above).
// Equal bounds show every value in the middle of the scale; a logarithm of
// a value of 0 or less lies at the low end; a position that is not a
// finite number gives black, so no colour index is made from it. Plain
// functions; any thread.
#pragma once
#include "platform/host/sdk/Point3.h"

struct MeterScale {
  bool daylightFactor = false;
  bool logarithmic = false;
  float min = 0, max = 10000;
};

// The value's place on the scale (may lie outside 0..1; NaN for NaN).
float scalePosition(float value, const MeterScale& scale);
// The ramp's colour at scale position x.
Point3 rampColor(float x);
