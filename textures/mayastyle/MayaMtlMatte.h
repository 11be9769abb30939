// MayaMtlMatte: Maya's matte modes for the rays that see the object
// directly (camera rays, rayFlagAllChannels, at ray depth 0); every other
// ray sees the base material unchanged (opaque black without one).
//   0 black hole: the base shades as for a shadow ray (rayFlagShadow set
//     while it shades) and keeps only its transparency; colour, alpha and
//     alpha transparency become 0, so the object cuts a hole in the image
//     and its alpha. Without a base everything is 0 and the render channels
//     are emptied (the channel writer's clear(1)).
//   1 solid matte: alpha = matte_opacity, alpha transparency 0.
//   2 opacity gain (the default): alpha times m, alpha transparency times
//     m plus (1 - m).
//   3 solid alpha (and any other mode): alpha = m, alpha transparency 1
//     where alpha_transparency is above 0.1, else 0.
// m and the alpha transparency t read 1 when unconnected.
//
// Threads: as MayaWrapperMaterial; the black hole's flag is set and
// restored on the context it shades.
#pragma once
#include "platform/core/TeskTexture.h"
#include "textures/mayastyle/MayaWrapperMaterial.h"

namespace TUtils {

class MayaMtlMatte : public MayaWrapperMaterial {
public:
  static constexpr int modeBlackHole = 0;
  static constexpr int modeSolidMatte = 1;
  static constexpr int modeOpacityGain = 2;
  static constexpr int modeSolidAlpha = 3;

  explicit MayaMtlMatte(TeskPluginDesc* desc) : MayaWrapperMaterial(desc, "MayaMtlMatte") {}
  static void declareParams(ParamBlock<MayaMtlMatte> p);

  void shade(TeskContext& rc, Shadeable& shadeData) override;

  int mode = modeOpacityGain;
  TextureFloatInterface* matte_opacity = nullptr;
  TextureFloatInterface* alpha_transparency = nullptr;
};

}  // namespace TUtils
