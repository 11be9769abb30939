// TexCloth: a plain weave in the uv plane on a gap colour. Threads along u
// and along v pass over and under each other, each shaded by a rounded
// cross-section and an arch along its visible length; the threads may wave
// (`u_wave`, `v_wave`), jitter (`randomness`), vary in width
// (`width_spread`) and fade towards the gap colour (`bright_spread`) by the
// framework's shared noise. The filtered look-up, the bump (the framework's
// difference bump) and the real-time description (the framework's bake) are
// the base's.
//
// A thread width that is not finite is taken as 0.75 (said once per frame).
// Owns nothing; the inputs are the core's. Threads: colorAt runs on every
// render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexCloth : public MappedTexture {
public:
  explicit TexCloth(TeskPluginDesc* desc) : MappedTexture(desc, needsNoise) {}
  static void declareParams(ParamBlock<TexCloth> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences2D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* gapColor = nullptr;
  TextureInterface* uColor = nullptr;
  TextureInterface* vColor = nullptr;
  TextureFloatInterface* uWidthTex = nullptr;
  TextureFloatInterface* vWidthTex = nullptr;
  TextureFloatInterface* uWave = nullptr;
  TextureFloatInterface* vWave = nullptr;
  TextureFloatInterface* randomness = nullptr;
  TextureFloatInterface* widthSpread = nullptr;
  TextureFloatInterface* brightSpread = nullptr;
  FiniteInput uWidth{"u_width", 0.75f};
  FiniteInput vWidth{"v_width", 0.75f};
  NoiseParams noise{1};
};

}  // namespace TUtils
