/*
 * Passes a normal map through with its red and green channels optionally inverted and exchanged.
 * evalColor does this for shading, while writeRTSource forwards a colour or bump request to the
 * texture and leaves the channels as they are. An unset texture gives the flat normal colour (0.5,
 * 0.5, 1).
 */
#include "textures/maxstyle/TexNormalMap.h"

#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

void TexNormalMap::declareParams(ParamBlock<TexNormalMap> p) {
  using T = TexNormalMap;
  CommonTexture::addCommonTextureParams(p);
  p.Texture("texmap", AColor(0.5f, 0.5f, 1, 1), "The texture").bind(&T::texmap);
  p.Bool("flip_red", false, "true to flip the texture red channel").bind(&T::flipRed);
  p.Bool("flip_green", false, "true to flip the texture green channel").bind(&T::flipGreen);
  p.Bool("swap_redgreen", false, "true to swap the red and green channels").bind(&T::swapRedGreen);
}

PluginInterface* TexNormalMap::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return CommonTexture::getInterface(id);
}

AColor TexNormalMap::evalColor(TeskContext& rc, bool* valid) {
  if (!texmap) return AColor(0.5f, 0.5f, 1, 1);
  *valid = true;
  const AColor c = texmap->getTexColor(rc);
  // The flips act on the texture's own channels, before the swap: red 0.2 and green 0.9 with
  // flip_red and swap_redgreen give red 0.9 and green 0.8.
  const float r = flipRed ? 1.0f - c.color.r : c.color.r;
  const float g = flipGreen ? 1.0f - c.color.g : c.color.g;
  return swapRedGreen ? AColor(g, r, c.color.b, c.alpha) : AColor(r, g, c.color.b, c.alpha);
}

void TexNormalMap::evalColorBounds(AColor& lo, AColor& hi) {
  if (texmap)
    texmap->getTexColorBounds(lo, hi);
  else
    lo = hi = AColor(1, 1, 1, 1);
}

int TexNormalMap::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                OCLData* data) {
  // Without a variable name there is nothing to assign the result to.
  if (!varName) return 0;
  if (output && std::strcmp(output, rtOutputColor) == 0)
    getRTTexInterfaceSource(texmap, rtOutputColor, varName, target, source, data);
  else if (output && std::strcmp(output, rtOutputBump) == 0)
    getRTTexInterfaceSource(texmap, "normalVector", varName, target, source, data);
  return 1;
}

}  // namespace TUtils
