/*
 * Wraps the raw colour and bump of a derived texture with the controls common to them: inversion,
 * multipliers, offsets and alpha taken from intensity. A colour request tries the per-thread
 * cache, then evalColor, then applyOutputModifiers, and stores the finished colour. The
 * transparency, alpha and intensity outputs hold no data of their own but ask their owner, so they
 * see the modified result. The compatibility mode decides the order of the modifiers. Cache and
 * noise reference follow the render: set up in renderBegin, cache stamps cleared in frameBegin,
 * both released in renderEnd.
 */
#include "textures/framework/CommonTexture.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

namespace {

// The weights sum to 1, so a grey keeps its value. Maya mode derives alpha with this weighting,
// 3ds Max mode with the plain mean.
float luminance(const AColor& c) { return 0.3f * c.color.r + 0.59f * c.color.g + 0.11f * c.color.b; }
float mean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }
// Only the lower end is clamped: 1.4 gives 0, while -0.5 gives 1.5.
float inverted(float v) { return std::max(0.0f, 1.0f - v); }

// The range of a channel combined with another range through `op` (the
// smallest and largest of the four corner results).
template <class Op>
void combine(float& lo, float& hi, float mlo, float mhi, Op op) {
  // A negative factor can swap the ends, so the smallest corner is not known beforehand: [1, 2]
  // times [-1, 3] gives -1, 3, -2 and 6, hence [-2, 6]. All four are computed before lo and hi are
  // overwritten.
  const float a = op(lo, mlo), b = op(lo, mhi), c = op(hi, mlo), d = op(hi, mhi);
  lo = std::min({a, b, c, d});
  hi = std::max({a, b, c, d});
}

float* channel(AColor& c, int i) { return i == 0 ? &c.color.r : i == 1 ? &c.color.g : i == 2 ? &c.color.b : &c.alpha; }

}  // namespace

// --- the sub-textures ---

AColor CommonTransparencyTex::getTexColor(TeskContext& rc) {
  // Reads the owner's alpha after its output modifiers: an alpha of 0.25 gives a grey of 0.75.
  const float t = 1.0f - owner->getTexColor(rc).alpha;
  return AColor(t, t, t, 1.0f);
}

void CommonTransparencyTex::getTexColorBounds(AColor& lo, AColor& hi) { owner->getTexColorBounds(lo, hi); }

Vector CommonTransparencyTex::getTexBump(TeskContext& rc) { return -owner->getTexBump(rc); }

PluginInterface* CommonAlphaTex::getInterface(PluginInterfaceId id) {
  // The cast chooses the base through which the pointer is returned, so it must match the
  // requested id.
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  return nullptr;
}

float CommonAlphaTex::getTexFloat(TeskContext& rc) { return owner->getTexColor(rc).alpha; }

void CommonAlphaTex::getTexFloatBounds(float& lo, float& hi) {
  AColor l, h;
  owner->getTexColorBounds(l, h);
  lo = l.alpha;
  hi = h.alpha;
}

PluginInterface* CommonIntensTex::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  return nullptr;
}

float CommonIntensTex::getTexFloat(TeskContext& rc) { return mean(owner->getTexColor(rc)); }

void CommonIntensTex::getTexFloatBounds(float& lo, float& hi) {
  AColor l, h;
  owner->getTexColorBounds(l, h);
  // The mean rises with each channel, so the means of the two ends enclose the mean of any colour
  // between them.
  lo = mean(l);
  hi = mean(h);
}

Vector CommonIntensTex::getTexBump(TeskContext& rc) { return owner->getTexBump(rc); }

// --- the texture ---

