/*
 * Shades the base material, then trades its colour for transparency according to the hit's place
 * on the streak. The result structure in the context is both the base's output and the fade's
 * input, so the base has to finish first.
 */
#include "textures/mayastyle/MtlStreakFade.h"

#include "platform/core/TeskContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void MtlStreakFade::declareParams(ParamBlock<MtlStreakFade> p) {
  p.Plugin("base_mtl", 0, "Base material").bind(&MtlStreakFade::base_mtl);
  p.Float("fade", 1.0f, "1.0f - no fade, < 1.0f - fade").bind(&MtlStreakFade::fade);
}

void MtlStreakFade::frameBegin(TeskRenderer* r) {
  MayaWrapperMaterial::frameBegin(r);
  // The comparison is false for NaN, which therefore becomes 0.
  fade = fade > 0 ? std::min(fade, 1.0f) : 0.0f;
}

void MtlStreakFade::shade(TeskContext& rc, Shadeable& shadeData) {
  ShadeResult& r = rc.mtlresult;
  if (!base_mtl)
    r.clear();  // fully transparent
  else if (!shadeBase(rc, shadeData))
    r.setOpaqueBlack();
  if (!(fade < 1)) return;
  const float s = rc.rayresult.streakPosition;
  // With fade 0.25 and s 0.5, k is 0.375 and g 0.625; a position that isn't finite counts as 0, so
  // it can't spread NaN into the result.
  const float k = (1 - fade) * (std::isfinite(s) ? s : 0.0f);
  const float g = std::max(0.0f, 1 - k);
  r *= g;
  if (rc.channels) rc.channels->scaleColor(Color(g));
  r.transparency += Color(k);
  r.alphaTransparency += Color(k);
}

int MtlStreakFade::queryMaterial(TeskContext& rc, void* a, void* b) {
  return baseMaterial ? baseMaterial->queryMaterial(rc, a, b) : 0;
}

}  // namespace TUtils
