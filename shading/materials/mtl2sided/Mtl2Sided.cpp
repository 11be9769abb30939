/*
 * Joins the BSDFs of a front and a back material into one two-layer BSDF per hit. frameBegin
 * resolves both materials and checks the translucency inputs; newBSDF then borrows a pooled
 * element, has each side make its own BSDF and puts the side facing the ray in layer 0. The
 * element's swapped flag records that order, and deleteBSDF needs it to hand each layer back to
 * the material that made it. shade goes through the same pair of calls for shadow rays and leaves
 * other rays to the core.
 */
#include "shading/materials/mtl2sided/Mtl2Sided.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskInputGuard.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/MultipliedTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

const Color black(0, 0, 0), white(1, 1, 1);

PluginClassDesc<Mtl2Sided> twoSidedDesc(2006140877, "Mtl2Sided",
                                        {EXT_TESK_PLUGIN, EXT_MATERIAL, EXT_BSDF, EXT_RTMTL});
SingleLibDesc libDesc("Mtl2Sided", "Material with individual front and back sides", &twoSidedDesc);

// A grey translucency inside [0, 1] differs from its complement only by the
// rounding of max(c) + max(1 - c) = 1.
constexpr float greyTolerance = 1e-6f;

BSDFInterface* bsdfPartOf(PluginBase* p) { return p ? static_cast<BSDFInterface*>(p->getInterface(EXT_BSDF)) : nullptr; }

Color oneMinusClamped(const Color& c) {
  return Color(std::max(0.0f, 1 - c.r), std::max(0.0f, 1 - c.g), std::max(0.0f, 1 - c.b));
}
float maxOf(const Color& c) { return std::max(c.r, std::max(c.g, c.b)); }

}  // namespace

// The names given here are looked up again as strings in frameBegin, by loopFlag and by the value
// check, so renaming a parameter means changing both places.
void Mtl2Sided::declareParams(ParamBlock<Mtl2Sided> p) {
  using M = Mtl2Sided;
  p.Plugin("front", EXT_MATERIAL, "The material for the surface on the same side as the normal").bind(&M::front);
  p.Plugin("back", EXT_MATERIAL, "The material for the side that is opposite the surface normal").bind(&M::back);
  p.Color("translucency", black, "Translucency between front and back").bind(&M::translucency);
  p.Texture("translucency_tex", "Translucency texture").bind(&M::translucencyTex);
  p.Float("translucency_tex_mult", 1.0f, "Multiplier for the translucency texture").bind(&M::translucencyTexMult);
  p.Bool("force_1sided", true, "1 to make the sub-materials one-sided").bind(&M::force1Sided);
  p.Plugin("channels", EXT_RENDER_CHANNEL, layeredChannelsText).list().bind(&M::channels);
}

PluginInterface* Mtl2Sided::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return LayeredPlugin::getInterface(id);
}

void Mtl2Sided::frameBegin(TeskRenderer* renderer) {
  LayeredPlugin::frameBegin(renderer);
  frontLoop = paramList ? paramList->loopFlag("front") : nullptr;
  // Has to be read before back falls back to front: afterwards back is no longer null and the flag
  // of the unset "back" parameter would be taken. With no back material both sides share the flag
  // of "front".
  backLoop = paramList ? paramList->loopFlag(back ? "back" : "front") : nullptr;
  if (!back) back = front;
  frontBSDF = bsdfPartOf(front);
  backBSDF = bsdfPartOf(back);
  check.start(*this, renderer);
  constexpr const char* noMaterial = "names no material with BSDFs; that side has no layer";
  if (!frontBSDF) check.warn("front", noMaterial);
  // A back borrowed from front is left out, since the warning about "front" already covers it.
  if (back && back != front && !backBSDF) check.warn("back", noMaterial);
  check.color("translucency", translucency, black);
  // A multiplier of 0 makes translucencyAt return the plain translucency without evaluating the
  // texture.
  check.number("translucency_tex_mult", translucencyTexMult, 0);
  check.texture("translucency_tex", translucencyTex);
  makePools(renderer);
}

// Only the base is reduced by alpha; the texture's colour is added with the multiplier alone. Base
// 0.4, texture 0.8 with alpha 0.5 and multiplier 0.5 give 0.4 * 0.75 + 0.8 * 0.5 = 0.7. Alpha is
// clamped to [0, 1], the result is not.
Color Mtl2Sided::translucencyAt(TeskContext& rc) const {
  const float m = translucencyTexMult;
  if (!translucencyTex || m < minTextureMultiplier) return translucency;
  AColor tex;
  {
    const ScaledRayWeight scaled(rc, Color(m));
    tex = translucencyTex->getTexColor(rc);
  }
  const float a = std::clamp(tex.alpha, 0.0f, 1.0f);
  return translucency * (1 - a * m) + tex.color * m;
}

