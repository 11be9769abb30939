/*
 * Prepares a bump plug-in for a frame: the scene's own values are checked first, bump_tex may then
 * overwrite the texture settings, and the wrapper pools are built last.
 */
#include "shading/materials/bump/BumpPlugin.h"

#include "framework/TeskBSDF.h"
#include "framework/base/PluginBase.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/BRDFPool.h"
#include "textures/framework/TeskMaterial.h"

namespace TUtils {

template <class Base>
void BumpPlugin<Base>::frameBegin(TeskRenderer* renderer) {
  Base::frameBegin(renderer);
  check.start(*this, renderer);
  check.number("bump_tex_mult", params.amount, 0);
  check.number("bump_delta_scale", params.deltaScale, 1);
  check.texture("bump_tex_color", params.colorTex);
  check.texture("bump_tex_float", params.floatTex);
  check.texture("bump_tex_mult_tex", params.amountTex);
  // Both pointers are overwritten whenever bump_tex is set, so nothing set through bump_tex_color
  // or bump_tex_float stays in use beside it.
  if (bumpTex) {
    // Bound as a plain plug-in: its parts pass the core's guard here, as
    // the texture parameters' do when bound.
    PluginBase* self = static_cast<TeskPlugin*>(this);
    params.colorTex = static_cast<TextureInterface*>(guardedInput(self, "bump_tex", colorTextureOf(bumpTex)));
    params.floatTex = static_cast<TextureFloatInterface*>(
        guardedInput(self, "bump_tex", bumpTex->getInterface(EXT_TEXTURE_FLOAT)));
  }
  provider.beginFrame(renderThreadCount(renderer));
}

// The template's frameBegin is defined in this source file, so each base needs an instantiation
// here or its plug-in fails to link.
template class BumpPlugin<TeskBSDF>;
template class BumpPlugin<TeskMaterial>;

}  // namespace TUtils
