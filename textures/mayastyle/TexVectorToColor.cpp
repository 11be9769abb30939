/*
 * Copies the x, y and z of a vector texture into red, green and blue with alpha 1, for both the
 * value at a point and its bounds.
 */
#include "textures/mayastyle/TexVectorToColor.h"

#include "platform/core/TeskParameterList.h"

namespace TUtils {

TexVectorToColor::TexVectorToColor(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexVectorToColor::declareParams(ParamBlock<TexVectorToColor> p) {
  p.TextureVector("input").bind(&TexVectorToColor::input);
  p.OutputTexture("color");
}

AColor TexVectorToColor::getTexColor(TeskContext& rc) {
  const Vector v = input ? input->getTexVector(rc) : zero;
  return AColor(v.x, v.y, v.z, 1);
}

void TexVectorToColor::getTexColorBounds(AColor& lo, AColor& hi) {
  // Starting from zero gives an unconnected input the range 0..0, which matches what getTexColor
  // answers then.
  Vector l = zero, h = zero;
  if (input) input->getTexVectorBounds(l, h);
  lo = AColor(l.x, l.y, l.z, 1);
  hi = AColor(h.x, h.y, h.z, 1);
}

}  // namespace TUtils
