/*
 * Combines two scalar inputs: frameBegin fixes the operation, and from then on the value and its
 * bounds both go through the xsimath helpers with that same choice, so op itself is not read
 * during evaluation.
 */
#include "textures/xsistyle/TexScalarMathBasic.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiMathOps.h"

#include <algorithm>

namespace TUtils {

void TexScalarMathBasic::declareParams(ParamBlock<TexScalarMathBasic> p) {
  using T = TexScalarMathBasic;
  p.Int("op", 0, "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()").bind(&T::op);
  p.TextureFloat("input1", "The first scalar input").bind(&T::input1);
  p.TextureFloat("input2", "The second scalar input").bind(&T::input2);
  p.Float("max_displacement", noClip,
          "Specifies the maximum displacement value.  If the displacement value is higher than the Max Displacement "
          "value, displacement will be clipped")
      .bind(&T::maxDisplacement);
}

void TexScalarMathBasic::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  if (op >= 0 && op < xsimath::opCount) selected = op;
}

float TexScalarMathBasic::getTexFloat(TeskContext& rc) {
  const float x = floatOr(input1, rc, 0), y = floatOr(input2, rc, 0);
  const float r = xsimath::apply(selected, x, y);
  // The limit works from above and may be negative: at -0.5 a result of 0.2 becomes -0.5, while at
  // exactly -1 it stays 0.2.
  return r > maxDisplacement && maxDisplacement != noClip ? maxDisplacement : r;
}

void TexScalarMathBasic::getTexFloatBounds(float& lo, float& hi) {
  xsimath::Interval x{0, 0}, y{0, 0};
  if (input1) input1->getTexFloatBounds(x.lo, x.hi);
  if (input2) input2->getTexFloatBounds(y.lo, y.hi);
  const xsimath::Interval r = xsimath::applyBounds(selected, x, y);
  lo = r.lo, hi = r.hi;
  // Both ends are clipped, as the values are: [1, 5] under a limit of 3 becomes [1, 3], and under
  // 0.5 it becomes [0.5, 0.5].
  if (maxDisplacement != noClip) lo = std::min(maxDisplacement, lo), hi = std::min(maxDisplacement, hi);
}

}  // namespace TUtils
