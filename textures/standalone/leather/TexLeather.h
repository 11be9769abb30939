// TexLeather: cells of a jittered three-dimensional lattice (the cell-noise
// kit's nearest-two search) in a cell colour, separated by creases in a
// crease colour: the spot of the nearest feature point (or, with `creases`,
// the difference of the two nearest spots) through the threshold ramp
// blends the cell colour into the crease colour, and the alpha falls to 0
// in the creases. Each colour is its base colour, or a texture times its
// multiplier over the base (the texture looked up with the ray weight
// scaled by the multiplier, the weight restored after). The coordinate is
// the UVW generator's (no 3D mapping); the bump is the 3D difference bump.
//
// A number that is not finite takes its default, said once per frame; a
// size or density at or below 0 becomes 1e-9 after scaling.
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once, read only what frameBegin wrote and scale
// only the calling thread's own context.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"
#include "textures/standalone/cellnoise/CellSpots.h"

namespace TUtils {

class TexLeather : public MappedTexture {
public:
  explicit TexLeather(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasWrap;
  static void declareParams(ParamBlock<TexLeather> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* cellColorTex = nullptr;
  TextureInterface* creaseColorTex = nullptr;
  Color cellColor{1, 1, 1}, creaseColor{0, 0, 0};
  float cellColorTexMult = 1.0f, creaseColorTexMult = 1.0f;
  float size = 0.5f, density = 1.0f, spottyness = 0.1f, randomness = 0.5f, threshold = 0.83f;
  int creases = 1;

private:
  // Set at frameBegin.
  float effectiveSize = 0.1f, effectiveDensity = 1.0f, spottynessUsed = 0.1f, randomnessUsed = 0.5f;
  float cellMultUsed = 1.0f, creaseMultUsed = 1.0f;
  SpotRamp spotRamp;
  FiniteInput cellMultInput{"cell_color_tex_mult", 1.0f}, creaseMultInput{"crease_color_tex_mult", 1.0f};
  FiniteInput sizeInput{"size", 0.5f}, densityInput{"density", 1.0f}, spottynessInput{"spottyness", 0.1f};
  FiniteInput randomnessInput{"randomness", 0.5f}, thresholdInput{"threshold", 0.83f};
};

}  // namespace TUtils
