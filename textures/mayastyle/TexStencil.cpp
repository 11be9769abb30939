#include "textures/mayastyle/TexStencil.h"

#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "textures/framework/ColorBounds.h"
#include "textures/mayastyle/HSVConversion.h"
#include "textures/mayastyle/MayaNodeMath.h"
#include "platform/core/TeskInputGuard.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Coverage, masks and weights below this count as none; a coverage above
// fullCoverage is the image alone.
constexpr float negligible = 1e-6f;
constexpr float fullCoverage = 0.999999f;

// The colours of unconnected inputs (functions: declareParams runs from
// another file's static initialisers).
AColor noImage() { return AColor(1, 1, 1, 1); }
AColor noDefault() { return AColor(0, 0, 0, 1); }
AColor noUVW() { return AColor(0.5f, 0.5f, 0.5f, 1); }
Color noKey() { return Color(1, 1, 1); }

float floatOr(TextureFloatInterface* t, TeskContext& rc, float def) { return t ? t->getTexFloat(rc) : def; }
Vector bumpOr(TextureInterface* t, TeskContext& rc) { return t ? t->getTexBump(rc) : Vector(0, 0, 0); }
float mean(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

// Whether `image` lies within the ranges around `key` in hue (degrees,
// compared without wrapping, as a share of 360), saturation and value. A
// comparison with a NaN counts as outside.
bool insideKey(const Color& image, const Color& key, float hueRange, float satRange, float valRange) {
  const Color hi = rgbToHSV(image), hk = rgbToHSV(key);
  return std::fabs(hk.r - hi.r) / 360.0f <= hueRange && std::fabs(hk.g - hi.g) <= satRange &&
         std::fabs(hk.b - hi.b) <= valRange;
}

}  // namespace

void TexStencil::declareParams(ParamBlock<TexStencil> p) {
  using T = TexStencil;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("image", "The texture that is used as a stencil").bind(&T::image);
  p.TextureFloat("mask", "Represents the Stencil\u2019s transparency").bind(&T::mask);
  p.Bool("key_masking", false,
         "If true, selects the areas in the texture similar to or equal to the Color Key and masks them out")
      .bind(&T::keyMasking);
  p.Bool("positive_key", false,
         "If true, inverts the Chroma Key mask(only the colors specified in the Color Key and HSV Range are "
         "displayed)")
      .bind(&T::positiveKey);
  p.Texture("color_key", "The color to be masked in the texture").bind(&T::colorKey);
  p.TextureFloat("hue_range", "The range of hues centered on the Color Key color which are also masked")
      .bind(&T::hueRange);
  p.TextureFloat("sat_range", "The range of saturations centered on the Color Key color which are also masked")
      .bind(&T::satRange);
  p.TextureFloat("val_range", "The range of values centered on the Color Key color which are also masked")
      .bind(&T::valRange);
  p.Texture("default_color", "Represents the texture that is underneath").bind(&T::defaultColor);
  p.Float("edge_blend", 0.0f, "Controls the sharpness of the texture edges.").bind(&T::edgeBlend);
  p.Plugin("uvwgen", EXT_UVWGEN, "UVWGen from which the uvw coordinates will be taken").bind(&T::uvwgen);
}

float TexStencil::stencilWeight(float u, float v, float edgeBlend) {
  if (edgeBlend <= negligible) return 1.0f;
  // A band of width g = edge_blend / 2 along each border: its outer tenth f
  // rounds the corners, the rest b fades linearly.
  const float h = 0.5f * edgeBlend, f = 0.1f * h, b = h - f, g = b + f;
  // The distance to the nearer border; the remainder keeps the sign, so a
  // negative coordinate gives a negative distance and no coverage.
  float du = std::fmod(u, 1.0f), dv = std::fmod(v, 1.0f);
  if (du > 0.5f) du = 1.0f - du;
  if (dv > 0.5f) dv = 1.0f - dv;
  if (du < g && dv < g) {
    const float d2 = (du - g) * (du - g) + (dv - g) * (dv - g);
    if (d2 <= f * f) return 1.0f;
    const float d = std::sqrt(d2);
    return d > g ? 0.0f : (g - d) / b;
  }
  const float m = std::min(du, dv);
  return b > m ? m / b : 1.0f;
}

