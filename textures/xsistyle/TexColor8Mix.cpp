/*
 * Blends the switched-on layers one after another over a base colour. One templated walk, mix(),
 * serves both evaluations: on floats it gives the colour, on intervals the bounds, so a change to
 * a blend formula reaches both. frameBegin has to run first, because evaluation reads the working
 * list it builds and not the slots themselves.
 */
#include "textures/xsistyle/TexColor8Mix.h"

#include "textures/framework/ValueInterval.h"

#include <array>
#include <string>

namespace TUtils {

namespace {

const char* const mode1Text =
    "Mix type: 0 (Mix), 1(RGB Intensity), 2(Hide/Reveal), 3(Add), 4(Add Compensate (Blend)), 5(Add Bound), "
    "6(Lighter), 7(Darker), 8(Soft Light), 9(Hard Light), 10(Difference), 11(Hue Offset), 12(Screen)";

// The parameter names of slots 1 to 7, made once.
struct SlotNames {
  std::string color, mode, weight, alpha, inuse;
};
// The strings sit in a function static, so the c_str() pointers handed to the parameter block stay
// valid after declareParams returns. Names count from 1 while the array counts from 0: entry 0
// holds "color1".
const SlotNames* slotNames() {
  static const std::array<SlotNames, TexColor8Mix::slotCount> names = [] {
    std::array<SlotNames, TexColor8Mix::slotCount> n;
    for (int k = 0; k < TexColor8Mix::slotCount; k++) {
      const std::string d = std::to_string(k + 1);
      n[size_t(k)] = {"color" + d, "mode" + d, "weight" + d, "alpha" + d, "inuse" + d};
    }
    return n;
  }();
  return names.data();
}

// Luma with the Rec. 601 weights; the alpha in B[3] takes no part.
template <class T>
T lum(const Channels4<T>& B) {
  return 0.299f * B[0] + 0.587f * B[1] + 0.114f * B[2];
}

// Built on minOf and maxOf rather than on comparisons, so that it works for intervals as well as
// for floats.
template <class T>
T clamp01(const T& x) {
  return minOf(maxOf(x, T(0)), T(1));
}

// Blend function `mode` (0 to 16) of the running colour A, the layer B and
// the weight W.
template <class T>
Channels4<T> blend(int mode, const Channels4<T>& A, const Channels4<T>& B, const Channels4<T>& W) {
  Channels4<T> X, r;
  for (int k = 0; k < 4; k++) X[k] = B[k] * W[k];
  // Taken from the unweighted layer, so a small weight does not make a layer count as invisible.
  const T lumB = lum(B);
  // Modes 14 and 16 blend only a layer with some alpha or some luminance.
  const Truth visible = either(isAtLeast(B[3], T(0.0001f)), isAtLeast(lumB, T(0.0001f)));
  for (int k = 0; k < 4; k++) {
    const T a = A[k], b = B[k], w = W[k], x = X[k];
    switch (mode) {
      // Mode 0 lets the weighted layer cover by its own value, mode 1 by the weight alone. With a
      // = 0.2, b = 0.8 and w = 0.5, x is 0.4: mode 0 gives 0.6 * 0.2 + 0.4 = 0.52, mode 1 gives
      // 0.1 + 0.4 = 0.5.
      case 0: r[k] = (T(1) - x) * a + x; break;
      case 1: r[k] = (T(1) - w) * a + b * w; break;
      case 2: r[k] = a + x; break;
      case 3: r[k] = clamp01(a + x); break;
      case 4: r[k] = a * x; break;
      case 5: r[k] = clamp01(a * x); break;
      // The layer's luminance scales its weight, so a black layer leaves the running colour as it
      // was.
      case 6: {
        const T w2 = w * lumB;
        r[k] = b * w2 + (T(1) - w2) * a;
        break;
      }
      case 7: r[k] = minOf(a, x); break;
      case 8: r[k] = maxOf(a, x); break;
      case 9: r[k] = absOf(x - a); break;
      case 10: r[k] = hardMix(x, a); break;
      case 11: r[k] = hardMix(a, x); break;
      case 12: r[k] = a + x - x * a; break;
      // Equal to 1 - (1 - a)(1 - x): two halves give 0.75, and inputs within 0 to 1 stay there.
      case 13: r[k] = choose(isLess(x, 0.5f), (a + T(0.5f)) * x, (a - T(0.5f)) - (a + T(0.5f)) * x); break;
      case 14: r[k] = choose(visible, (T(1) - w) * a + b * w, a); break;
      // The test looks at the whole layer, so all four channels switch together. An invisible
      // layer returns a unchanged; in mode 16 it would otherwise multiply the colour down to
      // black.
      case 15:
        r[k] = k < 3 ? (T(1) - w * B[3]) * a + b * w * B[3] : (T(1) - W[3]) * A[3] + B[3] * W[3];
        break;
      default: r[k] = choose(visible, a * x, a); break;  // 16
    }
  }
  return r;
}

// The walk over the working list in T: colourOf(texture) gives a colour
// texture's colour (or bounds) in T.
template <class T, class ColorOf>
Channels4<T> mix(const TexColor8Mix::Slot* list, int n, const Channels4<T>& base, ColorOf colorOf) {
  Channels4<T> R = base;
  // The weight's alpha starts at 0, so in mode 0 a first layer without a weight texture leaves the
  // base's alpha alone.
  Channels4<T> W{{T(1), T(1), T(1), T(0)}};
  for (int i = 0; i < n; i++) {
    const TexColor8Mix::Slot& s = list[i];
    // Skipped before the weight is read, so a slot without a colour does not disturb the register
    // for the slots after it.
    if (!s.color) continue;
    const Channels4<T> B = colorOf(s.color);
    if (s.weight) W = colorOf(s.weight);
    // The scaling stays in W for later slots. Two layers of alpha 0.5 with this flag and no weight
    // of their own are weighted 0.5, then 0.25, in r, g and b.
    if (s.alpha)
      for (int k = 0; k < 4; k++) W[k] = W[k] * B[3];
    R = blend(s.mode, R, B, W);
  }
  return R;
}

}  // namespace

void TexColor8Mix::declareParams(ParamBlock<TexColor8Mix> p) {
  using T = TexColor8Mix;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("base_color", "Defines the base (ambient) color to use while mixing").bind(&T::baseColor);
  const SlotNames* names = slotNames();
  for (int k = 0; k < slotCount; k++) {
    ParamBlock<Slot> s = p.element(&T::slots, size_t(k));
    const bool first = k == 0;
    s.Texture(names[k].color.c_str(),
              first ? "Defines the compositing color. When using a texture, this parameter is used to define the image."
                    : nullptr)
        .bind(&Slot::color);
    s.Int(names[k].mode.c_str(), 0, first ? mode1Text : nullptr).bind(&Slot::mode);
    // The s after \x92 is not a hexadecimal digit, so the escape ends where it should; a letter
    // from a to f there would be taken into it.
    s.Texture(names[k].weight.c_str(),
              first ? "Defines the mix layer\x92s intensity in relation to the base color." : nullptr)
        .bind(&Slot::weight);
    s.Bool(names[k].alpha.c_str(), false, first ? "Multiply weight by Alpha" : nullptr).bind(&Slot::alpha);
    s.Bool(names[k].inuse.c_str(), false, first ? "Computes this color, weight, and mixing mode." : nullptr)
        .bind(&Slot::inuse);
  }
}

void TexColor8Mix::frameBegin(TeskRenderer* renderer) {
  CommonTexture::frameBegin(renderer);
  // The list is rebuilt from nothing each time, otherwise the slots of the previous frame would
  // pile up past the array's end. The mode test also keeps blend()'s default case to mode 16.
  workingCount = 0;
  for (const Slot& s : slots)
    if (s.inuse && s.mode >= 0 && s.mode < blendCount) working[workingCount++] = s;
}

AColor TexColor8Mix::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  // Without a base the layers are not evaluated either.
  if (!baseColor) return AColor(0, 0, 0, 0);
  return colorOf(mix<float>(working, workingCount, channelsOf(baseColor->getTexColor(rc)),
                            [&](TextureInterface* t) { return channelsOf(t->getTexColor(rc)); }));
}

void TexColor8Mix::evalColorBounds(AColor& lo, AColor& hi) {
  if (!baseColor) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  // Weights go through this lambda too, so a weight that varies over the surface widens the result
  // as a varying colour does.
  auto boundsOfTexture = [](TextureInterface* t) {
    AColor l, h;
    t->getTexColorBounds(l, h);
    return channelsOf(l, h);
  };
  boundsOf(mix<ValueInterval>(working, workingCount, boundsOfTexture(baseColor), boundsOfTexture), lo, hi);
}

}  // namespace TUtils
