// A CommonLight with photometric units: an intensity (with an optional
// float texture) in the units `units` names, converted once per frame into a
// multiplier of the colour, and the colour, shadow colour and intensity per
// motion sample.
//
// The conversion for power units divides by getPowerDivisor (the emitter's
// area or solid angle times pi; 4 pi^2 for a point light). A black colour
// has no mean to divide by: such a light gives no light.
//
// Threads: lightColorAt and shadowColorAt run on any render thread and read
// only the frame state.
#pragma once
#include "lights/framework/CommonLight.h"

namespace TUtils {

class TeskContext;
class TextureFloatInterface;

class PhotoLight : public CommonLight {
public:
  // flags bit 0 (noPhotometricParams): the light has no units, intensity
  // or intensity texture (units 0, intensity 1).
  static constexpr int noPhotometricParams = 1;

  PhotoLight(TeskPluginDesc* desc, int flags) : CommonLight(desc), photoFlags(flags) {}
  // The common block, then (unless flags has noPhotometricParams) units,
  // intensity and intensity_tex.
  static void declarePhotometricParams(ParamBlock<PhotoLight> p, int flags);

  void frameBegin(TeskRenderer* renderer) override;

  // Divides a power-type intensity (lumens, watts) into the light's own.
  virtual float getPowerDivisor(bool atTime, double time) = 0;
  // Measures the emitter before the units are converted (default: nothing).
  virtual void prepareEmitter(TeskRenderer* renderer) {}

  // The light's colour at the shading point, with textures, motion samples
  // and the global light level.
  Color lightColorAt(TeskContext& rc) const;
  Color shadowColorAt(TeskContext& rc) const;
  // The multiplier `units` gives an intensity I for a colour of mean `mean`
  // and the power divisor; 0 for a black colour in power or luminance units.
  float convertIntensity(float I, float mean, float divisor) const;

  int units = 0;
  float intensity = 1;
  TextureFloatInterface* intensity_tex = nullptr;

  bool hasTexture = false;   // color_tex or intensity_tex
  bool textureSpace = false; // textures are evaluated with rayFlagsTextureSpace set
  float intensityMult = 1;   // the frame's multiplier d
  double unitsA = 1, unitsB = 1;  // photometric_scale / meters_scale^2, photometric_scale

  Table<Color> colors{100}, shadowColors{100};
  Table<float> intensities{100}, rawIntensities{100};

protected:
  const int photoFlags;

private:
  Color interpolated(const Table<Color>& samples, double tau) const;
};

}  // namespace TUtils
