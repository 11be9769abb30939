/*
 * Blends a root colour and a tip colour by where the current hit lies along its hair strand. The
 * position comes from the ray context through hitStrandPosition; the mapped point contributes only
 * the sign of its w, which picks the tip input.
 */
#include "textures/xsistyle/texRenderHair.h"

#include "textures/framework/ColorBounds.h"
#include "textures/framework/TextureInputs.h"
#include "textures/xsistyle/xsiHairHit.h"

namespace TUtils {

namespace {
constexpr float defaultCrossover = 0.5f;
// Alpha is 0 as well, so an unconnected colour adds nothing to any of the four channels.
const AColor unconnected(0, 0, 0, 0);
}  // namespace

void texRenderHair::declareParams(ParamBlock<texRenderHair> p) {
  using T = texRenderHair;
  MappedTexture::addMappedTextureParams(p, hasUse3dMapping, 0);
  p.Texture("a_color_tex", "Defines the main diffuse color of the hair strand\x92s tips.").bind(&T::a_color_tex);
  p.Texture("b_color_tex",
            "Defines a secondary diffuse color for the hair strand\x92s tips. This provides an alternate color that "
            "gets added to random hair strands. ")
      .bind(&T::b_color_tex);
  p.Texture("root_color_tex", "Defines the diffuse color of the hair roots").bind(&T::root_color_tex);
  p.TextureFloat("root_crossover_tex", "A value of 0 is mostly Tip and 1 is mostly Root").bind(&T::root_crossover_tex);
}

AColor texRenderHair::colorAt(TeskContext& rc, const Vector& uvw) {
  const float p = hitStrandPosition(rc);
  const float c = floatOr(root_crossover_tex, rc, defaultCrossover);
  const AColor root = colorOr(root_color_tex, rc, unconnected);
  const AColor tip = colorOr(uvw.z < 0 ? a_color_tex : b_color_tex, rc, unconnected);
  // The weights are not normalised: at p = 0.25 and c = 0.5 they are 0.375 and 0.125. With c = 0.5
  // they sum to 0.5 at every p.
  const float r = (1 - p) * c, t = p * (1 - c);
  return AColor(root.color.r * r + tip.color.r * t, root.color.g * r + tip.color.g * t,
                root.color.b * r + tip.color.b * t, root.alpha * r + tip.alpha * t);
}

void texRenderHair::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 1);
  hi = AColor(1, 1, 1, 1);
  for (TextureInterface* t : {a_color_tex, b_color_tex, root_color_tex}) {
    // Unconnected inputs are null and have no bounds to ask for.
    if (!t) continue;
    AColor l, h;
    t->getTexColorBounds(l, h);
    widenColorBounds(lo, hi, l, h);
  }
}

}  // namespace TUtils
