/*
 * Folds a list of volumes into one shading result, each dimmed by those before it in the list.
 */
#include "platform/renderer/EnvironmentMedia.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

int EnvironmentMedia::shadeVolume(TeskContext& context) {
  ShadeResult sum;
  sum.clear();
  bool any = false;
  for (TeskVolume* v : volumes) {
    context.volresult.clear();
    if (!v->shadeVolume(context)) continue;
    const ShadeResult& r = context.volresult;
    // Colour is added before the transparency shrinks, or a volume would dim its own light.
    sum.color += sum.transparency * r.color;
    sum.alpha += sum.alphaTransparency * r.alpha;
    sum.transparency = sum.transparency * r.transparency;
    sum.alphaTransparency = sum.alphaTransparency * r.alphaTransparency;
    any = true;
  }
  context.volresult = sum;
  return any ? 1 : 0;
}

}  // namespace TUtils