void TexStencil::frameBegin(TeskRenderer* renderer) {
  CommonTexture::frameBegin(renderer);
  // Colour textures answer the generators' identifier too; only a part
  // named as a generator is one.
  generator = uvwgen ? guardedUVWGenOf(static_cast<TeskPlugin*>(this), "uvwgen", uvwgen) : nullptr;
}

bool TexStencil::uvwAt(TeskContext& rc, Vector& uvw) {
  if (generator) {
    bool valid = true;
    uvw = generator->getUVW(rc, &valid);
    return valid;
  }
  TeskShadeData* data = rc.rayresult.shadeData;
  auto* surface = data ? static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
  if (!surface) return false;
  uvw = surface->getUVWcoords(rc, 0);
  return true;
}

AColor TexStencil::imageAt(TeskContext& rc) { return image ? image->getTexColor(rc) : noImage(); }
AColor TexStencil::defaultAt(TeskContext& rc) { return defaultColor ? defaultColor->getTexColor(rc) : noDefault(); }

float TexStencil::coverage(TeskContext& rc, const Vector& uvw) {
  float s = stencilWeight(uvw.x, uvw.y, edgeBlend);
  if (keyMasking) {
    const float hr = floatOr(hueRange, rc, 0), sr = floatOr(satRange, rc, 0), vr = floatOr(valRange, rc, 0);
    const Color im = image ? image->getTexColor(rc).color : noKey();
    const Color key = colorKey ? colorKey->getTexColor(rc).color : noKey();
    const bool inside = insideKey(im, key, hr, sr, vr);
    if (inside != bool(positiveKey)) return s - 1.0f;
  }
  const float m = floatOr(mask, rc, 0);
  if (m >= negligible) s -= m;
  return s;
}

AColor TexStencil::getTexColor(TeskContext& rc) {
  // Raw evaluations skip the cache both ways.
  CacheTable<TexCacheEntry>* table =
      (rc.rayFlags & rayFlagRawEvaluation) ? nullptr : colorCache.tableFor(rc);
  if (const TexCacheEntry* e = PerThreadCache<TexCacheEntry>::lookupIn(table, rc))
    return AColor(e->r, e->g, e->b, e->a);

  AColor c;
  Vector uvw;
  if (!uvwAt(rc, uvw)) {
    c = nouvwColor ? nouvwColor->getTexColor(rc) : noUVW();
  } else if (const float s = coverage(rc, uvw); s < negligible) {
    c = defaultAt(rc);
  } else {
    c = imageAt(rc);
    if (s < fullCoverage) {
      const AColor d = defaultAt(rc);
      c = AColor(c.color * s + d.color * (1.0f - s), c.alpha * s + d.alpha * (1.0f - s));
    }
    c = applyOutputModifiers(rc, c, compatibilityMaya);
  }
  PerThreadCache<TexCacheEntry>::storeIn(table, rc, TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return c;
}

void TexStencil::evalColorBounds(AColor& lo, AColor& hi) {
  inputBounds(image, noImage(), lo, hi);
  AColor dLo, dHi;
  inputBounds(defaultColor, noDefault(), dLo, dHi);
  widenColorBounds(lo, hi, dLo, dHi);
}

void TexStencil::getTexColorBounds(AColor& lo, AColor& hi) {
  // The modified blend, and the unmodified default colour of the points
  // the stencil leaves uncovered.
  CommonTexture::getTexColorBounds(lo, hi);
  AColor dLo, dHi;
  inputBounds(defaultColor, noDefault(), dLo, dHi);
  widenColorBounds(lo, hi, dLo, dHi);
}

Vector TexStencil::getTexBump(TeskContext& rc) {
  Vector uvw;
  if (!uvwAt(rc, uvw)) return Vector(0, 0, 0);
  const float s = coverage(rc, uvw);
  if (s < negligible) return bumpOr(defaultColor, rc);
  Vector b = bumpOr(image, rc);
  if (s < fullCoverage) b = b * s + bumpOr(defaultColor, rc) * (1.0f - s);
  if (invert) b = -b;
  if (colorMult) {
    // The product rule for the image times its multiplier.
    const float mi = image ? mean(image->getTexColor(rc).color) : 1.0f;
    const float mc = mean(colorMult->getTexColor(rc).color);
    b = b * mc + colorMult->getTexBump(rc) * mi;
  }
  return b;
}

}  // namespace TUtils
