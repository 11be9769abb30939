/*
 * Turns a material's scene parameters into a filled BSDF sampler for a shaded hit. The parameters
 * are bound to members; frameBegin checks them and derives the frame's fog, index of refraction
 * and interpolation maps; newBSDF then takes a sampler from the pool of the chosen type, fills it
 * from those members and hands it out until deleteBSDF gives it back. renderBegin must come first,
 * since it sizes the pools and clears the registration state, and renderEnd frees the pools and
 * unregisters the maps. Derived values overwrite some bound members, so a frame's set-up has to
 * start from the scene's own values.
 */
#include "shading/stdmtl/BRDFTeskMtl.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace TUtils {

namespace {

PluginClassDesc<BRDFTeskMtl> mtlDesc(2009042303, "BRDFTeskMtl", {EXT_BSDF, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("BRDFTeskMtl", "The BRDF of the TeskMtl", &mtlDesc);

constexpr const char* affectAlphaHint = "enum=(0:Color only;1:Color+alpha;2:All channels)";

// Bits of BRDFTeskMtl::warned.
constexpr int warnedBrdfType = 1, warnedAxis = 2, warnedRefractIor = 4, warnedFresnelIor = 8, warnedUvwgen = 16;

float average(const Color& c) { return (c.r + c.g + c.b) * (1.0f / 3.0f); }

// Works channel by channel, so powers applied in turn multiply: (c^a)^b is c^(a*b). frameBegin
// relies on this when it applies the fog multiplier and then the unit scale.
Color powColor(const Color& c, float p) { return Color(std::pow(c.r, p), std::pow(c.g, p), std::pow(c.b, p)); }

// The plain number the scene gave for a parameter, when it gave one.
bool plainNumber(TeskParameterList* list, const char* name, double time, double& value) {
  // The result is also false for a texture or a missing parameter, and value then keeps what the
  // caller put there, so test the result before using value.
  const TeskPluginParameter* given = list ? list->getParam(name) : nullptr;
  const TeskParamValue* v = given ? given->getValue(0, time) : nullptr;
  if (!v || (v->kind != TeskParamValue::Float && v->kind != TeskParamValue::Int)) return false;
  value = v->num[0];
  return true;
}

// Whether the scene gave a colour parameter no value, or a plain black one.
bool plainBlack(TeskParameterList* list, const char* name, double time) {
  const TeskPluginParameter* given = list ? list->getParam(name) : nullptr;
  // An unset colour counts as black because refract, the parameter asked about, defaults to black.
  if (!given) return true;
  const TeskParamValue* v = given->getValue(0, time);
  if (!v) return false;
  // The number of channels to test. Alpha is left out, so the colour (0, 0, 0, 1) is black.
  int n = 0;
  if (v->kind == TeskParamValue::Color3 || v->kind == TeskParamValue::AColor4) n = 3;
  if (v->kind == TeskParamValue::Float || v->kind == TeskParamValue::Int) n = 1;
  // Neither a number nor a colour, such as a texture: what it yields is not known here, so it does
  // not count as black and the material is not marked opaque to shadows.
  if (n == 0) return false;
  for (int i = 0; i < n; i++)
    if (v->num[i] != 0) return false;
  return true;
}

}  // namespace

void BRDFTeskMtl::declareParams(ParamBlock<BRDFTeskMtl> p) {
  using M = BRDFTeskMtl;
  p.TextureFloat("opacity", 1.0f, "The opacity of the material").bind(&M::opacity);
  p.Texture("diffuse", AColor(0.5f, 0.5f, 0.5f, 1), "The diffuse color of the material").bind(&M::diffuse);
  p.TextureFloat("roughness", 0.0f, "The roughness of the diffuse part of the material").bind(&M::roughness);
  p.Texture("self_illumination", AColor(0, 0, 0, 1), "The self-illumination color of the material")
      .bind(&M::selfIllumination);
  p.Bool("self_illumination_gi", true, "true if the self-illumination should affect GI").bind(&M::selfIlluminationGi);
  p.Int("brdf_type", 1, "The BRDF type (0 - Phong, 1 - Blinn, 2 - Ward)").hint("enum=(0:Phong;1:Blinn;2:Ward)")
      .bind(&M::brdfType);
  p.Texture("reflect", AColor(0, 0, 0, 1), "The reflection color of the material").bind(&M::reflect);
  p.TextureFloat("reflect_glossiness", 1.0f, "The glossiness of the reflections").bind(&M::reflectGlossiness);
  p.TextureFloat("hilight_glossiness", 1.0f, "The glossiness of the hilights").bind(&M::hilightGlossiness);
  p.Bool("hilight_glossiness_lock", true,
         "true to use the reflection glossiness also for hilights (hilight_glossiness is ignored)")
      .bind(&M::hilightGlossinessLock);
  p.Bool("fresnel", false, "true to enable fresnel reflections").bind(&M::fresnel);
  p.TextureFloat("fresnel_ior", 1.6f, "The ior for calculating the Fresnel term").bind(&M::fresnelIor);
  p.Bool("fresnel_ior_lock", true, "true to use the refraction ior also for the Fresnel term (fresnel_ior is ignored)")
      .bind(&M::fresnelIorLock);
  p.Int("reflect_subdivs", 8, "Subdivs for glossy reflectons").bind(&M::reflectSubdivs);
  p.Bool("reflect_trace", true, "true to trace reflections and false to only do hilights").bind(&M::reflectTrace);
  p.Int("reflect_depth", 5, "The maximum depth for reflections").bind(&M::reflectDepth);
  p.Color("reflect_exit_color", Color(0, 0, 0), "The color to use when the maximum depth is reached")
      .bind(&M::reflectExitColor);
  p.Float("hilight_soften", 0.0f, "How much to soften hilights and reflections at grazing light angles")
      .bind(&M::hilightSoften);
  p.Float("reflect_dim_distance", 1e18f, "How much to dim reflection as length of rays increases")
      .bind(&M::reflectDimDistance);
  p.Bool("reflect_dim_distance_on", false, "True to enable dim distance").bind(&M::reflectDimDistanceOn);
  p.Float("reflect_dim_distance_falloff", 0.0f, "Fall off for the dim distance").bind(&M::reflectDimDistanceFalloff);
  p.Int("reflect_affect_alpha", 0,
        "Determines how reflections affect the alpha channel (0 - opaque alpha; 1 - alpha is taken from refractions; "
        "2 - all channels are propagated")
      .hint(affectAlphaHint).bind(&M::reflectAffectAlpha);
  p.TextureFloat("anisotropy", 0.0f,
                 "The anisotropy for glossy reflections, from -1 to 1 (0.0 is isotropic reflections)")
      .bind(&M::anisotropy);
  p.TextureFloat("anisotropy_rotation", 0.0f, "The rotation of the anisotropy axes, from 0.0 to 1.0")
      .bind(&M::anisotropyRotation);
  p.Int("anisotropy_derivation", 0,
        "What method to use for deriving anisotropy axes (0 - local object axis; 1 - a specified uvw generator)")
      .bind(&M::anisotropyDerivation);
  p.Int("anisotropy_axis", 2, "Which local object axis to use when anisotropy_derivation is 0")
      .bind(&M::anisotropyAxis);
  p.Plugin("anisotropy_uvwgen", EXT_UVWGEN, "The uvw generator to use for anisotropy when anisotropy_derivation is 1")
      .bind(&M::anisotropyUvwgen);
  p.Texture("refract", AColor(0, 0, 0, 1), "The refraction color of the material").bind(&M::refract);
  p.TextureFloat("refract_ior", 1.6f, "The IOR for refractions").bind(&M::refractIor);
  p.TextureFloat("refract_glossiness", 1.0f, "Glossiness for refractions").bind(&M::refractGlossiness);
  p.Int("refract_subdivs", 8, "Subdivs for glossy refractions").bind(&M::refractSubdivs);
  p.Bool("refract_trace", true, "1 to trace refractions; 0 to disable them").bind(&M::refractTrace);
  p.Int("refract_depth", 5, "The maximum depth for refractions").bind(&M::refractDepth);
  p.Color("refract_exit_color", Color(0, 0, 0),
          "The color to use when maximum depth is reached when refract_exit_color_on is true")
      .bind(&M::refractExitColor);
  p.Bool("refract_exit_color_on", false,
         "If false, when the maximum refraction depth is reached, the material is assumed transparent, instead of "
         "terminating the ray")
      .bind(&M::refractExitColorOn);
  p.Int("refract_affect_alpha", 0,
        "Determines how refractions affect the alpha channel (0 - opaque alpha; 1 - alpha is taken from refractions; "
        "2 - all channels are propagated")
      .hint(affectAlphaHint).bind(&M::refractAffectAlpha);
  p.Bool("refract_affect_shadows", false,
         "true to enable the refraction to affect the shadows cast by the material (as transparent shadows)")
      .bind(&M::refractAffectShadows);
  p.Bool("dispersion_on", false, "true to enable dispersion").bind(&M::dispersionOn);
  p.Float("dispersion", 50.0f, "abbe value").bind(&M::dispersion);
  p.Color("fog_color", Color(1, 1, 1), "The absorption (fog) color").bind(&M::fogColor);
  // Declared without a default value; when a texture is given, frameBegin and fillBSDF use it in
  // place of fog_color.
  p.Texture("fog_color_tex", "The absorption (fog) color texture").bind(&M::fogColorTex);
  p.Float("fog_mult", 1.0f, "Multiplier for the absorption").bind(&M::fogMult);
  p.Float("fog_bias", 0.0f, "Bias for the absorption").bind(&M::fogBias);
  p.Bool("fog_unit_scale_on", true, "Enable unit scale multiplication, when calculating absorption")
      .bind(&M::fogUnitScaleOn);
  p.Int("translucency", 0, "Translucency mode (0 - none)").bind(&M::translucency);
  p.Texture("translucency_color", AColor(1, 1, 1, 1), "Filter color for the translucency effect")
      .bind(&M::translucencyColor);
  p.Float("translucency_light_mult", 1.0f, "A multiplier for the calculated lighting for the translucency effect")
      .bind(&M::translucencyLightMult);
  p.Float("translucency_scatter_dir", 0.5f, "Scatter direction (0.0f is backward, 1.0f is forward)")
      .bind(&M::translucencyScatterDir);
  p.Float("translucency_scatter_coeff", 0.0f, "Scattering cone (0.0f - no scattering, 1.0f - full scattering")
      .bind(&M::translucencyScatterCoeff);
  p.Float("translucency_thickness", 1e18f, "Maximum distance to trace inside the object")
      .bind(&M::translucencyThickness);
  p.Bool("option_double_sided", true, "true if the material is double-sided").bind(&M::optionDoubleSided);
  p.Bool("option_reflect_on_back", false, "true to compute reflections for back sides of objects")
      .bind(&M::optionReflectOnBack);
  p.Int("option_glossy_rays_as_gi", 1,
        "Specifies when to treat GI rays as glossy rays (0 - never; 1 - only for rays that are already GI rays; 2 - "
        "always")
      .bind(&M::optionGlossyRaysAsGi);
  p.Float("option_cutoff", 0.001f, "Specifies a cutoff threshold for tracing reflections/refractions")
      .bind(&M::optionCutoff);
  p.Bool("option_use_irradiance_map", true,
         "false to perform local brute-force GI calculatons and true to use the current GI engine")
      .bind(&M::optionUseIrradianceMap);
  p.Int("option_energy_mode", 0,
        "Energy preservation mode for reflections and refractions (0 - color, 1 - monochrome)")
      .bind(&M::optionEnergyMode);
  p.Int("option_fix_dark_edges", 1,
        "true to fix dark edges for glossy reflections with low samples; only set this to false for compatibility "
        "with older versions")
      .bind(&M::optionFixDarkEdges);
  p.Texture("environment_override", "Environment override texture").bind(&M::environmentOverride);
  p.Int("environment_priority", 0,
        "Environment override priority (used when several materials override it along a ray path)")
      .bind(&M::environmentPriority);
  // The two interpolation records hold the same fields, so one body declares both; the record
  // being bound and the refl or refr names are what changes.
  for (auto [prefix, member] : {std::pair{0, &M::reflIMap}, std::pair{1, &M::refrIMap}}) {
    auto m = p.record(member);
    const bool refl = prefix == 0;
    m.Int(refl ? "refl_interpolation_on" : "refr_interpolation_on", 0).bind(&IMapParams::interpolationOn);
    m.Int(refl ? "refl_imap_min_rate" : "refr_imap_min_rate", -1).bind(&IMapParams::minRate);
    m.Int(refl ? "refl_imap_max_rate" : "refr_imap_max_rate", 1).bind(&IMapParams::maxRate);
    m.Float(refl ? "refl_imap_color_thresh" : "refr_imap_color_thresh", 0.25f).bind(&IMapParams::colorThresh);
    m.Float(refl ? "refl_imap_norm_thresh" : "refr_imap_norm_thresh", 0.4f).bind(&IMapParams::normThresh);
    m.Int(refl ? "refl_imap_samples" : "refr_imap_samples", 20).bind(&IMapParams::samples);
  }
}

BRDFTeskMtl::BRDFTeskMtl(TeskPluginDesc* desc) : TeskBSDF(desc) {}

BRDFTeskMtl::~BRDFTeskMtl() = default;

PluginInterface* BRDFTeskMtl::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMTL) return &rtPart;
  return TeskBSDF::getInterface(id);
}

