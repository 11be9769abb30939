/*
 * Composites a texture over a constant colour and scales the sum. The class's combine() serves
 * both the shaded colour and, handed to blendBounds(), its range. For the real-time renderer it
 * writes material descriptor lines only and answers 0 for other targets.
 */
#include "textures/maxstyle/TexCombineColorLightMtl.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/TexCombineColor.h"

namespace TUtils {

namespace {
// The bitmap slot that composites the preceding description over a colour.
constexpr int rtSlotOverColor = -978;
}  // namespace

void TexCombineColorLightMtl::declareParams(ParamBlock<TexCombineColorLightMtl> p) {
  using T = TexCombineColorLightMtl;
  p.Color("color", Color(0, 0, 0), "The color value").bind(&T::color);
  p.Texture("texture", AColor(1, 1, 1, 1), "The texture").bind(&T::texture);
  p.Float("result_multiplier", 1.0f, "A multiplier for the final result").bind(&T::resultMultiplier);
}

PluginInterface* TexCombineColorLightMtl::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

AColor TexCombineColorLightMtl::getTexColor(TeskContext& rc) {
  if (!texture) return AColor(color * resultMultiplier, 1.0f);
  const AColor t = texture->getTexColor(rc);
  // With C 1, t 0.2, alpha 0.25 and k 2 a channel becomes (0.75 + 0.05) * 2 = 1.6; nothing limits
  // it to 1.
  return AColor(combine(t.color, t.alpha), 1.0f);
}

void TexCombineColorLightMtl::getTexColorBounds(AColor& lo, AColor& hi) {
  if (!texture) {
    lo = hi = AColor(color * resultMultiplier, 1.0f);
    return;
  }
  AColor L, H;
  texture->getTexColorBounds(L, H);
  blendBounds(L, H, [this](const Color& c, float a) { return combine(c, a); }, lo, hi);
}

Vector TexCombineColorLightMtl::getTexBump(TeskContext& rc) {
  // The constant has no gradient, so only the texture's remains, scaled like the colour.
  return texture ? texture->getTexBump(rc) * resultMultiplier : Vector(0, 0, 0);
}

int TexCombineColorLightMtl::writeRTSource(const char* output, const char* varName, const char* target,
                                           ShaderSource& source, OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  const float k = resultMultiplier;
  // A texture that cannot describe itself is left out, and the constant is written with k already
  // multiplied in.
  if (!rtPartOf(texture)) {
    source.printf("color %f %f %f %f\n", color.r * k, color.g * k, color.b * k, 1.0);
    return 1;
  }
  getRTTexInterfaceSource(texture, rtOutputColor, "", target, source, data);
  // White with a multiplier of 1 ends here, with the texture's description standing alone. The
  // test of k is exact, so 0.999 goes on to the slot.
  if (color == Color(1, 1, 1) && k == 1.0f) return 1;
  writeRTSubtex(source);
  source.printf("color %f %f %f %f\n", color.r, color.g, color.b, 1.0);
  // Here k is passed on its own line and the colour stays unscaled, unlike in the branch for the
  // constant alone.
  source.printf("bitmap_mult %f\n", k);
  writeRTBitmap(source, rtSlotOverColor);
  source.append("compatibility_with 1\n");
  return 1;
}

}  // namespace TUtils
