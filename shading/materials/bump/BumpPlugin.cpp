#include "shading/materials/bump/BumpPlugin.h"

#include "framework/TeskBSDF.h"
#include "framework/base/PluginBase.h"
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
  if (bumpTex) {
    params.colorTex = static_cast<TextureInterface*>(bumpTex->getInterface(EXT_TEXTURE));
    params.floatTex = static_cast<TextureFloatInterface*>(bumpTex->getInterface(EXT_TEXTURE_FLOAT));
  }
  provider.beginFrame(renderThreadCount(renderer));
}

template class BumpPlugin<TeskBSDF>;
template class BumpPlugin<TeskMaterial>;

}  // namespace TUtils
