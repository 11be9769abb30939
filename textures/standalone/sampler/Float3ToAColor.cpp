/*
 * Combines three float inputs and an alpha into one colour, and gives its value, bounds, bump and
 * real-time description. The plug-in's frameBegin copies the input pointers and the invert flag
 * into the `color` output, and the look-ups and the description read those copies, so it has to
 * run first.
 */
#include "textures/standalone/sampler/Float3ToAColor.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

#include <algorithm>

namespace TUtils::samplerinfo {

AColor Float3ToAColorTex::getTexColor(TeskContext& rc) {
  float c[3];
  for (int k = 0; k < 3; k++) {
    c[k] = channels[k].value(rc, 1);
    // The clamp keeps inputs above 1 from going negative: 0.3 gives 0.7, 1.4 gives 0.
    if (invert) c[k] = std::max(0.0f, 1 - c[k]);
  }
  return AColor(c[0], c[1], c[2], alpha.value(rc, 1));
}

void Float3ToAColorTex::getTexColorBounds(AColor& lo, AColor& hi) {
  Interval r[3];
  for (int k = 0; k < 3; k++) {
    // Inverting swaps the ends, as the largest input gives the smallest result: 0.2..0.7 becomes
    // 0.3..0.8.
    r[k] = channels[k].range(1);
    // Inverted ranges are not clamped at 0, so that they stay conservative.
    if (invert) r[k] = {1 - r[k].hi, 1 - r[k].lo};
  }
  lo = AColor(r[0].lo, r[1].lo, r[2].lo, 1);
  hi = AColor(r[0].hi, r[1].hi, r[2].hi, 1);
}

Vector Float3ToAColorTex::getTexBump(TeskContext& rc) {
  // 1 - c has the opposite slope of c, hence the sign. An unconnected input adds a zero vector but
  // still counts in the division by 3.
  const Vector mean = (channels[0].bump(rc) + channels[1].bump(rc) + channels[2].bump(rc)) / 3.0f;
  return invert ? -mean : mean;
}

int Float3ToAColorTex::writeRT(RTTexInterface& self, const char* output, const char* varName, const char* target,
                               ShaderSource& source, OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // An input that is unconnected, or whose writer answers 0, is described as white, so four
  // sections are written in either case.
  for (FloatInput* in : {&channels[0], &channels[1], &channels[2], &alpha}) {
    if (!in->tex || !self.getRTTexInterfaceSource(in->tex, output, varName, target, source, data))
      source.append("color 1 1 1 1\n");
    writeRTSubtex(source);
  }
  writeRTBitmap(source, rtSlot);
  source.printf("uvw_transform %f %f %f %f %f %f %f %f %f %f %f %f\n", invert ? 1.0 : 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  source.append("compatibility_with 1\n");
  return 1;
}

void Float3ToAColor::declareParams(ParamBlock<Float3ToAColor> p) {
  using T = Float3ToAColor;
  p.TextureFloat("float1", "First color").bind(&T::float1);
  p.TextureFloat("float2", "Second color").bind(&T::float2);
  p.TextureFloat("float3", "Third color").bind(&T::float3);
  p.TextureFloat("alpha", "Alpha").bind(&T::alphaInput);
  p.OutputTexture("color", "The resulting color").bind(&T::color);
  p.Bool("invert", false).bind(&T::invert);
}

void Float3ToAColor::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  color.channels[0].tex = float1;
  color.channels[1].tex = float2;
  color.channels[2].tex = float3;
  color.alpha.tex = alphaInput;
  color.invert = invert;
}

}  // namespace TUtils::samplerinfo
