/*
 * Colours the points a projection covers with the base texture's answer, and falls back in turn to
 * nouvw_color and mid grey. The colour and its bounds walk the same chain of fallbacks, so a
 * change to one has to be made in the other as well.
 */
#include "textures/mayastyle/MayaProjectionTex.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

namespace TUtils {

namespace {
// What a covered point shows with neither a base nor a nouvw_color.
const AColor midGrey(0.5f, 0.5f, 0.5f, 1);
}  // namespace

void MayaProjectionTex::declareParams(ParamBlock<MayaProjectionTex> p) {
  addMappedTextureParams(p, hasWrap);
  p.Texture("base_texture").bind(&MayaProjectionTex::base_texture);
}

void MayaProjectionTex::frameBegin(TeskRenderer* r) {
  MappedTexture::frameBegin(r);
  if (base_texture || !r) return;
  if (ProgressCallback* log = r->getSequenceData().progress) {
    // The name may be null, and a null pointer must not reach a %s, hence the empty string below.
    const char* name = static_cast<TeskPlugin*>(this)->getPluginName();
    log->warning("MayaProjectionTex %s is missing its base texture parameter !", name ? name : "");
  }
}

AColor MayaProjectionTex::colorAt(TeskContext& rc, const Vector&) {
  if (base_texture) return base_texture->getTexColor(rc);
  if (nouvwColor) return nouvwColor->getTexColor(rc);
  return midGrey;
}

void MayaProjectionTex::colorBoundsAt(AColor& lo, AColor& hi) {
  if (TextureInterface* t = base_texture ? base_texture : nouvwColor) {
    t->getTexColorBounds(lo, hi);
    return;
  }
  // With neither texture the colour is constant, so both bounds collapse onto it.
  lo = hi = midGrey;
}

}  // namespace TUtils
