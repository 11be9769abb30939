/*
 * Registers the ramp material, reads its ramps once per frame and shades points with them.
 * frameBegin fills the ramps, newBSDF hands pointers to them and the evaluated textures to a
 * pooled MayaRampBRDF, and shade runs that element through lights and traced rays before giving it
 * back. The ramps are shared by the render threads, so they may change only in frameBegin, while
 * no element is in use. The pools exist between renderBegin and renderEnd, and BSDFs can be taken
 * only in that span.
 */
#include "shading/materials/mtlramp/MtlRamp.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskVolume.h"

#include <cmath>

namespace TUtils {

namespace {

PluginClassDesc<MtlRampPlugin> rampDesc(2009111901, "MtlMayaRamp", {EXT_MATERIAL, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("MtlMayaRamp", "Ramp material for Maya", ListLibDesc::stopWhenAsked);

constexpr const char* interpolationsText = "0: none, 1: linear, 2: smooth, 3: spline";

// The three parameters of one ramp, by name.
struct RampParams {
  const char* positions;
  const char* values;
  const char* interpolations;
};
constexpr RampParams colorParams{"color_positions", "color_colors", "color_interpolations"};
constexpr RampParams transpParams{"transp_positions", "transp_colors", "transp_interpolations"};
constexpr RampParams incanParams{"incan_positions", "incan_colors", "incan_interpolations"};
constexpr RampParams specularParams{"specular_positions", "specular_colors", "specular_interpolations"};
constexpr RampParams environmParams{"environm_positions", "environm_colors", "environm_interpolations"};
constexpr RampParams rollOffParams{"specularRollOff_positions", "specularRollOff_values",
                                   "specularRollOff_interpolations"};
constexpr RampParams reflectivityParams{"reflectivity_positions", "reflectivity_values",
                                        "reflectivity_interpolations"};

// Keys may be listed in any order in the scene; they are sorted here, once, before shading looks
// anything up. Problems found while reading go to check.
template <class V>
void readRamp(MtlRampPlugin& m, Ramp<V>& ramp, const RampParams& names, double time, SceneValueCheck& check) {
  ramp.read(m.getParameter(names.positions), m.getParameter(names.values), m.getParameter(names.interpolations), time,
            check, names.positions, names.values);
  ramp.sort();
}

float floatOr(TeskContext& rc, TextureFloatInterface* t, float fallback) { return t ? t->getTexFloat(rc) : fallback; }

bool usable(float v) { return std::isfinite(v) && v >= 0; }

}  // namespace

// Parameters with bind land in members. The positions, values and interpolations of the ramps have
// no bind: readRamp fetches them by name, so the names here must match the RampParams constants
// above, and a rename has to be made in both places.
void MtlRampPlugin::declareParams(ParamBlock<MtlRampPlugin> p) {
  using M = MtlRampPlugin;
  p.List("color_positions", "positions of the color ramp");
  p.Texture("color_colors", "colors of the color ramp").list();
  p.Int("color_interpolations", 0, interpolationsText);
  p.Int("color_input", 0, "0: light angle, 1: facing angle, 2: brightness, 3: normalized brightness")
      .bind(&M::colorInput);
  p.List("transp_positions", "positions of the transparency ramp");
  p.Texture("transp_colors", "colors of the transparency ramp").list();
  p.Int("transp_interpolations", 0, interpolationsText);
  p.List("incan_positions", "positions of the incandescence ramp");
  p.Texture("incan_colors", "colors of the incandescence ramp").list();
  p.Int("incan_interpolations", 0, interpolationsText);
  p.List("specular_positions", "positions of the specular ramp");
  p.Texture("specular_colors", "colors of the specular ramp").list();
  p.Int("specular_interpolations", 0, interpolationsText);
  p.List("environm_positions", "positions of the environment ramp");
  p.Texture("environm_colors", "colors of the environment ramp").list();
  p.Int("environm_interpolations", 0, interpolationsText);
  p.List("specularRollOff_positions", "positions of the specular roll off ramp");
  p.TextureFloat("specularRollOff_values", "values of the specular roll off ramp").list();
  p.Int("specularRollOff_interpolations", 0, interpolationsText);
  p.List("reflectivity_positions", "positions of the reflectivity ramp");
  p.TextureFloat("reflectivity_values", "values of the reflectivity ramp").list();
  p.Int("reflectivity_interpolations", 0, interpolationsText);
  p.Texture("ambient_tex", "ambient texture").list().bind(&M::ambientTex);
  p.TextureFloat("eccentricity_tex", "eccentricity float texture").list().bind(&M::eccentricityTex);
  p.TextureFloat("specularity_tex", "specularity float texture").list().bind(&M::specularityTex);
  p.TextureFloat("diffuse_tex", "diffuse float texture").list().bind(&M::diffuseTex);
  p.TextureFloat("fscatter_tex", "forward scatter float texture").list().bind(&M::fscatterTex);
  p.Int("reflection_limit", 0, "reflection limit").bind(&M::reflectionLimit);
  p.Bool("refractions", false).bind(&M::refractions);
  p.Float("ior", 1.55f,
          "IOR for the material; this is ignored if the surface has a volume shader (the volume IOR is used).")
      .bind(&M::ior);
  // MayaRampBRDF refracts only while the ray depth is below this limit. The default -1 therefore
  // stops refraction from depth 0 on, even with refractions switched on.
  p.Int("refraction_limit", -1, "The maximum refraction bounces").bind(&M::refractionLimit);
  p.Plugin("volume", EXT_VOLUMETRIC).bind(&M::volume);
  p.Plugin("bump_brdf", EXT_BSDF, "bump BRDF").bind(&M::bumpBRDF);
}

// The pools are sized by the number of render threads, so that each thread takes elements from its
// own. This must come before the first newBSDF.
void MtlRampPlugin::renderBegin(TeskRenderer* renderer) {
  TeskMaterial::renderBegin(renderer);
  pools.init(renderThreadCount(renderer));
}

// Tears down in the reverse order of renderBegin. Elements taken from the pools must not be used
// after this.
void MtlRampPlugin::renderEnd(TeskRenderer* renderer) {
  pools.freeMem();
  TeskMaterial::renderEnd(renderer);
}

void MtlRampPlugin::frameBegin(TeskRenderer* renderer) {
  TeskMaterial::frameBegin(renderer);
  volumeInterface = volume ? static_cast<VolumetricInterface*>(volume->getInterface(EXT_VOLUMETRIC)) : nullptr;

  colorRamp.input = colorInput;
  specularRamp.input = rampInputHighlight;
  rollOffRamp.input = rampInputHighlight;
  // check has to be started for this plugin before the ramps are read, since each readRamp call
  // below passes it on.
  check.start(*this, renderer);
  const double time = renderer ? renderer->getFrameData().t : 0;
  readRamp(*this, colorRamp, colorParams, time, check);
  readRamp(*this, transparencyRamp, transpParams, time, check);
  readRamp(*this, incandescenceRamp, incanParams, time, check);
  readRamp(*this, specularRamp, specularParams, time, check);
  readRamp(*this, environmentRamp, environmParams, time, check);
  readRamp(*this, rollOffRamp, rollOffParams, time, check);
  readRamp(*this, reflectivityRamp, reflectivityParams, time, check);
  // Allows one colour warning per frame. The flag guards no other data, so relaxed ordering is
  // enough.
  warned.store(false, std::memory_order_relaxed);
}

// Returns null when the pool has no element to give. Otherwise the caller owns the element until
// it passes it to deleteBSDF of the same plugin, which puts it back in the pool.
BSDFSampler* MtlRampPlugin::newBSDF(TeskContext& rc, int, void*) {
  MayaRampBRDF* b = pools.take(rc);
  if (!b) return nullptr;
  MayaRampInputs in;
  const float d = floatOr(rc, diffuseTex, 1);
  const float f = floatOr(rc, fscatterTex, 0);
  // Forward scatter takes its share out of the diffuse amount: d = 0.8 and f = 0.25 leave 0.6.
  in.diffuseAmount = d - f * d;
  in.ambient = ambientTex ? ambientTex->getTexColor(rc) : AColor(0, 0, 0, 1);
  in.eccentricity = floatOr(rc, eccentricityTex, 0.5f);
  in.specularity = floatOr(rc, specularityTex, 1);
  in.colorRamp = &colorRamp;
  in.specularRamp = &specularRamp;
  in.rollOffRamp = &rollOffRamp;
  in.refractions = refractions;
  in.refractionLimit = refractionLimit;
  in.ior = ior;
  in.volumeInterface = volumeInterface;
  in.incandescenceRamp = &incandescenceRamp;
  in.transparencyRamp = &transparencyRamp;
  in.environmentRamp = &environmentRamp;
  in.reflectivityRamp = &reflectivityRamp;
  in.reflectionLimit = reflectionLimit;
  b->init(rc, in);
  return static_cast<BSDFSampler*>(b);
}

void MtlRampPlugin::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) { pools.giveBack(rc, bsdf); }

// A bump BRDF, if it offers the BSDF interface, replaces this material as the source of the BSDF.
// The same source must also take the BSDF back, because it made it. When no BSDF comes, the result
// keeps its values and only the colour check runs.
void MtlRampPlugin::shade(TeskContext& rc, Shadeable&) {
  BSDFInterface* source = static_cast<BSDFInterface*>(this);
  if (bumpBRDF)
    if (auto* bump = static_cast<BSDFInterface*>(bumpBRDF->getInterface(EXT_BSDF))) source = bump;
  ShadeResult& out = rc.mtlresult;
  if (BSDFSampler* bsdf = source->newBSDF(rc, bsdfFlagOneSided, nullptr)) {
    // Set before any tracing, because MayaRampBRDF::traceForward takes its IOR from the current
    // volume and falls back to ior when that is null.
    rc.currentVolume = bsdf->getVolume(rc);
    BRDFSampler* brdf = bsdf->sideBRDF(rc);
    const Color t = brdf ? brdf->getTransparency(rc) : Color(0.0f);
    // Must be stored before the lights run: MayaRampBRDF::eval multiplies each light by this
    // transparency. With no BRDF for the side, the surface counts as opaque.
    out.transparency = t;
    out.alphaTransparency = t;
    out.alpha = Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
    // A shadow ray needs just the transparency, so lights and traced rays are skipped.
    if (rc.rayFlags & rayFlagShadow) {
      out.color = Color(0.0f);
    } else {
      // The lights, their highlights included, through the core's light
      // evaluation of the shading BRDF; then the BSDF's own traced part.
      BRDFSampler* saved = rc.shadingBRDF;
      // The highlights of this evaluation are collected from zero, and the caller's value is put
      // back afterwards.
      const Color savedSpecular = rc.specularLight;
      rc.shadingBRDF = brdf;
      rc.specularLight = Color(0.0f);
      const Color lit = rc.evalDiffuse() + rc.specularLight;
      rc.specularLight = savedSpecular;
      // lit is held in a local because MayaRampBRDF::traceForward starts by resetting out.color.
      // The lights come first so that brightnessSum is complete when the colour ramp is looked up.
      bsdf->traceBSDFForward(rc, 0);
      rc.shadingBRDF = saved;
      const Color sum = lit + out.color;
      // NaN is tested separately because std::clamp would let it through. Infinity becomes 1, and
      // a sum of 1.3 becomes 1.
      auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
      out.color = Color(unit(sum.r), unit(sum.g), unit(sum.b));
    }
    source->deleteBSDF(rc, bsdf, nullptr);
  }
  checkColor(rc, out.color);
}

// Replaces negative, infinite and NaN components by 0 and keeps the others: (0.2, NaN, -1) becomes
// (0.2, 0, 0). Values above 1 pass.
void MtlRampPlugin::checkColor(TeskContext& rc, Color& c) {
  if (usable(c.r) && usable(c.g) && usable(c.b)) return;
  // The atomic exchange lets a single thread report per frame; the others still repair their
  // colours. The message goes out before the repair so that it shows the bad values.
  if (!warned.exchange(true)) {
    ProgressCallback* log = rc.renderer ? rc.renderer->getSequenceData().progress : nullptr;
    if (log)
      log->warning("Material \"%s\" produced overbright or invalid color (rgb=%f %f %f).\n",
                   getPluginName() ? getPluginName() : "", double(c.r), double(c.g), double(c.b));
  }
  for (float* v : {&c.r, &c.g, &c.b})
    if (!usable(*v)) *v = 0;
}

}  // namespace TUtils

// Hands out a pointer to a static object, which the caller must not delete.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
