/*
 * Turns the blend amount computed by a derived class into a colour, colour bounds or a bump. In
 * the mapped base a uvw point goes through getBlend to blendAt; in the 3D base the shading context
 * goes through amount, which applies the clamp. Both then hand the amount to the shared
 * BlendColors. Its mix evaluates both colours, so the ends of the range are caught beforehand to
 * spare one evaluation.
 */
#include "textures/framework/Blending_Texture.h"

#include "textures/framework/ColorBounds.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Amounts this close to 0 or 1 show one colour alone.
constexpr float blendEnd = 1e-6f;
// Compared with the squared length of the gradient, so it stands for a length of 1e-6 without a
// square root.
constexpr float minGradient2 = 1e-12f;

float mean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }

}  // namespace

AColor BlendColors::mix(TeskContext& rc, float a) const {
  const AColor c1 = first(rc);
  const AColor c2 = second(rc);
  return AColor(c1.color * (1 - a) + c2.color * a, c1.alpha * (1 - a) + c2.alpha * a);
}

void BlendColors::bounds(AColor& lo, AColor& hi) const {
  // These starting values stand for unbound colours and match first and second. A mix with an
  // amount from 0 to 1 stays inside the union of both ranges.
  AColor lo1(0, 0, 0, 1), hi1(0, 0, 0, 1), lo2(1, 1, 1, 1), hi2(1, 1, 1, 1);
  if (color1) color1->getTexColorBounds(lo1, hi1);
  if (color2) color2->getTexColorBounds(lo2, hi2);
  lo = lo1, hi = hi1;
  widenColorBounds(lo, hi, lo2, hi2);
}

Vector BlendColors::bump(TeskContext& rc, float a, const Vector& g) const {
  const Vector b1 = color1 ? color1->getTexBump(rc) : Vector(0, 0, 0);
  const Vector b2 = color2 ? color2->getTexBump(rc) : Vector(0, 0, 0);
  Vector result = b1 + (b2 - b1) * a;
  // The colours are needed only for the step between them, so a flat blend skips both evaluations.
  // With intensities 0.2 and 0.8, a gradient of 0.5 adds 0.3.
  if (dotf(g, g) > minGradient2) {
    const float i1 = color1 ? mean(color1->getTexColor(rc)) : 0.0f;
    const float i2 = color2 ? mean(color2->getTexColor(rc)) : 1.0f;
    result += g * (i2 - i1);
  }
  return result;
}

// --- Blending_Texture ---

void Blending_Texture::addBlendingTextureParams(ParamBlock<Blending_Texture> p, int flags) {
  MappedTexture::addMappedTextureParams(p, flags);
  auto c = p.record(&Blending_Texture::colors);
  c.Texture("color1", AColor(1, 1, 1, 1), "First color").bind(&BlendColors::color1);
  c.Texture("color2", AColor(0, 0, 0, 0), "Second color").bind(&BlendColors::color2);
}

AColor Blending_Texture::blendAt(TeskContext& rc, float a) const {
  // One-sided tests, so amounts outside the range are clamped too: -0.3 shows color1 and 1.4 shows
  // color2.
  if (a < blendEnd) return colors.first(rc);
  if (a > 1 - blendEnd) return colors.second(rc);
  return colors.mix(rc, a);
}

AColor Blending_Texture::colorAt(TeskContext& rc, const Vector& uvw) {
  return blendAt(rc, getBlend(uvw, Vector(0, 0, 0), 0));
}

AColor Blending_Texture::colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  return blendAt(rc, getBlend(uvw, footprint, 0));
}

Vector Blending_Texture::getBlendGradient(const Vector& uvw, const Vector& footprint) {
  const float a0 = getBlend(uvw, footprint, 1);
  Vector g;
  for (int k = 0; k < 3; k++) {
    Vector p = uvw;
    p[k] += footprint[k];
    // All samples pass forBump 1, a0 included, so the differences compare like with like. A rise
    // of 0.002 over a footprint of 0.01 gives 0.2.
    g[k] = getBlend(p, footprint, 1) - a0;
    if (footprint[k] != 0) g[k] /= footprint[k];
  }
  return g;
}

Vector Blending_Texture::bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) {
  const float a = getBlend(uvw, footprint, 0);
  return colors.bump(rc, a, getBlendGradient(uvw, footprint));
}

// --- Blending_Texture_3d ---

void Blending_Texture_3d::addBlending3dTextureParams(ParamBlock<Blending_Texture_3d> p) {
  CommonTexture::addCommonTextureParams(p);
  auto c = p.record(&Blending_Texture_3d::colors);
  c.Texture("color1", AColor(1, 1, 1, 1), "First color").bind(&BlendColors::color1);
  c.Texture("color2", AColor(0, 0, 0, 0), "Second color").bind(&BlendColors::color2);
}

float Blending_Texture_3d::amount(TeskContext& rc) {
  bool clamp = true;
  const float a = getBlend(rc, &clamp);
  return clamp ? (a > 1 ? 1.0f : std::max(a, 0.0f)) : a;
}

AColor Blending_Texture_3d::evalColor(TeskContext& rc, bool*) {
  const float a = amount(rc);
  // Only amounts near the ends are caught here. An unclamped 1.5 reaches mix and extrapolates to
  // -0.5 of color1 plus 1.5 of color2.
  if (std::fabs(a) < blendEnd) return colors.first(rc);
  if (std::fabs(1 - a) < blendEnd) return colors.second(rc);
  return colors.mix(rc, a);
}

Vector Blending_Texture_3d::evalBump(TeskContext& rc, bool* valid) {
  *valid = true;
  const float a = amount(rc);
  return colors.bump(rc, a, getBlendGradient(rc));
}

}  // namespace TUtils
