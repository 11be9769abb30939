/*
 * Combines a list of textures into one value by passing the first on, summing, averaging, or
 * subtracting the rest from the first. One pair of templates does this for both floats and
 * colours, with small overloads supplying lookup, evaluation and arithmetic for each kind. The
 * output objects hold pointers to a list and to an operation and read both at each evaluation, so
 * nothing is prepared per frame. Value and bounds go through parallel switches that have to agree
 * on every operation.
 */
#include "textures/mayastyle/TexPlusMinusAverage.h"

#include "platform/core/TeskParameterList.h"

namespace TUtils {

namespace {

// The element's part of the list's kind, or null.
TextureFloatInterface* elementOf(const TeskPluginList& list, int i, const TextureFloatInterface*) {
  PluginBase* p = list[i];
  return p ? static_cast<TextureFloatInterface*>(p->getInterface(EXT_TEXTURE_FLOAT)) : nullptr;
}
TextureInterface* elementOf(const TeskPluginList& list, int i, const TextureInterface*) {
  return colorTextureOf(list[i]);
}

// An entry without a usable texture counts as 0, for colours in the alpha as well; boundsOf gives
// it the matching range of 0 to 0.
float valueOf(TextureFloatInterface* t, TeskContext& rc) { return t ? t->getTexFloat(rc) : 0.0f; }
AColor valueOf(TextureInterface* t, TeskContext& rc) { return t ? t->getTexColor(rc) : AColor(0, 0, 0, 0); }

void boundsOf(TextureFloatInterface* t, float& lo, float& hi) {
  lo = hi = 0;
  if (t) t->getTexFloatBounds(lo, hi);
}
void boundsOf(TextureInterface* t, AColor& lo, AColor& hi) {
  lo = hi = AColor(0, 0, 0, 0);
  if (t) t->getTexColorBounds(lo, hi);
}

float add(float a, float b) { return a + b; }
AColor add(const AColor& a, const AColor& b) { return AColor(a.color + b.color, a.alpha + b.alpha); }
float subtract(float a, float b) { return a - b; }
AColor subtract(const AColor& a, const AColor& b) { return AColor(a.color - b.color, a.alpha - b.alpha); }
float divide(float a, float n) { return a / n; }
AColor divide(const AColor& a, float n) { return AColor(a.color.r / n, a.color.g / n, a.color.b / n, a.alpha / n); }

// The operation over the list's values of kind I (value type T).
template <class I, class T>
T combine(const TeskPluginList& list, int operation, TeskContext& rc, T zero) {
  const int n = list.count();
  if (n == 0) return zero;
  // A null pointer that is not dereferenced: its type alone selects the float or the colour
  // overload of elementOf.
  const I* kind = nullptr;
  switch (operation) {
    case pmaNoOperation: return valueOf(elementOf(list, 0, kind), rc);
    case pmaSum:
    case pmaAverage: {
      T sum = zero;
      for (int i = 0; i < n; i++) sum = add(sum, valueOf(elementOf(list, i, kind), rc));
      // The divisor is the length of the list, unusable entries included: 0.2, 0.4 and an empty
      // entry average to 0.2. It cannot be 0, because an empty list has returned above.
      return operation == pmaSum ? sum : divide(sum, float(n));
    }
    case pmaSubtract: {
      T rest = zero;
      // Starts at the second entry, so a list of one returns its first value unchanged. Inputs 5,
      // 1 and 2 give 5 - 3 = 2.
      for (int i = 1; i < n; i++) rest = add(rest, valueOf(elementOf(list, i, kind), rc));
      return subtract(valueOf(elementOf(list, 0, kind), rc), rest);
    }
    default: return zero;
  }
}

template <class I, class T>
void combineBounds(const TeskPluginList& list, int operation, T zero, T& lo, T& hi) {
  lo = hi = zero;
  const int n = list.count();
  if (n == 0) return;
  const I* kind = nullptr;
  T l, h;
  switch (operation) {
    case pmaNoOperation: boundsOf(elementOf(list, 0, kind), lo, hi); return;
    case pmaSum:
    case pmaAverage:
      for (int i = 0; i < n; i++) {
        boundsOf(elementOf(list, i, kind), l, h);
        lo = add(lo, l);
        hi = add(hi, h);
      }
      if (operation == pmaAverage) lo = divide(lo, float(n)), hi = divide(hi, float(n));
      return;
    case pmaSubtract: {
      T restLo = zero, restHi = zero;
      for (int i = 1; i < n; i++) {
        boundsOf(elementOf(list, i, kind), l, h);
        restLo = add(restLo, l);
        restHi = add(restHi, h);
      }
      // Read after the loop, because the loop uses l and h for the other entries.
      boundsOf(elementOf(list, 0, kind), l, h);
      // The lowest difference takes the largest rest and the highest takes the smallest: a first
      // entry in 4 to 6 and a rest in 1 to 3 give 1 to 5.
      lo = subtract(l, restHi);
      hi = subtract(h, restLo);
      return;
    }
    default: return;
  }
}

}  // namespace

float TexPlusMinusAverage1d::getTexFloat(TeskContext& rc) {
  // Both pointers are followed without a test, so they must be set before the first evaluation.
  // The value type is deduced from the zero passed last.
  return combine<TextureFloatInterface>(*list, *operation, rc, 0.0f);
}
void TexPlusMinusAverage1d::getTexFloatBounds(float& lo, float& hi) {
  combineBounds<TextureFloatInterface>(*list, *operation, 0.0f, lo, hi);
}
AColor TexPlusMinusAverage3d::getTexColor(TeskContext& rc) {
  return combine<TextureInterface>(*list, *operation, rc, zero);
}
void TexPlusMinusAverage3d::getTexColorBounds(AColor& lo, AColor& hi) {
  combineBounds<TextureInterface>(*list, *operation, zero, lo, hi);
}

TexPlusMinusAverage::TexPlusMinusAverage(TeskPluginDesc* desc) : TeskPlugin(desc) {}

void TexPlusMinusAverage::declareParams(ParamBlock<TexPlusMinusAverage> p) {
  using T = TexPlusMinusAverage;
  // A new operation needs a case in combine and in combineBounds; a number without one gives zero
  // in both.
  p.Int("operation", pmaSum, "0 - No operation; 1 - Sum; 2 - Subtract from first; 3 - Average").bind(&T::operation);
  p.Plugin("input1D", EXT_TEXTURE_FLOAT).list().bind(&T::input1D);
  p.Plugin("input2D", EXT_TEXTURE).list().bind(&T::input2D);
  p.Plugin("input3D", EXT_TEXTURE).list().bind(&T::input3D);
  p.OutputTextureFloat("output1D").bind(&T::output1D);
  p.OutputTexture("output2D").bind(&T::output2D);
  p.OutputTexture("output3D").bind(&T::output3D);
}

}  // namespace TUtils
