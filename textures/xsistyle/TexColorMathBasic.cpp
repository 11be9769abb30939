/*
 * Applies one scalar operation to matching channels of two colours. frameBegin copies the
 * operation and the alpha flag into private members, and both the colour and its bounds read those
 * copies, so the two agree for the whole frame.
 */
#include "textures/xsistyle/TexColorMathBasic.h"

#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiMathOps.h"

namespace TUtils {

namespace {
// Declaration, evaluation and bounds share this one constant, so they cannot disagree about an
// unconnected input.
const AColor mathInputDefault(0, 0, 0, 1);
}  // namespace

void TexColorMathBasic::declareParams(ParamBlock<TexColorMathBasic> p) {
  using T = TexColorMathBasic;
  p.Int("op", 0, "Operation: Add(), Subtract(), Multiply(), Divide(), Minimum(), Maximum()").bind(&T::op);
  p.Bool("alpha", false, "Use alpha in the calculations").bind(&T::useAlpha);
  p.Texture("input1", mathInputDefault, "The first color input").bind(&T::input1);
  p.Texture("input2", mathInputDefault, "The second color input").bind(&T::input2);
}

void TexColorMathBasic::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Both are taken together: an operation out of range also leaves the earlier alpha flag in
  // force.
  if (op >= 0 && op < xsimath::opCount) selected = op, selectedAlpha = useAlpha != 0;
}

AColor TexColorMathBasic::getTexColor(TeskContext& rc) {
  if (selected == xsimath::opNone) return AColor(0, 0, 0, 0);
  const AColor x = colorOr(input1, rc, mathInputDefault), y = colorOr(input2, rc, mathInputDefault);
  const int o = selected;
  return AColor(xsimath::apply(o, x.color.r, y.color.r), xsimath::apply(o, x.color.g, y.color.g),
                xsimath::apply(o, x.color.b, y.color.b), selectedAlpha ? xsimath::apply(o, x.alpha, y.alpha) : x.alpha);
}

void TexColorMathBasic::getTexColorBounds(AColor& lo, AColor& hi) {
  if (selected == xsimath::opNone) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  // An unconnected input is its built-in colour at every point.
  AColor xl, xh, yl, yh;
  inputColorBounds({{input1, mathInputDefault}}, xl, xh);
  inputColorBounds({{input2, mathInputDefault}}, yl, yh);
  const float xs[2][4] = {{xl.color.r, xl.color.g, xl.color.b, xl.alpha}, {xh.color.r, xh.color.g, xh.color.b, xh.alpha}};
  const float ys[2][4] = {{yl.color.r, yl.color.g, yl.color.b, yl.alpha}, {yh.color.r, yh.color.g, yh.color.b, yh.alpha}};
  float l[4], h[4];
  // Both ends of each input are needed, since the extremes may pair opposite ends. Subtracting [0,
  // 0.5] from [0.2, 1] gives 0.2 - 0.5 = -0.3 up to 1 - 0 = 1.
  for (int c = 0; c < 4; c++) {
    const xsimath::Interval x{xs[0][c], xs[1][c]}, y{ys[0][c], ys[1][c]};
    // Without the alpha flag the result carries input 1's alpha, so its range passes through
    // untouched.
    const xsimath::Interval r = c == 3 && !selectedAlpha ? x : xsimath::applyBounds(selected, x, y);
    l[c] = r.lo, h[c] = r.hi;
  }
  lo = AColor(l[0], l[1], l[2], l[3]), hi = AColor(h[0], h[1], h[2], h[3]);
}

}  // namespace TUtils