float BRDFTeskMtl::MtlVolume::getIOR(const TeskContext& context) {
  // frameBegin clears refractIor for a material that is not plainly opaque, so light then passes
  // with index 1. Texture values at or below 0 become 1 as well, the same rule as in fillBSDF.
  if (!mtl.refractIor) return 1.0f;
  const float ior = mtl.refractIor->getTexFloat(const_cast<TeskContext&>(context));
  return ior > 0 ? ior : 1.0f;
}

void BRDFTeskMtl::renderBegin(TeskRenderer* renderer) {
  TeskBSDF::renderBegin(renderer);
  // The pools are set up for the thread count before the first newBSDF, which takes a sampler by
  // the calling thread's context.
  const int threads = renderThreadCount(renderer);
  phongPools.init(threads);
  blinnPools.init(threads);
  wardPools.init(threads);
  theTeskPools.init(threads);
  // An index of -1 stands for no map. Registration waits for the first frameBegin, because it
  // depends on parameters that come with the frame.
  mapsRegistered = 0;
  reflMapOwner.mapIndex = refrMapOwner.mapIndex = -1;
}

void BRDFTeskMtl::renderEnd(TeskRenderer* renderer) {
  phongPools.freeMem();
  blinnPools.freeMem();
  wardPools.freeMem();
  theTeskPools.freeMem();
  lightChannels.freeMem();
  mapsRegistered = 0;
  // The maps go with their owners' registration.
  if (renderer)
    for (RefIMap<IMapInfo>* owner : {&reflMapOwner, &refrMapOwner})
      if (owner->mapIndex >= 0) renderer->unregisterIrradianceMapOwner(owner);
  // Cleared after the loop, which needs the old indices to know which owners were registered.
  reflMapOwner.mapIndex = refrMapOwner.mapIndex = -1;
  TeskBSDF::renderEnd(renderer);
}

