/*
 * Maps a uv position, or one fixed input value, to a colour on a sorted ramp of keys. frameBegin
 * must run first: it copies the switched-on keys into the ramp, sorts them and, in input mode,
 * settles the segment and blend for the whole frame. The look-ups then only read that state,
 * turning uv into a scalar, finding its segment and blending the two key colours. The bounds walk
 * the same ramp, so they also depend on frameBegin.
 */
#include "textures/xsistyle/TexXSIGradient.h"

#include "textures/framework/ColorBounds.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TUtils {

namespace {

const char* const gradientTypeText =
    "Gradient type: 0 (Vertical), 1(Horizontal), 2(Radial Wave), 3(RadialRainbow), 4(DiagonalDown), 5(DiagonalUp)";
const char* const clipText =
    "If true, the gradient ends at the edge of the outermost color. Otherwise the outermost color bleeds over the "
    "untextured portion of the object";
// Input positions closer than this below a key do not reach it.
constexpr float inputMargin = 0.0001f;
const AColor clear(0, 0, 0, 0);

AColor lerp(const AColor& c0, const AColor& c1, float t) {
  return AColor(c0.color.r + (c1.color.r - c0.color.r) * t, c0.color.g + (c1.color.g - c0.color.g) * t,
                c0.color.b + (c1.color.b - c0.color.b) * t, c0.alpha + (c1.alpha - c0.alpha) * t);
}

}  // namespace

void TexXSIGradient::declareParams(ParamBlock<TexXSIGradient> p) {
  using T = TexXSIGradient;
  MappedTexture::addMappedTextureParams(p, 0);
  // The eight colour names come first and the eight position names after them, so key k finds its
  // position name at keyCount + k.
  static const std::string names[2 * keyCount] = {"color1",     "color2",     "color3",     "color4",
                                                  "color5",     "color6",     "color7",     "color8",
                                                  "pos_color1", "pos_color2", "pos_color3", "pos_color4",
                                                  "pos_color5", "pos_color6", "pos_color7", "pos_color8"};
  for (int k = 0; k < keyCount; k++) p.element(&T::keys, size_t(k)).Texture(names[k].c_str()).bind(&KeyParams::color);
  // By default only the first two keys are on, at 0 and 1; the other six start at keyOff and stay
  // out of the ramp.
  for (int k = 0; k < keyCount; k++)
    p.element(&T::keys, size_t(k))
        .Float(names[keyCount + k].c_str(), k == 0 ? 0.0f : k == 1 ? 1.0f : keyOff)
        .bind(&KeyParams::position);
  p.Int("gradient_type", vertical, gradientTypeText).bind(&T::gradientType);
  p.Bool("invert_direction", false, "Inverts gradient directions if true").count(1).bind(&T::invertDirection);
  p.Bool("clip", false, clipText).bind(&T::clip);
  p.Bool("alpha_output", false,
         "If true, copies the gradient\x92s alpha channel into the RGB channels, creating a grayscale image.")
      .bind(&T::alphaOutput);
  p.TextureFloat("alpha_factor",
                 "Determines the factor by which the Alpha is multiplied when it is copied into the RGB channels")
      .bind(&T::alphaFactor);
  p.Float("input", inputOff, "Especially for XSI Gradient Mixer, when input type is scalar").bind(&T::input);
}

double TexXSIGradient::gradient(int type, double u, double v) {
  const double du = u - 0.5, dv = v - 0.5;
  switch (type) {
    case horizontal: return u;
    // The factor 2 brings the corners to 1: there du and dv are 0.5 in size, giving sqrt(2 * 0.5)
    // = 1, while the centre gives 0.
    case radialWave: return std::sqrt(2 * (du * du + dv * dv));
    // The angle from the v = 0 direction as a fraction of a half turn: 0 straight towards v = 0, 1
    // straight towards v = 1. The test for v = 0.5 also catches the centre, where the division
    // would be 0 / 0.
    case radialRainbow: return v == 0.5 ? 0.5 : std::acos(-dv / std::sqrt(du * du + dv * dv)) / 3.1415927410125732;
    case diagonalDown: return (u + v) * 0.5;
    case diagonalUp: return std::fabs((u + 1 - v) * 0.5);
    default: return v;
  }
}

void TexXSIGradient::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  // The checked type goes into a working member, so the bound parameter keeps the value the user
  // set.
  type = gradientType >= 0 && gradientType < gradientTypeCount ? gradientType : vertical;
  rampCount = 0;
  for (const KeyParams& k : keys)
    if (k.position != keyOff) ramp[rampCount++] = Key{k.position, k.color};
  // The exchange sort: equal positions keep their order.
  for (int i = 0; i + 1 < rampCount; i++)
    for (int j = i + 1; j < rampCount; j++)
      if (ramp[i].position > ramp[j].position) std::swap(ramp[i], ramp[j]);
  inputMode = input != inputOff;
  // Until a segment is found, inputKey equal to rampCount means the last key's colour, and 0 means
  // an empty ramp.
  inputKey = rampCount >= 1 ? rampCount : 0;
  inputBlend = 0;
  if (!inputMode) return;
  const float b = std::clamp(input, 0.0f, 1.0f);
  // Takes the first key that lies above the input by at least the margin. With keys at 0, 0.5 and
  // 1 and an input of 0.6, j is 2 and the blend (0.6 - 0.5) / 0.5 = 0.2. An input of 1 with the
  // last key at 1 finds none and keeps the last key.
  for (int j = 1; j < rampCount; j++)
    if (ramp[j].position - b >= inputMargin) {
      const float width = ramp[j].position - ramp[j - 1].position;
      inputKey = j;
      inputBlend = width > 0 ? (b - ramp[j - 1].position) / width : 1;
      break;
    }
}