void CommonTexture::addCommonTextureParams(ParamBlock<CommonTexture> p, int flags) {
  using C = CommonTexture;
  p.Int("compatibility_with", 0,
        "This is used to differentiate between textures exported from different applications. The value means : 0 - "
        "3ds Max (this is also the default), 1 - Maya, ...")
      .bind(&C::compatibilityWith);
  p.Bool("alpha_from_intensity", false,
         "If true, the resulting alpha is the color intensity; otherwise the alpha is taken from the bitmap alpha")
      .bind(&C::alphaFromIntensity);
  p.Bool("invert", false, "If true, the resulting texture color will be inverted").bind(&C::invert);
  p.Bool("invert_alpha", true,
         "If true and invert is on, the resulting texture alpha will be inverted too. If false, just the color will be "
         "inverted")
      .bind(&C::invertAlpha);
  p.Texture("color_mult", AColor(1, 1, 1, 1), "A multiplier for the texture color").bind(&C::colorMult);
  p.Texture("color_offset", AColor(0, 0, 0, 0), "An additional offset for the texture color").bind(&C::colorOffset);
  p.TextureFloat("alpha_mult", 1.0f, "A multiplier for the texture alpha").bind(&C::alphaMult);
  p.TextureFloat("alpha_offset", 0.0f, "An additional offset for the texture alpha").bind(&C::alphaOffset);
  // This default is repeated as a constant in getTexColor for a null nouvwColor; keep the two
  // equal.
  p.Texture("nouvw_color", AColor(0.5f, 0.5f, 0.5f, 1), "The color when there are no valid uvw coordinates")
      .bind(&C::nouvwColor);
  // The colour is the texture's own part, out_alpha and out_intensity the
  // float parts of their sub-textures: the constructor binds those three.
  if (!(flags & ownColorParam)) p.OutputTexture("color", "The resulting color");
  p.OutputTexture("out_transparency", "The resulting transparency").bind(&C::transparencyOut);
  p.OutputTextureFloat("out_alpha", "The resulting alpha");
  p.OutputTextureFloat("out_intensity", "The resulting intensity");
}

CommonTexture::CommonTexture(TeskPluginDesc* desc, int flags) : TeskTexture(desc), flags(flags) {
  // The sub-textures use their owner without a null check, so it is set before they are handed to
  // the parameter list.
  TextureInterface* self = this;
  transparencyOut.owner = self;
  alphaOut.owner = self;
  intensityOut.owner = self;
  if (paramList) {
    paramList->setOutputParamCache("color", self);
    paramList->setOutputParamCache("out_alpha", static_cast<TextureFloatInterface*>(&alphaOut));
    paramList->setOutputParamCache("out_intensity", static_cast<TextureFloatInterface*>(&intensityOut));
  }
}

// Covers a texture destroyed without a renderEnd. After a renderEnd this is the second freeMem on
// the same cache.
CommonTexture::~CommonTexture() { colorCache.freeMem(); }

AColor CommonTexture::getTexColor(TeskContext& rc) {
  CacheTable<TexCacheEntry>* table = colorCache.tableFor(rc);
  // A hit returns the finished colour, so neither evalColor nor the modifiers run again.
  if (const TexCacheEntry* e = PerThreadCache<TexCacheEntry>::lookupIn(table, rc))
    return AColor(e->r, e->g, e->b, e->a);

  bool valid = true;
  AColor c = evalColor(rc, &valid);
  if (!valid) {
    // The colour for missing uvw coordinates leaves without output modifiers and is not cached.
    if (!nouvwColor) return AColor(0.5f, 0.5f, 0.5f, 1.0f);
    AColor n = nouvwColor->getTexColor(rc);
    if (compatibilityWith == compatibilityMaya) n.alpha = luminance(n);
    return n;
  }
  // An alpha this low is a mark for "no result", not an opacity. 3ds Max mode answers transparent
  // black at once; other modes zero the alpha and go on, so the modifiers can still change it.
  if (c.alpha < noResultAlpha) {
    if (compatibilityWith == compatibility3dsMax) return AColor(0, 0, 0, 0);
    c.alpha = 0;
  }
  c = applyOutputModifiers(rc, c, compatibilityWith);
  // A raw colour is not kept: it must not answer an ordinary request.
  if (rc.rayFlags & rayFlagRawEvaluation) return c;
  PerThreadCache<TexCacheEntry>::storeIn(table, rc, TexCacheEntry{0, c.color.r, c.color.g, c.color.b, c.alpha});
  return c;
}

AColor CommonTexture::applyOutputModifiers(TeskContext& rc, AColor c, int compatibility) {
  // Raw values are negated, not subtracted from 1: 0.3 becomes -0.3. Multipliers, offsets and
  // alpha changes are skipped in every mode.
  if (rc.rayFlags & rayFlagRawEvaluation) {
    if (invert) c.color = Color(-c.color.r, -c.color.g, -c.color.b);
    return c;
  }
  // Maya inverts before the multiplier and offset, 3ds Max after them. With invert on and a
  // multiplier of 0.5, a channel of 0.2 becomes 0.8 and then 0.4 here, but 0.1 and then 0.9 in the
  // later block.
  if (compatibility == compatibilityMaya) {
    if (invert) {
      c.color = Color(inverted(c.color.r), inverted(c.color.g), inverted(c.color.b));
      if (invertAlpha) c.alpha = inverted(c.alpha);
    }
    if (alphaFromIntensity) c.alpha = luminance(c);
  }
  if (colorMult) c.color = c.color * colorMult->getTexColor(rc).color;
  if (colorOffset) c.color += colorOffset->getTexColor(rc).color;
  if (alphaMult) c.alpha *= alphaMult->getTexFloat(rc);
  if (alphaOffset) c.alpha += alphaOffset->getTexFloat(rc);
  if (compatibility == compatibility3dsMax) {
    if (invert) {
      c.color = Color(inverted(c.color.r), inverted(c.color.g), inverted(c.color.b));
      if (invertAlpha) c.alpha = inverted(c.alpha);
    }
    // Runs last, so the mean is that of the final colour and replaces whatever the alpha
    // multiplier, offset and inversion produced. A value of 2 forces full opacity.
    if (alphaFromIntensity == 1)
      c.alpha = mean(c);
    else if (alphaFromIntensity == 2)
      c.alpha = 1.0f;
  }
  return c;
}

