/*
 * Reduces a colour texture to one number and blends it with a fixed value. Shading and the
 * generated OpenCL take the same steps in the same order: average the channels, cut at 0, cut at 1
 * if asked, then blend. The bounds do the same but start from the smallest and largest channel
 * instead of the mean.
 */
#include "textures/maxstyle/TexCombineFloat.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"
#include "textures/maxstyle/HSLColor.h"

#include <algorithm>

namespace TUtils {

void TexCombineFloat::declareParams(ParamBlock<TexCombineFloat> p) {
  using T = TexCombineFloat;
  p.Float("value", 0.0f, "The scalar value").bind(&T::value);
  p.Texture("texture", AColor(0, 0, 0, 1), "The texture").bind(&T::texture);
  p.Float("texture_multiplier", 1.0f, "The texture multiplier (blends between the value and the texture)")
      .bind(&T::textureMultiplier);
  p.Bool("texture_clamp", false,
         "true if the texture should be clamped to 1 from above (it is always clamped to 0 from below)")
      .bind(&T::textureClamp);
}

PluginInterface* TexCombineFloat::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTextureFloat::getInterface(id);
}

float TexCombineFloat::getTexFloat(TeskContext& rc) {
  const float m = textureMultiplier;
  if (!texture || m == 0.0f) return value;
  // The cuts come before the blend. With value 0.2, m 0.5 and a texture colour (3, 1.5, 0) the
  // mean is 1.5 and the result 0.1 + 0.75 = 0.85; with texture_clamp it is 0.1 + 0.5 = 0.6.
  float i = std::max(0.0f, hslcolor::mean(texture->getTexColor(rc).color));
  if (textureClamp) i = std::min(i, 1.0f);
  return value * (1.0f - m) + i * m;
}

void TexCombineFloat::getTexFloatBounds(float& lo, float& hi) {
  if (!texture) {
    lo = hi = value;
    return;
  }
  AColor l, h;
  texture->getTexColorBounds(l, h);
  // A mean lies between its smallest and largest channel, so these ends enclose it, if loosely: a
  // lower colour (0.2, 0.4, 0.6) gives 0.2 although its mean is 0.4.
  float a = std::max(0.0f, hslcolor::minOf(l.color));
  float b = std::max(0.0f, hslcolor::maxOf(h.color));
  if (textureClamp) {
    a = std::min(a, 1.0f);
    b = std::min(b, 1.0f);
  }
  const float m = textureMultiplier;
  const float fa = a * m + (1.0f - m) * value, fb = b * m + (1.0f - m) * value;
  // A negative multiplier swaps the ends, so they are sorted: a = 0, b = 1, value 0.5 and m -1
  // give fa = 1 and fb = 0.
  lo = std::min(fa, fb);
  hi = std::max(fa, fb);
}

Vector TexCombineFloat::getTexBump(TeskContext& rc) {
  if (!texture || textureMultiplier == 0.0f) return Vector(0, 0, 0);
  // The fixed value adds no gradient, so only the texture's share is left.
  return texture->getTexBump(rc) * textureMultiplier;
}

int TexCombineFloat::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                   OCLData* data) {
  const float m = textureMultiplier;
  if (isRTTarget(target, rtTargetMaterialDescriptor)) {
    // Only the texture's own description depends on its having a real-time part; the slot, value
    // and weight lines follow in either case.
    if (rtPartOf(texture)) getRTTexInterfaceSource(texture, rtOutputColor, "", target, source, data);
    writeRTSubtex(source);
    writeRTBitmap(source, rtSlotIntensityOutput);
    source.printf("float %f\n", value);
    source.printf("bitmap_mult %f\n", m);
    source.append("blendColor\n");
    return 1;
  }
  // The %s below needs a real string, so a null name becomes an empty one.
  const char* var = varName ? varName : "";
  if (!texture || m == 0.0f) {
    // The constant is written, yet the answer says no description was made.
    source.printf("%s=%gf;\n", var, value);
    return 0;
  }
  if (!rtPartOf(texture)) return 0;
  // The braces keep temp and intens local, so several such blocks can stand in one function. The
  // target variable must be declared outside them.
  source.append("{\n");
  source.append("  float4 temp;\n");
  getRTTexInterfaceSource(texture, rtOutputColor, "temp", target, source, data);
  source.append("  float intens=(temp.x+temp.y+temp.z)/3.0f;\n");
  source.append("  if (intens<0.0f) intens=0.0f;\n");
  if (textureClamp) source.append("  if (intens>1.0f) intens=1.0f;\n");
  source.printf("  %s=%ff*(1.0f-%ff)+intens*%ff;\n", var, value, m, m);
  source.append("}\n");
  return 1;
}

}  // namespace TUtils
