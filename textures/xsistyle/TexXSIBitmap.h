// TexXSIBitmap: the Softimage image clip: a mapped texture whose colour
// comes from the core's bitmap buffer bound to `bitmap` (its plain or
// filtered look-up at the mapped (u, v) under `tile`), each axis flipped on
// request (u to 1 - u, v to 1 - v; the footprint keeps its sign), passed
// through the clip's effects when `enable_effects` is on (a hue shift in
// HSV, then saturation, gain and brightness about the luminance
// 0.3 R + 0.59 G + 0.11 B) and scaled, alpha too, by 2 to the `exposure`.
// The colour bounds are the bitmap's own, without effects or exposure; no
// bump. The real-time description is the framework's bake.
//
// The shifted hue is wrapped into [0, 360) before its sector is chosen, so a
// shift of 360 (or -360, or any whole turn) keeps every colour as it was; a
// hue that is not a number shifts nothing. `rgba_to_grayscl` is listed and
// kept but converts nothing. Without a bitmap buffer each frame start warns
// "[TexXSIBitmap] No bitmap buffer specified." and look-ups are transparent
// black.
//
// Owns nothing: the bitmap and its interface are the core's, taken at every
// frame start with the frame's effect factors. Threads: look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class BitmapBufferInterface;

class TexXSIBitmap : public MappedTexture {
public:
  explicit TexXSIBitmap(TeskPluginDesc* desc) : MappedTexture(desc, hasTile) {}
  static void declareParams(ParamBlock<TexXSIBitmap> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& footprint) override;
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  void frameBegin(TeskRenderer* renderer) override;

  // The effects (when on) and the exposure of the frame applied to `c`.
  AColor applyEffects(const AColor& c) const;

  PluginBase* bitmap = nullptr;
  BitmapBufferInterface* bitmapBuffer = nullptr;
  int greyConversion = 0;
  int flipU = 0, flipV = 0;
  int effectsOn = 0;
  float hue = 0;
  float saturation = 100, gain = 100, brightness = 0;  // percentages, as the scene gives them
  float exposure = 0;

private:
  // The frame's factors: saturation, gain and brightness, and 2^exposure.
  float satFactor = 1, gainFactor = 1, brightFactor = 0, exposureScale = 1;
};

}  // namespace TUtils
