/*
 * Raises the colour channels of one texture to the reciprocal of the matching channels of another.
 * Point evaluation and bounds both go through correct(), so the cut at smallestGamma acts alike in
 * both; the bounds apply it to the corners of the two input ranges and then widen the result where
 * the corners miss a value. The real-time description carries a single exponent, taken from the
 * gamma's bounds.
 */
#include "textures/mayastyle/Gamma.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "textures/framework/ColorBounds.h"
#include "textures/framework/RTDescription.h"
#include "textures/mayastyle/MayaNodeMath.h"

#include <cmath>

namespace TUtils {

namespace {
const AColor unconnectedWhite(1, 1, 1, 1);
}  // namespace

Gamma::Gamma(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void Gamma::declareParams(ParamBlock<Gamma> p) {
  p.Texture("input", "The input color").bind(&Gamma::input);
  p.Texture("gamma", "Gamma values").bind(&Gamma::gamma);
  p.OutputTexture("color", "The resulting color");
}

PluginInterface* Gamma::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

// A gamma of 0.5 squares the channel: correct(0.5, 0.5) is 0.25. The cut is tested before the
// division, so a zero or negative gamma gives 0 and does not become an exponent.
float Gamma::correct(float a, float g) { return g < smallestGamma ? 0.0f : std::pow(a, 1.0f / g); }

AColor Gamma::getTexColor(TeskContext& rc) {
  const Color a = input ? input->getTexColor(rc).color : unconnectedWhite.color;
  const Color g = gamma ? gamma->getTexColor(rc).color : unconnectedWhite.color;
  return AColor(correct(a.r, g.r), correct(a.g, g.g), correct(a.b, g.b), 1);
}

void Gamma::getTexColorBounds(AColor& lo, AColor& hi) {
  AColor al, ah, gl, gh;
  inputBounds(input, unconnectedWhite, al, ah);
  inputBounds(gamma, unconnectedWhite, gl, gh);
  // Where the gamma range reaches below the cut, its values just above it
  // (exponents up to 1e6) and the cut's 0 both occur.
  Color gLow = gl.color;
  // A gamma range of 0 to 2 enters the corners as 1e-6 to 2; a range wholly below the cut stays as
  // it is, since both its ends already give 0.
  for (int k = 0; k < 3; k++)
    if (channel(gLow, k) < smallestGamma && channel(gh.color, k) >= smallestGamma) channel(gLow, k) = smallestGamma;
  cornerBounds(al.color, ah.color, gLow, gh.color, correct, lo.color, hi.color);
  lo.alpha = hi.alpha = 1;
  for (int k = 0; k < 3; k++) {
    // Tests gl, not gLow, which may have been raised to the cut and would then hide that the 0
    // occurs.
    if (channel(gl.color, k) < smallestGamma) {
      channel(lo.color, k) = std::min(channel(lo.color, k), 0.0f);
      channel(hi.color, k) = std::max(channel(hi.color, k), 0.0f);
    }
    // a^e for a >= 0 is monotone in a and in e; a negative base has no bound.
    if (!(channel(al.color, k) >= 0) || std::isnan(channel(lo.color, k)) || std::isnan(channel(hi.color, k))) {
      channel(lo.color, k) = -unbounded;
      channel(hi.color, k) = unbounded;
    }
  }
}

int Gamma::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                         OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  if (input) getRTTexInterfaceSource(input, output, varName, target, source, data);
  if (gamma) {
    AColor l, h;
    gamma->getTexColorBounds(l, h);
    // The mean of the three channels' mid-ranges.
    const float m = ((l.color.r + h.color.r) + (l.color.g + h.color.g) + (l.color.b + h.color.b)) * 0.5f / 3.0f;
    // A gamma of 2 in all three channels gives m = 12 * 0.5 / 3 = 2 and writes 0.5.
    source.printf("gamma %f\n", double(1.0f / m));
  }
  return 1;
}

}  // namespace TUtils
