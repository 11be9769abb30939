// TexParticleShape: a particle sprite's colour over its (u, v) square, a
// colour times two masks: a radial falloff round (FalloffX, FalloffY) with
// one of six curves, and a shape round (ShapeX, ShapeY): a step, a sine, a
// star, a beam, a square of symmetry, or the value noise (plain, as a
// turbulence or a fractal). Each mask acts on the colour, the alpha or both,
// either inverted. Only u and v of the uvw count. No bump; the real-time
// description is the framework's bake.
//
// Unconnected `clr_txt`: grey 0.5 with alpha 1. A `Falloff` or `Shape` out
// of its range is None (mask 1). A turbulence whose range runs no octave
// (equal frequencies, or both 0) is the noise at its start point; a fractal
// whose `FracGranular` is 0 or less keeps only its first term; a fractal
// runs at most maxFractalOctaves octaves.
//
// Owns nothing; the input is the core's. Threads: the look-ups run on every
// render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexParticleShape : public MappedTexture {
public:
  explicit TexParticleShape(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<TexParticleShape> p);

  // `Falloff` values.
  enum FalloffKind { falloffNone, falloffLinear, falloffSquare, falloffSmooth, falloffCubic, falloffGaussian,
                     falloffUser };
  // `Shape` values.
  enum ShapeKind { shapeNone, shapeStep, shapeSine, shapeStar, shapeBeam, shapeSymmetry, shapeNoise,
                   shapeTurbulence, shapeFractal };
  static constexpr int maxFractalOctaves = 64;

  // The falloff mask f and the shape mask s at (u, v), from the members.
  float falloffAt(float u, float v) const;
  float shapeAt(float u, float v) const;

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  // The members of the parameters, in their order (set from the list).
  TextureInterface* clrTxt = nullptr;
  int falloff = 0;
  float falloffX = 0, falloffY = 0;
  int falloffRGB = 0, falloffAlpha = 0, falloffRGBInvert = 0, falloffAlphaInvert = 0;
  float falloffStart = 0, falloffEnd = 0, exponent = 0, gaussRate = 0;
  int shape = 0;
  float shapeX = 0, shapeY = 0;
  int shapeRGB = 0, shapeAlpha = 0, shapeRGBInvert = 0, shapeAlphaInvert = 0;
  float stepWidth = 0, sineScale = 0, starBranches = 0, beamWidth = 0, symmetryWidth = 0;
  float noiseTime = 0, noiseScale = 0;
  float turbTime = 0, turbScale = 0, turbLoFreq = 0, turbHiFreq = 0;
  float fracTime = 0, fracScale = 0, fracWeight = 0, fracGranular = 0;
  int fracOctave = 0;

private:
  float turbulence(float dx, float dy) const;
  float fractal(float dx, float dy) const;
  // Multiplies the colour and alpha of r by the mask m as the flags ask.
  static void applyMask(AColor& r, float m, int onRGB, int onAlpha, int invertRGB, int invertAlpha);
};

}  // namespace TUtils
