// The noise types of TexNoiseMaya share this base: the settings the
// texture copies in at each frame start, and the steps every type takes
// around its own fractal sum: the implode warp about a centre, the type's
// frequency, the scale and origin (three dimensions only) before; the
// threshold and the clip at 1 (from above only) after.
//
// Threads: frameBegin writes the settings while nothing shades; eval2D and
// eval3D only read them and the connected textures (each evaluated with
// the calling thread's context), on every render thread at once.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

// pi and 2 pi in single precision, as the noise types take them.
inline constexpr float mayaPi = 3.1415927f;
inline constexpr float mayaTwoPi = 6.2831855f;

class TeskContext;
class TextureFloatInterface;
class TextureInterface;

class MayaVolumeTexture {
public:
  virtual ~MayaVolumeTexture() = default;
  // The noise value at (u, v, w) or (u, v) at `time`, at most 1.
  virtual float eval3D(TeskContext& rc, float u, float v, float w, float time) const = 0;
  virtual float eval2D(TeskContext& rc, float u, float v, float time) const = 0;

  float frequency = 8, amplitude = 1, frequencyRatio = 2, ratio = 0.707f;
  TextureFloatInterface* threshold = nullptr;
  TextureFloatInterface* implode = nullptr;
  TextureInterface* implodeCenter = nullptr;
  TextureInterface* scale = nullptr;
  TextureInterface* origin = nullptr;
  int depthMax = 3;  // octaves; capped by the texture's frameBegin
  bool inflection = false;

protected:
  // The point before the octaves: imploded, times `frequencyFactor` (the
  // type's share of the frequency), divided by the scale, moved by the origin.
  void prologue3D(TeskContext& rc, float frequencyFactor, float& u, float& v, float& w) const;
  // The same in the plane w = 0, without scale and origin.
  void prologue2D(TeskContext& rc, float frequencyFactor, float& u, float& v) const;
  // The threshold texture's value, 0 unconnected.
  float thresholdAt(TeskContext& rc) const;
  // A fractal result as returned: at most 1, not clipped below.
  static float clipped(float result) { return result > 1 ? 1.0f : result; }
  // An octave's value as it enters the sum: its magnitude with inflection.
  float folded(float n) const { return inflection && n < 0 ? -n : n; }
  // The octave's unit direction from the table, read from index j on in
  // groups of three (two), past groups of length 0.
  static Vector direction3(int& j);
  static Vector direction2(int& j);
  // How far time moves the fractal per octave: the square root of the ratio.
  float timeRatio() const;
};

}  // namespace TUtils
