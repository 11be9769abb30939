/*
 * Scales a light's colour by its intensity, converted from the chosen units, and answers colour
 * queries during shading. frameBegin does the conversion once per frame, for the frame values and
 * for each motion sample, so that shading only interpolates or looks up textures. The global light
 * level is applied last, in lightColorAt.
 */
#include "lights/framework/PhotoLight.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

namespace {

// Lumens and watts: how many lumens a watt gives.
constexpr float lumensPerWatt = 683.0f;

// The flags a light that evaluates its textures in its own space sets.
constexpr unsigned rayFlagsTextureSpace = rayFlagNoUVWCache | rayFlagNoResultCache;

float meanOf(const Color& c) { return (c.r + c.g + c.b) / 3.0f; }

}  // namespace

// With noPhotometricParams the units and intensity are not declared; frameBegin then pins them to
// neutral values.
void PhotoLight::declarePhotometricParams(ParamBlock<PhotoLight> p, int flags) {
  CommonLight::declareParams(p);
  if (flags & noPhotometricParams) return;
  p.Int("units", 0, "Units for the intensity (0 - default, 1 - lumens, 2 - lm/m/m/sr, 3 - watts, 4 - w/m/m/sr)")
      .hint("enum=(0:Default; 1:Lumens; 2:lm/m/m/sr; 3:Watts; 4:w/m/m/sr)")
      .bind(&PhotoLight::units);
  p.Float("intensity", 1.0f, "Light intensity").bind(&PhotoLight::intensity);
  p.TextureFloat("intensity_tex", "A float texture that if present will override the intensity parameter")
      .bind(&PhotoLight::intensity_tex);
}

// Dividing by the colour's mean makes the emitted amount independent of how bright the colour is.
// For 1500 lumens, mean 0.5, unitsA 1 and divisor 10 the factor is 300; the scaled colour then
// averages 150, and 150 times 10 is 1500 again.
float PhotoLight::convertIntensity(float I, float mean, float divisor) const {
  const bool power = units == 1 || units == 3;
  const bool luminance = units == 2 || units == 4;
  if (!power && !luminance) return I;
  // Written as negated comparisons so that NaN also ends in 0, as a black colour does. Only the
  // power units need the divisor.
  if (!(mean > 0) || (power && !(divisor > 0))) return 0;
  const float watts = units >= 3 ? lumensPerWatt : 1.0f;
  if (power) return float(watts * I / mean * unitsA / divisor);
  return float(watts * I / mean * unitsB);
}

// The base call must come first, because it sets motionSamples and the shutter times that
// sampleTime reads.
void PhotoLight::frameBegin(TeskRenderer* r) {
  CommonLight::frameBegin(r);
  if (photoFlags & noPhotometricParams) {
    units = 0;
    intensity = 1;
    intensity_tex = nullptr;
  }
  const int n = motionSamples;
  colors.setCount(0);
  shadowColors.setCount(0);
  intensities.setCount(0);
  rawIntensities.setCount(0);
  if (n >= 2) {
    colors.setCount(n, true);
    shadowColors.setCount(n, true);
    intensities.setCount(n, true);
    rawIntensities.setCount(n, true);
    TeskPluginParameter* c = getParameter("color");
    TeskPluginParameter* i = (photoFlags & noPhotometricParams) ? nullptr : getParameter("intensity");
    TeskPluginParameter* s = getParameter("shadowColor");
    for (int k = 0; k < n; k++) {
      const double t = sampleTime(k);
      colors[k] = c ? c->getColor(0, t) : Color(1, 1, 1);
      rawIntensities[k] = i ? i->getFloat(0, t) : 1.0f;
      shadowColors[k] = s ? s->getColor(0, t) : Color(0, 0, 0);
    }
  }
  // Runs before the first getPowerDivisor call below and after the sample tables are filled.
  prepareEmitter(r);

  unitsA = unitsB = 1;
  if (r) {
    if (auto* u = static_cast<UnitsInfoRecord*>(r->getSequenceData().getInterface(EXT_SDATA_UNITSINFO))) {
      unitsA = u->photometricScale / (u->metersScale * u->metersScale);
      unitsB = u->photometricScale;
    }
  }
  hasTexture = color_tex || intensity_tex;
  // The mean is taken from the unscaled colour, so this has to precede the line that scales color
  // in place.
  const float d = convertIntensity(intensity, meanOf(color), getPowerDivisor(false, 0));
  if (!intensity_tex || n >= 2) color = color * d;
  shadowColor = shadowColor * d;
  intensityMult = d;
  for (int k = 0; k < colors.count(); k++) {
    // Each sample gets its own factor, from its own colour, intensity and divisor, so animated
    // values convert correctly before they are blended.
    const float dk = convertIntensity(rawIntensities[k], meanOf(colors[k]), getPowerDivisor(true, sampleTime(k)));
    colors[k] = colors[k] * dk;
    shadowColors[k] = shadowColors[k] * dk;
    intensities[k] = dk;
  }
}

// Needs at least two samples; both callers check the count first.
Color PhotoLight::interpolated(const Table<Color>& samples, double tau) const {
  int i;
  float f;
  motionSampleAt(tau, i, f);
  return samples[i] * (1 - f) + samples[i + 1] * f;
}

// Textures take precedence over the motion samples, which are read only when neither the colour
// nor the intensity has one.
Color PhotoLight::lightColorAt(TeskContext& rc) const {
  Color c;
  if (hasTexture) {
    // The extra flags apply only to the light's own lookups; the caller's flags are put back
    // afterwards.
    const unsigned saved = rc.rayFlags;
    if (textureSpace) rc.rayFlags |= rayFlagsTextureSpace;
    if (color_tex && intensity_tex) c = color_tex->getTexColor(rc).color * intensity_tex->getTexFloat(rc);
    else if (color_tex) c = color_tex->getTexColor(rc).color * intensity;
    else c = color * intensity_tex->getTexFloat(rc);
    rc.rayFlags = saved;
  } else if (colors.count() >= 2) {
    c = interpolated(colors, rc.rayTime);
  } else {
    c = color;
  }
  if (use_global_light_level && renderer) c = c * renderer->getFrameData().globalLightLevel;
  return c;
}

// A texture wins here too, and its colour is returned without the intensity factor.
Color PhotoLight::shadowColorAt(TeskContext& rc) const {
  if (shadowColor_tex) return shadowColor_tex->getTexColor(rc).color;
  if (shadowColors.count() >= 2) return interpolated(shadowColors, rc.rayTime);
  return shadowColor;
}

}  // namespace TUtils