BSDFSampler* Mtl2Sided::newBSDF(TeskContext& rc, int flags, void*) {
  Mtl2SidedLayeredBSDF* bsdf = pools.take(rc);
  if (!bsdf) return nullptr;
  // Both sides are made from the surface's own normal: an entering flip is
  // undone for them and comes back at the end.
  const int enteringFlip = rc.rayresult.normalFlipped;
  rc.rayresult.normalFlipped = 0;

  const bool swapped = rc.rayresult.backFace != 0;
  const int subFlags = (force1Sided & 1) ? (flags | bsdfFlagOneSided) : flags;
  BSDFSampler* frontSide = nullptr;
  BSDFSampler* backSide = nullptr;
  {
    // When the nesting is too deep the side stays null and the other side is still made.
    const NestedInputCall call(frontLoop);
    if (frontBSDF && !call.tooDeep()) frontSide = frontBSDF->newBSDF(rc, subFlags, nullptr);
  }
  {
    // The back material sees the reversed normal as its own front.
    const HitFromOtherSide view(rc, true);
    const NestedInputCall call(backLoop);
    if (backBSDF && !call.tooDeep()) backSide = backBSDF->newBSDF(rc, subFlags, nullptr);
  }
  // Stored in the element so that deleteBSDF depends on the order used here and not on the hit's
  // state at that later time.
  bsdf->swapped = swapped ? 1 : 0;
  bsdf->setRenderChannels(nullptr);
  bsdf->setNumBSDFs(rc, 2, 0);
  bsdf->setTransparency(black);

  Color c = translucencyAt(rc);
  if (rc.rayFlags & rayFlagGI) {
    // A grey translucency picks one side for the GI ray: the far one with
    // the translucency's probability.
    const float M = maxOf(c);
    const Color o = oneMinusClamped(c);
    const float V = maxOf(o);
    // Holds for a grey in [0, 1]: 0.3 gives M = 0.3 and V = 0.7. A draw of 0.2 then makes c white
    // and a draw of 0.6 makes it black, so the mean stays 0.3. The colour (0.2, 0.5, 0.5) gives
    // 0.5 + 0.8 = 1.3 and is kept as it is. For black M is 0, and the branch taken divides by V =
    // 1.
    if (std::fabs(M - 1 + V) < greyTolerance) {
      if (M > rc.getDMCParam(0))
        c = Color(c.r / M, c.g / M, c.b / M);
      else
        c = oneMinusClamped(Color(o.r / V, o.g / V, o.b / V));
    }
  }
  // Layer 0 faces the ray; the layer made from the other side carries the flag.
  bsdf->setBSDF(0, swapped ? backSide : frontSide, c, swapped ? 1 : 0);
  bsdf->setBSDF(1, swapped ? frontSide : backSide, black, swapped ? 0 : 1);
  rc.rayresult.normalFlipped = enteringFlip;
  return static_cast<BSDFSampler*>(bsdf);
}

void Mtl2Sided::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) {
  if (!bsdf) return;
  auto* layered = static_cast<Mtl2SidedLayeredBSDF*>(bsdf);
  const bool s = layered->swapped != 0;
  // When swapped, layer 1 holds the front material's BSDF and layer 0 the back's. Both layers are
  // read before the element returns to its pool, where it may be lent again.
  if (frontBSDF) frontBSDF->deleteBSDF(rc, layered->getBSDF(s ? 1 : 0), nullptr);
  if (backBSDF) backBSDF->deleteBSDF(rc, layered->getBSDF(s ? 0 : 1), nullptr);
  pools.giveBack(rc, bsdf);
}

void Mtl2Sided::shade(TeskContext& rc, Shadeable&) {
  ShadeResult& r = rc.mtlresult;
  // A shadow ray needs only the transparency, so no light is computed; a transparency of 0.3 gives
  // an alpha of 0.7. Without a pooled element the result is left untouched.
  if (rc.rayFlags & rayFlagShadow) {
    BSDFSampler* bsdf = newBSDF(rc, force1Sided & 1, nullptr);
    if (!bsdf) return;
    const Color t = bsdf->getBSDFTransparency(rc);
    r.color = black;
    r.transparency = t;
    r.alpha = oneMinusClamped(t);
    r.alphaTransparency = t;
    deleteBSDF(rc, bsdf, nullptr);
    return;
  }
  // The core's shading of this material's BSDF: its light, its layers'
  // traced children and its transparency into the result.
  shadeThroughBSDF(rc, this);
  // Runs after the shading because it copies the finished colour into each listed channel; shadow
  // rays have returned by then and write none.
  if (rc.channels)
    for (int i = 0; i < channelIds.count(); i++) rc.channels->writeChannel(channelIds[i], r.color);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
