// texVein (TexXSIVein): veins over a fractal gradient noise. The mean of
// `complexity` octaves of the framework's shared PerlinNoise (frequency
// doubling, in the mapped space over 0.08 units), taken to [0, 1], is
// compared with a band 0.2 `thickness` wide round 0.45 (moved 0.0008 per
// unit of `time`): inside the band the colour is the mix B of the two
// colours by `intensity`; outside it moves towards the first colour with
// the distance from the band, at a rate `falloff` sets, and `sharpness`
// pulls it a fixed share further. No bump; the real-time description is
// the framework's bake.
//
// Unconnected inputs take their built-in values. A `complexity` below 1
// runs no octave and gives B. The noise record is the texture's own and
// keeps its defaults (amplitude 1 for every octave): past maxNoiseOctaves
// every term is exactly 0 (the doubled point lies on the noise lattice, or
// beyond the float range), so those octaves only add their weights to the
// mean, which is formed at once. Without the shared tables (outside a
// render) the noise is 0.
//
// `use_3d_mapping` is listed but not bound: the uvw always comes from the
// generator.
//
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class texVein : public MappedTexture {
public:
  explicit texVein(TeskPluginDesc* desc) : MappedTexture(desc, 0) {}
  static void declareParams(ParamBlock<texVein> p);

  static constexpr int maxNoiseOctaves = 256;
  // The noise space per mapped unit.
  static constexpr float noiseCell = 0.08f;

  // The fractal mean n at the noise point p with `octaves` octaves (at
  // least 1) of the record's noise.
  static double fractal(const PerlinNoise& perlin, const NoiseParams& params, double px, double py, double pz,
                        double octaves);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }

  TextureInterface* color1 = nullptr;
  TextureInterface* color2 = nullptr;
  TextureFloatInterface* complexity = nullptr;
  TextureFloatInterface* thickness = nullptr;
  TextureFloatInterface* falloff = nullptr;
  TextureFloatInterface* sharpness = nullptr;
  TextureFloatInterface* intensity = nullptr;
  TextureFloatInterface* time = nullptr;
  NoiseParams veinNoise{1};
  AColor color1Default{0, 0, 0, 1};
  AColor color2Default{1, 1, 1, 1};

private:
  static constexpr float complexityDefault = 2, thicknessDefault = 0.5f, falloffDefault = 0.5f;
  static constexpr float sharpnessDefault = 0.5f, intensityDefault = 1, timeDefault = 0;
  // The band: its centre at time 0, its drift per unit of time, its half
  // width per unit of thickness.
  static constexpr float bandCentre = 0.45f, bandDrift = 0.0008f, bandHalfWidth = 0.1f;
};

}  // namespace TUtils
