/*
 * Composites a stack of textures from bottom to top into one colour, alpha and bump. frameBegin
 * turns the parameter lists into `layers`, which the shading calls read until frameEnd empties it,
 * so evaluation belongs between the two. composite undoes each layer's alpha, blends its colour
 * with the result so far and mixes by coverage; evalColor multiplies the alpha back in, while
 * evalBump runs the same loop with the bump switched on. evalColorBounds takes a path of its own
 * and never calls blend.
 */
#include "textures/maxstyle/TexLayeredMax.h"

#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "textures/framework/ListElements.h"
#include "textures/maxstyle/HSLColor.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

Color divided(const Color& c, float d) { return Color(c.r / d, c.g / d, c.b / d); }
float mean(const Color& c) { return (c.r + c.g + c.b) / 3; }

float* channel(Color& c, int i) { return i == 0 ? &c.r : i == 1 ? &c.g : &c.b; }
float channelOf(const Color& c, int i) { return i == 0 ? c.r : i == 1 ? c.g : c.b; }

// One channel of the modes that work channel by channel.
float blendChannel(int mode, float a, float b) {
  switch (mode) {
    case 0: return a;
    case 1: return (a + b) * 0.5f;
    case 2: return a + b;
    case 3: return b - a;
    case 4: return std::min(a, b);
    case 5: return a * b;
    // Dividing by a needs the zero case apart, which gives black. With a = 0.5 and b = 0.8 the
    // result is 1 - 0.2 / 0.5 = 0.6.
    case 6: return a != 0 ? std::max(0.0f, 1 - (1 - b) / a) : 0.0f;
    case 7: return std::max(0.0f, a + b - 1);
    case 8: return std::max(a, b);
    case 9: return a + b - a * b;
    // A full a would divide by zero, so it gives white directly. With a = 0.5 and b = 0.3 the
    // result is 0.6.
    case 10: return a != 1 ? std::min(1.0f, b / (1 - a)) : 1.0f;
    case 11: return std::min(1.0f, a + b);
    case 12: return std::min(1.0f, 2 * a * b);
    case 13: return std::min(1.0f, a * b + b);
    // Same formula as mode 16, but here the lower colour b picks the branch, there the layer
    // colour a does.
    case 14: return b <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    case 15: return a <= 0.5f ? b * (2 * a * (1 - b) + b) : b + (2 * a - 1) * (std::sqrt(b) - b);
    case 16: return a <= 0.5f ? 2 * a * b : 1 - 2 * (1 - a) * (1 - b);
    // Keeps a only where it lies further from 0.5 than b on its own side: a = 0.8 over b = 0.6
    // gives 0.8, a = 0.3 over b = 0.1 gives b. At exactly 0.5, b wins.
    case 17: return (a > 0.5f && a > b) || (a < 0.5f && a < b) ? a : b;
    case 18: return a + b <= 1 ? 0.0f : 1.0f;
    case 19: return std::fabs(a - b);
    case 20: return a + b - 2 * a * b;
    default: return 0.0f;
  }
}

}  // namespace

void TexLayeredMax::declareParams(ParamBlock<TexLayeredMax> p) {
  using T = TexLayeredMax;
  CommonTexture::addCommonTextureParams(p);
  p.Plugin("textures", EXT_TEXTURE).list().bind(&T::textures);
  p.Plugin("masks", EXT_TEXTURE).list().bind(&T::masks);
  // Neither this list nor the opacities are bound to a field: frameBegin looks them up by name, so
  // a rename must be made in both places.
  p.Int("blend_modes", 1,
        "0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, 7:Difference, 8:Lighten, 9:Darken, "
        "10:Saturate, 11:Desaturate, 12:Illuminate")
      .list();
  p.Float("opacities", 1.0f, "The opacity of each texture").list();
  p.TextureFloat("alpha").bind(&T::alpha);
}

Color TexLayeredMax::blend(int mode, const Color& a, const Color& b) {
  // These modes mix hue, saturation and value, which need all three channels at once, so they are
  // settled before the loop over single channels. Mode 21, for example, puts the hue of a on the
  // saturation and value of b.
  if (mode >= 21 && mode <= 24) {
    using namespace hslcolor;
    const HSV ha = rgbToHsv(a), hb = rgbToHsv(b);
    switch (mode) {
      case 21: return hsvToRgb({ha.h, hb.s, hb.v});
      case 22: return hsvToRgb({hb.h, ha.s, hb.v});
      case 23: return hsvToRgb({ha.h, ha.s, hb.v});
      default: return hsvToRgb({hb.h, hb.s, ha.v});
    }
  }
  Color out;
  for (int i = 0; i < 3; i++) *channel(out, i) = blendChannel(mode, channelOf(a, i), channelOf(b, i));
  // The soft and hard light modes may leave [0, 1].
  if (mode >= 14 && mode <= 16) out = Color::clamp(out, 0, 1);
  return out;
}

