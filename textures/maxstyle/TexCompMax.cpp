/*
 * Combines two textures with one scalar operator. apply() holds the arithmetic, and both the
 * colour and its bounds run it over four channels through applyAll(). The bump cannot use it:
 * evalBump applies the derivative of each operator instead, with the mean of each source's colour
 * as its value.
 */
#include "textures/maxstyle/TexCompMax.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Below this a difference or a divisor counts as zero.
constexpr float epsilon = 1e-12f;

// The pointer form is for writing and channelOf() for reading; an index other than 0, 1 or 2 means
// alpha.
float* channel(AColor& c, int i) { return i == 0 ? &c.color.r : i == 1 ? &c.color.g : i == 2 ? &c.color.b : &c.alpha; }
float channelOf(const AColor& c, int i) { return i == 0 ? c.color.r : i == 1 ? c.color.g : i == 2 ? c.color.b : c.alpha; }
float mean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

AColor applyAll(int op, const AColor& a, const AColor& b) {
  AColor out;
  for (int i = 0; i < 4; i++) *channel(out, i) = TexCompMax::apply(op, channelOf(a, i), channelOf(b, i));
  return out;
}

}  // namespace

void TexCompMax::declareParams(ParamBlock<TexCompMax> p) {
  CommonTexture::addCommonTextureParams(p);
  p.Texture("sourceA", "Left hand side texture.").bind(&TexCompMax::sourceA);
  p.Texture("sourceB", "Right hand side texture.").bind(&TexCompMax::sourceB);
  p.Int("operator", 0, "0:Add, 1:Subtract, 2:Difference, 3:Multiply, 4:Divide, 5:Minimum, 6:Maximum")
      .bind(&TexCompMax::op);
}

float TexCompMax::apply(int op, float a, float b) {
  switch (op) {
    case opAdd: return a + b;
    case opSubtract: return a - b;
    case opDifference: return std::fabs(a - b);
    case opMultiply: return a * b;
    case opDivide:
      // A near-zero divisor gives 1 instead of a huge or infinite quotient, so 5 / 0 is 1. Nearly
      // equal operands give exactly 1 as well, which covers 0 / 0.
      if (std::fabs(a - b) < epsilon || std::fabs(b) < epsilon) return 1.0f;
      return a / b;
    case opMinimum: return a < b ? a : b;
    case opMaximum: return a > b ? a : b;
    default: return 0.0f;
  }
}

AColor TexCompMax::evalColor(TeskContext& rc, bool* valid) {
  // With the zeros of a missing source, Add passes the other one through, Multiply gives 0 and
  // division by a missing B gives 1.
  const AColor a = sourceA ? sourceA->getTexColor(rc) : AColor(0, 0, 0, 0);
  const AColor b = sourceB ? sourceB->getTexColor(rc) : AColor(0, 0, 0, 0);
  *valid = op >= 0 && op < operatorCount;
  return applyAll(op, a, b);
}

void TexCompMax::evalColorBounds(AColor& lo, AColor& hi) {
  AColor alo(0, 0, 0, 0), ahi(0, 0, 0, 0), blo(0, 0, 0, 0), bhi(0, 0, 0, 0);
  if (sourceA) sourceA->getTexColorBounds(alo, ahi);
  if (sourceB) sourceB->getTexColorBounds(blo, bhi);
  // Multiply shows why each pairing of the ends is tried: A in [-1, 2] and B in [-3, 1] give 3,
  // -1, -6 and 2, so the range is -6 to 3.
  const AColor corners[4] = {applyAll(op, alo, blo), applyAll(op, alo, bhi), applyAll(op, ahi, blo),
                             applyAll(op, ahi, bhi)};
  lo = hi = corners[0];
  for (const AColor& c : corners)
    for (int i = 0; i < 4; i++) {
      *channel(lo, i) = std::min(*channel(lo, i), channelOf(c, i));
      *channel(hi, i) = std::max(*channel(hi, i), channelOf(c, i));
    }
}

Vector TexCompMax::evalBump(TeskContext& rc, bool* valid) {
  const Vector ga = sourceA ? sourceA->getTexBump(rc) : Vector(0, 0, 0);
  const Vector gb = sourceB ? sourceB->getTexBump(rc) : Vector(0, 0, 0);
  // The bump is one vector for the whole colour, so each source needs a single value to weigh or
  // compare; alpha does not count.
  const float ia = sourceA ? mean(sourceA->getTexColor(rc)) : 0.0f;
  const float ib = sourceB ? mean(sourceB->getTexColor(rc)) : 0.0f;
  switch (op) {
    case opAdd: return ga + gb;
    case opSubtract: return ga - gb;
    // The slope of |a - b| follows the sign of a - b; equal means take the second form.
    case opDifference: return ia > ib ? ga - gb : gb - ga;
    // The product rule: each gradient is weighted by the other source's value.
    case opMultiply: return ga * ib + gb * ia;
    case opDivide:
      // In these cases apply() returns the constant 1, whose gradient is zero. The test also keeps
      // ib * ib below from being zero.
      if (std::fabs(ia - ib) < epsilon || std::fabs(ib) < epsilon) return Vector(0, 0, 0);
      return (ga * ib - gb * ia) / (ib * ib);
    case opMinimum: return ia < ib ? ga : gb;
    case opMaximum: return ia > ib ? ga : gb;
    default:
      *valid = false;
      return Vector(0, 0, 0);
  }
}

}  // namespace TUtils
