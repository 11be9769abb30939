/*
 * Reads two colours as points, moves each by its transform and returns the length of the
 * difference. The inputs are read again at each lookup, and a null one counts as the origin or the
 * identity.
 */
#include "textures/mayastyle/TexDistanceBetween.h"

#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"

#include <cmath>

namespace TUtils {

TexDistanceBetween::TexDistanceBetween(TeskPluginDesc* desc) : TeskTextureFloat(desc) {
  if (paramList) paramList->setOutputParamCache("distance", static_cast<TextureFloatInterface*>(this));
}

void TexDistanceBetween::declareParams(ParamBlock<TexDistanceBetween> p) {
  using T = TexDistanceBetween;
  p.Texture("point1").bind(&T::point1);
  p.Texture("point2").bind(&T::point2);
  p.TextureTransform("transform1").bind(&T::transform1);
  p.TextureTransform("transform2").bind(&T::transform2);
  p.OutputTextureFloat("distance");
}

float TexDistanceBetween::getTexFloat(TeskContext& rc) {
  auto read = [&](TextureInterface* t) {
    const Color c = t ? t->getTexColor(rc).color : Color(0, 0, 0);
    return Vector(c.r, c.g, c.b);
  };
  const Vector p1 = read(point1), p2 = read(point2);
  const Transform t1 = transform1 ? transform1->getTexTransform(rc) : identity;
  const Transform t2 = transform2 ? transform2->getTexTransform(rc) : identity;
  // Subtracting the offsets from each other first cancels a large shared translation before it can
  // swallow small digits. With identity matrices, p1 = (3, 0, 0), p2 at the origin and a second
  // offset of (0, 4, 0), w is (3, -4, 0) and the distance 5.
  const Vector w = (t1.m * p1 - t2.m * p2) + (t1.offs - t2.offs);
  return std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
}

void TexDistanceBetween::getTexFloatBounds(float& lo, float& hi) {
  lo = -unbounded;
  hi = unbounded;
}

}  // namespace TUtils