void BRDFTeskMtl::warnOnce(TeskRenderer* renderer, int what, const char* format, ...) {
  if (warned & what) return;
  warned |= what;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!log) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log->warning("[BRDFTeskMtl] %s: %s\n", getPluginName() ? getPluginName() : "", text);
}

void BRDFTeskMtl::checkValues(TeskRenderer* renderer) {
  // A bad type is left as it is, and newBSDF returns null for it; a bad axis is replaced instead.
  if (brdfType < 0 || brdfType > 3)
    warnOnce(renderer, warnedBrdfType, "brdf_type %d is none of 0 (Phong), 1 (Blinn), 2 (Ward), 3 (TheTesk); the "
                                       "material shades nothing", brdfType);
  if (anisotropyAxis < 0 || anisotropyAxis > 2) {
    warnOnce(renderer, warnedAxis, "anisotropy_axis %d is none of 0, 1, 2; axis 2 is used", anisotropyAxis);
    anisotropyAxis = 2;
  }
  // Indices of refraction divide; one at or below 0 is used as 1.
  const double t = renderer ? renderer->getFrameData().t : 0;
  double value = 0;
  // Written as "not above 0" so that a value that is not a number is caught too. Only plain
  // numbers can be checked ahead; usableIor in fillBSDF guards them and the textures alike at the
  // hit.
  if (plainNumber(paramList, "refract_ior", t, value) && !(value > 0))
    warnOnce(renderer, warnedRefractIor, "refract_ior %g is not above 0; 1 is used", value);
  if (!fresnelIorLock && plainNumber(paramList, "fresnel_ior", t, value) && !(value > 0))
    warnOnce(renderer, warnedFresnelIor, "fresnel_ior %g is not above 0; 1 is used", value);
}

