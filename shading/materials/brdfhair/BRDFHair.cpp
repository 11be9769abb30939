/*
 * Registers three hair materials and fills their BSDFs at each shading point. declareParams binds
 * the scene's parameters to members, frameBegin passes them through a SceneValueCheck, and
 * initBSDF combines them with the textures and the strand data that readHairHit finds at the hit.
 * Where there is no strand data, each material derives a direction from the surface normal and
 * falls back to fixed colours. The first two write the BSDF's fields directly; the third collects
 * its inputs in a MaxHairInputs and passes them to the BSDF's init, together with tables built
 * once in its constructor.
 */
#include "shading/materials/brdfhair/BRDFHair.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/brdfhair/HairHitData.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The parameters' angles are in degrees (pi / 180 in single precision).
constexpr float degree = 0.017453292f;

const Color white(1, 1, 1), black(0, 0, 0);

// Listed newest first: BRDFHair3, BRDFHair2, then BRDFHair.
PluginClassDesc<BRDFHair> hairDesc(2010021201, "BRDFHair", {EXT_BSDF, EXT_TESK_PLUGIN}, true);
PluginClassDesc<BRDFHair2> hair2Desc(2011060301, "BRDFHair2", {EXT_BSDF, EXT_TESK_PLUGIN}, true);
PluginClassDesc<BRDFHair3> hair3Desc(2011090401, "BRDFHair3", {EXT_BSDF, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("BRDFHair", "BRDF for shading hair, designed to be used with Maya hair.",
                    ListLibDesc::stopWhenAsked);

// A number that is not finite takes its default for the frame (reported once).
void finiteOrDefault(SceneValueCheck& check, const char* name, float& value, float fallback) {
  // std::isfinite rejects NaN and both infinities; any finite number passes unchanged, whatever
  // its size or sign. The value is a reference to the plug-in's member, so the replacement is what
  // initBSDF later reads.
  if (std::isfinite(value)) return;
  value = fallback;
  check.warn(name, "is not finite; its default is used");
}

Color clamp01(const Color& c) { return Color::clamp(c, 0, 1); }
// What is left of the light after transparency, per channel: 0.3 gives 0.7. The floor at 0 covers
// transparency above 1, but a negative one would give more than 1, so callers clamp first.
Color opacity(const Color& t) {
  return Color(std::max(0.0f, 1 - t.r), std::max(0.0f, 1 - t.g), std::max(0.0f, 1 - t.b));
}

}  // namespace

// --- BRDFHair ---

void BRDFHair::declareParams(ParamBlock<BRDFHair> p) {
  // Neither texture is declared with a default here; initBSDF copes with a null pointer for each:
  // black for the specular colour, the strand's own colour for the diffuse one.
  p.Texture("specular_color_tex").bind(&BRDFHair::specularColorTex);
  p.Float("specular_power", defaultSpecularPower).bind(&BRDFHair::specularPower);
  p.Texture("diffuse_color_tex").bind(&BRDFHair::diffuseColorTex);
}

void BRDFHair::frameBegin(TeskRenderer* renderer) {
  SimpleBSDF::frameBegin(renderer);
  // Comes before the calls below, which report through `check`.
  check.start(*this, renderer);
  check.texture("specular_color_tex", specularColorTex);
  finiteOrDefault(check, "specular_power", specularPower, defaultSpecularPower);
  check.texture("diffuse_color_tex", diffuseColorTex);
}

void BRDFHair::initBSDF(TeskContext& rc, PoolElement<MayaHairBSDF>& b, int) {
  // Read before the hair data is looked up, because the specular colour applies with or without
  // it.
  const Color s = specularColorTex ? textureRGB(specularColorTex, rc) : black;
  HairHitData hit;
  Color c = white, t = black;
  // Without hair data the surface normal serves as the strand direction, together with white
  // diffuse and no transparency.
  Vector dir = rc.rayresult.normal;
  // Without hair data the diffuse texture is not read.
  if (readHairHit(rc, hit)) {
    // The texture replaces the colour stored on the strand; the two are not multiplied.
    c = diffuseColorTex ? textureRGB(diffuseColorTex, rc) : asColor(hit.color);
    t = asColor(hit.transparency);
    dir = hit.direction;
  }
  // The clamp has to precede opacity(). A transparency of 1.5 becomes 1, the opacity 0, and both
  // diffuse and specular turn black.
  t = clamp01(t);
  const Color o = opacity(t);
  b.diffuse = clamp01(c) * o;
  b.transparency = t;
  b.strandDir = dir;
  b.specular = clamp01(s) * o;
  b.specularPower = specularPower;
}

// --- BRDFHair2 ---

void BRDFHair2::declareParams(ParamBlock<BRDFHair2> p) {
  using H = BRDFHair2;
  // initBSDF uses the same constant when the absorption texture is null, so the declared default
  // and the fallback agree.
  const float a = defaultAbsorption;
  p.Texture("diffuse_color_tex").bind(&H::diffuseColorTex);
  p.Float("refraction_index", defaultIor, "Index of refraction for the hair").bind(&H::refractionIndex);
  p.Texture("absorption", AColor(a, a, a, 1), "Absorption coeficient, controls the color of the hair")
      .bind(&H::absorptionTex);
  // Shifts and widths are declared in degrees and stay so in the members; initBSDF converts them
  // for the BSDF.
  p.Float("r_long_shift", defaultRShift, "Longitudinal shift for the R lobe").bind(&H::rLongShift);
  p.Float("tt_long_shift", defaultTTShift, "Longitudinal shift for the TT lobe").bind(&H::ttLongShift);
  p.Float("trt_long_shift", defaultTRTShift, "Longitudinal shift for the TRT lobe").bind(&H::trtLongShift);
  p.Float("r_long_width", defaultRWidth, "Longitudinal width (stddev.) for the R lobe").bind(&H::rLongWidth);
  p.Float("tt_long_width", defaultTTWidth, "Longitudinal width (stddev.) for the TT lobe").bind(&H::ttLongWidth);
  p.Float("trt_long_width", defaultTRTWidth, "Longitudinal width (stddev.) for the TRT lobe").bind(&H::trtLongWidth);
  p.Float("glint_scale", defaultGlintScale, "Glint scale factor 0.5 to 5.0").bind(&H::glintScale);
  p.Float("azimuthal_width", defaultAzimuthalWidth, "Azimuthal width of the caustic from 10 to 25 degrees")
      .bind(&H::azimuthalWidth);
  p.Float("fade_range", defaultFadeRange, "Fade range for caustic merge (0.2 to 0.4)").bind(&H::fadeRange);
  p.Float("caustic_limit", defaultCausticLimit, "Caustic intensity limit").bind(&H::causticLimit);
  p.Float("r_mult", defaultMult, "Multiplier for the R lobe").bind(&H::rMult);
  p.Float("tt_mult", defaultMult, "Multiplier for the TT lobe").bind(&H::ttMult);
  p.Float("trt_mult", defaultMult, "Multiplier for the TRT lobe").bind(&H::trtMult);
  p.Float("diffuse_mult", defaultMult, "Multiplier for the Diffuse component").bind(&H::diffuseMult);
}

void BRDFHair2::frameBegin(TeskRenderer* renderer) {
  SimpleBSDF::frameBegin(renderer);
  check.start(*this, renderer);
  check.texture("diffuse_color_tex", diffuseColorTex);
  check.texture("absorption", absorptionTex);
  // The table holds references to the members, so a replaced value is written back into the
  // plug-in. The names must match those in declareParams for the warnings to make sense, and a new
  // number needs a row here to be checked.
  const struct {
    const char* name;
    float& value;
    float fallback;
  } numbers[] = {
      {"refraction_index", refractionIndex, defaultIor},     {"r_long_shift", rLongShift, defaultRShift},
      {"tt_long_shift", ttLongShift, defaultTTShift},        {"trt_long_shift", trtLongShift, defaultTRTShift},
      {"r_long_width", rLongWidth, defaultRWidth},           {"tt_long_width", ttLongWidth, defaultTTWidth},
      {"trt_long_width", trtLongWidth, defaultTRTWidth},     {"glint_scale", glintScale, defaultGlintScale},
      {"azimuthal_width", azimuthalWidth, defaultAzimuthalWidth}, {"fade_range", fadeRange, defaultFadeRange},
      {"caustic_limit", causticLimit, defaultCausticLimit},  {"r_mult", rMult, defaultMult},
      {"tt_mult", ttMult, defaultMult},                      {"trt_mult", trtMult, defaultMult},
      {"diffuse_mult", diffuseMult, defaultMult},
  };
  for (const auto& n : numbers) finiteOrDefault(check, n.name, n.value, n.fallback);
}

void BRDFHair2::initBSDF(TeskContext& rc, PoolElement<MayaHairBSDF2>& b, int) {
  HairHitData hit;
  // Cleared beforehand so that a hit without hair data ends up black and fully opaque, unless a
  // diffuse texture supplies the colour.
  hit.color = hit.transparency = Vector(0, 0, 0);
  if (!readHairHit(rc, hit)) {
    // (N x Z) x N: the normal's tilt towards z, across the surface.
    const Vector& n = rc.rayresult.normal;
    // For the normal (0.6, 0, 0.8) this gives (-0.48, 0, 0.36), which normalises to (-0.8, 0,
    // 0.6), at right angles to the normal.
    const Vector d(-n.x * n.z, -n.y * n.z, n.x * n.x + n.y * n.y);
    // When the normal lies along z, `d` has almost no length. It is then kept as it is, because
    // normalising would divide by nearly 0.
    hit.direction = d.length() < 1e-6f ? d : normalize(d);
  }
  Color c = asColor(hit.color);
  // Unlike in BRDFHair, the texture is read whether or not the hit carries hair data.
  if (diffuseColorTex) c = textureRGB(diffuseColorTex, rc);
  const float a = defaultAbsorption;
  const Color t = clamp01(asColor(hit.transparency));
  b.diffuse = clamp01(c) * opacity(t);
  b.transparency = t;
  b.strandDir = hit.direction;
  // Not clamped, unlike the diffuse colour and the transparency, so absorption above 1 reaches the
  // BSDF.
  b.absorption = absorptionTex ? textureRGB(absorptionTex, rc) : Color(a, a, a);
  b.ior = refractionIndex;
  // The BSDF takes its angles in radians: a shift of 10 degrees becomes about 0.1745. The
  // multipliers, the caustic limit, the glint scale and the fade range are not angles and are
  // copied unchanged.
  b.rShift = rLongShift * degree;
  b.ttShift = ttLongShift * degree;
  b.trtShift = trtLongShift * degree;
  b.rWidth = rLongWidth * degree;
  b.ttWidth = ttLongWidth * degree;
  b.trtWidth = trtLongWidth * degree;
  b.rMult = rMult;
  b.ttMult = ttMult;
  b.trtMult = trtMult;
  b.diffuseMult = diffuseMult;
  b.causticLimit = causticLimit;
  // An angle too, though it stands among the plain numbers, so it needs the same conversion.
  b.azimuthalWidth = azimuthalWidth * degree;
  b.glintScale = glintScale;
  b.fadeRange = fadeRange;
}

// --- BRDFHair3 ---

namespace {

// Glossiness stops short of a width of 0.
constexpr float maxGlossiness = 0.999f;

// A glossiness without a texture counts as 0; one that is not finite too.
float glossinessAt(TextureFloatInterface* tex, TeskContext& rc) {
  const float g = tex ? tex->getTexFloat(rc) : 0.0f;
  // The finite test must come first: std::min would return a NaN in `g` unchanged. A glossiness of
  // 1 becomes 0.999, while an infinite one becomes 0. There is no lower bound here.
  return std::isfinite(g) ? std::min(g, maxGlossiness) : 0.0f;
}
// A colour texture times its amount texture (black without the colour).
Color amountAt(TextureInterface* color, TextureFloatInterface* amount, TeskContext& rc) {
  if (!color) return black;
  const Color c = textureRGB(color, rc);
  // Without an amount texture the colour counts in full, as if the amount were 1. With no colour
  // the function has already returned, so the amount is not evaluated.
  return amount ? c * amount->getTexFloat(rc) : c;
}

}  // namespace

// The tables are built here once for the plug-in and not per shading point. They must be complete
// before initBSDF hands out pointers to them.
BRDFHair3::BRDFHair3(TeskPluginDesc* desc) : SimpleBSDF(desc) {
  specularTable.buildSpecular();
  transmissionTable.buildTransmission();
  diffuseTable.buildDiffuse();
}

void BRDFHair3::declareParams(ParamBlock<BRDFHair3> p) {
  using H = BRDFHair3;
  const AColor grey(0.2f, 0.2f, 0.2f, 1), none(0, 0, 0, 1);
  p.Texture("overall_color", AColor(0.9f, 0.9f, 0.9f, 1), "Overall color multiplier").bind(&H::overallColor);
  p.Texture("transparency", none, "Transparency").bind(&H::transparency);
  p.Texture("diffuse_color", none, "Diffuse hair color").bind(&H::diffuseColor);
  p.TextureFloat("diffuse_amount", 1, "Multiplier for the diffuse color").bind(&H::diffuseAmount);
  p.Texture("primary_specular", grey, "Primary specular color").bind(&H::primarySpecular);
  p.TextureFloat("primary_specular_amount", 1, "Multiplier for the primary specular color")
      .bind(&H::primarySpecularAmount);
  p.TextureFloat("primary_glossiness", 0.8f, "Primary glossiness").bind(&H::primaryGlossiness);
  p.Texture("secondary_specular", grey, "Secondary specular color").bind(&H::secondarySpecular);
  p.TextureFloat("secondary_specular_amount", 1, "Multiplier for the secondary specular color")
      .bind(&H::secondarySpecularAmount);
  p.TextureFloat("secondary_glossiness", 0.5f, "Secondary glossiness").bind(&H::secondaryGlossiness);
  // While this is on, initBSDF does not read the secondary colour and its amount; the secondary
  // glossiness is still read.
  p.Bool("secondary_lock_to_transmission", true,
         "true to derive the secondary specular color from the transmission color")
      .bind(&H::secondaryLockToTransmission);
  p.Texture("transmission", grey, "Transmission color").bind(&H::transmission);
  p.TextureFloat("transmission_amount", 1, "Multiplier for the transmission color").bind(&H::transmissionAmount);
  p.TextureFloat("transmission_glossiness_length", 0.8f, "Transmission glossiness along strand length")
      .bind(&H::transmissionGlossinessLength);
  p.TextureFloat("transmission_glossiness_width", 0.8f, "Transmission glossiness across strand width")
      .bind(&H::transmissionGlossinessWidth);
  p.Bool("opaque_for_shadows", false, "true to always compute the material as opaque for shadow rays")
      .bind(&H::opaqueForShadows);
  p.Bool("opaque_for_gi", false, "true to always compute the material as opaque for GI rays").bind(&H::opaqueForGI);
  p.Bool("simplify_for_gi", false, "true to use a simpler and less precise representation of the BRDF for GI rays")
      .bind(&H::simplifyForGI);
  p.Bool("use_cached_gi", true,
         "true to use the light cache/irradiance map; false to always use brute force GI for the hair")
      .bind(&H::useCachedGI);
}

void BRDFHair3::frameBegin(TeskRenderer* renderer) {
  SimpleBSDF::frameBegin(renderer);
  check.start(*this, renderer);
  // Holds references to the pointers, so check.texture is given the members themselves and not
  // copies. Colour and float textures have different interface types and therefore need a table
  // each.
  const struct {
    const char* name;
    TextureInterface*& tex;
  } colors[] = {{"overall_color", overallColor},
                {"transparency", transparency},
                {"diffuse_color", diffuseColor},
                {"primary_specular", primarySpecular},
                {"secondary_specular", secondarySpecular},
                {"transmission", transmission}};
  for (const auto& c : colors) check.texture(c.name, c.tex);
  const struct {
    const char* name;
    TextureFloatInterface*& tex;
  } floats[] = {{"diffuse_amount", diffuseAmount},
                {"primary_specular_amount", primarySpecularAmount},
                {"primary_glossiness", primaryGlossiness},
                {"secondary_specular_amount", secondarySpecularAmount},
                {"secondary_glossiness", secondaryGlossiness},
                {"transmission_amount", transmissionAmount},
                {"transmission_glossiness_length", transmissionGlossinessLength},
                {"transmission_glossiness_width", transmissionGlossinessWidth}};
  for (const auto& f : floats) check.texture(f.name, f.tex);
}

void BRDFHair3::initBSDF(TeskContext& rc, PoolElement<MaxHairBSDF>& b, int) {
  HairHitData hit;
  // The direction is cleared as well; if there is no hair data it is computed below, while colour
  // and transparency stay at zero unless textures set them.
  hit.color = hit.transparency = hit.direction = Vector(0, 0, 0);
  if (!readHairHit(rc, hit)) {
    // The world z axis projected onto the plane of the normal.
    const Vector& n = rc.rayresult.normal;
    // For a unit normal n, the z axis less its part along n is (-n.x n.z, -n.y n.z, 1 - n.z^2),
    // and 1 - n.z^2 equals n.x^2 + n.y^2.
    hit.direction = hairNormalize(Vector(-n.x * n.z, -n.y * n.z, n.x * n.x + n.y * n.y));
  }
  if (diffuseColor) {
    const Color c = textureRGB(diffuseColor, rc);
    hit.color = Vector(c.r, c.g, c.b);
  }
  // Scales whichever colour is in force, the strand's own or the texture's, so it must follow the
  // replacement above.
  if (diffuseAmount) hit.color *= diffuseAmount->getTexFloat(rc);
  // A shadow ray that must see light surfaces opaque keeps the transparency.
  const bool opaque = (opaqueForGI && (rc.rayFlags & rayFlagGI)) ||
                      (opaqueForShadows && (rc.rayFlags & rayFlagShadow) && !(rc.rayFlags & rayFlagNoTransparency));
  // The opaque setting wins over both the strand's transparency and the texture, which is then not
  // evaluated. Without a texture the strand's own transparency stays in place. The GI setting does
  // not look at rayFlagNoTransparency; only the shadow setting does.
  if (opaque) {
    hit.transparency = Vector(0, 0, 0);
  } else if (transparency) {
    const Color t = textureRGB(transparency, rc);
    hit.transparency = Vector(t.r, t.g, t.b);
  }
  MaxHairInputs in;
  // White is neutral for a multiplier, whereas the lobe colours below fall back to black and so
  // add nothing.
  in.overall = overallColor ? textureRGB(overallColor, rc) : white;
  in.primary = amountAt(primarySpecular, primarySpecularAmount, rc);
  in.primaryGlossiness = glossinessAt(primaryGlossiness, rc);
  in.secondaryGlossiness = glossinessAt(secondaryGlossiness, rc);
  in.transmissionGlossinessLength = glossinessAt(transmissionGlossinessLength, rc);
  in.transmissionGlossinessWidth = glossinessAt(transmissionGlossinessWidth, rc);
  in.secondaryLockToTransmission = secondaryLockToTransmission;
  // When locked, `in.secondary` keeps whatever MaxHairInputs starts with, and two texture
  // evaluations are saved.
  if (!secondaryLockToTransmission) in.secondary = amountAt(secondarySpecular, secondarySpecularAmount, rc);
  in.transmission = amountAt(transmission, transmissionAmount, rc);
  in.simplifyForGI = simplifyForGI;
  in.useCachedGI = useCachedGI;
  // The BSDF receives pointers to this plug-in's tables, so the plug-in has to outlive the BSDFs
  // it fills.
  in.specularTable = &specularTable;
  in.transmissionTable = &transmissionTable;
  in.diffuseTable = &diffuseTable;
  // Comes last because it takes the finished `hit` and `in`; a change to either after this call
  // would come too late for the values init has read.
  b.init(rc, hit, in);
}

}  // namespace TUtils

// The library's exported entry point. It returns the address of a static object, so the caller
// must not delete it. `libDesc` sits in an unnamed namespace and is reachable only from this
// source file, which is why the function is defined here.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
