// The hair root samplers: one value per hair strand from a list, typically
// what the surface holds at each strand's root. At a hit whose shade data
// answers EXT_TESK_GENERIC_HAIR_SAMPLING, entry s of `root_values` for the
// hit strand s: TexHairRootSampler's colour with alpha 1,
// TexScalarHairRootSampler's float. Off hair, and for a strand index the
// list does not hold (negative, at or past its end, or an empty list), the
// no-hair answer: opaque black, or 0. Bounds (0, 0, 0, 1) at both ends, or 0
// to 1, whatever the list holds. No common output modifiers, no cache.
//
// The list is read at frameBegin at the frame time (a shared array, not
// copied when the scene gives one). Threads: look-ups run on every render
// thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/SharedArray.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexHairRootSampler : public TeskTexture {
public:
  explicit TexHairRootSampler(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexHairRootSampler> p);

  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = AColor(0, 0, 0, 1); }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TeskPluginParameter* rootValues = nullptr;  // as the scene gave it

private:
  SharedArray<Color> values;
};

class TexScalarHairRootSampler : public TeskTextureFloat {
public:
  explicit TexScalarHairRootSampler(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexScalarHairRootSampler> p);

  void frameBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override { lo = 0, hi = 1; }
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }

  TeskPluginParameter* rootValues = nullptr;

private:
  SharedArray<float> values;
};

}  // namespace TUtils
