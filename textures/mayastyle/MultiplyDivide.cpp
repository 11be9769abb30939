/*
 * Computes a product, quotient or power of two colours per channel, with bounds to match. The
 * plug-in forwards its own evaluation to its output object, which reads copies of the inputs made
 * at frame start. Colours go through apply channel by channel, while the bounds repeat its case
 * distinctions on ranges, so a new operation or a changed special case has to be handled in both.
 */
#include "textures/mayastyle/MultiplyDivide.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/MayaNodeMath.h"

#include <cmath>

namespace TUtils {

namespace {
const AColor unconnectedInput(1, 1, 1, 1);
}  // namespace

// The divide test compares signed values, not magnitudes: for a dividend of 1 the limit is 1e-6,
// so divisors of 5e-7 and of -2 both give 0.
float MultiplyDivideTex::apply(float a, float b) const {
  switch (operation) {
    case multiply: return a * b;
    // A divisor of exactly 0 gives 0 too: 0 / 0 and a negative dividend
    // over 0 would otherwise answer NaN or an infinity.
    case divide: return b < smallestDivisor * a || b == 0 ? 0.0f : a / b;
    case power: return std::pow(a, b);
    default: return a;
  }
}

AColor MultiplyDivideTex::getTexColor(TeskContext& rc) {
  const Color a = color1 ? color1->getTexColor(rc).color : unconnectedInput.color;
  const Color b = color2 ? color2->getTexColor(rc).color : unconnectedInput.color;
  return AColor(apply(a.r, b.r), apply(a.g, b.g), apply(a.b, b.b), 1);
}

void MultiplyDivideTex::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor al, ah, bl, bh;
  inputBounds(color1, unconnectedInput, al, ah);
  inputBounds(color2, unconnectedInput, bl, bh);
  lo.alpha = hi.alpha = 1;
  switch (operation) {
    case multiply:
      // A product is linear in each factor, so its extremes lie at corners: [-1, 2] times [-3, 4]
      // has the corners 3, -4, -6 and 8, giving [-6, 8].
      cornerBounds(al.color, ah.color, bl.color, bh.color, [](float a, float b) { return a * b; }, lo.color, hi.color);
      return;
    case divide:
      for (int k = 0; k < 3; k++) {
        const float a0 = channel(al.color, k), a1 = channel(ah.color, k);
        const float b0 = channel(bl.color, k), b1 = channel(bh.color, k);
        // Written as a negation so that a NaN bound also takes this branch.
        if (!(b0 > 0)) {
          // The divisor reaches 0 or below: the quotient has no bound.
          channel(lo.color, k) = -unbounded;
          channel(hi.color, k) = unbounded;
          continue;
        }
        // For a positive divisor the quotient is monotonic in each operand: [1, 2] over [0.5, 4]
        // gives [0.25, 4].
        const float q[4] = {a0 / b0, a0 / b1, a1 / b0, a1 / b1};
        float l = std::min({q[0], q[1], q[2], q[3]}), h = std::max({q[0], q[1], q[2], q[3]});
        // A divisor below the dividend's millionth answers 0 somewhere.
        if (b0 < smallestDivisor * a1) l = std::min(l, 0.0f), h = std::max(h, 0.0f);
        channel(lo.color, k) = l;
        channel(hi.color, k) = h;
      }
      return;
    case power:
      cornerBounds(al.color, ah.color, bl.color, bh.color, [](float a, float b) { return std::pow(a, b); }, lo.color,
                   hi.color);
      // a^b = exp(b ln a) takes its extremes at the corners only for a >= 0.
      for (int k = 0; k < 3; k++)
        if (!(channel(al.color, k) >= 0) || std::isnan(channel(lo.color, k)) || std::isnan(channel(hi.color, k))) {
          // A negative base with a fractional exponent makes std::pow return NaN, so finite
          // corners would say nothing about the values between them.
          channel(lo.color, k) = -unbounded;
          channel(hi.color, k) = unbounded;
        }
      return;
    default:
      lo = AColor(al.color, 1);
      hi = AColor(ah.color, 1);
      return;
  }
}

MultiplyDivide::MultiplyDivide(TeskPluginDesc* desc) : TeskTexture(desc) {
  // The output is a member, so the pointer registered here lives exactly as long as the plug-in.
  output.owner = static_cast<TeskPlugin*>(this);
  if (paramList) paramList->setOutputParamCache("color", &output);
}

void MultiplyDivide::declareParams(ParamBlock<MultiplyDivide> p) {
  p.Texture("color1", "First color").bind(&MultiplyDivide::color1);
  p.Texture("color2", "Second color").bind(&MultiplyDivide::color2);
  p.Int("operation", MultiplyDivideTex::multiply, "Operation (1 - multiply, 2 - divide, 3 - power)")
      .bind(&MultiplyDivide::operation);
  p.OutputTexture("color", "The resulting color");
}

void MultiplyDivide::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Until this has run once the output has no inputs and treats both as white.
  output.color1 = color1;
  output.color2 = color2;
  output.operation = operation;
}

}  // namespace TUtils
