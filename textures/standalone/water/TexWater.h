// TexWater: the animated, tileable ocean of WaterSurface.h as a colour, for
// displacement or bump of a water surface: red and green the two choppy
// displacements around 0.5 (x 0.01 `choppy_mult`), blue the height
// (x 0.01 `height_mult`). With `use_3d_mapping` the surface lies over the
// world's x and y (a surface hit's point, else the ray direction of a
// look-up off any surface) and repeats every scene unit; otherwise over the
// uvw of `uvwgen`.
//
// The grid has 2^(`resolution` + 5) cells per side, made at renderBegin:
// `resolution` 0 to 6 (32 to 2048); another value is said once and 4 (512)
// is used. A grid that cannot be allocated leaves the texture at its flat
// colour (0.5, 0.5, 0, 1), said once. The spectrum is drawn again only when
// the wind, its direction factor or the patch changes; each frame evolves it
// to 0.1 x the frame time x `movement_rate`. A `patch_size` or
// `movement_rate` that is not finite, or a `patch_size` of 0 or less, is
// said once per frame and its default used.
//
// Owns its surface; the generator is the core's. Threads: getTexColor runs
// on every render thread at once and only reads; renderBegin, frameBegin
// (which spreads the transforms over the renderer's thread manager) and
// renderEnd run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/water/WaterSurface.h"

namespace TUtils {

class TexWater : public TeskTexture {
public:
  explicit TexWater(TeskPluginDesc* desc) : TeskTexture(desc) {}
  ~TexWater() override { surface.release(); }
  static void declareParams(ParamBlock<TexWater> p);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override { surface.release(); }
  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // The grid side of a `resolution` (0 to 6); 0 for one outside.
  static int gridSide(int resolution);
  static constexpr int defaultResolution = 4, maxResolution = 6;
  static constexpr float defaultPatch = 128, defaultRate = 1;

  PluginBase* uvwgen = nullptr;
  UVWGenInterface* generator = nullptr;
  int use3dMapping = 1;
  float windDirection = 0, windMagnitude = 0, windDirectionMult = 0, choppyMult = 0, movementRate = defaultRate;
  int seed = 1, resolution = defaultResolution;
  float patchSize = defaultPatch, heightMult = 1;
  WaterRandom random;
  WaterSurface surface;
};

}  // namespace TUtils
