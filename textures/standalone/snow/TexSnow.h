// TexSnow: the snow colour laid over the surface colour wherever the
// shading normal points up (+Y) more than `threshold`, thickening with the
// slope: weight (1 - 1 / (2 d sqrt(d) + 1)) * thickness with
// d = (y - threshold) * depth_decay, unclamped. It reads no uvw: placement,
// tiling and the UVW generator change nothing, so its evaluation skips the
// mapping; no bump; the real-time description is the framework's bake.
//
// A threshold or decay that is not finite is taken as 0.5 or 5 (said once
// per frame); a decay that makes d negative lays no snow.
// Owns nothing; the inputs are the core's. Threads: the look-ups run on
// every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/FiniteInput.h"
#include "textures/framework/MappedTexture.h"

namespace TUtils {

class TexSnow : public MappedTexture {
public:
  explicit TexSnow(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags) {}
  static constexpr int mappedFlags = hasUse3dMapping | hasWrap;
  static void declareParams(ParamBlock<TexSnow> p);

  // The snow weight for the normal's Y component y (0: the surface).
  static float snowWeight(float y, float threshold, float decay, float thickness);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  // The colour at the shading point, whatever its uvw.
  AColor evalColor(TeskContext& rc, bool* valid) override { return colorAt(rc, Vector(0, 0, 0)); }
  Vector evalBump(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  void frameBegin(TeskRenderer* renderer) override;

  TextureInterface* snowTex = nullptr;
  TextureInterface* surfaceTex = nullptr;
  TextureFloatInterface* thresholdTex = nullptr;
  TextureFloatInterface* decayTex = nullptr;
  TextureFloatInterface* thicknessTex = nullptr;
  FiniteInput threshold{"threshold", 0.5f};
  FiniteInput depthDecay{"depth_decay", 5.0f};
};

}  // namespace TUtils
