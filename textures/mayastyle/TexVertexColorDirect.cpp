/*
 * Looks up a vertex colour on the surface that was hit and fills the uncovered share from a
 * default texture.
 */
#include "textures/mayastyle/TexVertexColorDirect.h"

#include "framework/TeskShadeData.h"
#include "framework/VertexColorSetInterface.h"
#include "platform/core/TeskContext.h"
#include "textures/framework/ColorBounds.h"

namespace TUtils {

void TexVertexColorDirect::declareParams(ParamBlock<TexVertexColorDirect> p) {
  p.String("color_set_name", "").bind(&TexVertexColorDirect::colorSetName);
  p.Texture("default_color", AColor(0, 0, 0, 1)).bind(&TexVertexColorDirect::defaultColor);
}

AColor TexVertexColorDirect::getTexColor(TeskContext& rc) {
  TeskShadeData* data = rc.rayresult.shadeData;
  auto* sets = data ? static_cast<VertexColorSetInterface*>(data->getInterface(EXT_VERTEX_COLOR_SET)) : nullptr;
  if (!sets) return AColor(0, 0, 0, 1);
  float weight = 0;
  // An empty name is passed as null. The call also sets weight, the share of the hit that has no
  // colour of the set.
  AColor c = sets->getVertexColor(rc, colorSetName.isEmpty() ? nullptr : colorSetName.ptr(), weight);
  if (weight > 0 && defaultColor) {
    const AColor d = defaultColor->getTexColor(rc);
    // The set's colour is added to, not scaled: red 0.3 with weight 0.25 and a default red of 0.8
    // gives 0.3 + 0.2 = 0.5.
    c.color += d.color * weight;
    c.alpha += d.alpha * weight;
  }
  return c;
}

void TexVertexColorDirect::getTexColorBounds(AColor& lo, AColor& hi) { setUnboundedColorBounds(lo, hi); }

}  // namespace TUtils
