/*
 * Hands on another texture's colour, bounds and bump, multiplying the bump by bump_amount. The
 * colour and bump look-ups set valid only when a texture is present; without one they give white
 * and no bump.
 */
#include "textures/maxstyle/TexOutput.h"

#include "textures/framework/RTDescription.h"

namespace TUtils {

void TexOutput::declareParams(ParamBlock<TexOutput> p) {
  CommonTexture::addCommonTextureParams(p);
  p.Texture("texmap", AColor(1, 1, 1, 1), "The texture").bind(&TexOutput::texmap);
  p.Float("bump_amount", 1.0f, "Bump amount if the texture is used for bump mapping").bind(&TexOutput::bumpAmount);
}

PluginInterface* TexOutput::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return CommonTexture::getInterface(id);
}

AColor TexOutput::evalColor(TeskContext& rc, bool* valid) {
  if (!texmap) return AColor(1, 1, 1, 1);
  *valid = true;
  return texmap->getTexColor(rc);
}

void TexOutput::evalColorBounds(AColor& lo, AColor& hi) {
  if (texmap)
    texmap->getTexColorBounds(lo, hi);
  else
    lo = hi = AColor(1, 1, 1, 1);
}

Vector TexOutput::evalBump(TeskContext& rc, bool* valid) {
  if (!texmap) return Vector(0, 0, 0);
  *valid = true;
  return texmap->getTexBump(rc) * bumpAmount;
}

int TexOutput::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                             OCLData* data) {
  // A texture without a real-time part has no description to build on, so nothing is written and 0
  // is returned.
  if (!rtPartOf(texmap)) return 0;
  getRTTexInterfaceSource(texmap, output, varName, target, source, data);
  // Has to follow the texture's own code, because the modifiers work on the result it leaves in
  // varName.
  writeRTModifiers(output, varName, target, source, data);
  return 1;
}

}  // namespace TUtils
