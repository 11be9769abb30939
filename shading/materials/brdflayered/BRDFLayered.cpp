/*
 * Turns the scene's list of BRDF plug-ins into plain arrays once per frame and builds a stack of
 * BSDFs from them at each shading point. frameBegin keeps a null for every missing piece, so one
 * index means the same layer in brdfs, layers and weights. newBSDF reads those arrays to fill a
 * pooled LayeredBSDF, and deleteBSDF needs the same layers array to hand each sub-BSDF back to the
 * plug-in that made it. Both therefore belong between frameBegin and frameEnd, which empties the
 * arrays.
 */
#include "shading/materials/brdflayered/BRDFLayered.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/MultipliedTexture.h"
#include "textures/framework/ListElements.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TUtils {

namespace {

const Color black(0, 0, 0), white(1, 1, 1);

PluginClassDesc<BRDFLayered> layeredDesc(2005060703, "BRDFLayered", {EXT_TESK_PLUGIN, EXT_BSDF});
SingleLibDesc libDesc("BRDFLayered", "Layered BRDF plugin for Tesk", &layeredDesc);


// False only for a numeric value with a NaN or infinite component; a null or a non-numeric value,
// such as a texture entry, passes and causes no warning.
bool finite(const TeskParamValue* v) {
  if (!v || !v->isNumeric()) return true;
  for (int i = 0; i < v->numCount(); i++)
    if (!std::isfinite(v->num[i])) return false;
  return true;
}

}  // namespace

void BRDFLayered::declareParams(ParamBlock<BRDFLayered> p) {
  using L = BRDFLayered;
  p.Plugin("brdfs", EXT_BSDF).list().bind(&L::brdfs);
  // Not bound to a member: frameBegin reads the entries one by one at the frame time through
  // getParameter.
  p.Plugin("weights", EXT_TEXTURE).list();
  p.Color("transparency", black).bind(&L::transparency);
  p.Texture("transparency_tex").bind(&L::transparencyTex);
  p.Float("transparency_tex_mult", 1.0f).bind(&L::transparencyTexMult);
  p.Bool("additive_mode", false).bind(&L::additiveMode);
  p.Plugin("channels", EXT_RENDER_CHANNEL, layeredChannelsText).list().bind(&L::channels);
}

PluginInterface* BRDFLayered::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return LayeredPlugin::getInterface(id);
}

void BRDFLayered::frameBegin(TeskRenderer* renderer) {
  LayeredPlugin::frameBegin(renderer);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  layers.assign(size_t(brdfs.count()), nullptr);
  for (int i = 0; i < brdfs.count(); i++)
    if (PluginBase* p = brdfs[i]) layers[size_t(i)] = static_cast<BSDFInterface*>(p->getInterface(EXT_BSDF));
  layersLoop = paramList ? paramList->loopFlag("brdfs") : nullptr;

  check.start(*this, renderer);
  weights.clear();
  if (TeskPluginParameter* list = getParameter("weights")) {
    const int n = std::max(list->getCount(t), 0);
    for (int i = 0; i < n; i++) {
      // A value that is not finite is no weight: the layer is fully weighted.
      if (!finite(list->getValue(i, t))) check.warn("weights", "holds a value that is not finite; that layer is fully weighted");
      PluginInterface* weight = guardedElement(getPlugin(), list, i, colorTextureOf(list->getPlugin(i, t)));
      weights.push_back(static_cast<TextureInterface*>(weight));
    }
    // An empty list is not reported, since leaving the weights out is normal. With 3 weights for 2
    // brdfs the third is never read; with 1 weight for 3 brdfs layers 1 and 2 are fully weighted.
    if (n > 0 && n != brdfs.count()) {
      const std::string what = "has " + std::to_string(n) + " entries for " + std::to_string(brdfs.count()) +
                               " brdfs; layers without a weight are fully weighted, extra weights are not used";
      check.warn("weights", what.c_str());
    }
  }
  check.color("transparency", transparency, black);
  check.number("transparency_tex_mult", transparencyTexMult, 0);
  check.texture("transparency_tex", transparencyTex);
  makePools(renderer);
}

void BRDFLayered::frameEnd(TeskRenderer* renderer) {
  layers.clear();
  weights.clear();
  LayeredPlugin::frameEnd(renderer);
}

BSDFSampler* BRDFLayered::newBSDF(TeskContext& rc, int flags, void*) {
  const Color T = multipliedColor(rc, transparency, transparencyTex, transparencyTexMult);
  LayeredBSDF* bsdf = pools.take(rc);
  if (!bsdf) return nullptr;
  const int n = int(layers.size());
  bsdf->setRenderChannels(&channelIds);
  bsdf->setNumBSDFs(rc, n, additiveMode);
  // The stack gets T as it is, while the ray weight below is clamped per channel: a T of 0.25
  // leaves the layers 0.75, and a T of 1.5 leaves 0 instead of a negative share.
  bsdf->setTransparency(T);
  {
    // The layers are made for the share of the path the transparency leaves.
    const ScaledRayWeight scaled(rc, Color(std::max(0.0f, 1 - T.r), std::max(0.0f, 1 - T.g), std::max(0.0f, 1 - T.b)));
    for (int i = 0; i < n; i++) {
      BSDFInterface* layer = layers[size_t(i)];
      if (!layer) {
        bsdf->setBSDF(i, nullptr, white, 0);
        continue;
      }
      BSDFSampler* sub = nullptr;
      {
        const NestedInputCall call(layersLoop);
        if (!call.tooDeep()) sub = layer->newBSDF(rc, flags, nullptr);
      }
      TextureInterface* weight = size_t(i) < weights.size() ? weights[size_t(i)] : nullptr;
      if (!weight) {
        bsdf->setBSDF(i, sub, black, 0);
        continue;
      }
      // The stack takes the complement of the weight, so a weight of (1, 0.5, 0) is passed as (0,
      // 0.5, 1). That is why black above means full weight and white means none.
      const Color w = weight->getTexColor(rc).color;
      bsdf->setBSDF(i, sub, Color(1 - w.r, 1 - w.g, 1 - w.b), 0);
    }
  }
  return static_cast<BSDFSampler*>(bsdf);
}

void BRDFLayered::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) {
  if (!bsdf) return;
  auto* layered = static_cast<LayeredBSDF*>(bsdf);
  const int n = std::min(layered->getNumBSDFs(), int(layers.size()));
  for (int i = 0; i < n; i++)
    if (BSDFSampler* sub = layered->getBSDF(i); sub && layers[size_t(i)]) layers[size_t(i)]->deleteBSDF(rc, sub, nullptr);
  // Goes last: once the element is back in the pool it may be taken again, and its layer pointers
  // could no longer be relied on.
  pools.giveBack(rc, bsdf);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
