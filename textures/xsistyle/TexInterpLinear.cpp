/*
 * Maps a scalar from one range to another along a straight line, with both ranges themselves
 * textures. The bounds repeat the formula in interval arithmetic, with the same built-in values
 * for unconnected inputs.
 */
#include "textures/xsistyle/TexInterpLinear.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiMathOps.h"

#include <cmath>

namespace TUtils {

namespace {
// The built-in values of the unconnected inputs.
constexpr float remapInputDefault = 0.5f, oldMinDefault = 0, oldMaxDefault = 1, newMinDefault = 0.2f, newMaxDefault = 0.8f;

// An unconnected input becomes an interval of zero width at its built-in value.
xsimath::Interval boundsOr(TextureFloatInterface* t, float fallback) {
  xsimath::Interval r{fallback, fallback};
  if (t) t->getTexFloatBounds(r.lo, r.hi);
  return r;
}
}  // namespace

void TexInterpLinear::declareParams(ParamBlock<TexInterpLinear> p) {
  using T = TexInterpLinear;
  p.TextureFloat("input", "scalar value to be remapped").bind(&T::input);
  p.TextureFloat("oldrange_min", "start of the current range of values").bind(&T::oldrangeMin);
  p.TextureFloat("oldrange_max", "end of the current range of values").bind(&T::oldrangeMax);
  p.TextureFloat("newrange_min", "start of the new range of values").bind(&T::newrangeMin);
  p.TextureFloat("newrange_max", "end of the new range of values").bind(&T::newrangeMax);
}

float TexInterpLinear::getTexFloat(TeskContext& rc) {
  const float x = floatOr(input, rc, remapInputDefault);
  const float a = floatOr(oldrangeMin, rc, oldMinDefault), b = floatOr(oldrangeMax, rc, oldMaxDefault);
  const float c = floatOr(newrangeMin, rc, newMinDefault), d = floatOr(newrangeMax, rc, newMaxDefault);
  // Keeps the division below away from zero; a reversed old range has a negative width and still
  // passes.
  if (std::fabs(b - a) < narrowestRange) return 0;
  // With the built-in values, x = 0.5 gives 0.2 + 0.6 * 0.5 = 0.5, and x = 2 goes past the new
  // range to 1.4.
  return c + (d - c) * (x - a) / (b - a);
}

void TexInterpLinear::getTexFloatBounds(float& lo, float& hi) {
  using xsimath::Interval;
  // The inputs' ranges together.
  Interval r{0, 1};
  if (input) input->getTexFloatBounds(r.lo, r.hi);
  for (TextureFloatInterface* t : {oldrangeMin, oldrangeMax, newrangeMin, newrangeMax})
    if (t) r = xsimath::hull(r, boundsOr(t, 0));
  // Then every value the remap gives over them.
  const Interval x = boundsOr(input, remapInputDefault), a = boundsOr(oldrangeMin, oldMinDefault);
  const Interval b = boundsOr(oldrangeMax, oldMaxDefault), c = boundsOr(newrangeMin, newMinDefault);
  const Interval d = boundsOr(newrangeMax, newMaxDefault);
  // Runs from b.lo - a.hi to b.hi - a.lo: a in [0, 1] and b in [0.5, 2] give [-0.5, 2], which
  // includes zero.
  const Interval width = b - a;
  Interval v;
  // In the first case no width reaches the cut-off, so dividing is defined throughout. In the
  // second every width is below it and getTexFloat returns 0. In between, the quotient may grow
  // without limit.
  if (width.lo >= narrowestRange || width.hi <= -narrowestRange)
    v = c + (d - c) * ((x - a) / width);
  else if (width.lo > -narrowestRange && width.hi < narrowestRange)
    v = {0, 0};
  else
    v = {-unbounded, unbounded};
  r = xsimath::hull(r, v);
  lo = r.lo, hi = r.hi;
}

}  // namespace TUtils
