// TexRemap: a float input, or the channels of a colour input, mapped
// through key curves (RemapCurve) and rescaled into an output range. Two
// outputs: the float `out_value` (the float curve at the normalised, biased
// input value) and the colour `out_color`, by `type`: 0 the colour curve at
// that value, 1 the red, green and blue curves at the normalised input
// colour's channels, 2 the hue, saturation and value curves at its HSV;
// any other type opaque black. No UVW mapping, no common output modifiers,
// no result cache: the object answers EXT_TEXTURE (`out_color`) and
// EXT_TEXTURE_FLOAT (`out_value`) itself. Its real-time description passes
// the input through.
//
// Curve lists of unequal length keep the shortest, and a key that is not a
// finite number is left out, each said once per frame naming the lists; a
// plain number that is not finite takes its default, said once per frame.
// The bounds hold every value.
//
// Owns its eight curves; the inputs and key textures are the core's.
// Threads: frameBegin runs while nothing shades; the evaluations run on
// every render thread at once, a curve with textured positions writing
// only the calling thread's key order.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/remap/RemapCurve.h"

namespace TUtils {

class TexRemap : public TeskTexture, public TextureFloatInterface, public RTTexInterface {
public:
  enum Type { remapValue = 0, remapColor = 1, remapHSV = 2 };

  explicit TexRemap(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexRemap> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void frameBegin(TeskRenderer* renderer) override;

  // out_color.
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }
  // out_value.
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;

  // The exponent the bias sets.
  float getBiasExponent() const { return biasExponent; }

  TextureFloatInterface* inputValue = nullptr;
  TextureInterface* inputColor = nullptr;
  int type = remapValue;
  float bias = 0, inputMin = 0, inputMax = 1, outputMin = 0, outputMax = 1;
  int alphaFromIntensity = 0;
  RemapCurve floatCurve, colorCurve, redCurve, greenCurve, blueCurve, hueCurve, saturationCurve, valueCurve;

private:
  float norm(float x) const { return (x - inMin) / (inMax - inMin); }
  float out(float c) const { return (1 - c) * outMin + c * outMax; }
  // The normalised, biased input value.
  float inputAt(TeskContext& rc) const;

  float biasExponent = 1;
  float inMin = 0, inMax = 1, outMin = 0, outMax = 1;
  FiniteInput biasInput{"input_bias", 0}, inMinInput{"input_min", 0}, inMaxInput{"input_max", 1};
  FiniteInput outMinInput{"output_min", 0}, outMaxInput{"output_max", 1};
};

}  // namespace TUtils
