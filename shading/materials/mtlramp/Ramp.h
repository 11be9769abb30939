// The ramps of the Maya ramp material: a table of keys, each a position and
// a colour (ColorRamp) or a float (FloatRamp), either of them a constant or
// a texture, looked up at an input value such as the light or facing angle.
// Keys are read once per frame from three list parameters (positions,
// values, interpolations); without textured positions they are sorted then,
// so that a lookup is one forward scan.
//
// Ownership: the material owns its ramps; the textures they point to belong
// to the scene.
// Threads: read (frameBegin) while nothing shades; eval runs on every render
// thread at once and reads only.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/TeskTexture.h"

#include <vector>

namespace TUtils {

class TeskContext;
class TeskPluginParameter;
class SceneValueCheck;

// Interpolation of a key towards the next one (the lower key's decides).
enum RampInterpolation { rampNone = 0, rampLinear = 1, rampSmooth = 2, rampSpline = 3 };

// Inputs a ramp is looked up at (see MayaRampBRDF for how each is formed).
enum RampInput {
  rampInputLightAngle = 0,
  rampInputFacingAngle = 1,
  rampInputBrightness = 2,
  rampInputNormalizedBrightness = 3,
  rampInputHighlight = 4,
};

template <class V>
struct RampValueKind;
template <>
struct RampValueKind<AColor> {
  using Texture = TextureInterface;
  static constexpr PluginInterfaceId textureId = EXT_TEXTURE;
};
template <>
struct RampValueKind<float> {
  using Texture = TextureFloatInterface;
  static constexpr PluginInterfaceId textureId = EXT_TEXTURE_FLOAT;
};

template <class V>
struct RampKey {
  using Texture = typename RampValueKind<V>::Texture;
  int interpolation = rampNone;
  TextureFloatInterface* positionTex = nullptr;
  float position = 0;
  Texture* valueTex = nullptr;
  V value{};
};

template <class V>
class Ramp {
public:
  // Reads the keys at `time`: as many as the shortest of the three lists (a
  // missing parameter has none). A non-finite constant position or value is
  // reported through `check` under its parameter's name and read as 0.
  void read(TeskPluginParameter* positions, TeskPluginParameter* values, TeskPluginParameter* interpolations,
            double time, SceneValueCheck& check, const char* positionsName, const char* valuesName);
  // Ascending by position, ties in table order; not when a position is
  // textured.
  void sort();
  // The ramp at x (clamped at 1 from above only): black with alpha 0 (0)
  // when empty.
  V eval(TeskContext& rc, float x) const;
  bool empty() const { return keys.empty(); }

  std::vector<RampKey<V>> keys;
  int input = rampInputFacingAngle;
  bool hasTexturedPositions = false;

private:
  float positionOf(TeskContext& rc, const RampKey<V>& k) const;
  V valueOf(TeskContext& rc, const RampKey<V>& k) const;
};

using ColorRamp = Ramp<AColor>;
using FloatRamp = Ramp<float>;
using ColorRampKey = RampKey<AColor>;
using FloatRampKey = RampKey<float>;

}  // namespace TUtils
