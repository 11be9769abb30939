/*
 * Registers the bump plug-in and its library, ties scene parameters to fields and finds the base
 * BRDF at the start of a frame. The texture and bump settings land in the params record, while
 * base_brdf and bump_tex stay on the plug-in itself. frameBegin turns base_brdf into the BSDF
 * pointer kept in params.base, so a changed base takes effect with the next frame start.
 */
#include "shading/materials/bump/BRDFBump.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {

PluginClassDesc<BRDFBump> bumpDesc(2005060602, "BRDFBump", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
ListLibDesc libDesc("BRDFBump", "Bump-map BRDF plugin for Tesk", ListLibDesc::stopWhenAsked);

}  // namespace

void BRDFBump::declareParams(ParamBlock<BRDFBump> p) {
  using namespace bumpText;
  p.Plugin("base_brdf", EXT_BSDF, "Base BRDF").bind(&BRDFBump::baseBrdf);
  auto b = p.record(&BRDFBump::params);
  b.Texture("bump_tex_color", texture).bind(&BumpParams::colorTex);
  b.TextureFloat("bump_tex_float", texture).bind(&BumpParams::floatTex);
  b.Float("bump_tex_mult", 1.0f, amount).bind(&BumpParams::amount);
  b.TextureFloat("bump_tex_mult_tex", amountTexture).bind(&BumpParams::amountTex);
  p.Plugin("bump_tex", 0, "Bump texture; this is deprecated, use bump_tex_color or bump_tex_float")
      .bind(&BRDFBump::bumpTex);
  b.Bool("bump_shadows", false, shadows).bind(&BumpParams::offsetPoint);
  b.Int("map_type", 0, mapType).bind(&BumpParams::mapType);
  b.Plugin("normal_uvwgen", EXT_UVWGEN, normalUVWGen).bind(&BumpParams::normalUVWGen);
  b.Bool("maya_compatible", false, maya).bind(&BumpParams::mayaCompatible);
  b.Bool("compute_bump_for_shadows", true, forShadows).bind(&BumpParams::bumpForShadows);
  b.Float("bump_delta_scale", 1.0f, deltaScale).bind(&BumpParams::deltaScale);
}

PluginInterface* BRDFBump::getInterface(PluginInterfaceId id) {
  // The cast picks the RTMtlInterface part of the object, since callers cast the returned pointer
  // straight back to that type.
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return BumpPlugin::getInterface(id);
}

void BRDFBump::frameBegin(TeskRenderer* renderer) {
  BumpPlugin::frameBegin(renderer);
  params.base = baseBrdf ? static_cast<BSDFInterface*>(baseBrdf->getInterface(EXT_BSDF)) : nullptr;
  // No base at all is silent; the warning is for a plug-in that doesn't answer EXT_BSDF, which
  // leaves params.base null.
  if (baseBrdf && !params.base) check.warn("base_brdf", "names a plug-in that is no BRDF; the surface renders black");
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
