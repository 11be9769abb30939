/*
 * Stacks a list of texture layers into one colour, each masked and then blended over the result so
 * far. frameBegin reads the parallel lists into one Layer per texture; evaluation walks that
 * vector, and frameEnd empties it. The masking and blending are templates over the value type:
 * evalColor runs them on floats and evalColorBounds on intervals, so both follow the same
 * formulas. Code added to them must therefore use only operations that both types offer.
 */
#include "textures/xsistyle/TexXSILayered.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"
#include "textures/framework/ValueInterval.h"

#include <algorithm>

namespace TUtils {

namespace {

const char* const maskModesText =
    "Combination of following 0:NoMask, 1:InvertMask, 2:MaskConnectionPoint,\t\t\t\t\t\t\t\t\t\t  4:InputAlphaMask, "
    "8:IntensityMask, 16:ThresholdMask";
const char* const blendModesText =
    "0:Over, 1:In, 2:Out, 3:Plus, 4:BoundedPlus, 5:Hide-Reveal(Multiply),\t\t\t\t\t\t\t\t\t\t  6:Hide-Reveal Bonded, "
    "7:Difference, 8:Darken, 9:Lighten, 10:Hard Light,\t\t\t\t\t\t\t\t\t\t  11:Soft Light, 12:Screen, 13:Overlay, "
    "14:Blend";

using L = TexXSILayered;

// The layer colour c masked by the bits f with the mask value m.
template <class T>
void applyMask(int f, const T& m, Channels4<T>& c) {
  // With no bits set the layer passes unmasked and m is not used.
  if (f == 0) return;
  // Without a mask source t stays 0, so the invert bit alone (the declared default, 1) gives 1 - 0
  // = 1 and leaves the layer as it is.
  T t = (f & L::maskConnectionPoint) ? m : T(0);
  const T level = (c[0] + c[1] + c[2]) / 3.0f * c[3];
  // The first matching bit wins, in the order alpha, intensity, threshold, and replaces the
  // connected mask value. With threshold and connection bits together, m still serves as the level
  // to reach.
  if (f & L::maskInputAlpha)
    t = c[3];
  else if (f & L::maskIntensity)
    t = level;
  else if (f & L::maskThreshold)
    t = choose(isAtLeast(level, m), T(1), T(0));
  // Inversion comes last, so it applies to whichever source was chosen.
  if (f & L::maskInvert) t = T(1) - t;
  for (int k = 0; k < 4; k++) c[k] = c[k] * t;
}

// The running colour after the masked layer c in `mode` at weight w.
template <class T>
Channels4<T> blend(int mode, const Channels4<T>& A, const Channels4<T>& c, float w) {
  Channels4<T> l, a, r;
  // Both colours are multiplied by their alpha before blending, and so is the alpha itself: an
  // alpha of 0.5 enters as 0.25.
  for (int k = 0; k < 4; k++) l[k] = c[k] * c[3], a[k] = A[k] * A[3];
  const T la = l[3], aa = a[3];
  // The share of the running colour that stays in the modes that mix by weight.
  const float u = 1 - w;
  for (int k = 0; k < 4; k++) {
    const T x = l[k], y = a[k], wx = w * x;
    switch (mode) {
      // Over hides the running colour by the layer's alpha, the same amount for each channel.
      case L::blendOver: r[k] = wx + y * (T(1) - w * la); break;
      case L::blendIn: r[k] = wx * aa + u * y; break;
      case L::blendOut: r[k] = wx * (T(1) - aa) + u * y; break;
      case L::blendPlus: r[k] = wx + y; break;
      case L::blendBoundedPlus: r[k] = minOf(T(1), wx + y); break;
      // At weight 1 this is a plain product; at lower weights the factor moves towards 1, so x =
      // 0.5 at w = 0.5 multiplies by 0.75.
      case L::blendHideReveal: r[k] = (wx + T(u)) * y; break;
      case L::blendHideRevealBounded: r[k] = minOf(T(1), (wx + T(u)) * y); break;
      case L::blendDifference: r[k] = absOf(wx - y); break;
      case L::blendDarken: r[k] = w * minOf(x, y) + u * y; break;
      case L::blendLighten: r[k] = w * maxOf(x, y) + u * y; break;
      case L::blendHardLight: r[k] = w * hardMix(x, y) + u * y; break;
      // The running colour is squeezed from 0 to 1 into 0.25 to 0.75 first, which softens the mix.
      case L::blendSoftLight: r[k] = w * hardMix(x, 0.5f * y + T(0.25f)) + u * y; break;
      case L::blendScreen: r[k] = wx + y - wx * y; break;
      case L::blendOverlay: r[k] = hardMix(y, wx) + u * y; break;
      // Unlike Over, each channel hides by its own value: wx = 0.5 over y = 0.4 gives 0.5 + 0.4 *
      // 0.5 = 0.7. Modes outside the table do not get here, as frameBegin drops their textures.
      default: r[k] = wx + y * (T(1) - wx); break;  // Blend
    }
  }
  return r;
}

// The colour, or its bounds, over the list: `colorOf(layer)` and `maskOf(layer)`
// give a layer's colour and its mask value in T.
template <class T, class ColorOf, class MaskOf>
Channels4<T> composite(const std::vector<TexXSILayered::Layer>& layers, ColorOf colorOf, MaskOf maskOf) {
  // The stack starts from opaque black, and the first layer simply replaces it: its mask, mode and
  // weight are not applied.
  Channels4<T> A{{T(0), T(0), T(0), T(1)}};
  if (!layers.empty() && layers[0].texture) A = colorOf(layers[0]);
  for (size_t i = 1; i < layers.size(); i++) {
    const TexXSILayered::Layer& layer = layers[i];
    if (!layer.texture) continue;
    Channels4<T> c = colorOf(layer);
    // The mask goes on before the blend because the blend reads the masked alpha as well.
    applyMask(layer.maskMode, maskOf(layer), c);
    A = blend(layer.blendMode, A, c, layer.weight);
  }
  return A;
}

template <class T>
void scaleByAlpha(Channels4<T>& A, const T& s) {
  for (int k = 0; k < 3; k++) A[k] = A[k] * s;
  // For plain numbers this equals A[3] * s: alpha 0.25 at s = 0.8 gives 0.8 - 0.75 * 0.8 = 0.2.
  A[3] = s - (T(1) - A[3]) * s;
}

// Entry i of the list parameter `name` at time t for the first entries it holds.
template <class Set>
void readList(TeskParameterList* params, const char* name, double t, size_t n, Set set) {
  TeskPluginParameter* p = params ? params->getParam(name) : nullptr;
  // Layers past the end of a shorter list keep the value Layer() gave them, and surplus entries
  // are ignored.
  const size_t k = std::min(n, size_t(listCount(p, t)));
  for (size_t i = 0; i < k; i++) set(i, p, int(i));
}

}  // namespace

void TexXSILayered::declareParams(ParamBlock<TexXSILayered> p) {
  CommonTexture::addCommonTextureParams(p);
  // The lists are not bound to members; frameBegin fetches them by these names, so the names must
  // agree.
  p.Plugin("textures", EXT_TEXTURE).list();
  p.Plugin("mask_textures", EXT_TEXTURE_FLOAT).list();
  p.Int("mask_modes", 1, maskModesText).list();
  p.Int("blend_modes", 1, blendModesText).list();
  p.TextureFloat("alpha").bind(&TexXSILayered::alpha);
  p.Float("weights", 1.0f, "Weight list").list();
  p.Float("maskthresholds", 1.0f, "Layer threshold list").list();
}

void TexXSILayered::frameBegin(TeskRenderer* renderer) {
  CommonTexture::frameBegin(renderer);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  TeskPluginParameter* textures = paramList ? paramList->getParam("textures") : nullptr;
  TeskPluginParameter* masks = paramList ? paramList->getParam("mask_textures") : nullptr;
  const int n = listCount(textures, t), m = listCount(masks, t);
  // The number of textures sets the number of layers. Assigning fresh ones clears the last frame's
  // values, and it must come before the lists are read into them.
  layers.assign(size_t(n), Layer());
  for (int i = 0; i < n; i++) {
    // The cast relies on the requested extension type matching the interface, here and for the
    // masks.
    layers[size_t(i)].texture = static_cast<TextureInterface*>(listElementPart(textures, i, t, this, EXT_TEXTURE));
    if (i < m)
      layers[size_t(i)].mask =
          static_cast<TextureFloatInterface*>(listElementPart(masks, i, t, this, EXT_TEXTURE_FLOAT));
  }
  readList(paramList, "blend_modes", t, layers.size(),
           [&](size_t i, TeskPluginParameter* p, int k) { layers[i].blendMode = p->getInt(k, t); });
  readList(paramList, "mask_modes", t, layers.size(),
           [&](size_t i, TeskPluginParameter* p, int k) { layers[i].maskMode = p->getInt(k, t); });
  readList(paramList, "weights", t, layers.size(),
           [&](size_t i, TeskPluginParameter* p, int k) { layers[i].weight = p->getFloat(k, t); });
  readList(paramList, "maskthresholds", t, layers.size(),
           [&](size_t i, TeskPluginParameter* p, int k) { layers[i].threshold = p->getFloat(k, t); });
  // A blend mode the table lacks switches its layer off (the base blends nothing).
  for (size_t i = 1; i < layers.size(); i++)
    if (layers[i].blendMode < 0 || layers[i].blendMode >= blendModeCount) layers[i].texture = nullptr;
}

void TexXSILayered::frameEnd(TeskRenderer* renderer) {
  CommonTexture::frameEnd(renderer);
  // The interface pointers are dropped with the frame and looked up again at the next frameBegin.
  layers = {};
}

AColor TexXSILayered::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  Channels4<float> A = composite<float>(
      layers, [&](const Layer& l) { return channelsOf(l.texture->getTexColor(rc)); },
      [&](const Layer& l) {
        // The mask texture is evaluated only when its bit is set. With the bit but no texture, the
        // threshold stands in as the mask value, so a threshold of 1 leaves the layer unmasked.
        return l.mask && (l.maskMode & maskConnectionPoint) ? l.mask->getTexFloat(rc) : l.threshold;
      });
  if (alpha) scaleByAlpha(A, alpha->getTexFloat(rc));
  return colorOf(A);
}

void TexXSILayered::evalColorBounds(AColor& lo, AColor& hi) {
  Channels4<ValueInterval> A = composite<ValueInterval>(
      layers,
      [](const Layer& l) {
        AColor a, b;
        l.texture->getTexColorBounds(a, b);
        return channelsOf(a, b);
      },
      [](const Layer& l) {
        // The same choice as in evalColor, which must stay in step with it; a fixed threshold is
        // an interval of one point.
        if (!(l.mask && (l.maskMode & maskConnectionPoint))) return ValueInterval(l.threshold);
        float a, b;
        l.mask->getTexFloatBounds(a, b);
        return ValueInterval(a, b);
      });
  if (alpha) {
    float a, b;
    alpha->getTexFloatBounds(a, b);
    // The overall alpha is applied after the whole stack, as for the colour, so the bounds take in
    // its range too.
    scaleByAlpha(A, ValueInterval(a, b));
  }
  boundsOf(A, lo, hi);
}

}  // namespace TUtils