void TexLayeredMax::frameBegin(TeskRenderer* r) {
  CommonTexture::frameBegin(r);
  const double t = r ? r->getFrameData().t : 0.0;
  // A single value (not a list) gives no entries: the layers take the fill value.
  TeskPluginParameter* modeList = getParameter("blend_modes");
  TeskPluginParameter* opacityList = getParameter("opacities");
  TeskPluginParameter* textureList = getParameter("textures");
  TeskPluginParameter* maskList = getParameter("masks");
  const int modeCount = modeList ? std::max(modeList->getCount(t), 0) : 0;
  const int opacityCount = opacityList ? std::max(opacityList->getCount(t), 0) : 0;
  // Starting from empty keeps a second frameBegin from stacking its layers on top of the old ones.
  layers.clear();
  layers.reserve(size_t(textures.count()));
  for (int i = 0; i < textures.count(); i++) {
    Layer layer;
    // A UVW generator answers the textures' identifier with a part of
    // another kind: it is no layer.
    layer.texture = static_cast<TextureInterface*>(guardedElement(this, textureList, i, colorTextureOf(textures[i])));
    layer.mask = i < masks.count()
                     ? static_cast<TextureInterface*>(guardedElement(this, maskList, i, colorTextureOf(masks[i])))
                     : nullptr;
    // With three textures and a mode list of one entry, layer 0 takes the listed mode and layers 1
    // and 2 take mode 1.
    layer.mode = i < modeCount ? modeList->getInt(i, t) : 1;
    layer.opacity = i < opacityCount ? opacityList->getFloat(i, t) : 1.0f;
    // A layer without a texture is stored too, which keeps the indices in step with `textures`;
    // the loops over the layers skip it.
    layers.push_back(layer);
  }
}

void TexLayeredMax::frameEnd(TeskRenderer* r) {
  CommonTexture::frameEnd(r);
  layers.clear();
  // Clearing alone keeps the capacity, so this asks for the memory back.
  layers.shrink_to_fit();
}

void TexLayeredMax::composite(TeskContext& rc, Color& c, float& a, Vector* bump) const {
  // An empty stack leaves these values: black, fully transparent, no bump.
  c = Color(0, 0, 0);
  a = 0;
  Vector g(0, 0, 0);
  for (const Layer& layer : layers) {
    if (!layer.texture) continue;
    const AColor l = layer.texture->getTexColor(rc);
    const float m = layer.mask ? mean(layer.mask->getTexColor(rc).color) : 1.0f;
    Color rgb = l.color;
    // Layer colours arrive multiplied by their alpha, and the blend modes want the plain colour:
    // 0.3 at alpha 0.5 becomes 0.6. Alpha 0 must be left out because of the division; alpha 1
    // would change nothing.
    if (l.alpha != 0 && l.alpha != 1) rgb = divided(rgb, l.alpha);
    // The layer's coverage: opacity 0.5, mask mean 0.5 and alpha 1 give 0.25.
    const float s = layer.opacity * m * l.alpha;
    const Color b = blend(layer.mode, rgb, c);
    const float next = a * (1 - s) + s;
    // Nothing is visible up to here, and the divisions by `next` below would fail, so the running
    // colour and bump restart from zero.
    if (next == 0) {
      c = Color(0, 0, 0);
      g = Vector(0, 0, 0);
      a = next;
      continue;
    }
    // This must run before c and a are updated, as it needs the stack below the layer.
    if (bump) {
      // The intensity step of the blend when either side moves 0.1 against
      // its own bump, per axis: the blended bump whatever the mode.
      const Vector gl = layer.texture->getTexBump(rc);
      const float k = mean(b);
      for (int axis = 0; axis < 3; axis++) {
        const Color lc = Color::clamp(rgb - Color(0.1f * gl[axis]), 0, 1);
        const Color cc = Color::clamp(c - Color(0.1f * g[axis]), 0, 1);
        const float kc = mean(blend(layer.mode, lc, cc));
        // The factor 10 undoes the 0.1 step. Over an empty stack a is 0 and next equals s, so the
        // layer's own bump comes through unchanged.
        g[axis] = (((k - kc) * 10 * a + gl[axis] * (1 - a)) * s + g[axis] * (1 - s) * a) / next;
      }
    }
    // The blend counts as much as the stack below is opaque; over its
    // transparent part the layer's own colour shows.
    c = divided((b * a + rgb * (1 - a)) * s + c * ((1 - s) * a), next);
    a = next;
  }
  // Mode 3 can drive the colour below zero; where the mean is negative the bump is dropped.
  if (bump) *bump = mean(c) < 0 ? Vector(0, 0, 0) : g;
}