void BRDFTeskMtl::frameBegin(TeskRenderer* renderer) {
  // The base comes first: the lines below rewrite bound members in place (fogColor, fogBias,
  // translucencyScatterDir, fresnelIor, refractIor) and must start from the scene's values, not
  // from the results of the last frame.
  TeskBSDF::frameBegin(renderer);
  checkValues(renderer);
  if (renderer) {
    const TeskSequenceData& s = renderer->getSequenceData();
    frame.read(s);
    frame.diffuseSubdivs = s.dmcgi.subdivs;
  } else {
    frame = FrameSwitches();
  }

  // Fog, with the scene's unit scale when asked for.
  const UnitsInfoRecord* units = nullptr;
  if (fogUnitScaleOn && renderer)
    units = static_cast<UnitsInfoRecord*>(renderer->getSequenceData().getInterface(EXT_SDATA_UNITSINFO));
  // A texture is read at the hit, so just the exponent is prepared here and fillBSDF raises the
  // texture's colour to it. metersScale * 100 is the length of a scene unit in centimetres: a
  // scale of 0.01 leaves the exponent alone, a scale of 1 makes it 100 times larger.
  if (fogColorTex) {
    fogOn = 1;
    fogMultEff = fogMult;
    if (units) fogMultEff *= float(units->metersScale * 100);
  } else if (fogColor == Color(1, 1, 1)) {
    fogOn = 0;
  } else {
    // The plain colour is raised once for the whole frame. With colour 0.5, fog_mult 2 and a unit
    // of 2 cm it becomes 0.5^2 = 0.25 and then 0.25^2 = 0.0625.
    fogOn = 1;
    fogColor = powColor(fogColor, fogMult);
    if (units) fogColor = powColor(fogColor, float(units->metersScale * 100));
    // A negative multiplier takes a colour above 1, as 0.5^-1 = 2; the clamp keeps the fog from
    // brightening what lies behind it.
    fogColor = Color::clamp(fogColor, 0, 1);
  }

  // Maps the scatter direction to an exponent: 0 gives 0, 0.5 gives 1 / 0.5^3.5 - 1, about 10.3.
  // The cap at 0.99999 keeps a direction of 1 from dividing by zero; the result then stays finite,
  // near 3e17.
  translucencyScatterDir = 1 / std::pow(1 - std::min(0.99999f, translucencyScatterDir), 3.5f) - 1;
  // Turns the bias into a positive factor around 1: 0 gives 1, 1 gives 0.5 and -1 gives 2.
  fogBias = fogBias > 0 ? 1 / (1 + fogBias) : 1 - fogBias;
  clampColors = 1;
  // A colour texture answers the generators' identifier too, without their
  // operations: only a real generator gives the axes.
  uvwgenInterface = uvwGenOf(anisotropyUvwgen);
  if (anisotropyUvwgen && !uvwgenInterface)
    warnOnce(renderer, warnedUvwgen, "anisotropy_uvwgen is no UVW generator; the default axes are used");
  // Must come before refractIor is cleared below: a material with opacity 0.5 refracts with index
  // 1 but keeps the scene's index for the Fresnel term.
  if (fresnelIorLock) fresnelIor = refractIor;

  // A material that is not plainly opaque refracts without bending.
  double opacityValue = 0;
  const double frameTime = renderer ? renderer->getFrameData().t : 0;
  // Only a missing opacity or a plain 1 counts. A texture is taken as not opaque even if it is
  // white everywhere, since it is not evaluated here.
  const bool opaque = !paramList->getParam("opacity") ||
                      (plainNumber(paramList, "opacity", frameTime, opacityValue) &&
                       opacityValue == 1);
  if (opaque) {
    constIor = 1.6f;
  } else {
    refractIor = nullptr;
    constIor = 1.0f;
  }
  // With neither an index to bend by nor fog to absorb, there is nothing for a volume to do, and
  // the samplers get null.
  volume = refractIor || fogOn ? &volumePart : nullptr;
  // A shadow ray's transparency is 1 - opacity, plus the refraction where it
  // affects shadows: none for an opaque material refracting black.
  shadowOpaque = opaque && (!refractAffectShadows || plainBlack(paramList, "refract", frameTime));
  // Done once a render: renderBegin clears the flag, and later frames keep the registered indices.
  if (!mapsRegistered) {
    mapsRegistered = 1;
    registerMaps(renderer);
  }
}