AColor TexXSIGradient::keyColor(int i, TeskContext& rc) const {
  // An index outside the ramp gives clear too, so callers may ask for key 0 of an empty ramp.
  return i >= 0 && i < rampCount && ramp[i].color ? ramp[i].color->getTexColor(rc) : clear;
}

AColor TexXSIGradient::colorAt(TeskContext& rc, const Vector& uvw) {
  const int n = rampCount;
  if (inputMode) {
    if (inputKey == 0) return keyColor(0, rc);
    if (inputKey < n) return lerp(keyColor(inputKey - 1, rc), keyColor(inputKey, rc), inputBlend);
    return keyColor(n - 1, rc);
  }
  if (n == 0) return clear;
  double g = gradient(type, uvw.x, uvw.y);
  if (invertDirection) g = 1 - g;
  const float l = float(g);
  // Both end tests are strict, so a value exactly on an end key is not clipped.
  if (l < ramp[0].position) return clip ? clear : keyColor(0, rc);
  if (l > ramp[n - 1].position) return clip ? clear : keyColor(n - 1, rc);
  // Searching down from the last segment lets the later one win at a shared position: with keys at
  // 0, 0.5, 0.5 and 1, a value of 0.5 stops at i = 2 and gives the third key. A single key starts
  // i at -1.
  int i = n - 2;
  while (i > 0 && !(l >= ramp[i].position)) i--;
  if (i < 0) return keyColor(0, rc);  // one key, exactly at l
  AColor c0 = keyColor(i, rc), c1 = keyColor(i + 1, rc);
  // Only values inside a segment get here; colours bleeding past the end keys have returned above
  // with their own rgb.
  if (alphaOutput) {
    const float f = alphaFactor ? alphaFactor->getTexFloat(rc) : 1.0f;
    const float a0 = c0.alpha * f, a1 = c1.alpha * f;
    c0 = AColor(a0, a0, a0, a0), c1 = AColor(a1, a1, a1, a1);
  }
  const float width = ramp[i + 1].position - ramp[i].position;
  if (!(width > 0)) return c1;  // a zero-width segment: its later key
  return lerp(c0, c1, (l - ramp[i].position) / width);
}

void TexXSIGradient::colorBoundsAt(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 1), hi = AColor(1, 1, 1, 1);
  AColor keyLo[keyCount], keyHi[keyCount];
  for (int i = 0; i < rampCount; i++) {
    if (ramp[i].color)
      ramp[i].color->getTexColorBounds(keyLo[i], keyHi[i]);
    else
      keyLo[i] = keyHi[i] = clear;
  }
  const bool mayBeClear = rampCount == 0 || clip || std::any_of(ramp, ramp + rampCount, [](const Key& k) {
                            return !k.color;
                          });
  // The starting range has alpha 1 at both ends, so transparent black must be added wherever a
  // look-up can return it.
  if (mayBeClear) widenColorBounds(lo, hi, clear, clear);
  if (inputMode) {
    // The one blend of the frame, channel by channel over the two keys' bounds.
    if (inputKey > 0 && inputKey < rampCount) {
      const float t = inputBlend;
      // The blend is linear in each key's colour, so its extremes lie among the four pairings of
      // the two keys' lower and upper bounds.
      const AColor a = lerp(keyLo[inputKey - 1], keyLo[inputKey], t), b = lerp(keyHi[inputKey - 1], keyHi[inputKey], t);
      const AColor c = lerp(keyLo[inputKey - 1], keyHi[inputKey], t), d = lerp(keyHi[inputKey - 1], keyLo[inputKey], t);
      for (const AColor& x : {a, b, c, d}) widenColorBounds(lo, hi, x, x);
    } else if (rampCount > 0) {
      const int k = inputKey == 0 ? 0 : rampCount - 1;
      widenColorBounds(lo, hi, keyLo[k], keyHi[k]);
    }
    // colorAt does not apply the alpha output in input mode, so the alpha forms below are not
    // needed.
    return;
  }
  float fl = 1, fh = 1;
  if (alphaFactor) alphaFactor->getTexFloatBounds(fl, fh);
  for (int i = 0; i < rampCount; i++) {
    // The plain key colours count even with alpha output on, since the end keys bleed out
    // unconverted.
    widenColorBounds(lo, hi, keyLo[i], keyHi[i]);
    if (!alphaOutput) continue;
    // a f over the key's alpha bounds and the factor's.
    for (float a : {keyLo[i].alpha, keyHi[i].alpha})
      for (float f : {fl, fh}) {
        // All four products are tried because a negative factor swaps the order: alpha 0.5 to 1
        // with factor -1 to 2 spans -1 to 2.
        const AColor x(a * f, a * f, a * f, a * f);
        widenColorBounds(lo, hi, x, x);
      }
  }
}

}  // namespace TUtils
