/*
 * Blends two colours by the mean of mix_map's red, green and blue, or by mix_amount when no map is
 * set. getBlend computes that amount, sending the mean through curve when use_curve is on.
 * writeRTSource names the three inputs for one target and describes them in the same order for the
 * other.
 */
#include "textures/maxstyle/TexMixMax.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

namespace TUtils {

namespace {
// The bitmap slot that binds the three blocks to a mix.
constexpr int rtSlotMix = -984;
float mixMean(const AColor& c) { return (c.color.r + c.color.g + c.color.b) / 3.0f; }
}  // namespace

void TexMixMax::declareParams(ParamBlock<TexMixMax> p) {
  Blending_Texture_3d::addBlending3dTextureParams(p);
  p.Texture("mix_map", AColor(0.5f, 0.5f, 0.5f, 1), "Mix amount texture").bind(&TexMixMax::mixMap);
  p.Float("mix_amount", 0.0f, "Mix amount").bind(&TexMixMax::mixAmount);
  p.Float("transition_upper", 0.7f, "Transition zone - upper").bind(&TexMixMax::transitionUpper);
  p.Float("transition_lower", 0.3f, "Transition zone - lower").bind(&TexMixMax::transitionLower);
  p.Int("use_curve", 0, "If true the blend curve is used").bind(&TexMixMax::useCurve);
}

PluginInterface* TexMixMax::getInterface(PluginInterfaceId id) {
  // RTTexInterface is a second base and may sit at another address than the object, so the cast
  // has to adjust the pointer before it is returned.
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return Blending_Texture_3d::getInterface(id);
}

float TexMixMax::curve(float v) const {
  // Tested in this order, equal or reversed limits make a step at the lower one.
  if (transitionLower > v) return 0.0f;
  if (v >= transitionUpper) return 1.0f;
  // For ordinary input v now lies between the limits, so the divisor is above zero. With limits
  // 0.3 and 0.7, v = 0.4 gives t = 0.25 and the result 0.15625.
  const float t = (v - transitionLower) / (transitionUpper - transitionLower);
  return t * t * (3.0f - 2.0f * t);
}

float TexMixMax::getBlend(TeskContext& rc, bool*) {
  // Without a map the amount is returned as it is; the curve applies to map intensities alone.
  if (!mixMap) return mixAmount;
  const float v = mixMean(mixMap->getTexColor(rc));
  return useCurve ? curve(v) : v;
}

int TexMixMax::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                             OCLData* data) {
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("color1\n");
    source.append("color2\n");
    source.append("mix_map\n");
    return 1;
  }
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  // An unset input writes no source but still gets its writeRTSubtex, so mix_map keeps the third
  // place.
  for (TextureInterface* input : {colors.color1, colors.color2, mixMap}) {
    if (input) getRTTexInterfaceSource(input, output, "", target, source, data);
    writeRTSubtex(source);
  }
  writeRTBitmap(source, rtSlotMix);
  // The curve's limits and switch take the first three of the twelve numbers; zeros fill the rest.
  source.printf("uvw_transform %f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", transitionLower, transitionUpper,
                float(useCurve), 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
  return 1;
}

}  // namespace TUtils