bool BRDFTeskMtl::holdsTexture(const char* name, const void* slot) const {
  if (!slot) return false;
  double value = 0;
  // The slot alone does not tell, since it may be filled for a plain number as well; a
  // reflect_glossiness of 0.8 in the scene gives false.
  return !plainNumber(paramList, name, 0, value);
}

void BRDFTeskMtl::registerMaps(TeskRenderer* renderer) {
  if (!renderer || !frame.reflectionRefraction) return;
  ProgressCallback* log = renderer->getSequenceData().progress;
  // The settings are filled in before the owner is handed to the renderer. The index that comes
  // back is what fillBSDF fetches the map by and what renderEnd checks before unregistering.
  auto enroll = [&](RefIMap<IMapInfo>& owner, const char* text) {
    if (log) log->detail("%s", text);
    owner.settings = &renderer->getGlossyMapSettings();
    owner.mapIndex = renderer->registerIrradianceMapOwner(&owner);
  };
  // Switching interpolation on is not enough: reflections must also be traced, and at least one of
  // the two glossiness slots must hold something other than a plain number.
  if (reflectTrace && reflIMap.interpolationOn &&
      (holdsTexture("reflect_glossiness", reflectGlossiness) || holdsTexture("hilight_glossiness", hilightGlossiness)))
    enroll(reflMapOwner, "Registering reflection interpolation map for BRDFTeskMtl\n");
  if (refractTrace && refrIMap.interpolationOn && holdsTexture("refract_glossiness", refractGlossiness))
    enroll(refrMapOwner, "Registering refraction interpolation map for BRDFTeskMtl\n");
}

