/*
 * Spreads one optional float input over the colour, its bounds and its bump, and hands real-time
 * requests on to that input. Each evaluation method tests the input pointer itself, so an unset
 * input yields zeros and no method relies on another having run.
 */
#include "textures/maxstyle/TexFloatToColor.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

namespace TUtils {

namespace {
}

void TexFloatToColor::declareParams(ParamBlock<TexFloatToColor> p) {
  p.TextureFloat("input", 0.0f, "The float value").bind(&TexFloatToColor::input);
}

PluginInterface* TexFloatToColor::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

AColor TexFloatToColor::getTexColor(TeskContext& rc) {
  const float x = input ? input->getTexFloat(rc) : 0.0f;
  return AColor(x, x, x, 1);
}

void TexFloatToColor::getTexColorBounds(AColor& lo, AColor& hi) {
  float l = 0, h = 0;
  if (input) input->getTexFloatBounds(l, h);
  lo = AColor(l, l, l, 1);
  hi = AColor(h, h, h, 1);
}

Vector TexFloatToColor::getTexBump(TeskContext& rc) { return input ? input->getTexBump(rc) : Vector(0, 0, 0); }

int TexFloatToColor::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                   OCLData* data) {
  if (isRTTarget(target, rtTargetParamList)) {
    source.append("input\n");
    return 1;
  }
  // The parameter list and the material descriptor are the two targets answered here; any other
  // returns 0 with nothing written.
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  getRTTexInterfaceSource(input, "float", "", target, source, data);
  return 1;
}

}  // namespace TUtils
