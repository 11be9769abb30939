/*
 * Blends a constant colour with a texture, for shading and for the real-time renderer. getTexColor
 * and getTexColorBounds both go through combine(), so the range comes from the same arithmetic as
 * the shaded colour, and both fall back to constant() when there is no texture. writeRTSource
 * evaluates nothing: it writes the blend as text, either as material descriptor lines or as OpenCL
 * statements.
 */
#include "textures/maxstyle/TexCombineColor.h"

#include "framework/base/PluginBase.h"
#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

#include <cmath>
#include <string>
#include <strings.h>

namespace TUtils {

namespace {
// The bitmap slot that scales the preceding description by a colour.
constexpr int rtSlotResultMult = -998;
// Cuts at 0 but has no upper limit: 1.5 gives 0, while -0.5 gives 1.5.
float inv(float x) { return std::max(0.0f, 1.0f - x); }
}  // namespace

void TexCombineColor::declareParams(ParamBlock<TexCombineColor> p) {
  using T = TexCombineColor;
  p.Color("color", Color(0, 0, 0), "The color value").bind(&T::color);
  p.Texture("texture", AColor(1, 1, 1, 1), "The texture").bind(&T::texture);
  p.Float("texture_multiplier", 1.0f, "The texture multiplier (blends between the value and the texture)")
      .bind(&T::textureMultiplier);
  p.Bool("result_invert", false, "true to invert the result").bind(&T::resultInvert);
  p.Float("result_multiplier", 1.0f, "A multiplier for the resulit (after inversion, if result_invert is true)")
      .bind(&T::resultMultiplier);
}

PluginInterface* TexCombineColor::getInterface(PluginInterfaceId id) {
  // The cast names the base whose methods a caller asking for EXT_RTTEX expects; other ids go on
  // to the base class.
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

Color TexCombineColor::combine(const Color& t, float alpha) const {
  const float m = textureMultiplier, k = resultMultiplier;
  // The constant's share. Alpha 0.5 with m 0.8 gives w = 1 - 0.4 = 0.6, while the texture adds t *
  // 0.8 with no factor of alpha, as suits a colour already multiplied by its alpha.
  const float w = 1.0f - std::min(1.0f, std::max(0.0f, alpha)) * m;
  Color x = color * w + t * m;
  if (resultInvert) x = Color(inv(x.r), inv(x.g), inv(x.b));
  return x * k;
}

AColor TexCombineColor::getTexColor(TeskContext& rc) {
  if (texture && textureMultiplier != 0.0f) {
    const AColor t = texture->getTexColor(rc);
    return AColor(combine(t.color, t.alpha), 1.0f);
  }
  return constant();
}

AColor TexCombineColor::constant() const {
  AColor c(color, 1.0f);
  // Alpha takes the same steps as the colour: inversion turns its 1 into 0, and a multiplier of
  // 0.5 without inversion leaves 0.5.
  if (resultInvert) c = AColor(inv(c.color.r), inv(c.color.g), inv(c.color.b), inv(c.alpha));
  const float k = resultMultiplier;
  return AColor(c.color * k, c.alpha * k);
}

void TexCombineColor::getTexColorBounds(AColor& lo, AColor& hi) {
  if (!texture) {
    lo = hi = constant();
    return;
  }
  AColor L, H;
  texture->getTexColorBounds(L, H);
  blendBounds(L, H, [this](const Color& c, float a) { return combine(c, a); }, lo, hi);
}

Vector TexCombineColor::getTexBump(TeskContext& rc) {
  if (!texture || textureMultiplier == 0.0f) return Vector(0, 0, 0);
  // The constant has no gradient, so only the texture's counts. Inversion flips its sign because 1
  // - x falls where x rises.
  const Vector b = texture->getTexBump(rc) * textureMultiplier;
  return (resultInvert ? -b : b) * resultMultiplier;
}

int TexCombineColor::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                   OCLData* data) {
  const float m = textureMultiplier, k = resultMultiplier;
  if (isRTTarget(target, rtTargetMaterialDescriptor)) {
    if (!output || strcasecmp(output, rtOutputColor) != 0) return 0;
    if (rtPartOf(texture)) getRTTexInterfaceSource(texture, rtOutputColor, "", target, source, data);
    source.printf("color_value %f %f %f\n", color.r, color.g, color.b);
    source.printf("bitmap_mult %f\n", m);
    if (resultInvert) source.append("invert_color 1\n");
    source.append("blendColor\n");
    // A multiplier of 1 needs no extra slot. Otherwise the grey k, k, k is the colour that scales
    // the blend, which must already be in the source.
    if (std::fabs(k - 1.0f) > 1e-6f) {
      writeRTSubtex(source);
      source.printf("color %f %f %f\n", k, k, k);
      writeRTSubtex(source);
      writeRTBitmap(source, rtSlotResultMult);
    }
    return 1;
  }
  if (!isRTTarget(target, rtTargetOCL)) return 0;
  const char* var = varName ? varName : "";
  if (!texture || m == 0.0f) {
    source.printf("%s = (float4)(%f, %f, %f, 1.0f);\n", var, color.r, color.g, color.b);
    return 1;
  }
  // Tested before any text is written, so a refusal leaves the source as it was.
  if (!rtPartOf(texture)) return 0;
  // The plug-in id keeps temporaries of different textures apart, for example tempColor12 for id
  // 12. It is declared outside the braces because it is read after they close.
  const std::string name = "tempColor" + std::to_string(PluginInterface::getPluginId(texture));
  const char* n = name.c_str();
  source.printf("float4 %s;\n", n);
  source.append("{\n");
  source.indent(1);
  getRTTexInterfaceSource(texture, rtOutputColor, n, target, source, data);
  source.deindent(1);
  source.append("}\n");
  // The right side is read in full before the assignment, so one variable serves as texture input
  // and as result.
  source.printf("%s=(float4)(%ff, %ff, %ff, 1.0f)*(1.0f-%ff*%s.w)+%s*%ff;\n", n, color.r, color.g, color.b, m, n, n, m);
  if (resultInvert) source.printf("%s=(float4)(1.0f, 1.0f, 1.0f, 1.0f)-%s;\n", n, n);
  source.printf("%s=%s;\n", var, n);
  return 1;
}

}  // namespace TUtils