void CommonTexture::getTexColorBounds(AColor& lo, AColor& hi) {
  evalColorBounds(lo, hi);
  if (invert) {
    const int channels = invertAlpha ? 4 : 3;
    for (int i = 0; i < channels; i++) {
      // Inversion turns the range round: [0.2, 0.7] gives 0.8 and 0.3, so the ends are sorted
      // again. Both are read before either is written.
      const float a = inverted(*channel(lo, i)), b = inverted(*channel(hi, i));
      *channel(lo, i) = std::min(a, b);
      *channel(hi, i) = std::max(a, b);
    }
  }
  if (alphaFromIntensity) {
    lo.alpha = mean(lo);
    hi.alpha = mean(hi);
  }
  auto times = [](float a, float b) { return a * b; };
  auto plus = [](float a, float b) { return a + b; };
  if (colorMult) {
    AColor mlo, mhi;
    colorMult->getTexColorBounds(mlo, mhi);
    for (int i = 0; i < 3; i++) combine(*channel(lo, i), *channel(hi, i), *channel(mlo, i), *channel(mhi, i), times);
  }
  if (colorOffset) {
    AColor olo, ohi;
    colorOffset->getTexColorBounds(olo, ohi);
    for (int i = 0; i < 3; i++) combine(*channel(lo, i), *channel(hi, i), *channel(olo, i), *channel(ohi, i), plus);
  }
  if (alphaMult) {
    float mlo, mhi;
    alphaMult->getTexFloatBounds(mlo, mhi);
    combine(lo.alpha, hi.alpha, mlo, mhi, times);
  }
  if (alphaOffset) {
    float olo, ohi;
    alphaOffset->getTexFloatBounds(olo, ohi);
    combine(lo.alpha, hi.alpha, olo, ohi, plus);
  }
}

Vector CommonTexture::getTexBump(TeskContext& rc) {
  bool valid = true;
  Vector b = evalBump(rc, &valid);
  // As with the colour, the substitute's bump is returned without inversion or multiplier; with
  // none bound the surface stays flat.
  if (!valid) return nouvwColor ? nouvwColor->getTexBump(rc) : Vector(0, 0, 0);
  if (compatibilityWith == compatibilityMaya) {
    if (invert) b = -b;
    if (colorMult) {
      // The product rule for the colour times its multiplier.
      bool rawValid = true;
      // Calls evalColor directly, past the cache and the output modifiers; rawValid only fills the
      // argument and is not read.
      const float c = mean(evalColor(rc, &rawValid));
      const float m = mean(colorMult->getTexColor(rc));
      b = b * m + colorMult->getTexBump(rc) * c;
    }
  } else if (compatibilityWith == compatibility3dsMax) {
    if (invert) b = -b;
  }
  return b;
}

void CommonTexture::renderBegin(TeskRenderer* renderer) {
  TeskTexture::renderBegin(renderer);
  colorCache.init(renderer);
  // A texture holds one reference at most, whatever the calls' order.
  if (noise) releaseNoiseInterface(renderer, noise);
  // Stays null for textures that did not ask for noise through their flags.
  noise = (flags & needsNoise) ? acquireNoiseInterface(renderer) : nullptr;
}

void CommonTexture::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Tables are missing when renderEnd has freed them and no renderBegin followed; existing ones
  // are kept and only their stamps cleared.
  if (!colorCache.hasTables()) colorCache.init(renderer);
  colorCache.clearStamps();
}

void CommonTexture::renderEnd(TeskRenderer* renderer) {
  colorCache.freeMem();
  releaseNoiseInterface(renderer, noise);
  // Without this reset the next renderBegin would release the same reference again.
  noise = nullptr;
  TeskTexture::renderEnd(renderer);
}

}  // namespace TUtils
