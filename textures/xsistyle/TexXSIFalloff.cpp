/*
 * Weights a front and a side input by how squarely the ray meets the surface, reading the ray
 * direction and normal straight from the context for each look-up.
 */
#include "textures/xsistyle/TexXSIFalloff.h"

#include "platform/core/TeskContext.h"
#include "textures/framework/TextureInputs.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {
const AColor whiteFallback(1, 1, 1, 1), blackFallback(0, 0, 0, 0), blackBoundsFallback(0, 0, 0, 1);
}  // namespace

void TexXSIFalloff::declareParams(ParamBlock<TexXSIFalloff> p) {
  using T = TexXSIFalloff;
  p.Float("curve_falloff", 1.0f, "Curve falloff").bind(&T::curveFalloff);
  p.Float("facing_refl", 1.0f, "Facing reflectivity").bind(&T::facingRefl);
  p.Float("perp_refl", 1.0f, "Perpendicular reflectivity").bind(&T::perpRefl);
  p.Texture("white_color", "Refraction (front) color").bind(&T::whiteColor);
  p.Texture("black_color", "Reflection (side) color").bind(&T::blackColor);
}

AColor TexXSIFalloff::getTexColor(TeskContext& rc) {
  const AColor w = colorOr(whiteColor, rc, whiteFallback);
  const AColor b = colorOr(blackColor, rc, blackFallback);
  const Vector& d = rc.rayDir;
  const Vector& n = rc.rayresult.normal;
  // The absolute value makes the sign of the normal irrelevant; with unit vectors c runs from 0 at
  // grazing to 1 head on.
  const float c = float(std::fabs(-double(d.x) * n.x - double(d.y) * n.y - double(d.z) * n.z));
  // With c = 0.5 and an exponent of 2, o is 0.25 and k 0.75, so a larger exponent narrows the
  // front colour.
  const float o = std::pow(c, curveFalloff), k = 1 - o;
  // Each reflectivity scales its own weight, so the two need not add up to 1.
  const float fw = facingRefl * o, fb = perpRefl * k;
  return AColor(w.color.r * fw + b.color.r * fb, w.color.g * fw + b.color.g * fb, w.color.b * fw + b.color.b * fb,
                w.alpha * fw + b.alpha * fb);
}

void TexXSIFalloff::getTexColorBounds(AColor& lo, AColor& hi) {
  inputColorBounds({{whiteColor, whiteFallback}, {blackColor, blackBoundsFallback}}, lo, hi);
}

}  // namespace TUtils