BSDFSampler* BRDFTeskMtl::newBSDF(TeskContext& context, int flags, void*) {
  DRR_BRDFSampler* bsdf = nullptr;
  // The four sampler types share the base DRR_BRDFSampler, so one fillBSDF serves them all.
  switch (brdfType) {
    case 0: bsdf = phongPools.take(context); break;
    case 1: bsdf = blinnPools.take(context); break;
    case 2: bsdf = wardPools.take(context); break;
    case 3: bsdf = theTeskPools.take(context); break;
    default: return nullptr;
  }
  if (!bsdf) return nullptr;
  // A pooled sampler may still hold the values of an earlier hit, so a field that is added to it
  // must be set in fillBSDF on every path.
  fillBSDF(*bsdf, context, flags);
  return static_cast<BSDFSampler*>(bsdf);
}

void BRDFTeskMtl::deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void*) {
  // The pool is found again from brdfType, not from the sampler, so the type must not change
  // between newBSDF and deleteBSDF.
  switch (brdfType) {
    case 0: phongPools.giveBack(context, bsdf); break;
    case 1: blinnPools.giveBack(context, bsdf); break;
    case 2: wardPools.giveBack(context, bsdf); break;
    case 3: theTeskPools.giveBack(context, bsdf); break;
    default: break;
  }
}

