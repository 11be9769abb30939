// TexGranite: a three-dimensional cellular pattern in which each cell of a
// jittered lattice (the cell-noise kit's nearest-two search) carries one of
// three colours, chosen by the cell's fourth uniform against bounds set by
// `mix_ratio`, shaped into spots (density, spottyness, the threshold ramp)
// that fade into a filler colour; with `creases` the two nearest spots
// cancel where they meet. The bump is the 3D difference bump.
//
// A size, density, mix, spottyness, randomness or threshold that is not
// finite takes its default, said once per frame; a size or density at or
// below 0 becomes 1e-9 after scaling.
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read what frameBegin wrote.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"
#include "textures/standalone/cellnoise/CellSpots.h"

namespace TUtils {

class TexGranite : public MappedTexture {
public:
  explicit TexGranite(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static void declareParams(ParamBlock<TexGranite> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* color1Tex = nullptr;
  TextureInterface* color2Tex = nullptr;
  TextureInterface* color3Tex = nullptr;
  TextureInterface* fillerColorTex = nullptr;
  float cellSize = 0.15f, density = 1.0f, mixRatio = 0.5f, spottyness = 0.3f, randomness = 1.0f, threshold = 0.5f;
  int creases = 1;

private:
  // Set at frameBegin.
  float effectiveCellSize = 0.03f, effectiveDensity = 1.0f, spottynessUsed = 0.3f, randomnessUsed = 1.0f;
  float selA = 0.75f, selB = 0.875f;
  SpotRamp spotRamp;
  FiniteInput sizeInput{"cell_size", 0.15f}, densityInput{"density", 1.0f}, mixInput{"mix_ratio", 0.5f};
  FiniteInput spottynessInput{"spottyness", 0.3f}, randomnessInput{"randomness", 1.0f};
  FiniteInput thresholdInput{"threshold", 0.5f};
};

}  // namespace TUtils
