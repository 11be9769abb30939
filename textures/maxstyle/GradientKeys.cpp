/*
 * Turns paired parameter lists into a key vector held by the caller, orders it by position and
 * finds the colour range its keys span. Reading replaces the vector's contents in input order, so
 * a sort has to follow each read. The range does not depend on the order.
 */
#include "textures/maxstyle/GradientKeys.h"

#include "platform/core/TeskPluginParameter.h"
#include "textures/framework/ColorBounds.h"
#include "textures/framework/ListElements.h"
#include "textures/maxstyle/HSLColor.h"

#include <algorithm>
#include <utility>

namespace TUtils {

namespace {

// Key storage grows in steps of 100 and never shrinks.
constexpr size_t keyStep = 100;

int valueCount(TeskPluginParameter* p, double time) { return p ? std::max(p->getCount(time), 0) : 0; }

}  // namespace

void readGradientKeys(PluginBase* self, TeskPluginParameter* colors, TeskPluginParameter* positions, double time,
                      std::vector<GradientKey>& keys) {
  const size_t n = size_t(std::min(valueCount(colors, time), valueCount(positions, time)));
  // Rounds up to a further multiple of 100: 130 keys reserve 200, and exactly 200 reserve 300.
  if (keys.capacity() < n) keys.reserve(n + keyStep - n % keyStep);
  // Resets interpolation to 1 as well, so any other blend mode has to be written after this call.
  keys.assign(n, GradientKey());
  for (size_t i = 0; i < n; i++) {
    GradientKey& k = keys[i];
    PluginBase* plugin = colors->getPlugin(int(i), time);
    k.texture = plugin ? static_cast<TextureInterface*>(
                             guardedElement(self, colors, int(i), plugin->getInterface(EXT_TEXTURE)))
                       : nullptr;
    k.color = AColor(colors->getColor(int(i), time), 1.0f);
    k.position = positions->getFloat(int(i), time);
  }
}

void sortGradientKeys(std::vector<GradientKey>& keys) {
  const size_t n = keys.size();
  for (size_t j = 0; j < n; j++) {
    // Selection sort: each slot gets at most one swap, while the comparisons grow with the square
    // of the key count.
    size_t best = j;
    for (size_t k = j + 1; k < n; k++)
      if (keys[best].position - 1e-6f > keys[k].position) best = k;
    if (best != j) std::swap(keys[j], keys[best]);
  }
}

void gradientKeyBounds(const std::vector<GradientKey>& keys, bool alphaFromIntensity, AColor& lo, AColor& hi) {
  if (keys.empty()) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  // Starts inverted so that the first key sets both ends.
  lo = AColor(1e18f, 1e18f, 1e18f, 1e18f);
  hi = AColor(-1e18f, -1e18f, -1e18f, -1e18f);
  for (const GradientKey& k : keys) {
    AColor klo = k.color, khi = k.color;
    if (k.texture) k.texture->getTexColorBounds(klo, khi);
    // Replaces the alpha a key brought along: a constant key of (0.2, 0.4, 0.6) counts with alpha
    // 0.4 instead of 1.
    if (alphaFromIntensity) {
      klo.alpha = hslcolor::mean(klo.color);
      khi.alpha = hslcolor::mean(khi.color);
    }
    widenColorBounds(lo, hi, klo, khi);
  }
}

}  // namespace TUtils
