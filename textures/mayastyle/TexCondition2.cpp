/*
 * Compares two float terms at the shading point and evaluates just the colour the outcome selects,
 * with fixed values for null inputs. The bounds take in both colours, because they don't ask which
 * way the comparison goes.
 */
#include "textures/mayastyle/TexCondition2.h"

#include "textures/framework/ColorBounds.h"

#include <cmath>

namespace TUtils {

void TexCondition2::declareParams(ParamBlock<TexCondition2> p) {
  using T = TexCondition2;
  p.Int("operation", equal,
        "0 : Equal; 1 : Not equal; 2 : Greater than; 3 : Greater or equal; 4 : Less than; 5 : Less or equal")
      .bind(&T::operation);
  p.TextureFloat("first_term", 0.0f).bind(&T::firstTerm);
  p.TextureFloat("second_term", 0.0f).bind(&T::secondTerm);
  // These defaults repeat whenTrue and whenFalse, which a static function can't read; keep the
  // pairs equal.
  p.Texture("color_if_true", AColor(0, 0, 0, 1)).bind(&T::colorIfTrue);
  p.Texture("color_if_false", AColor(1, 1, 1, 1)).bind(&T::colorIfFalse);
}

bool TexCondition2::holds(float a, float b) const {
  // With a = 0.5 and b = 0.5000005 the terms count as equal: greaterOrEqual and lessOrEqual hold,
  // greaterThan doesn't. Near 100, floats lie further apart than the tolerance, so only identical
  // terms are equal. A NaN term fails every case and selects the false colour.
  switch (operation) {
    case equal: return std::fabs(a - b) < tolerance;
    case notEqual: return std::fabs(a - b) > tolerance;
    case greaterThan: return b < a - tolerance;
    case greaterOrEqual: return b <= a + tolerance;
    case lessThan: return a + tolerance < b;
    case lessOrEqual: return a - tolerance <= b;
    default: return false;
  }
}

AColor TexCondition2::getTexColor(TeskContext& rc) {
  const float a = firstTerm ? firstTerm->getTexFloat(rc) : 0.0f;
  const float b = secondTerm ? secondTerm->getTexFloat(rc) : 0.0f;
  if (holds(a, b)) return colorIfTrue ? colorIfTrue->getTexColor(rc) : whenTrue;
  return colorIfFalse ? colorIfFalse->getTexColor(rc) : whenFalse;
}

void TexCondition2::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = hi = whenTrue;
  if (colorIfTrue) colorIfTrue->getTexColorBounds(lo, hi);
  AColor l = whenFalse, h = whenFalse;
  if (colorIfFalse) colorIfFalse->getTexColorBounds(l, h);
  widenColorBounds(lo, hi, l, h);
}

}  // namespace TUtils
