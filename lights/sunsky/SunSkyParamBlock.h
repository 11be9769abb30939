// The twelve parameters that the sun light and the sky texture share, in
// their order, bound to the members of the same names in either class.
#pragma once
#include "framework/ParamBlock.h"

namespace TUtils {

template <class C>
void declareSunSkyParams(ParamBlock<C> p) {
  p.Transform("transform", Transform::identity()).bind(&C::transform);
  p.Transform("target_transform", Transform::identity()).bind(&C::targetTransform);
  p.Float("turbidity", 3.0f).bind(&C::turbidity);
  p.Float("ozone", 0.35f).bind(&C::ozone);
  p.Float("water_vapour", 2.0f).bind(&C::waterVapour);
  p.Float("intensity_multiplier", 1.0f).bind(&C::intensityMultiplier);
  p.Float("size_multiplier", 1.0f).bind(&C::sizeMultiplier);
  p.Color("filter_color", Color(1, 1, 1), "Sunlight color. Used to add user control to light color definition")
      .bind(&C::filterColor);
  p.Vector("up_vector", Vector(0, 0, 1)).bind(&C::upVector);
  p.Bool("invisible", false).bind(&C::invisible);
  p.Float("horiz_illum", 25000.0f).bind(&C::horizIllum);
  p.Int("sky_model", 0).bind(&C::skyModel);
}

}  // namespace TUtils
