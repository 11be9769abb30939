/*
 * Builds the key table of a ramp from parallel parameter lists and evaluates it for a shading
 * point. Per-frame reading resolves textures and cleans constants, after which keys with constant
 * positions are sorted. A lookup finds the nearest key at or above the input and the one below it,
 * then blends their values by the lower key's mode. Sorting has to come between reading and the
 * first lookup, because the short forward scan relies on ascending order; textured positions take
 * a slower search that needs none.
 */
#include "shading/materials/mtlramp/Ramp.h"

#include "framework/base/PluginBase.h"
#include "platform/core/TeskPluginParameter.h"
#include "shading/materials/framework/SceneValueCheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace TUtils {

namespace {

// Key storage grows in steps of 100.
constexpr size_t keyStep = 100;

int entryCount(TeskPluginParameter* p, double time) { return p ? std::max(p->getCount(time), 0) : 0; }

AColor blend(const AColor& a, float wa, const AColor& b, float wb) {
  return AColor(a.color.r * wa + b.color.r * wb, a.color.g * wa + b.color.g * wb, a.color.b * wa + b.color.b * wb,
                a.alpha * wa + b.alpha * wb);
}
float blend(float a, float wa, float b, float wb) { return a * wa + b * wb; }

bool finite(const AColor& c) {
  return std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b) && std::isfinite(c.alpha);
}
bool finite(float v) { return std::isfinite(v); }

// The unnamed pointer is never read; its type picks the overload, since a return type alone
// cannot.
AColor plainValue(TeskPluginParameter* p, int i, double time, const AColor*) { return p->getAColor(i, time); }
float plainValue(TeskPluginParameter* p, int i, double time, const float*) { return p->getFloat(i, time); }

AColor textureValue(TextureInterface* t, TeskContext& rc) { return t->getTexColor(rc); }
float textureValue(TextureFloatInterface* t, TeskContext& rc) { return t->getTexFloat(rc); }

template <class I>
I* interfaceOf(TeskPluginParameter* p, int i, double time, PluginInterfaceId id) {
  PluginBase* plugin = p->getPlugin(i, time);
  return plugin ? static_cast<I*>(plugin->getInterface(id)) : nullptr;
}

}  // namespace

template <class V>
void Ramp<V>::read(TeskPluginParameter* positions, TeskPluginParameter* values, TeskPluginParameter* interpolations,
                   double time, SceneValueCheck& check, const char* positionsName, const char* valuesName) {
  // Negative counts were raised to 0 in entryCount, so the conversion to size_t cannot wrap.
  const size_t n = size_t(
      std::min({entryCount(positions, time), entryCount(values, time), entryCount(interpolations, time)}));
  // Rounds up to the next multiple of 100 above n: 37 reserves 100, and 100 reserves 200.
  if (keys.capacity() < n) keys.reserve(n + keyStep - n % keyStep);
  keys.assign(n, RampKey<V>());
  for (size_t i = 0; i < n; i++) {
    RampKey<V>& k = keys[i];
    const int at = int(i);
    k.valueTex = interfaceOf<typename RampKey<V>::Texture>(values, at, time, RampValueKind<V>::textureId);
    k.value = plainValue(values, at, time, static_cast<const V*>(nullptr));
    // A textured key's constant goes unchecked because valueOf never reads it.
    if (!k.valueTex && !finite(k.value)) {
      check.warn(valuesName, "holds a value that is not finite; it is read as 0");
      k.value = V{};
    }
    k.positionTex = interfaceOf<TextureFloatInterface>(positions, at, time, EXT_TEXTURE_FLOAT);
    k.position = positions->getFloat(at, time);
    if (!k.positionTex && !std::isfinite(k.position)) {
      check.warn(positionsName, "holds a position that is not finite; it is read as 0");
      k.position = 0;
    }
    k.interpolation = interpolations->getInt(at, time);
    if (k.positionTex) hasTexturedPositions = true;
  }
}

template <class V>
void Ramp<V>::sort() {
  // Textured positions can differ at each shading point, so no single order would hold.
  if (hasTexturedPositions) return;
  // Stable: keys at one position keep the order the scene gave them, so the
  // first of them stays the upper key of a lookup there (a selection sort's
  // swaps would carry a later key past its tied neighbours).
  std::stable_sort(keys.begin(), keys.end(),
                   [](const RampKey<V>& a, const RampKey<V>& b) { return a.position < b.position; });
}

template <class V>
float Ramp<V>::positionOf(TeskContext& rc, const RampKey<V>& k) const {
  return k.positionTex ? k.positionTex->getTexFloat(rc) : k.position;
}

template <class V>
V Ramp<V>::valueOf(TeskContext& rc, const RampKey<V>& k) const {
  return k.valueTex ? textureValue(k.valueTex, rc) : k.value;
}

template <class V>
V Ramp<V>::eval(TeskContext& rc, float x) const {
  x = std::min(x, 1.0f);
  const size_t n = keys.size();
  if (n == 0) return V{};
  if (n == 1) return valueOf(rc, keys[0]);

  const RampKey<V>* upper = nullptr;
  const RampKey<V>* lower = nullptr;
  float pu = 0, pl = 0;
  if (!hasTexturedPositions) {
    // The negated test sends a NaN input past every key, so it gets the last key's value.
    size_t u = 0;
    while (u < n && !(x <= keys[u].position)) u++;
    if (u == 0) return valueOf(rc, keys[0]);
    if (u == n) return valueOf(rc, keys[n - 1]);
    upper = &keys[u];
    // Among keys tied at the lower position this is the last one, while the upper key is the first
    // of its ties.
    lower = &keys[u - 1];
    pu = upper->position;
    pl = lower->position;
  } else {
    // Every key is examined; the first key in table order wins a tie.
    const RampKey<V>* highest = nullptr;
    float ph = 0;
    for (const RampKey<V>& k : keys) {
      const float p = positionOf(rc, k);
      if (x <= p && (!upper || p < pu)) {
        upper = &k;
        pu = p;
      }
      if (!highest || p > ph) {
        highest = &k;
        ph = p;
      }
    }
    if (!upper) return valueOf(rc, *highest);
    // A second pass is needed because the lower key is defined against the final pu.
    for (const RampKey<V>& k : keys) {
      const float p = positionOf(rc, k);
      if (p < pu && (!lower || p > pl)) {
        lower = &k;
        pl = p;
      }
    }
    if (!lower) return valueOf(rc, *upper);
  }

  const V vl = valueOf(rc, *lower);
  const float span = pu - pl;
  // The lower position is strictly below pu, so span is not zero. Keys at 0.2 and 0.8 with x =
  // 0.35 give t = 0.25: the upper weight is 0.25 linear, 0.15625 smooth and about 0.146 spline.
  const float t = (x - pl) / span;
  switch (lower->interpolation) {
    case rampLinear: return blend(vl, (pu - x) / span, valueOf(rc, *upper), t);
    case rampSmooth: {
      const float s = t * t * (3 - 2 * t);
      return blend(vl, 1 - s, valueOf(rc, *upper), s);
    }
    case rampSpline: {
      const float s = (1 - std::cos(std::numbers::pi_v<float> * t)) / 2;
      return blend(vl, 1 - s, valueOf(rc, *upper), s);
    }
    // Holds the lower value for rampNone and unknown modes, without evaluating the upper key's
    // texture.
    default: return vl;
  }
}

// The member bodies are visible only here, so a ramp of another value type needs its own
// instantiation to link.
template class Ramp<AColor>;
template class Ramp<float>;

}  // namespace TUtils
