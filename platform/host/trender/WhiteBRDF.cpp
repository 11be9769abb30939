/*
 * Lights a plain white surface for host shading: eval weighs one light sample, then spends both
 * light colours, and traceForward fills the context's material result as opaque.
 */
#include "platform/host/trender/WhiteBRDF.h"

#include <algorithm>

namespace TUtils {

Color WhiteBRDF::eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                      float probLight, int flags) {
  Color result(0.0f);
  if (flags & evalFlagDiffuse) {
    float w = std::max(0.0f, dotf(direction, rc.rayresult.normal));
    if (rc.getOptions().lightMIS) {
      // With w 0.5 and probLight 1, twoW is 1 and d is 2, so w falls to 0.25.
      const float p2 = probLight * probLight;
      const float twoW = 2 * w;
      const float d = twoW * twoW + p2;
      w = d > 0 ? w * p2 / d : 0.0f;  // a grazing sample of no density gives nothing, not 0/0
    }
    result = lightColor * w;
  }
  lightColor = Color(0.0f);
  origLightColor = Color(0.0f);
  return result;
}

void WhiteBRDF::traceForward(TeskContext& rc, int doDiffuse) {
  ShadeResult& r = rc.mtlresult;
  r.color = doDiffuse ? rc.evalDiffuse() : Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

}  // namespace TUtils
