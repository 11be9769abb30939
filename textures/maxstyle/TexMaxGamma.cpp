/*
 * Scales a texture's colour and decodes it channel by channel. Colours and bounds both go through
 * the single-value convert, while writeRTSource passes the same settings on as text.
 */
#include "textures/maxstyle/TexMaxGamma.h"

#include "platform/core/ShaderSource.h"
#include "textures/framework/RTDescription.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void TexMaxGamma::declareParams(ParamBlock<TexMaxGamma> p) {
  p.Texture("input", AColor(0.5f, 0.5f, 0.5f, 1), "The input texture").bind(&TexMaxGamma::input);
  p.Float("multiplier", 1.0f, "The texture multiplier").bind(&TexMaxGamma::multiplier);
  p.Int("color_space", 0, "The color space (0 - linear; 1 - inverse gamma; 2 - sRGB)").bind(&TexMaxGamma::colorSpace);
  p.Float("gamma", 1.0f, "The gamma value of the texture").bind(&TexMaxGamma::gamma);
}

PluginInterface* TexMaxGamma::getInterface(PluginInterfaceId id) {
  // The real-time interface is a second base class, so the cast has to adjust the pointer.
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return TeskTexture::getInterface(id);
}

float TexMaxGamma::convert(float v) const {
  // The multiplier acts on the encoded value, before decoding: in sRGB, 0.25 times 2 decodes as
  // 0.5, to about 0.214.
  const float x = v * multiplier;
  switch (colorSpace) {
    case inverseGamma:
      // A gamma of 1 skips the power and so keeps negatives. Otherwise they are cut to 0, since a
      // fractional power of them is NaN. Gamma 2 turns 0.25 into 0.5.
      return std::fabs(gamma - 1.0f) > 1e-6f ? std::pow(std::max(0.0f, x), 1.0f / gamma) : x;
    case sRGB:
      return x < 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
    default:
      return x;
  }
}

AColor TexMaxGamma::convert(const AColor& c) const {
  return AColor(convert(c.color.r), convert(c.color.g), convert(c.color.b), c.alpha);
}

AColor TexMaxGamma::getTexColor(TeskContext& rc) {
  return input ? convert(input->getTexColor(rc)) : AColor(0, 0, 0, 0);
}

void TexMaxGamma::getTexColorBounds(AColor& lo, AColor& hi) {
  if (!input) {
    lo = hi = AColor(0, 0, 0, 0);
    return;
  }
  AColor L, H;
  input->getTexColorBounds(L, H);
  const AColor a = convert(L), b = convert(H);
  // A negative multiplier reverses the ends, 0.2 to 0.7 becoming -0.2 to -0.7 at -1, so they are
  // sorted again.
  lo = AColor(std::min(a.color.r, b.color.r), std::min(a.color.g, b.color.g), std::min(a.color.b, b.color.b),
              std::min(a.alpha, b.alpha));
  hi = AColor(std::max(a.color.r, b.color.r), std::max(a.color.g, b.color.g), std::max(a.color.b, b.color.b),
              std::max(a.alpha, b.alpha));
}

int TexMaxGamma::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                               OCLData* data) {
  // Any other target gets 0 and no output. An input without a real-time part still returns 1, with
  // nothing written.
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  if (rtPartOf(input)) {
    getRTTexInterfaceSource(input, output, "", target, source, data);
    // Written as the reciprocal, the exponent that convert uses.
    source.printf("gamma %f\n", double(1.0f / gamma));
    source.printf("color_space %i\n", colorSpace);
    source.printf("color_mult %f\n", multiplier);
  }
  return 1;
}

}  // namespace TUtils
