// TexXSIGradient: a colour ramp of up to eight keys (`color1` ... `color8`
// at `pos_color1` ... `pos_color8`; a position of -1 switches a key off)
// over one of six gradients of the mapped uv (`gradient_type` 0 vertical
// v, 1 horizontal u, 2 radial wave, 3 radial rainbow, 4 diagonal down,
// 5 diagonal up; a value outside 0 to 5 is taken as 0), optionally
// inverted (1 - value). Below the first key and above the last the end
// keys' colours bleed out, or with `clip` the ramp is transparent black;
// between two keys their colours are linear in the value. `alpha_output`
// makes each key of the segment its alpha times `alpha_factor` (1 when
// unconnected) on all four channels. With `input` other than -1 the uv is
// not read: the ramp's colour at `input` clamped to [0, 1], chosen at
// frameBegin (a zero-width first segment gives its later key).
//
// Values the ramp leaves open: no key at all gives transparent black; a
// value exactly at a single key gives that key; a segment of zero width
// gives its later key. An unconnected key colour counts as (0, 0, 0, 0).
// The bounds hold every colour the ramp can give (all keys, the first one
// included, their alpha forms, the input mode's blend, and black when it
// may clip), with (0, 0, 0, 1) to (1, 1, 1, 1) inside them.
//
// The ramp is built at frameBegin; the parameters themselves are kept.
// Owns nothing; the keys are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexXSIGradient : public MappedTexture {
public:
  static constexpr int keyCount = 8;
  static constexpr float keyOff = -1;
  static constexpr float inputOff = -1;
  enum GradientType { vertical, horizontal, radialWave, radialRainbow, diagonalDown, diagonalUp, gradientTypeCount };

  explicit TexXSIGradient(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexXSIGradient> p);
  // The gradient of `type` (0 to 5) at (u, v).
  static double gradient(int type, double u, double v);

  void frameBegin(TeskRenderer* renderer) override;
  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  // One key's parameters (colorK, pos_colorK).
  struct KeyParams {
    TextureInterface* color = nullptr;
    float position = keyOff;
  };
  KeyParams keys[keyCount];
  int gradientType = vertical;
  int invertDirection = 0, clip = 0, alphaOutput = 0;
  TextureFloatInterface* alphaFactor = nullptr;
  float input = inputOff;

private:
  struct Key {
    float position;
    TextureInterface* color;
  };
  AColor keyColor(int i, TeskContext& rc) const;

  Key ramp[keyCount] = {};
  int rampCount = 0;
  int type = vertical;
  bool inputMode = false;
  int inputKey = -1;
  float inputBlend = 0;
};

}  // namespace TUtils
