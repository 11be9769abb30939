/*
 * Registers clear and frosted glass with the plug-in library and fills their pooled BSDFs at each
 * shading point. Clear glass needs only the shared set-up of the refractive layer; frosted glass
 * adds blur, dispersion and an interpolation map on top of it. Its values are checked at
 * frameBegin, which then decides once per render whether to register the map, and initBSDF later
 * looks that map up by its index. The registration state is reset at both ends of a render.
 */
#include "shading/materials/brdfglass/BRDFGlass.h"
#include "framework/base/Subdivisions.h"

#include "framework/PluginDescList.h"
#include "framework/base/TeskPlugin.h"

#include <cmath>

namespace TUtils {

namespace {

// Made in this order, each joining the front of the list: the core sees
// BRDFGlass, then BRDFGlassGlossy.
PluginClassDesc<BRDFGlassGlossy> glassGlossyDesc(2006130101, "BRDFGlassGlossy", {EXT_TESK_PLUGIN, EXT_BSDF},
                                                 true);
PluginClassDesc<BRDFGlass> glassDesc(2004110201, "BRDFGlass", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
ListLibDesc libDesc("BRDFGlass", "Clear and frosted glass BRDFs for Tesk", ListLibDesc::stopWhenAsked);

// Above this glossiness the refraction is clear.
constexpr float clearGlossiness = 0.9999f;
// The dispersion value of glass without dispersion.
constexpr float noDispersion = -1;

}  // namespace

PluginInterface* BRDFGlass::getInterface(PluginInterfaceId id) {
  // The cast picks the RTMtlInterface base of an object with several bases, so the caller can cast
  // the returned pointer back to that type.
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return BRDFGlassBase::getInterface(id);
}

void BRDFGlass::initBSDF(TeskContext& rc, PoolElement<GlassBRDF>& b, int) { setUpGlass(rc, b); }

void BRDFGlassGlossy::declareParams(ParamBlock<BRDFGlassGlossy> p) {
  using G = BRDFGlassGlossy;
  BRDFGlassBase::declareParams(p);
  p.Float("glossiness", 0.8f).bind(&G::glossiness);
  p.TextureFloat("glossiness_tex").bind(&G::glossiness_tex);
  p.Float("glossiness_tex_mult", 1.0f).bind(&G::glossiness_tex_mult);
  p.Int("subdivs", 8, sampleSubdivsText()).bind(&G::subdivs);
  p.Int("dispersion_on", 0).bind(&G::dispersion_on);
  p.Float("dispersion", 1.0f).bind(&G::dispersion);
  // These parameters bind to fields of the nested `imap` record, the same one that refIMap points
  // to.
  auto m = p.record(&G::imap);
  m.Int("interpolation_on", 0).bind(&RefIMapParams::interpolationOn);
  m.Int("imap_min_rate", -1).bind(&RefIMapParams::minRate);
  m.Int("imap_max_rate", 1).bind(&RefIMapParams::maxRate);
  m.Float("imap_color_thresh", 0.25f).bind(&RefIMapParams::colorThresh);
  m.Float("imap_norm_thresh", 0.4f).bind(&RefIMapParams::normThresh);
  m.Int("imap_samples", 20).bind(&RefIMapParams::samples);
}

PluginInterface* BRDFGlassGlossy::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return static_cast<RTMtlInterface*>(this);
  return BRDFGlassBase::getInterface(id);
}

void BRDFGlassGlossy::renderBegin(TeskRenderer* renderer) {
  BRDFGlassBase::renderBegin(renderer);
  mapRegistered = false;
  registration.drop();
}

void BRDFGlassGlossy::renderEnd(TeskRenderer* renderer) {
  registration.drop();
  mapRegistered = false;
  BRDFGlassBase::renderEnd(renderer);
}

void BRDFGlassGlossy::frameBegin(TeskRenderer* renderer) {
  // Has to run first: it starts `check` for this frame and reads the switches that registerMap
  // tests.
  BRDFGlassBase::frameBegin(renderer);
  subdivs = boundedSubdivs(*this, renderer, "subdivs", subdivs);
  check.number("glossiness", glossiness, 0.8f);
  check.number("glossiness_tex_mult", glossiness_tex_mult, 0);
  check.number("dispersion", dispersion, 1);
  check.texture("glossiness_tex", glossiness_tex);
  // Comes last because the decision reads the checked glossiness and its texture.
  registerMap(renderer);
}

void BRDFGlassGlossy::registerMap(TeskRenderer* renderer) {
  if (mapRegistered) return;
  // Set before the conditions, so a refusal also stands for the whole render: turning
  // interpolation on at a later frame registers nothing.
  mapRegistered = true;
  if (!renderer || !trace_refractions || !imap.interpolationOn || !frame.reflectionRefraction) return;
  // A textured glossiness counts as glossy whatever the constant says, since its values are known
  // only at shading points.
  if (!glossiness_tex && !(glossiness < glossyMapGlossinessLimit)) return;
  registration.enroll(*renderer, "Registering refraction interpolation map for BRDFGlassGlossy\n");
}

void BRDFGlassGlossy::initBSDF(TeskContext& rc, PoolElement<GlossyGlassBRDF>& b, int) {
  setUpGlass(rc, b);
  // Stays 1, which means clear, when the frame has glossy effects switched off.
  float g = 1;
  if (frame.glossy) {
    g = multipliedFloat(rc, glossiness, glossiness_tex, glossiness_tex_mult);
    if (!std::isfinite(g)) g = glossiness;
  }
  b.subdivs = squaredSubdivs(subdivs);
  // An exponent of -1 marks clear refraction and keeps g = 1 away from a division by zero.
  // Otherwise 0 gives 0 and 0.8 gives 1 / 0.2^3.5 - 1, about 278.5.
  b.exponent = g > clearGlossiness ? -1.0f : 1.0f / std::pow(1.0f - g, 3.5f) - 1.0f;
  b.abbe = dispersion_on ? dispersion : noDispersion;
  // A negative dispersion value turns the effect off even when dispersion_on is set.
  b.dispersion = b.abbe >= 0 ? 1 : 0;
  const int mapIndex = refIMap.mapIndex;
  b.glossyMap = mapIndex >= 0 ? rc.getIrradianceMap(mapIndex) : nullptr;
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
