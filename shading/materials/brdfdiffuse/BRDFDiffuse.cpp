/*
 * Defines two diffuse material plugins, a regular one and one for subsurface scattering, on a
 * shared template base. Parameters are bound to members when declared, and frameBegin reads the
 * frame's switches and checks the values. At a hit, initBSDF evaluates the inputs through
 * inputsAt, divides the light between diffuse reflection and transparency, and hands the result to
 * fill, which sets up the pooled BRDF.
 */
#include "shading/materials/brdfdiffuse/BRDFDiffuse.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/MultipliedTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// Before the descriptors: they register the parameters' defaults as they are made.
const Color white(1, 1, 1), black(0, 0, 0);

PluginClassDesc<BRDFDiffuse> diffuseDesc(2004101901, "BRDFDiffuse", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
PluginClassDesc<BRDFDiffuse_forSSS> forSSSDesc(2007010103, "BRDFDiffuse_forSSS", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
ListLibDesc libDesc("BRDFDiffuse", "Diffuse BRDFs for regular and sss materials", ListLibDesc::stopWhenAsked);

Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }

}  // namespace

template <class B>
template <class P>
void DiffuseBRDFPlugin<B>::declareSurfaceParams(ParamBlock<P> p) {
  using D = DiffuseBRDFPlugin<B>;
  p.Color("color", white).bind(&D::color);
  p.Texture("color_tex").bind(&D::colorTex);
  p.Float("color_tex_mult", 1.0f).bind(&D::colorTexMult);
  p.Color("transparency", black).bind(&D::transparency);
  p.Texture("transparency_tex").bind(&D::transparencyTex);
  p.Float("transparency_tex_mult", 1.0f).bind(&D::transparencyTexMult);
}

// Kept apart from the surface parameters so that the subsurface plugin can declare its back colour
// between the two groups.
template <class B>
template <class P>
void DiffuseBRDFPlugin<B>::declareShadingParams(ParamBlock<P> p) {
  using D = DiffuseBRDFPlugin<B>;
  p.TextureFloat("roughness").bind(&D::roughness);
  p.Bool("use_irradiance_map", true).bind(&D::useIrradianceMap);
}

// The switches are reset first, so without a renderer they hold their defaults and not the values
// of an earlier frame.
template <class B>
void DiffuseBRDFPlugin<B>::frameBegin(TeskRenderer* renderer) {
  SimpleBSDF<B>::frameBegin(renderer);
  frame = MaterialFrameSwitches();
  if (renderer) frame.read(renderer->getSequenceData());
  check.start(*this, renderer);
  check.color("color", color, white);
  check.color("transparency", transparency, black);
  check.number("color_tex_mult", colorTexMult, 0);
  check.number("transparency_tex_mult", transparencyTexMult, 0);
  check.texture("color_tex", colorTex);
  check.texture("transparency_tex", transparencyTex);
  check.texture("roughness", roughness);
}

// A shadow ray takes the plain colour and zero roughness, which saves those texture lookups, but
// still gets the textured transparency.
template <class B>
typename DiffuseBRDFPlugin<B>::Inputs DiffuseBRDFPlugin<B>::inputsAt(TeskContext& rc) const {
  const bool shadow = (rc.rayFlags & rayFlagShadow) != 0;
  Inputs in;
  in.color = shadow ? color : multipliedColor(rc, color, colorTex, colorTexMult);
  in.transparency = multipliedColor(rc, transparency, transparencyTex, transparencyTexMult);
  in.roughness = shadow || !roughness ? 0.0f : roughness->getTexFloat(rc);
  return in;
}

// Pooled elements keep the fields of their last use, so whatever varies from hit to hit has to be
// written here each time.
template <class B>
void DiffuseBRDFPlugin<B>::fill(TeskContext& rc, MyDiffuseBRDF& b, const Color& diffuse, const Color& transp, float r,
                                int bothSides) const {
  b.diffuseColor = diffuse;
  b.transparency = transp;
  b.initHit(rc);  // the shading normal, reversed for flipped normals; the back-side flag
  b.powerHeuristic = rc.getOptions().lightMIS;
  b.sideSelect = bothSides;
  b.setRoughness(r);
  b.useIrradianceMapSwitch = useIrradianceMap;
}

// The member definitions are in this source file, so both variants are instantiated explicitly,
// after the definitions. The templated declare functions are not covered by this; the calls below
// instantiate them.
template class DiffuseBRDFPlugin<MyDiffuseBRDF>;
template class DiffuseBRDFPlugin<MyDiffuseBRDF_forSSS>;

// --- BRDFDiffuse ---

void BRDFDiffuse::declareParams(ParamBlock<BRDFDiffuse> p) {
  declareSurfaceParams(p);
  declareShadingParams(p);
}

PluginInterface* BRDFDiffuse::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return DiffuseBRDFPlugin::getInterface(id);
}

void BRDFDiffuse::initBSDF(TeskContext& rc, PoolElement<MyDiffuseBRDF>& b, int flags) {
  const Inputs in = inputsAt(rc);
  const Color t = clamp01(in.transparency);
  // Transparency is clamped before it is used, so white - t stays within 0 to 1 and the diffuse
  // part gets only what is not let through. A linear colour of 0.8 with transparency 0.25 gives
  // 0.8 * 0.75 = 0.6.
  const Color diffuse = clamp01(linear(in.color) * (white - t));
  fill(rc, b, diffuse, t, in.roughness, (flags & bsdfFlagOneSided) ? 0 : 1);
}

// --- BRDFDiffuse_forSSS ---

void BRDFDiffuse_forSSS::declareParams(ParamBlock<BRDFDiffuse_forSSS> p) {
  declareSurfaceParams(p);
  p.Texture("back_color", AColor(1, 1, 1, 1), "Color on the back sides of the material")
      .bind(&BRDFDiffuse_forSSS::backColor);
  declareShadingParams(p);
}

// The base call has to come first, because it starts the checker that the back colour is then
// passed to.
void BRDFDiffuse_forSSS::frameBegin(TeskRenderer* renderer) {
  DiffuseBRDFPlugin::frameBegin(renderer);
  check.texture("back_color", backColor);
}

void BRDFDiffuse_forSSS::initBSDF(TeskContext& rc, PoolElement<MyDiffuseBRDF_forSSS>& b, int) {
  const bool backRay = (rc.rayFlags & rayFlagSubsurfaceBack) != 0;
  // A back ray without a back_color texture gets white; for other rays this value is not used.
  const Color back = linear(backRay && backColor ? overWhite(backColor->getTexColor(rc)) : white);
  const Inputs in = inputsAt(rc);
  // On a back ray the back colour replaces the surface colour and transparency is black, so
  // nothing is taken off for light passing through. Only the roughness still comes from the common
  // inputs.
  if (backRay) {
    fill(rc, b, clamp01(back), black, in.roughness, 0);
    return;
  }
  const Color t = clamp01(in.transparency);
  fill(rc, b, clamp01(linear(in.color) * (white - t)), t, in.roughness, 0);
}

}  // namespace TUtils

// Hands out the address of a static object, so the caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
