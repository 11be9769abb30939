/*
 * Rewrites the alpha a base material returns to rays that see the object directly, and hands other
 * rays the base's result as it is. In the matte modes the base shades first and fills
 * rc.mtlresult, whose alpha and alpha transparency are then replaced or scaled. The black hole
 * clears the colour and both alphas instead.
 */
#include "textures/mayastyle/MayaMtlMatte.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

namespace {
// The alpha transparency above which solid alpha lets the background through.
constexpr double solidAlphaCut = 0.1;
}  // namespace

void MayaMtlMatte::declareParams(ParamBlock<MayaMtlMatte> p) {
  p.Int("mode", modeOpacityGain, "The matte mode (0 - black hole; 1 - solid matte; 2 - opacity gain; 3 - solid alpha)")
      .bind(&MayaMtlMatte::mode);
  p.Plugin("base_mtl", 0, "Base material").bind(&MayaMtlMatte::base_mtl);
  p.TextureFloat("matte_opacity", "Matte opacity (0 is transparent; 1 is opaque or normal)")
      .bind(&MayaMtlMatte::matte_opacity);
  p.TextureFloat("alpha_transparency", "Alpha transparency (used only in mode 3)")
      .bind(&MayaMtlMatte::alpha_transparency);
}

void MayaMtlMatte::shade(TeskContext& rc, Shadeable& shadeData) {
  ShadeResult& r = rc.mtlresult;
  const bool seenDirectly = (rc.rayFlags & rayFlagAllChannels) && rc.rayDepth <= 0;
  if (!seenDirectly) {
    if (!shadeBase(rc, shadeData)) r.setOpaqueBlack();
    return;
  }
  if (mode == modeBlackHole) {
    if (hasBase()) {
      // The whole word is saved, so a shadow flag that was already set survives the restore.
      const unsigned flags = rc.rayFlags;
      rc.rayFlags |= rayFlagShadow;
      const bool shaded = shadeBase(rc, shadeData);
      rc.rayFlags = flags;
      if (!shaded) r.transparency = Color(0.0f);  // a wrapper cycle: nothing shaded
      r.color = r.alpha = r.alphaTransparency = Color(0.0f);
      return;
    }
    r.color = r.transparency = r.alpha = r.alphaTransparency = Color(0.0f);
    if (rc.channels) rc.channels->clear(1);
    return;
  }
  if (!shadeBase(rc, shadeData)) r.setOpaqueBlack();
  const float m = matte_opacity ? matte_opacity->getTexFloat(rc) : 1.0f;
  const float t = alpha_transparency ? alpha_transparency->getTexFloat(rc) : 1.0f;
  switch (mode) {
    case modeSolidMatte:
      r.alpha = Color(m);
      r.alphaTransparency = Color(0.0f);
      break;
    case modeOpacityGain:
      r.alpha = r.alpha * m;
      // With m = 0.25 an opaque alpha of 1 becomes 0.25 and its alpha transparency of 0 becomes
      // 0.75, so the pair still adds up to 1.
      r.alphaTransparency = r.alphaTransparency * m + Color(1 - m);
      break;
    default:
      r.alpha = Color(m);
      // Compared in double, where the float 0.1f lies slightly above 0.1 and so already gives 1.
      r.alphaTransparency = Color(double(t) > solidAlphaCut ? 1.0f : 0.0f);
      break;
  }
}

}  // namespace TUtils
