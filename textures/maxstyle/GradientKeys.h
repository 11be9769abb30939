// The colour keys of the gradient ramps (TexGradRamp, TexZanbarGrad): one
// key per pair of `colors` and `positions` values, a constant colour or a
// texture, sorted by position once per frame and read-only while shading.
#pragma once
#include "platform/core/TeskTexture.h"

#include <vector>

namespace TUtils {

class TeskPluginParameter;

struct GradientKey {
  float position = 0;
  TextureInterface* texture = nullptr;  // null: a constant key
  AColor color;                         // alpha 1
  int interpolation = 1;                // the ramp's blend towards the next key
};

// The keys that the given values `colors` and `positions` hold at `time`:
// as many as the shorter of the two (a single value or a missing parameter,
// null, gives none). A `colors` value that is no texture plug-in is a
// constant key. Key textures pass the guard of `self`'s parameter list
// (guardedElement), which ends a loop of textures naming each other.
void readGradientKeys(PluginBase* self, TeskPluginParameter* colors, TeskPluginParameter* positions, double time,
                      std::vector<GradientKey>& keys);

// Sorts by position; a later key takes a slot only when it lies more than
// 1e-6 below the key found so far, so nearly equal keys keep their order.
void sortGradientKeys(std::vector<GradientKey>& keys);

inline AColor gradientKeyColor(TeskContext& rc, const GradientKey& k) {
  return k.texture ? k.texture->getTexColor(rc) : k.color;
}

// The range of every key's colour (a texture's bounds, else its constant
// colour), with each bound's alpha its mean when `alphaFromIntensity`;
// (0, 0, 0, 0) for both without keys.
void gradientKeyBounds(const std::vector<GradientKey>& keys, bool alphaFromIntensity, AColor& lo, AColor& hi);

}  // namespace TUtils
