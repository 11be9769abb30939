// MtlStreakFade: fades its base material towards full transparency along a
// particle streak. With s the hit's streakPosition (0 at the particle, 1 at
// the tail's end; 0 on other primitives) and `fade` below 1, k = (1 - fade)
// s and g = max(0, 1 - k): the four colours of the base's result are
// multiplied by g (the render channels scaled alike, scaleColor(g)), then k
// is added to the transparency and the alpha transparency. `fade` is taken
// into [0, 1] at every frame start (NaN as 0); 1 leaves the base unchanged.
// Without a base the fade works on a fully transparent result (colour 0,
// transparency 1, alpha 0, alpha transparency 1), written where it reads.
//
// Threads: as MayaWrapperMaterial.
#pragma once
#include "textures/mayastyle/MayaWrapperMaterial.h"

namespace TUtils {

class MtlStreakFade : public MayaWrapperMaterial {
public:
  explicit MtlStreakFade(TeskPluginDesc* desc) : MayaWrapperMaterial(desc, "MtlStreakFade") {}
  static void declareParams(ParamBlock<MtlStreakFade> p);

  void frameBegin(TeskRenderer* renderer) override;
  void shade(TeskContext& rc, Shadeable& shadeData) override;
  int queryMaterial(TeskContext& rc, void* a, void* b) override;

  float fade = 1;
};

}  // namespace TUtils