// The order of the steps matters: the parameters are read at the hit, the renderer's switches then
// override some of them, the gamma is applied, and setupLobes comes last so that it works on the
// final values. A null texture slot gives a fixed value instead of a lookup.
void BRDFTeskMtl::fillBSDF(DRR_BRDFSampler& b, TeskContext& ctx, int flags) {
  auto floatAt = [&](TextureFloatInterface* t, float missing) { return t ? t->getTexFloat(ctx) : missing; };
  auto colorAt = [&](TextureInterface* t, const Color& missing) { return t ? t->getTexColor(ctx).color : missing; };
  auto clamp01 = [](float g) { return std::clamp(g, 0.0f, 1.0f); };
  auto usableIor = [](float ior) { return ior > 0 ? ior : 1.0f; };
  const Color black(0.0f);

  // Opacity h scales diffuse, reflection, refraction and self-illumination, and the remaining 1 -
  // h becomes transparency: an opacity of 0.25 lets 0.75 through.
  const float h = floatAt(opacity, 1);
  const bool shadowRay = (ctx.rayFlags & rayFlagShadow) != 0;
  const bool forceSingle = (flags & bsdfFlagOneSided) != 0;
  b.ior = refractIor ? usableIor(refractIor->getTexFloat(ctx)) : constIor;
  const Color refraction = colorAt(refract, black);
  // A refraction averaging 0.001 or less counts as none; above that the material is not
  // double-sided, whatever option_double_sided says.
  const bool refractive = average(refraction) > 0.001f;

  b.volume = volume;
  b.lightChannels = &lightChannels;
  const TeskHitResult& hit = ctx.rayresult;
  b.normal = b.orientedNormal = hit.normal;
  b.geomNormal = b.orientedGeomNormal = hit.gnormal;
  b.exiting = b.orientedBack = hit.backFace ? 1 : 0;
  // A flipped normal is turned back for the oriented pair, and the side is inverted with it, while
  // normal, geomNormal and exiting keep what the hit says: a flipped back-face hit has exiting 1
  // and orientedBack 0.
  if (hit.normalFlipped) {
    b.orientedNormal = -b.orientedNormal;
    b.orientedGeomNormal = -b.orientedGeomNormal;
    b.orientedBack = !b.orientedBack;
  }
  b.transparency = Color(1 - h);
  b.doubleSided = optionDoubleSided && !forceSingle && !refractive;
  // The texture is not read for a shadow ray or at a fully transparent point, where the diffuse
  // part is black.
  b.diffuseIn = shadowRay || h < 1e-12f ? black : colorAt(diffuse, Color(0.5f)) * h;
  b.diffuseSubdivs = frame.diffuseSubdivs;
  b.roughness = std::min(0.999f, floatAt(roughness, 0));
  b.refractIn = refraction * h;
  // Shadow rays, and renders with glossy effects off, get a glossiness of 1 without reading the
  // texture.
  b.refractGlossiness = !shadowRay && frame.glossy && refractGlossiness ? clamp01(refractGlossiness->getTexFloat(ctx))
                                                                         : 1.0f;
  b.refractSubdivs = refractSubdivs;
  // Two copies are kept: refractTracing can be switched off further down, while refractTraceParam
  // holds what the scene asked for.
  b.refractTracing = b.refractTraceParam = refractTrace;
  b.refractDepth = refractDepth;
  b.refractExitColor = refractExitColor;
  b.refractExitColorOn = refractExitColorOn;
  b.fogOn = fogOn;
  b.refractAffectShadows = refractAffectShadows;
  b.refractAffectAlpha = refractAffectAlpha;
  b.dispersionOn = dispersionOn;
  b.abbe = dispersion;

  // A shadow ray at an opaque point without refraction skips the reflection textures. The test
  // reads refractIn, so that has to be set earlier.
  if (!reflect || (shadowRay && average(b.refractIn) < 1e-12f && h > 0.999999f)) {
    b.reflectIn = black;
    b.reflectGlossiness = b.hilightGlossiness = 1;
  } else {
    b.reflectIn = colorAt(reflect, black) * h;
    b.reflectGlossiness = frame.glossy && reflectGlossiness ? clamp01(reflectGlossiness->getTexFloat(ctx)) : 1.0f;
    // Comes after the reflection glossiness has been clamped or forced to 1, so that a locked
    // highlight follows it in both cases.
    b.hilightGlossiness = hilightGlossinessLock ? b.reflectGlossiness
                          : hilightGlossiness   ? clamp01(hilightGlossiness->getTexFloat(ctx))
                                                : 1.0f;
  }
  b.hilightsOn = 1;
  b.reflectSubdivs = reflectSubdivs;
  b.reflectTraceParam = reflectTrace;
  b.fresnelOn = fresnel;
  b.reflectDepth = reflectDepth;
  b.reflectExitColor = reflectExitColor;
  b.reflectAffectAlpha = reflectAffectAlpha;
  b.dimDistanceOn = reflectDimDistanceOn;
  b.dimDistance = reflectDimDistance;
  b.dimFalloff = reflectDimDistanceFalloff;
  b.fresnelIor = fresnelIor ? usableIor(fresnelIor->getTexFloat(ctx)) : 1.6f;

  // The plain colour already carries its multiplier and unit scale from frameBegin; raising it
  // here as well would apply them twice.
  b.fogColor = fogColorTex ? powColor(fogColorTex->getTexColor(ctx).color, fogMultEff) : fogColor;
  b.fogBias = fogBias;
  b.translucencyLightMult = translucencyLightMult;
  b.scatterExponent = translucencyScatterDir;
  b.scatterCoeff = translucencyScatterCoeff;
  b.thickness = translucencyThickness;
  b.translucencyMode = translucency;
  b.translucencyIn = colorAt(translucencyColor, Color(1.0f));
  b.selfIllum = selfIllumination ? selfIllumination->getTexColor(ctx).color * h : black;
  b.selfIllumGi = selfIlluminationGi;

  b.reflectGiCaustics = optionGlossyRaysAsGi ? frame.reflectCaustics : 1;
  b.refractGiCaustics = frame.refractCaustics;
  b.cutoff = optionCutoff;
  b.useIrradianceMapOn = optionUseIrradianceMap;
  b.energyMode = optionEnergyMode;
  b.clampColors = clampColors;
  b.fixDarkEdges = optionFixDarkEdges;
  b.glossyRaysAsGi = optionGlossyRaysAsGi;
  b.reflectOnBack = optionReflectOnBack;
  b.reflInterpolationOn = reflIMap.interpolationOn;
  b.refrInterpolationOn = refrIMap.interpolationOn;
  b.reflectTracing = reflectTrace;

  b.anisotropy = floatAt(anisotropy, 0);
  // From full turns to degrees: a rotation of 0.25 becomes 90.
  b.anisotropyRotation = floatAt(anisotropyRotation, 0) * 360;
  b.anisotropyDerivation = anisotropyDerivation;
  b.anisotropyAxis = anisotropyAxis;
  b.uvwgen = uvwgenInterface;
  b.hilightSoften = hilightSoften;
  b.envOverride = environmentOverride;
  // Without an override the priority is the lowest int, so it cannot outrank that of another
  // material.
  b.envPriority = environmentOverride ? environmentPriority : INT_MIN;
  b.reflMap = reflMapOwner.mapIndex >= 0 ? ctx.getIrradianceMap(reflMapOwner.mapIndex) : nullptr;
  b.refrMap = refrMapOwner.mapIndex >= 0 ? ctx.getIrradianceMap(refrMapOwner.mapIndex) : nullptr;

  // The renderer's switches.
  if (!frame.reflectionRefraction) {
    b.refractTracing = b.reflectTracing = 0;
  } else if (frame.limitDepth) {
    // The renderer's limit replaces both depths and does not just cap them: with a limit of 10, a
    // reflect_depth of 5 becomes 10.
    b.reflectDepth = b.refractDepth = frame.maxDepth;
  }
  if (ctx.rayFlags & rayFlagGI) {
    // With reflective caustics off, a GI ray loses the highlights along with the traced
    // reflections, as a highlight is the reflection of a light; for refraction just the tracing is
    // switched off.
    if (!frame.reflectCaustics) {
      b.reflectTracing = 0;
      b.hilightsOn = 0;
    }
    if (!frame.refractCaustics) b.refractTracing = 0;
  }
  // Raises the colours to the gamma to make them linear: 0.5 at gamma 2.2 becomes about 0.218. Fog
  // and self-illumination are left as they are. A gamma of 1 would change nothing, so the powers
  // are skipped.
  if (frame.linearWorkflow && frame.gamma != 1) {
    b.diffuseIn = powColor(b.diffuseIn, frame.gamma);
    b.reflectIn = powColor(b.reflectIn, frame.gamma);
    b.refractIn = powColor(b.refractIn, frame.gamma);
    b.translucencyIn = powColor(b.translucencyIn, frame.gamma);
  }
  b.setupLobes(&ctx);
}

}  // namespace TUtils

// The descriptor is a static object of the library; the caller gets its address and must not
// delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
