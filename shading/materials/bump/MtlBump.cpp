// MtlBump (tesk_MtlBump): a material that bumps or normal-maps the material
// `base_mtl` (BumpPlugin.h). Its BSDFs are the base's, wrapped; its own
// shade hands unbumped hits to the base material and shades bumped ones
// through its own BSDFs: the core's light of the BSDF (evalLight), then its
// traceBSDFForward.
//
// Threads: as BumpPlugin.
#include "framework/ParamBlock.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskContext.h"
#include "shading/materials/bump/BumpPlugin.h"
#include "textures/framework/TeskMaterial.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

class MtlBump : public BumpPlugin<TeskMaterial> {
public:
  explicit MtlBump(TeskPluginDesc* desc) : BumpPlugin(desc, "MtlBump") {}
  static void declareParams(ParamBlock<MtlBump> p);

  // The base's material and BSDF parts (null without them), then the shared
  // frame start.
  void frameBegin(TeskRenderer* renderer) override;
  void shade(TeskContext& rc, Shadeable& shadeData) override;

  PluginBase* baseMtl = nullptr;  // "base_mtl"
  MaterialInterface* baseMaterial = nullptr;
};

namespace {

PluginClassDesc<MtlBump> mtlDesc(2005052650, "MtlBump", {EXT_TESK_PLUGIN, EXT_MATERIAL, EXT_BSDF}, true);
ListLibDesc libDesc("MtlBump", "Bumped material plugin for Tesk", ListLibDesc::stopWhenAsked);

// The result of a hit with nothing to shade it: black and opaque.
void writeEmpty(ShadeResult& r) {
  r.color = Color(0.0f);
  r.transparency = Color(0.0f);
  r.alpha = Color(1.0f);
  r.alphaTransparency = Color(0.0f);
}

}  // namespace

void MtlBump::declareParams(ParamBlock<MtlBump> p) {
  using namespace bumpText;
  p.Plugin("base_mtl", EXT_MATERIAL, "Base material").bind(&MtlBump::baseMtl);
  auto b = p.record(&MtlBump::params);
  b.Texture("bump_tex_color", texture).bind(&BumpParams::colorTex);
  b.TextureFloat("bump_tex_float", texture).bind(&BumpParams::floatTex);
  b.Float("bump_tex_mult", 1.0f, amount).bind(&BumpParams::amount);
  b.TextureFloat("bump_tex_mult_tex", amountTexture).bind(&BumpParams::amountTex);
  p.Plugin("bump_tex", 0, "Bump texture; this is deprecated, use bump_tex_color or bump_tex_float instead")
      .bind(&MtlBump::bumpTex);
  b.Bool("bump_shadows", false, shadows).bind(&BumpParams::offsetPoint);
  b.Float("bump_delta_scale", 1.0f, deltaScale).bind(&BumpParams::deltaScale);
  b.Bool("maya_compatible", false, maya).bind(&BumpParams::mayaCompatible);
  b.Int("map_type", 0, mapType).bind(&BumpParams::mapType);
  b.Plugin("normal_uvwgen", EXT_UVWGEN, normalUVWGen).bind(&BumpParams::normalUVWGen);
  b.Bool("compute_bump_for_shadows", true, forShadows).bind(&BumpParams::bumpForShadows);
}

void MtlBump::frameBegin(TeskRenderer* renderer) {
  BumpPlugin::frameBegin(renderer);
  baseMaterial = baseMtl ? static_cast<MaterialInterface*>(baseMtl->getInterface(EXT_MATERIAL)) : nullptr;
  params.base = baseMaterial ? static_cast<BSDFInterface*>(baseMtl->getInterface(EXT_BSDF)) : nullptr;
  if (baseMtl && !baseMaterial)
    check.warn("base_mtl", "names a plug-in that is no material; the surface renders black");
  else if (baseMaterial && !params.base)
    check.warn("base_mtl", "names a material without BSDFs; its bumped points render black");
}

void MtlBump::shade(TeskContext& rc, Shadeable& shadeData) {
  ShadeResult& r = rc.mtlresult;
  if (!baseMaterial) {
    writeEmpty(r);
    return;
  }
  if ((!params.colorTex && !params.floatTex) || std::fabs(params.amount) < 1e-12f) {
    baseMaterial->shade(rc, shadeData);
    return;
  }
  if (!params.base) {
    // A base material without BSDFs: nothing to shade the bumped hit with.
    writeEmpty(r);
    return;
  }
  BSDFSampler* bsdf = newBSDF(rc, 0, nullptr);
  if (!bsdf) {
    writeEmpty(r);
    return;
  }
  if (rc.rayFlags & rayFlagShadow) {
    const Color t = bsdf->getBSDFTransparency(rc);
    r.color = Color(0.0f);
    r.transparency = t;
    r.alpha = Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
    r.alphaTransparency = t;
  } else {
    // The core lights the wrapped BSDF, then traces it; a base BRDF whose
    // material lights it (the ramp material's) gets its light only this way.
    rc.currentVolume = bsdf->getVolume(rc);
    BRDFSampler* saved = rc.shadingBRDF;
    rc.shadingBRDF = bsdf->sideBRDF(rc);
    const Color c = rc.evalLight(*bsdf);
    bsdf->traceBSDFForward(rc, 1);
    rc.shadingBRDF = saved;
    r.color += c;
  }
  deleteBSDF(rc, bsdf, nullptr);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