AColor TexLayeredMax::evalColor(TeskContext& rc, bool*) {
  Color c;
  float a;
  composite(rc, c, a, nullptr);
  // Negative channels are cut before the alpha is multiplied in.
  c = Color(std::max(0.0f, c.r), std::max(0.0f, c.g), std::max(0.0f, c.b));
  if (a != 1) c *= a;
  // Colour and alpha are scaled together so that the result stays premultiplied: 0.4 at alpha 0.5
  // with a factor of 0.5 becomes 0.2 at 0.25.
  if (alpha) {
    const float h = alpha->getTexFloat(rc);
    c *= h;
    a *= h;
  }
  return AColor(c, a);
}

// Writes through `valid` unconditionally, so callers must pass a real pointer. The `alpha` texture
// plays no part here.
Vector TexLayeredMax::evalBump(TeskContext& rc, bool* valid) {
  Color c;
  float a;
  Vector g;
  composite(rc, c, a, &g);
  *valid = true;
  return g;
}

void TexLayeredMax::evalColorBounds(AColor& lo, AColor& hi) {
  if (layers.empty()) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  // The range starts inverted, so in the default branch the first layer's own range replaces it:
  // min(1e18, 0.2) is 0.2. Index 3 is the alpha.
  float amin[4] = {1e18f, 1e18f, 1e18f, 1e18f}, amax[4] = {-1e18f, -1e18f, -1e18f, -1e18f};
  for (const Layer& layer : layers) {
    if (!layer.texture) continue;
    AColor llo, lhi;
    layer.texture->getTexColorBounds(llo, lhi);
    const float lmin[4] = {llo.color.r, llo.color.g, llo.color.b, llo.alpha};
    const float lmax[4] = {lhi.color.r, lhi.color.g, lhi.color.b, lhi.alpha};
    const float la[2] = {lmin[3], lmax[3]};
    float nmin[4], nmax[4];
    // The new range grows in a copy because the branches still read the old one. As it starts from
    // the old range, `take` can only widen it.
    std::copy(amin, amin + 4, nmin);
    std::copy(amax, amax + 4, nmax);
    auto take = [&](int ch, float v) {
      nmin[ch] = std::min(nmin[ch], v);
      nmax[ch] = std::max(nmax[ch], v);
    };
    switch (layer.mode) {
      case 0:  // replace
        std::copy(lmin, lmin + 4, nmin);
        std::copy(lmax, lmax + 4, nmax);
        break;
      case 1:  // over
        // The expression is linear in each of l, x and w, so its extremes lie at the corners of
        // their ranges. One corner: l = 0.2, x = 0.5, w = 0.4 gives 0.2 + 0.5 * 0.6 = 0.5.
        for (int ch = 0; ch < 3; ch++)
          for (float l : {lmin[ch], lmax[ch]})
            for (float x : {amin[ch], amax[ch]})
              for (float w : la) take(ch, l + x * (1 - w));
        for (float x : {amin[3], amax[3]})
          for (float w : la) take(3, 1 - (1 - x) * (1 - w));
        break;
      case 2:  // in
      case 3:  // out
        for (int ch = 0; ch < 4; ch++)
          for (float x : {amin[ch], amax[ch]})
            for (float w : la) take(ch, layer.mode == 2 ? x * w : x * (1 - w));
        break;
      case 4:  // add
      case 5: {  // subtract
        const float sign = layer.mode == 4 ? 1.0f : -1.0f;
        for (int ch = 0; ch < 3; ch++) {
          take(ch, amax[ch] + sign * lmax[ch] * lmax[3]);
          take(ch, amin[ch] + sign * lmax[ch] * lmin[3]);
          take(ch, amax[ch] + sign * lmin[ch] * lmin[3]);
          take(ch, amin[ch] + sign * lmin[ch] * lmin[3]);
        }
        break;
      }
      // Modes without a formula of their own here take the union of both ranges, alpha included.
      default:
        for (int ch = 0; ch < 4; ch++) {
          nmin[ch] = std::min(amin[ch], lmin[ch]);
          nmax[ch] = std::max(amax[ch], lmax[ch]);
        }
    }
    std::copy(nmin, nmin + 4, amin);
    std::copy(nmax, nmax + 4, amax);
  }
  lo = AColor(amin[0], amin[1], amin[2], amin[3]);
  hi = AColor(amax[0], amax[1], amax[2], amax[3]);
}

}  // namespace TUtils
